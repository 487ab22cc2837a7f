#pragma once
// Region 0 of Active while this device uses the line: the user dials (by hand or through the
// Dialer), talks, records the call or plays a file into it, or the far end has hung up.
//
//   SelfLineUsing
//     Dialing { WaitingInput { WaitingFirstInput, WaitingNextInput, WaitingDialerFinish } }
//     Listening [LineRecordOff | LineRecordOn] [LinePlayOff | LinePlayOn]
//     PeerLost
//     AutoAnswering (main_line_incoming.h)
#include <cstdint>
#include <optional>
#include <string>

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/transition.hpp>

#include "logic/state/main_root.h"

namespace Logic::StateImpl::Main {

struct SelfLineUsing : my_state<SelfLineUsing, Active::orthogonal<0>, Dialing> {
  // The line-use tick: it only makes the host flush every machine now and then.
  static constexpr int32_t kTickPeriodMs = 3000;

  using reactions =
      boost::mpl::list<sc::custom_reaction<Event::LineIdle>, sc::custom_reaction<Event::PeerHangUp>,
                       sc::custom_reaction<Hook::ChainEvent::HangUp>, sc::custom_reaction<Event::StateSync>,
                       sc::custom_reaction<InternalCommand::HandsetSelfRecordingOn>,
                       sc::custom_reaction<Command::ToggleHandsetSoundCardModeOrStop>,
                       sc::custom_reaction<Command::RecordingOn>,
                       sc::custom_reaction<InternalEvent::IncomingCallGoesOn>>;

  explicit SelfLineUsing(my_context ctx);
  ~SelfLineUsing();

  sc::result react(const Event::LineIdle&);
  sc::result react(const Event::PeerHangUp&);
  sc::result react(const InternalEvent::IncomingCallGoesOn&);
  sc::result react(const Hook::ChainEvent::HangUp&);
  sc::result react(const Event::StateSync& event);
  sc::result react(const InternalCommand::HandsetSelfRecordingOn&);
  sc::result react(const Command::ToggleHandsetSoundCardModeOrStop&);
  sc::result react(const Command::RecordingOn&);

  // Adds a dialled key of the basic dialable set to the dialled number; shows the number for
  // every key.
  void AppendDialedKey(const Event::NumberDialed& event);
  int32_t OnTick();
  // A far end heard hanging up now is that of the call the program's own flash ends, not this
  // line use's: it was taken during that flash, which is still on the line.
  bool IsFarEndBeforeOwnFlash() const;

  // The keys dialled on the line during this line use.
  std::string dialedNumber;
  // The call is in conversation (Listening), kept for the end of this line use.
  bool talking = false;
  // A number was begun and the wait for more keys was on (WaitingNextInput), kept likewise.
  bool waitedForKeys = false;
  // When that wait runs out (the logic's clock), while no Dialer has dialled since it began.
  std::optional<int64_t> keysWaitEndMs;
  // Where a Dialer that dialled nothing broke into that wait: the wait goes on to it.
  std::optional<int64_t> brokenKeysWaitEndMs;
  // The hook let go of the line (a device that hears it waits for it to go idle), and recording
  // was asked for since while the number was still being dialled.
  bool lineLetGo = false;
  bool recordAskedLetGo = false;
  // Entered while the program's own flash was on the line, after its release: this line use is
  // the next call's, and the idle line that flash leaves behind is not its end. The flash's
  // number, 0 for none (a later flash on this line use ends it as any flash does).
  uint32_t beganInOwnFlash = 0;
};

struct Dialing : my_state<Dialing, SelfLineUsing, WaitingInput> {
  using reactions =
      boost::mpl::list<sc::transition<Command::StartListening, Listening>,
                       sc::custom_reaction<InternalCommand::LineRecordingOn>,
                       sc::custom_reaction<Command::ToggleRecording>, sc::custom_reaction<Event::PeerHangUp>,
                       sc::custom_reaction<Hook::ChainEvent::SelfLineUse>>;

  explicit Dialing(my_context ctx);

  sc::result react(const InternalCommand::LineRecordingOn&);
  sc::result react(const Command::ToggleRecording&);
  sc::result react(const Event::PeerHangUp& event);
  sc::result react(const Hook::ChainEvent::SelfLineUse&);
};

// Dialing ends when no key follows the last one within the next-input wait.
struct WaitingInput : my_state<WaitingInput, Dialing, WaitingFirstInput> {
  static constexpr int32_t kNextInputWaitMs = 2000;
  // After a pause key the exchange may take longer to be ready for more digits.
  static constexpr int32_t kPauseInputWaitMs = 5600;

  using reactions = sc::custom_reaction<Dialer::ChainEvent::DialStart>;

  explicit WaitingInput(my_context ctx);

  sc::result react(const Dialer::ChainEvent::DialStart&);
  // A key that restarts the wait.
  void TakeKey(const Event::NumberDialed& event);
  // The adapter's last digits went out: the wait starts again from them.
  void TakeDigitsEnd(const InternalEvent::AdapterDigitsEnded&) { nextInputWait = kNextInputWaitMs; }

  int32_t nextInputWait = kNextInputWaitMs;
};

struct WaitingFirstInput : my_state<WaitingFirstInput, WaitingInput> {
  using reactions =
      boost::mpl::list<sc::custom_reaction<Event::NumberDialed>, sc::custom_reaction<Command::RecordingOn>,
                       sc::custom_reaction<Command::ToggleRecording>,
                       sc::custom_reaction<Command::ToggleHandsetSoundCardMode>,
                       sc::custom_reaction<Command::ToggleHandsetSoundCardModeOrStop>>;

  explicit WaitingFirstInput(my_context ctx);
  ~WaitingFirstInput();

  sc::result react(const Event::NumberDialed& event);
  sc::result react(const Command::RecordingOn&);
  sc::result react(const Command::ToggleRecording&);
  sc::result react(const Command::ToggleHandsetSoundCardMode&);
  sc::result react(const Command::ToggleHandsetSoundCardModeOrStop&);
};

struct WaitingNextInput : my_state<WaitingNextInput, WaitingInput> {
  using reactions = boost::mpl::list<
      sc::transition<Event::NumberDialed, WaitingNextInput, WaitingInput, &WaitingInput::TakeKey>,
      sc::transition<InternalEvent::AdapterDigitsEnded, WaitingNextInput, WaitingInput, &WaitingInput::TakeDigitsEnd>,
      sc::custom_reaction<Hook::ChainEvent::SelfLineUse>>;

  explicit WaitingNextInput(my_context ctx);
  ~WaitingNextInput();

  int32_t OnWaitEnd();
  sc::result react(const Hook::ChainEvent::SelfLineUse& use);

 private:
  void ArmWait(int32_t milliseconds);

  // Armed for less than the whole wait: only the rest of a carried-on call's wait.
  bool restOfWait_ = false;
  // The wait is that of a call the line taken back within its release carried on.
  bool carriedWait_ = false;
  // The adapter took the line back within its release while the wait ran, the handset down (a
  // device that hears the line, whose line use went on): the keys were dialled on the line before.
  bool takenBack_ = false;
};

// The Dialer dials; keys are shown but restart nothing.
struct WaitingDialerFinish : my_state<WaitingDialerFinish, WaitingInput> {
  using reactions = boost::mpl::list<sc::transition<Event::DialFinished, WaitingNextInput>,
                                     sc::custom_reaction<Event::NumberDialed>>;

  explicit WaitingDialerFinish(my_context ctx);
  ~WaitingDialerFinish();

  sc::result react(const Event::NumberDialed& event);

 private:
  // The end of the wait for more keys this Dialer broke into, until a key goes out.
  std::optional<int64_t> brokenWaitEndMs_;
  // The digits handed to the adapter and the program's own flashes before it began.
  uint32_t digitsSentBefore_ = 0;
  uint32_t flashesBefore_ = 0;
};

// The call is in conversation. Region 0: recording of the call; region 1: playback into the line.
struct Listening : my_state<Listening, SelfLineUsing, boost::mpl::list<LineRecordOff, LinePlayOff>> {
  using reactions =
      boost::mpl::list<sc::custom_reaction<Event::NumberDialed>, sc::custom_reaction<Hook::ChainEvent::SelfLineUse>>;

  explicit Listening(my_context ctx);

  sc::result react(const Event::NumberDialed& event);
  sc::result react(const Hook::ChainEvent::SelfLineUse& use);
};

struct LineRecordOff : my_simple_state<LineRecordOff, Listening::orthogonal<0>> {
  using reactions = boost::mpl::list<sc::custom_reaction<InternalCommand::LineRecordingOn>,
                                     sc::custom_reaction<Command::ToggleRecording>>;

  sc::result react(const InternalCommand::LineRecordingOn&);
  sc::result react(const Command::ToggleRecording&);
};

// The user interface records the call while this state holds.
struct LineRecordOn : my_state<LineRecordOn, Listening::orthogonal<0>> {
  using reactions = boost::mpl::list<sc::transition<Command::RecordingOff, LineRecordOff>,
                                     sc::custom_reaction<Command::WantRecordingStop>,
                                     sc::custom_reaction<Command::ToggleRecording>>;

  explicit LineRecordOn(my_context ctx);
  ~LineRecordOn();

  sc::result react(const Command::WantRecordingStop&);
  sc::result react(const Command::ToggleRecording&);
};

struct LinePlayOff : my_simple_state<LinePlayOff, Listening::orthogonal<1>> {
  using reactions = boost::mpl::list<sc::transition<InternalCommand::LinePlayOn, LinePlayOn>,
                                     sc::custom_reaction<Command::WantPlayStart>>;

  sc::result react(const Command::WantPlayStart&);
};

// The user interface plays a file into the line while this state holds.
struct LinePlayOn : my_state<LinePlayOn, Listening::orthogonal<1>> {
  using reactions = boost::mpl::list<sc::transition<Command::WantPlayStop, LinePlayOff>,
                                     sc::transition<Event::MusicEnd, LinePlayOff>>;

  explicit LinePlayOn(my_context ctx);
  ~LinePlayOn();
};

// The far end hung up: the line is released, and line use lasts until the adapter reports it idle.
struct PeerLost : my_state<PeerLost, SelfLineUsing> {
  explicit PeerLost(my_context ctx);
};

// Whether the line's sound can be recorded now: the device captures an idle line, or the line
// is held by this device.
bool CanRecordLine(const State& machine);

}  // namespace Logic::StateImpl::Main

#pragma once
// The Main machine's outermost state and its connection states, down to Active.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/transition.hpp>

#include "app/number_part.h"
#include "logic/state/main_machine.h"

namespace Logic::StateImpl::Main {

namespace sc = boost::statechart;

struct State_ : my_state<State_, State, Disconnected> {
  struct WantStop2 : my_event<WantStop2> {};

  using reactions = boost::mpl::list<sc::custom_reaction<Command::WantRecordingStart>,
                                     sc::custom_reaction<Command::WantStop>, sc::custom_reaction<WantStop2>>;

  explicit State_(my_context ctx);
  ~State_();

  sc::result react(const Command::WantRecordingStart&);
  sc::result react(const Command::WantStop&);
  sc::result react(const WantStop2&);

  void NotifyRecordingToggled(bool started);

  // Id of the sound the logic last started; 0 for none. A music-end command for another id is
  // dropped before it reaches the states.
  int32_t musicId = 0;
  // Parts dialled while no dialer is ready.
  NumberPartQueue dialQueue;
  // The Hook machine's dial face while Active exists.
  Phone::IDialer* dialer = nullptr;
  Active* active = nullptr;
  bool lineIncoming = false;
  bool selfLineUsing = false;
  bool selfUsing = false;
  bool flashing = false;
  // Recording asked for while the program's own flash had the line let go: it is for the call the
  // flash dials, and begins with that call's talk.
  bool recordAfterFlash = false;
  bool recordFlashDial = false;
};

// The adapter is away. The sound card can still record and play (the offline regions).
struct Disconnected : my_state<Disconnected, State_, boost::mpl::list<OfflineRecordingOff, OfflinePlayOff>> {
  using reactions = sc::transition<Event::Connect, Connected>;

  explicit Disconnected(my_context ctx);
  ~Disconnected();
};

struct OfflineRecordingOff : my_simple_state<OfflineRecordingOff, Disconnected::orthogonal<0>> {
  using reactions = sc::transition<Command::RecordingOn, OfflineRecordingOn>;
};

struct OfflineRecordingOn : my_state<OfflineRecordingOn, Disconnected::orthogonal<0>> {
  using reactions = boost::mpl::list<sc::transition<Command::RecordingOff, OfflineRecordingOff>,
                                     sc::custom_reaction<Command::WantRecordingStop>,
                                     sc::custom_reaction<Command::ToggleRecording>>;

  explicit OfflineRecordingOn(my_context ctx);
  ~OfflineRecordingOn();

  sc::result react(const Command::WantRecordingStop&);
  sc::result react(const Command::ToggleRecording&);
};

struct OfflinePlayOff : my_simple_state<OfflinePlayOff, Disconnected::orthogonal<1>> {
  using reactions = boost::mpl::list<sc::transition<InternalCommand::SelfPlayOn, OfflinePlayOn>,
                                     sc::custom_reaction<Command::WantPlayStart>>;

  sc::result react(const Command::WantPlayStart&);
};

struct OfflinePlayOn : my_state<OfflinePlayOn, Disconnected::orthogonal<1>> {
  using reactions = boost::mpl::list<sc::transition<Command::WantPlayStop, OfflinePlayOff>,
                                     sc::transition<Event::MusicEnd, OfflinePlayOff>>;

  explicit OfflinePlayOn(my_context ctx);
  ~OfflinePlayOn();
};

// The adapter is attached. A probe every 5000 ms keeps it talking.
struct Connected : my_state<Connected, State_, DataSyncing> {
  static constexpr int32_t kProbePeriodMs = 5000;

  using reactions =
      boost::mpl::list<sc::transition<Event::Disconnect, Disconnected>, sc::transition<Event::Reset, Connected>>;

  explicit Connected(my_context ctx);
  ~Connected();

  int32_t OnProbeTimer();
  // Replays the line state learnt during synchronisation as events, once Active exists.
  void ReplayLineState(const Event::CallRegisterUploadEnd&);

  // Learnt during synchronisation.
  bool lineUsed = false;
  bool handsetOffHook = false;
  bool parallelLineUsed = false;
  // The adapter took the line beside the handset (its hands-free key, another program's hook-off):
  // both hold it, as a hook-off with the handset up makes on an active adapter.
  bool speakerWithHandset = false;
};

// The adapter reports its state and uploads its call register.
struct DataSyncing : my_state<DataSyncing, Connected, DataSyncTimeoutDetect> {
  using reactions =
      boost::mpl::list<sc::custom_reaction<Event::StateSync>, sc::custom_reaction<Event::HandsetGet>,
                       sc::custom_reaction<Event::HandsetRelease>, sc::custom_reaction<Event::ParallelLineUse>,
                       sc::custom_reaction<Event::SelfLineUse>, sc::custom_reaction<Event::SelfLineGet>,
                       sc::custom_reaction<Event::LineIdle>, sc::custom_reaction<Event::SelfLineRelease>,
                       sc::custom_reaction<Command::HandFree>, sc::custom_reaction<Event::CallRegisterUploadEnd>>;

  explicit DataSyncing(my_context ctx);

  sc::result react(const Event::StateSync& event);
  sc::result react(const Event::HandsetGet&);
  sc::result react(const Event::HandsetRelease&);
  sc::result react(const Event::ParallelLineUse&);
  sc::result react(const Event::SelfLineUse&);
  sc::result react(const Event::SelfLineGet&);
  sc::result react(const Event::LineIdle&);
  sc::result react(const Event::SelfLineRelease&);
  sc::result react(const Command::HandFree&);
  sc::result react(const Event::CallRegisterUploadEnd& event);
};

// Synchronisation ends 2000 ms after the last call-register upload (or after the connect).
struct DataSyncTimeoutDetect : my_state<DataSyncTimeoutDetect, DataSyncing> {
  static constexpr int32_t kTimeoutMs = 2000;

  using reactions = sc::transition<Event::CallRegisterUpload, DataSyncTimeoutDetect>;

  explicit DataSyncTimeoutDetect(my_context ctx);
  ~DataSyncTimeoutDetect();

  int32_t OnTimeout();
};

// The adapter is in use. Region 0 holds the call states, region 1 the flash handling. Owns the
// Incoming and Hook machines and the call's number as the user interface shows it.
struct Active : my_state<Active, Connected, boost::mpl::list<SelfLineNotUsing, FlashDialHandler_>> {
  using reactions = sc::custom_reaction<Command::WantPlayStart>;

  explicit Active(my_context ctx);
  ~Active();

  sc::result react(const Command::WantPlayStart&);

  IIncomingMachine& GetIncoming() const { return machines_->GetIncoming(); }
  IHookMachine& GetHook() const { return machines_->GetHook(); }

  // The number being dialled, from the Dialer's parts: a tag becomes the card tag, a leading
  // flash starts the number afresh.
  void SetCallNumberFromParts(const NumberPartQueue& parts);
  // The digits the user types: they become the display text, and the number too unless the
  // number already begins with them.
  void SetCallText(const std::string& text);
  void ClearCallNumber();
  // The Dialer has finished what it dialled: digits the PC sends from now on go into the call.
  void EndPcDial() { pcDialOpen_ = false; }
  // Digits the Dialer handed to the adapter (the outside-line prefix is not of the number).
  void PcDigitsSent(const std::string& text, bool ofNumber) {
    pcSent_ += text;
    pcDigitsSent_ = pcDigitsSent_ || ofNumber;
    pcPrefixLast_ = !ofNumber;
  }
  // The Dialer went with the line while it still had something to dial. The PC's number dropped
  // before any of it went out leaves keys dialled on the line to name the call.
  void PcDialDropped();
  // The line is in use and its talk under way when this device comes to it (the adapter came back
  // to a line held): nobody dialled the call on the line use that follows, which ends it.
  void FindLineInUse(const Event::SelfLineUse&) { lineFoundInUse_ = true; }
  void EndLineFoundInUse() { lineFoundInUse_ = false; }
  // The line use is such a call.
  bool IsTalkFoundUnderWay() const { return lineFoundInUse_; }

  // The line use the hook ended last, as it was: whether it was talking or still waiting for more
  // keys of a number begun, its number and the keys dialled on it.
  struct EndedUse {
    bool talking = false;
    bool dialling = false;
    std::string number;
    int32_t cardTag = 0;
    bool numberByPc = false;
    std::string keys;
    // When its wait for more keys would have run out, where known.
    std::optional<int64_t> keysWaitEndMs;
    // Recording was asked for while it was still being dialled and nobody held the line.
    bool recordAsked = false;
    // A number from a list continued its number.
    bool listJoined = false;
    // That number's digits were still going out when the hook ended it: where it begins in the
    // number, and the card the call named before it.
    std::optional<size_t> listCutFrom{};
    int32_t listCutTag = 0;
  };
  void KeepEndedUse(bool talking, bool dialling, const std::string& keys, std::optional<int64_t> keysWaitEndMs,
                    bool recordAsked);
  // A line use begins, or its dialling is over (its far end left): no dial of the PC's is under way
  // on it.
  void BeginLineUse() { pcDialCut_ = false; }
  const EndedUse& endedUse() const { return endedUse_; }
  // Its far end has left: nothing of it goes on.
  void EndedUseOver() {
    endedUse_.talking = endedUse_.dialling = false;
    EndedUseLineLetGo();
  }
  // The digits the adapter still dialled when the hook ended the line use went out: they ended, or
  // the line was taken again before the exchange let it go.
  void EndedUseDigitsGoOn() { endedUse_.listCutFrom.reset(); }
  // The exchange let the line go (or its far end left) with the digits of a number from a list
  // still going out: the call is logged as what went out before it.
  void EndedUseLineLetGo();
  // Recording was asked for after the hook ended it: it begins once the line is taken back.
  void KeepRecordAskedForEndedUse() { endedUse_.recordAsked = true; }
  // The adapter took the line again before the exchange let it go: that call goes on, with its
  // number, and with the caller the Incoming machine worked on when it was an answered one.
  void GoOnWithEndedUse(const Hook::ChainEvent::SelfLineUse&);
  // The keys of the call that goes on, for the line use that carries it on (taken once).
  std::string TakeCarriedKeys() { return std::exchange(carriedKeys_, std::string()); }
  // When the wait for more keys of the call that goes on runs out, for the wait that carries it
  // on (taken once).
  std::optional<int64_t> TakeCarriedKeysWaitEnd() { return std::exchange(carriedKeysWaitEndMs_, std::nullopt); }
  // That wait ran out while the line was let go: the call talked from then on (the logic's clock),
  // though its talk is reported only now. Unset once reported or with the line use.
  void SetTalkFrom(std::optional<int64_t> ms) { talkFromMs_ = ms; }
  std::optional<int64_t> talkFrom() const { return talkFromMs_; }

  int32_t cardTag() const { return cardTag_; }
  const std::string& number() const { return number_; }
  const std::string& text() const { return text_; }

 private:
  void ShowCallNumber();

  std::unique_ptr<IActiveMachines> machines_;
  int32_t cardTag_ = 0;
  std::string number_;
  std::string text_;
  // The number is one the PC dialled: keys that follow (a voice menu, an extension) do not
  // rename the call. Until the Dialer has finished dialling it, keys typed go behind it.
  bool numberByPc_ = false;
  bool pcDialOpen_ = false;
  // A number from a list continued the number (the PC's own dial was cut off before it): the
  // next one is a number of its own.
  bool listJoined_ = false;
  // Where that number begins in the call number, and the card the call named before it.
  size_t listFrom_ = 0;
  int32_t listTagBefore_ = 0;
  // Whether any of the PC's number went out.
  bool pcDigitsSent_ = false;
  // Where the PC's number begins in the call number, and what of it went out so far.
  size_t pcFrom_ = 0;
  std::string pcSent_;
  // The call goes on talking from the line use before: its number is the one it was dialled as.
  bool talkGoesOn_ = false;
  // The Dialer was dropped on this line use after some of its digits went out (and its far end has
  // not left since).
  bool pcDialCut_ = false;
  // The last digits the Dialer handed over were the outside-line prefix: the number was to follow
  // it after a pause.
  bool pcPrefixLast_ = false;
  EndedUse endedUse_;
  std::string carriedKeys_;
  std::optional<int64_t> carriedKeysWaitEndMs_;
  std::optional<int64_t> talkFromMs_;
  bool lineFoundInUse_ = false;
};

}  // namespace Logic::StateImpl::Main

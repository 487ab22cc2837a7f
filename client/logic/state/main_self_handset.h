#pragma once
// Region 0 of SelfUsing: the handset. Part of main_self_use.h, which includes it.
//
//   SelfUsingHandsetReleased { DontWantHandsetUsing, WantHandsetUsingForSelfRecording,
//                              WantHandsetUsingForSoundCardMode }
//   SelfUsingHandsetGot [SelfUsingWithLineNoIncoming | SelfUsingWithLineIncoming]
//                       [SelfCaptureOff | SelfCaptureOn (main_self_capture.h)]
//
// With the handset on hook the program may wait for the user to lift it (for self recording or
// for sound-card mode); with it off hook a call may come in, which the user takes with the
// hands-free key or the adapter takes from the third ring on.
#include <cstdint>

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/transition.hpp>

#include "logic/state/main_root.h"

namespace Logic::StateImpl::Main {

// The handset is on hook.
struct SelfUsingHandsetReleased
    : my_simple_state<SelfUsingHandsetReleased, SelfUsing::orthogonal<0>, DontWantHandsetUsing> {
  using reactions = boost::mpl::list<
      sc::transition<Event::HandsetGet, SelfUsingHandsetGot>,
      sc::custom_reaction<Incoming::ChainEvent::IncomingConfirmed>, sc::custom_reaction<Command::HandFree>,
      sc::custom_reaction<Event::SelfLineGet>>;

  // Only a confirmed call ends self use while the handset is down.
  sc::result react(const Incoming::ChainEvent::IncomingConfirmed&);
  sc::result react(const Command::HandFree&);
  sc::result react(const Event::SelfLineGet&);
};

// Nobody waits for the handset. Its entry lets SelfUsing check whether self use is over.
struct DontWantHandsetUsing : my_state<DontWantHandsetUsing, SelfUsingHandsetReleased> {
  using reactions = boost::mpl::list<
      sc::custom_reaction<InternalCommand::HandsetSelfRecordingOn>, sc::custom_reaction<Command::RecordingOn>,
      sc::custom_reaction<Command::ToggleRecording>, sc::custom_reaction<InternalCommand::HandsetSoundCardModeOn>,
      sc::custom_reaction<Command::ToggleHandsetSoundCardMode>,
      sc::custom_reaction<Command::ToggleHandsetSoundCardModeOrStop>>;

  explicit DontWantHandsetUsing(my_context ctx);

  sc::result react(const InternalCommand::HandsetSelfRecordingOn&);
  sc::result react(const Command::RecordingOn&);
  sc::result react(const Command::ToggleRecording&);
  sc::result react(const InternalCommand::HandsetSoundCardModeOn&);
  sc::result react(const Command::ToggleHandsetSoundCardMode&);
  sc::result react(const Command::ToggleHandsetSoundCardModeOrStop&);

 private:
  bool HasSelfCapture() const;
};

// The user is asked to lift the handset to record from it. The request has no time limit.
struct WantHandsetUsingForSelfRecording : my_state<WantHandsetUsingForSelfRecording, SelfUsingHandsetReleased> {
  using reactions = boost::mpl::list<
      sc::transition<Command::RecordingOff, DontWantHandsetUsing>,
      sc::custom_reaction<Command::WantRecordingStartEnded>, sc::custom_reaction<Command::ToggleRecording>,
      sc::transition<InternalEvent::HandsetUsing, HandsetSelfRecordingOn>,
      sc::transition<Event::HandsetGet, HandsetSelfRecordingOn>>;

  explicit WantHandsetUsingForSelfRecording(my_context ctx);
  ~WantHandsetUsingForSelfRecording();

  sc::result react(const Command::WantRecordingStartEnded&);
  sc::result react(const Command::ToggleRecording&);
};

// The user is asked to lift the handset to use it as the PC's sound device.
struct WantHandsetUsingForSoundCardMode : my_state<WantHandsetUsingForSoundCardMode, SelfUsingHandsetReleased> {
  using reactions = boost::mpl::list<
      sc::transition<Command::SoundCardModeOff, DontWantHandsetUsing>,
      sc::custom_reaction<Command::WantRecordingStartEnded>,
      sc::transition<InternalEvent::HandsetUsing, HandsetSoundCardModeOn>,
      sc::transition<Event::HandsetGet, HandsetSoundCardModeOn>>;

  explicit WantHandsetUsingForSoundCardMode(my_context ctx);
  ~WantHandsetUsingForSoundCardMode();

  sc::result react(const Command::WantRecordingStartEnded&);
};

// The handset is off hook. Region 0: a call on the line; region 1: capture from the handset.
struct SelfUsingHandsetGot : my_state<SelfUsingHandsetGot, SelfUsing::orthogonal<0>,
                                      boost::mpl::list<SelfUsingWithLineNoIncoming, SelfCaptureOff>> {
  // A call goes no further out than this state. Offered first through a capture state, it is
  // passed on while the call region can still take it, so that the call is not lost.
  using reactions = boost::mpl::list<sc::custom_reaction<Incoming::ChainEvent::Incoming>,
                                     sc::custom_reaction<Incoming::ChainEvent::IncomingConfirmed>>;

  explicit SelfUsingHandsetGot(my_context ctx);
  ~SelfUsingHandsetGot();

  sc::result react(const Incoming::ChainEvent::Incoming&) { return KeepCall(); }
  sc::result react(const Incoming::ChainEvent::IncomingConfirmed&) { return KeepCall(); }

 private:
  sc::result KeepCall();
};

struct SelfUsingWithLineNoIncoming
    : my_simple_state<SelfUsingWithLineNoIncoming, SelfUsingHandsetGot::orthogonal<0>> {
  using reactions = boost::mpl::list<sc::transition<Incoming::ChainEvent::Incoming, SelfUsingWithLineIncoming>,
                                     sc::transition<Incoming::ChainEvent::IncomingConfirmed, SelfUsingWithLineIncoming>,
                                     sc::custom_reaction<Command::HandFree>, sc::custom_reaction<Event::SelfLineGet>>;

  sc::result react(const Command::HandFree&);
  sc::result react(const Event::SelfLineGet&);
};

// A call rings while the handset serves the PC; self use goes on until the line is taken.
struct SelfUsingWithLineIncoming : my_state<SelfUsingWithLineIncoming, SelfUsingHandsetGot::orthogonal<0>> {
  // From this ring of the call on, the ring takes the line.
  static constexpr int32_t kTakeLineRing = 3;

  using reactions = boost::mpl::list<
      sc::transition<Event::PeerHangUp, SelfUsingWithLineNoIncoming>, sc::custom_reaction<Event::SelfLineUse>,
      sc::custom_reaction<Event::ParallelLineUse>, sc::custom_reaction<Command::HandFree>,
      sc::custom_reaction<Event::SelfLineGet>, sc::custom_reaction<Event::HandsetGet>,
      sc::custom_reaction<Event::IncomingRing>>;

  explicit SelfUsingWithLineIncoming(my_context ctx);
  ~SelfUsingWithLineIncoming();

  sc::result react(const Event::SelfLineUse&);
  sc::result react(const Event::ParallelLineUse&);
  sc::result react(const Command::HandFree&);
  sc::result react(const Event::SelfLineGet&);
  sc::result react(const Event::HandsetGet&);
  sc::result react(const Event::IncomingRing&);

 private:
  sc::result TakeLine();
};

}  // namespace Logic::StateImpl::Main

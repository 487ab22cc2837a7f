#pragma once
// Region 0 of Active while a call rings and the program does not use the line, and the
// automatic answer (memo or VIP busy answer) inside line use.
//
//   LineIncoming
//     WaitingNumber
//     IncomingConfirmed
//     GoingToAutoAnswering { WaitingHookOffForMemo, WaitingHookOffForVipModeFakeBusy }
//   SelfLineUsing (main_line_use.h)
//     AutoAnswering
//       MemoHandling { MemoGreeting, MemoRecording, MemoRecordingEnd }
//       VipModeFakeBusyPlaying
//
// The wait for the adapter to take the line has no time-out of its own: when the caller gives
// up, the Incoming machine's ring time-out ends the call.
#include <cstdint>

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/transition.hpp>

#include "logic/state/main_line_use.h"

namespace Logic::StateImpl::Main {

struct LineIncoming : my_state<LineIncoming, Active::orthogonal<0>, WaitingNumber> {
  using reactions = boost::mpl::list<
      sc::transition<Event::PeerHangUp, SelfLineNotUsing>, sc::transition<Event::SelfLineUse, Listening>,
      sc::transition<Event::ParallelLineUse, ParallelLineUsing>,
      sc::transition<Hook::ChainEvent::SelfLineUse, Listening>, sc::transition<InternalEvent::HandsetUsing, Listening>>;

  explicit LineIncoming(my_context ctx);
  ~LineIncoming();
};

// The Incoming machine waits for the caller's number; the ring sound starts after a short wait
// unless it is to wait for the confirmed call.
struct WaitingNumber : my_state<WaitingNumber, LineIncoming> {
  static constexpr int32_t kRingSoundDelayMs = 800;

  using reactions = sc::transition<Incoming::ChainEvent::IncomingConfirmed, IncomingConfirmed>;

  explicit WaitingNumber(my_context ctx);
  ~WaitingNumber();

  int32_t OnRingSoundDelay();
};

// The call is confirmed: on entry and at every ring it is answered automatically or rung.
struct IncomingConfirmed : my_state<IncomingConfirmed, LineIncoming> {
  using reactions = boost::mpl::list<
      sc::custom_reaction<Incoming::ChainEvent::IncomingConfirmed>,
      sc::transition<InternalEvent::StartVipModeFakeBusy, WaitingHookOffForVipModeFakeBusy>,
      sc::transition<InternalEvent::StartMemo, WaitingHookOffForMemo>, sc::custom_reaction<Event::IncomingRing>>;

  explicit IncomingConfirmed(my_context ctx);
  ~IncomingConfirmed();

  sc::result react(const Incoming::ChainEvent::IncomingConfirmed&);
  sc::result react(const Event::IncomingRing&);

  // Posts the start of an automatic answer and answers true, or answers false.
  bool DecideAutoAnswer();

 private:
  void RingOrAnswer();
};

// The adapter is asked to take the line for the automatic answer. When the call ends before it
// reports the line taken (the caller gives up, another set answers), it is told to let the line
// go again: it would take it all the same and hold it with nobody on it.
struct GoingToAutoAnswering : my_state<GoingToAutoAnswering, LineIncoming, WaitingHookOffForMemo> {
  using reactions = boost::mpl::list<
      sc::transition<Event::PeerHangUp, SelfLineNotUsing, State, &State::HangUpCurrentDevice<Event::PeerHangUp>>,
      sc::transition<Event::ParallelLineUse, ParallelLineUsing, State,
                     &State::HangUpCurrentDevice<Event::ParallelLineUse>>>;

  explicit GoingToAutoAnswering(my_context ctx);
  ~GoingToAutoAnswering();
};

struct WaitingHookOffForMemo : my_simple_state<WaitingHookOffForMemo, GoingToAutoAnswering> {
  using reactions = boost::mpl::list<sc::transition<Event::SelfLineGet, MemoGreeting>,
                                     sc::custom_reaction<Hook::ChainEvent::SelfLineUse>,
                                     sc::transition<Event::HandsetGet, Listening>>;

  sc::result react(const Hook::ChainEvent::SelfLineUse&) { return discard_event(); }
};

struct WaitingHookOffForVipModeFakeBusy : my_simple_state<WaitingHookOffForVipModeFakeBusy, GoingToAutoAnswering> {
  using reactions = boost::mpl::list<sc::transition<Event::SelfLineGet, VipModeFakeBusyPlaying>,
                                     sc::custom_reaction<Hook::ChainEvent::SelfLineUse>,
                                     sc::transition<Event::HandsetGet, Listening>>;

  sc::result react(const Hook::ChainEvent::SelfLineUse&) { return discard_event(); }
};

// The program answers: its sound goes into the line. The user may take the call over.
struct AutoAnswering : my_state<AutoAnswering, SelfLineUsing, MemoHandling> {
  using reactions = boost::mpl::list<
      sc::transition<Hook::ChainEvent::ManualAnswer, Listening>,
      sc::transition<Event::SelfLineUse, Listening, State, &State::HangUpCurrentDevice<Event::SelfLineUse>>,
      sc::transition<Event::ParallelLineUse, ParallelLineUsing, State,
                     &State::HangUpCurrentDevice<Event::ParallelLineUse>>>;

  explicit AutoAnswering(my_context ctx);
  ~AutoAnswering();
};

struct MemoHandling : my_simple_state<MemoHandling, AutoAnswering, MemoGreeting> {};

// The greeting starts a moment after the line is taken.
struct MemoGreeting : my_state<MemoGreeting, MemoHandling> {
  static constexpr int32_t kGreetingDelayMs = 2000;

  using reactions = sc::transition<Event::MusicEnd, MemoRecording>;

  explicit MemoGreeting(my_context ctx);
  ~MemoGreeting();

  int32_t OnGreetingDelay();
};

// The user interface records the caller's message for the configured length.
struct MemoRecording : my_state<MemoRecording, MemoHandling> {
  using reactions = boost::mpl::list<sc::transition<Command::RecordingOff, MemoRecordingEnd>,
                                     sc::transition<Hook::ChainEvent::ManualAnswer, LineRecordOn>>;

  explicit MemoRecording(my_context ctx);
  ~MemoRecording();

  int32_t OnRecordLengthEnd();
};

// The closing sound; then the line is released and the adapter's idle report ends line use.
struct MemoRecordingEnd : my_state<MemoRecordingEnd, MemoHandling> {
  using reactions = sc::custom_reaction<Event::MusicEnd>;

  explicit MemoRecordingEnd(my_context ctx);
  ~MemoRecordingEnd();

  sc::result react(const Event::MusicEnd&);
};

// The busy sound for a caller who is not a VIP; then the line is released.
struct VipModeFakeBusyPlaying : my_state<VipModeFakeBusyPlaying, AutoAnswering> {
  using reactions = sc::custom_reaction<Event::MusicEnd>;

  explicit VipModeFakeBusyPlaying(my_context ctx);
  ~VipModeFakeBusyPlaying();

  sc::result react(const Event::MusicEnd&);
};

}  // namespace Logic::StateImpl::Main

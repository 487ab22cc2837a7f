#pragma once
// The states of the Incoming machine:
//
//   Idle
//   SelfLineUsing
//     IncomingHandling
//       IncomingCallCheck { WaitingNumber, IncomingCall }
//       AutoAnswering
//     Working
#include <cstdint>

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/in_state_reaction.hpp>
#include <boost/statechart/transition.hpp>

#include "logic/state/incoming_machine.h"

namespace Logic::StateImpl::Incoming {

namespace sc = boost::statechart;

// No call. The ring time-out's hand-over of the caller's hang-up to the Main machine arrives here.
struct Idle : my_state<Idle, State> {
  using reactions = boost::mpl::list<sc::transition<Event::IncomingRing, WaitingNumber>,
                                     sc::transition<Event::IncomingNumber, IncomingCall, State, &State::StoreNumber>,
                                     sc::custom_reaction<InternalEvent::DispatchPeerHangUp>,
                                     sc::custom_reaction<Main::ChainEvent::CallGoesOn>,
                                     sc::custom_reaction<Main::ChainEvent::SelfLineUse>>;

  explicit Idle(my_context ctx);

  sc::result react(const InternalEvent::DispatchPeerHangUp&);
  // The adapter took the line again before the exchange let go of the call the hook ended.
  sc::result react(const Main::ChainEvent::CallGoesOn&);
  // A line use of the user's own: the call before cannot go on any more.
  sc::result react(const Main::ChainEvent::SelfLineUse&);
};

// A call is on the line: ringing, answered automatically, or answered.
struct SelfLineUsing : my_simple_state<SelfLineUsing, State, IncomingHandling> {
  using reactions = boost::mpl::list<sc::transition<Event::LineIdle, Idle>, sc::transition<Event::PeerHangUp, Idle>,
                                     sc::in_state_reaction<Event::IncomingNumber, State, &State::StoreNumber>>;
};

// The call is not answered by the user yet.
struct IncomingHandling : my_state<IncomingHandling, SelfLineUsing, IncomingCallCheck> {
  using reactions = sc::transition<Event::ParallelLineUse, Idle>;

  explicit IncomingHandling(my_context ctx);
  ~IncomingHandling();
};

// The line rings. Every ring restarts the time-out after which the caller counts as gone.
struct IncomingCallCheck : my_state<IncomingCallCheck, IncomingHandling, WaitingNumber> {
  using reactions = boost::mpl::list<sc::transition<Main::ChainEvent::AutoAnswer, AutoAnswering>,
                                     sc::transition<Event::SelfLineUse, Working>,
                                     sc::transition<Main::ChainEvent::SelfLineUse, Working>,
                                     sc::custom_reaction<Event::IncomingRing>>;

  explicit IncomingCallCheck(my_context ctx);
  ~IncomingCallCheck();

  sc::result react(const Event::IncomingRing&);
  int32_t OnRingTimeout();

 private:
  void ArmRingTimeout();
};

// Rings without a number yet; the second ring gives up waiting for it.
struct WaitingNumber : my_state<WaitingNumber, IncomingCallCheck> {
  using reactions = boost::mpl::list<sc::transition<InternalEvent::WaitNumberGiveUp, IncomingCall>,
                                     sc::transition<Event::IncomingNumber, IncomingCall, State, &State::StoreNumber>,
                                     sc::custom_reaction<Event::IncomingRing>>;

  explicit WaitingNumber(my_context ctx);

  sc::result react(const Event::IncomingRing&);
};

// The call is real, with or without the caller's number.
struct IncomingCall : my_state<IncomingCall, IncomingCallCheck> {
  using reactions = sc::transition<Event::IncomingNumber, IncomingCall, State, &State::StoreNumber>;

  explicit IncomingCall(my_context ctx);
  ~IncomingCall();
};

// The Main machine answers the call by itself.
struct AutoAnswering : my_state<AutoAnswering, IncomingHandling> {
  using reactions = boost::mpl::list<sc::transition<Hook::ChainEvent::ManualAnswer, Working>,
                                     sc::transition<Hook::ChainEvent::HangUp, Idle>>;

  explicit AutoAnswering(my_context ctx);
};

// The call was answered.
struct Working : my_state<Working, SelfLineUsing> {
  using reactions = sc::transition<Hook::ChainEvent::HangUp, Idle, State, &State::KeepCallForGoingOn>;

  explicit Working(my_context ctx);
};

}  // namespace Logic::StateImpl::Incoming

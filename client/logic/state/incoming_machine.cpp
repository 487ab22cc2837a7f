#include "logic/state/incoming_machine.h"

#include "logic/driver/phone_logic_parameters.h"
#include "logic/state/incoming_tree.h"
#include "logic/state/main_machine.h"

namespace Logic::StateImpl::Incoming {

namespace Driver = Phone::Driver;

State::State(IPhoneLogic& logic, Main::State& main) : StateBase(logic), main_(main) {
  logic.AddEventObserver(this);
  Start();
}

State::~State() {
  Terminate();
  Stop();
  number_.clear();
  GetLogic().RemoveEventObserver(this);
}

void State::Start() {
  Stop();
  Restart();
}

void State::Stop() {
  Report(IPhoneLogicObserver::IncomingIdle);
  GetObserver().OnIncomingHandlingChanged(false);
}

bool State::OnDeviceEvent(const Driver::Event& event) {
  switch (event.code) {
    case Driver::EventLineUse:
      if (main_.IsLineUseParallel())
        ProcessEvent(Event::ParallelLineUse());
      else
        ProcessEvent(Event::SelfLineUse());
      return true;
    case Driver::EventLineIdle:
      ProcessEvent(Event::LineIdle());
      return true;
    case Driver::EventIncomingRing:
      ++ringCount_;
      ProcessEvent(Event::IncomingRing());
      return true;
    case Driver::EventIncomingNumber:
      // A second caller announced during the user's call must not end that call, neither here
      // (the user interface would close the call's log entry and its recording) nor, through
      // the ring time-out of a call that never rings, in the Main machine.
      if (IsWaitingCall()) return true;
      // Another number while one is known: the previous call is over.
      if (!number_.empty()) ProcessEvent(Event::PeerHangUp());
      ProcessEvent(Event::IncomingNumber(event.number));
      return true;
    case Driver::EventPeerHangUp:
      ProcessEvent(Event::PeerHangUp());
      return true;
    default:
      return false;
  }
}

bool State::IsWaitingCall() const {
  if (!number_.empty() && (IsStateActive<Working>() || IsStateActive<AutoAnswering>())) return true;
  return IsStateActive<Idle>() && IsMainUsingLine();
}

bool State::IsMainUsingLine() const { return main_.IsSelfLineUsing(); }

void State::Report(int32_t value) {
  reportedState_ = value;
  GetObserver().OnIncomingCall(value, number_);
}

void State::ClearCall() {
  number_.clear();
  handling_ = false;
  callConfirmed_ = false;
  ringCount_ = 0;
}

void State::SetHandling(bool handling) {
  GetObserver().OnIncomingHandlingChanged(handling);
  handling_ = handling;
}

// Idle

Idle::Idle(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  machine.ClearCall();
  machine.Report(IPhoneLogicObserver::IncomingIdle);
}

sc::result Idle::react(const InternalEvent::DispatchPeerHangUp&) {
  State& machine = outermost_context();
  // A call that timed out while the user uses the line for a call of their own was never the
  // Main machine's: its hang-up would end the user's call.
  if (!machine.IsMainUsingLine()) machine.GetMain().ProcessEvent(Event::PeerHangUp());
  return discard_event();
}

sc::result Idle::react(const Main::ChainEvent::CallGoesOn& event) {
  if (!outermost_context().CanCallGoOn()) return discard_event();
  return transit<Working>(&State::TakeCallGoingOn, event);
}

sc::result Idle::react(const Main::ChainEvent::SelfLineUse&) {
  outermost_context().ForgetCallGoingOn();
  return discard_event();
}

// IncomingHandling

IncomingHandling::IncomingHandling(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  machine.ForgetCallGoingOn();
  machine.SetHandling(true);
}

IncomingHandling::~IncomingHandling() {
  State& machine = outermost_context();
  machine.SetHandling(false);
  machine.ResetRingCount();
}

// IncomingCallCheck

IncomingCallCheck::IncomingCallCheck(my_context ctx) : my_base(ctx) { ArmRingTimeout(); }

IncomingCallCheck::~IncomingCallCheck() {
  outermost_context().GetLogic().KillTimer(LogicTimerCallback::Bind(&IncomingCallCheck::OnRingTimeout, this));
}

void IncomingCallCheck::ArmRingTimeout() {
  outermost_context().GetLogic().SetTimer(LogicTimerCallback::Bind(&IncomingCallCheck::OnRingTimeout, this),
                                          CurrentPhoneLogicParameters().incomingNumberWait);
}

sc::result IncomingCallCheck::react(const Event::IncomingRing&) {
  ArmRingTimeout();
  return discard_event();
}

int32_t IncomingCallCheck::OnRingTimeout() {
  // No ring for the whole wait: the caller has given up.
  post_event(Event::PeerHangUp());
  post_event(InternalEvent::DispatchPeerHangUp());
  return LogicTimerFinishedFlush;
}

// WaitingNumber

WaitingNumber::WaitingNumber(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  machine.Report(IPhoneLogicObserver::IncomingWaitingNumber);
  machine.GetMain().ProcessEvent(ChainEvent::Incoming());
}

sc::result WaitingNumber::react(const Event::IncomingRing&) {
  // The number comes between the first and the second ring or not at all.
  if (outermost_context().GetRingCount() > 1) post_event(InternalEvent::WaitNumberGiveUp());
  return forward_event();
}

// IncomingCall

IncomingCall::IncomingCall(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  machine.SetCallConfirmed(true);
  machine.Report(IPhoneLogicObserver::IncomingCall);
  machine.GetMain().ProcessEvent(ChainEvent::IncomingConfirmed());
}

IncomingCall::~IncomingCall() { outermost_context().SetCallConfirmed(false); }

// AutoAnswering and Working

AutoAnswering::AutoAnswering(my_context ctx) : my_base(ctx) {
  outermost_context().Report(IPhoneLogicObserver::IncomingAutoAnswering);
}

Working::Working(my_context ctx) : my_base(ctx) { outermost_context().Report(IPhoneLogicObserver::IncomingWorking); }

}  // namespace Logic::StateImpl::Incoming

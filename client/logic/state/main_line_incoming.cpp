/*
 * Rings for an incoming call, or answers it with the memo or the VIP busy sound. Entry to a state
 * starts its sound, timer or device request, and exit undoes what may still be running, so a call
 * that ends early needs no extra clean-up. A confirmed call either rings or posts the start of an
 * answer; the adapter is then asked for the line, and its report that it has it lets the sounds
 * begin. From there each step waits for MusicEnd, which a state posts itself when there was
 * nothing to play. The root state holds the id of the current sound.
 */
#include "logic/state/main_line_incoming.h"

#include "logic/driver/phone_logic_parameters.h"
#include "logic/state/main_regions.h"

namespace Logic::StateImpl::Main {

namespace Driver = Phone::Driver;

namespace {

// Starts a feature sound and keeps its music id, so that its end can be told from the end of any
// earlier sound.
int32_t PlayFeatureSound(State& machine, State_& root, int32_t kind) {
  root.musicId = machine.GetObserver().PlayFeatureSound(kind);
  return root.musicId;
}

// Zero is also what a sound that could not be played leaves behind: no sound is current.
void StopFeatureSound(State& machine, State_& root) {
  machine.GetObserver().PlayFeatureSound(IPhoneLogicObserver::FeatureSoundStop);
  root.musicId = 0;
}

}  // namespace

// LineIncoming

LineIncoming::LineIncoming(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  context<State_>().lineIncoming = true;
  machine.ShowLineState(IPhoneLogicObserver::LineIncoming);
  context<Active>().ClearCallNumber();
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x000, 0x07F));
  // Posted, as a constructor cannot transit: the move to Listening follows once this state is
  // fully entered.
  if (context<Active>().GetHook().IsHandsetOffHook()) post_event(InternalEvent::HandsetUsing());
}

// Also ends a ring begun in WaitingNumber, which does not stop it on its own exit.
LineIncoming::~LineIncoming() {
  State_& root = context<State_>();
  StopFeatureSound(outermost_context(), root);
  root.lineIncoming = false;
}

// WaitingNumber

WaitingNumber::WaitingNumber(my_context ctx) : my_base(ctx) {
  const PhoneLogicParameters& parameters = CurrentPhoneLogicParameters();
  // A VIP test or a caller's own ring needs the number: the ring waits for the confirmed call.
  if (parameters.vipFakeBusy || parameters.customRing) return;
  outermost_context().GetLogic().SetTimer(LogicTimerCallback::Bind(&WaitingNumber::OnRingSoundDelay, this),
                                          kRingSoundDelayMs);
}

// The timer is bound to this object and must not outlive it. A call confirmed within the 800 ms
// gets its first ring from IncomingConfirmed instead.
WaitingNumber::~WaitingNumber() {
  outermost_context().GetLogic().KillTimer(LogicTimerCallback::Bind(&WaitingNumber::OnRingSoundDelay, this));
}

int32_t WaitingNumber::OnRingSoundDelay() {
  PlayFeatureSound(outermost_context(), context<State_>(), IPhoneLogicObserver::FeatureSoundRing);
  return LogicTimerFinished;
}

// IncomingConfirmed

IncomingConfirmed::IncomingConfirmed(my_context ctx) : my_base(ctx) { RingOrAnswer(); }

// Runs before GoingToAutoAnswering is entered, so the ring is silent before the adapter is asked
// for the line.
IncomingConfirmed::~IncomingConfirmed() { StopFeatureSound(outermost_context(), context<State_>()); }

// A repeated confirmation neither rings nor decides again; a number that came late is read at the
// next ring.
sc::result IncomingConfirmed::react(const Incoming::ChainEvent::IncomingConfirmed&) { return discard_event(); }

// The ring count grows while the state stays the same, so each ring decides afresh: with
// memoRingCount 4, counts 2 and 3 ring and count 4 starts the memo.
sc::result IncomingConfirmed::react(const Event::IncomingRing&) {
  RingOrAnswer();
  return discard_event();
}

void IncomingConfirmed::RingOrAnswer() {
  if (!DecideAutoAnswer())
    PlayFeatureSound(outermost_context(), context<State_>(), IPhoneLogicObserver::FeatureSoundRing);
}

bool IncomingConfirmed::DecideAutoAnswer() {
  State& machine = outermost_context();
  const PhoneLogicParameters& parameters = CurrentPhoneLogicParameters();
  const IIncomingMachine& incoming = context<Active>().GetIncoming();
  // Tested before the memo: with both on, a caller who is not a VIP gets the busy answer whatever
  // the ring count, and just VIP callers can reach the memo.
  if (parameters.vipFakeBusy) {
    // A caller without a card, or without a number, is not a VIP.
    if (machine.GetObserver().GetCardTypeOfNumber(incoming.GetNumber(), true) != IPhoneLogicObserver::CardVip) {
      post_event(InternalEvent::StartVipModeFakeBusy());
      return true;
    }
  }
  if (parameters.memoOn && incoming.GetRingCount() >= parameters.memoRingCount) {
    post_event(InternalEvent::StartMemo());
    return true;
  }
  return false;
}

// GoingToAutoAnswering

GoingToAutoAnswering::GoingToAutoAnswering(my_context ctx) : my_base(ctx) {
  // This is a request only; the inner state remembers which answer is due until SelfLineGet
  // arrives.
  outermost_context().GetCurrentDevice().HookOff();
}

// The Incoming machine must hear of the answer before SelfLineUsing is entered, whose constructor
// sends it SelfLineUse. Still in IncomingCallCheck, it would go to Working, as if the user had
// answered; in AutoAnswering it has no reaction to that event.
GoingToAutoAnswering::~GoingToAutoAnswering() {
  IIncomingMachine& incoming = context<Active>().GetIncoming();
  // When the caller has given up, the Incoming machine has ended the call already (its ring
  // time-out is what brings the machine here): there is nothing left to answer.
  if (incoming.IsHandling()) incoming.ProcessEvent(ChainEvent::AutoAnswer());
}

// AutoAnswering

AutoAnswering::AutoAnswering(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  machine.ShowLineState(IPhoneLogicObserver::LineAutoAnswering);
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x412, 0x41A));
  machine.GetCurrentDevice().SelectMode(2);
}

// The inner state is destroyed first, so its sound or recording has ended before the switches
// change.
AutoAnswering::~AutoAnswering() {
  outermost_context().GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x000, 0x400));
}

// The memo

MemoGreeting::MemoGreeting(my_context ctx) : my_base(ctx) {
  context<Active>().ClearCallNumber();
  outermost_context().GetLogic().SetTimer(LogicTimerCallback::Bind(&MemoGreeting::OnGreetingDelay, this),
                                          kGreetingDelayMs);
}

MemoGreeting::~MemoGreeting() {
  State& machine = outermost_context();
  // Leaving may come during the delay or during the greeting, so both the timer and the sound are
  // ended.
  machine.GetLogic().KillTimer(LogicTimerCallback::Bind(&MemoGreeting::OnGreetingDelay, this));
  StopFeatureSound(machine, context<State_>());
}

int32_t MemoGreeting::OnGreetingDelay() {
  // Without a greeting the recording starts at once.
  if (PlayFeatureSound(outermost_context(), context<State_>(), IPhoneLogicObserver::FeatureSoundMemoGreeting) == 0)
    post_event(Event::MusicEnd());
  // post_event only queues MusicEnd, hence the flushing result; OnRingSoundDelay posts nothing and
  // returns the plain one.
  return LogicTimerFinishedFlush;
}

MemoRecording::MemoRecording(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x021, 0x03B));
  machine.GetObserver().OnLineRecordingChanged(true);
  // The configured length is in seconds, the timer's in milliseconds: 30 becomes 30000.
  machine.GetLogic().SetTimer(LogicTimerCallback::Bind(&MemoRecording::OnRecordLengthEnd, this),
                              CurrentPhoneLogicParameters().memoRecordLength * 1000);
}

MemoRecording::~MemoRecording() {
  State& machine = outermost_context();
  machine.GetLogic().KillTimer(LogicTimerCallback::Bind(&MemoRecording::OnRecordLengthEnd, this));
  // When the user takes the call over, LineRecordOn reports true again right after this false.
  machine.GetObserver().OnLineRecordingChanged(false);
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x012, 0x03B));
}

// Running out of time takes the same way to the closing sound as a RecordingOff command.
int32_t MemoRecording::OnRecordLengthEnd() {
  post_event(Command::RecordingOff());
  return LogicTimerFinishedFlush;
}

MemoRecordingEnd::MemoRecordingEnd(my_context ctx) : my_base(ctx) {
  // Without a closing sound the line is released at once.
  if (PlayFeatureSound(outermost_context(), context<State_>(), IPhoneLogicObserver::FeatureSoundMemoClosing) == 0)
    post_event(Event::MusicEnd());
}

MemoRecordingEnd::~MemoRecordingEnd() { StopFeatureSound(outermost_context(), context<State_>()); }

// No transition here: the state stays until the adapter reports the line idle, which SelfLineUsing
// handles.
sc::result MemoRecordingEnd::react(const Event::MusicEnd&) {
  outermost_context().HangUpCurrentDevice();
  return discard_event();
}

// The VIP busy answer

VipModeFakeBusyPlaying::VipModeFakeBusyPlaying(my_context ctx) : my_base(ctx) {
  if (PlayFeatureSound(outermost_context(), context<State_>(), IPhoneLogicObserver::FeatureSoundVipBusy) == 0)
    post_event(Event::MusicEnd());
}

VipModeFakeBusyPlaying::~VipModeFakeBusyPlaying() { StopFeatureSound(outermost_context(), context<State_>()); }

sc::result VipModeFakeBusyPlaying::react(const Event::MusicEnd&) {
  outermost_context().HangUpCurrentDevice();
  return discard_event();
}

}  // namespace Logic::StateImpl::Main

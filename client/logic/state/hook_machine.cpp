#include "logic/state/hook_machine.h"

#include <utility>

#include "logic/driver/phone_logic_parameters.h"
#include "logic/state/hook_tree.h"
#include "logic/state/main_machine.h"

namespace Logic::StateImpl::Hook {

namespace Driver = Phone::Driver;
using Phone::NumberPart;

State::State(IPhoneLogic& logic, Main::State& main, IIncomingMachine& incoming, bool handsetOffHook, bool lineUsed,
             bool speakerWithHandset, DialerFactory createDialer)
    : StateBase(logic),
      main_(main),
      incoming_(incoming),
      createDialer_(std::move(createDialer)),
      handsetUp_(handsetOffHook) {
  logic.AddEventObserver(this);
  Start();
  // What the Main machine learnt while it synchronised, replayed once the host flushes. The
  // adapter that took the line beside the handset joins the handset's use, as it would have
  // on an active adapter: both hold it, and the handset put down leaves it to the adapter.
  if (lineUsed && handsetOffHook && speakerWithHandset) {
    post_event(Event::HandsetGet());
    post_event(Event::SelfLineGet());
  } else if (lineUsed) {
    post_event(Event::SelfLineGet());
    if (handsetOffHook) post_event(Event::HandsetGet());
  } else if (handsetOffHook) {
    post_event(Event::HandsetGet());
  } else {
    post_event(Event::SelfLineRelease());
  }
}

State::~State() {
  // The exits detach and destroy the Dialer.
  ending_ = true;
  Terminate();
  EndReleaseGuard();
  Stop();
  pending_.Clear();
  GetLogic().RemoveEventObserver(this);
}

void State::Start() {
  Stop();
  Restart();
}

void State::Stop() {
  IPhoneLogicObserver& observer = GetObserver();
  observer.OnOffHookChanged(false);
  observer.OnHandFreeChanged(false);
  observer.OnHookStateChanged(IPhoneLogicObserver::HookHungUp);
}

bool State::OnDeviceEvent(const Driver::Event& event) {
  switch (event.code) {
    case Driver::EventHandsetGet:
      // The line taken again: a dial dropped before is nobody's to wait for any more.
      pcDialDropped_ = false;
      handsetUp_ = true;
      ProcessEvent(Event::HandsetGet());
      return true;
    case Driver::EventHandsetRelease:
      handsetUp_ = false;
      ProcessEvent(Event::HandsetRelease());
      return true;
    case Driver::EventSelfLineGet:
      pcDialDropped_ = false;
      ProcessEvent(Event::SelfLineGet());
      return true;
    case Driver::EventSelfLineRelease:
      ProcessEvent(Event::SelfLineRelease());
      return true;
    case Driver::EventKey:
      if (event.key.code() == Driver::KeyHandsFree) {
        ProcessEvent(Command::HandFree());
        return true;
      }
      if (event.key.code() == Driver::KeyMute) {
        ProcessEvent(Event::ToggleMute());
        return true;
      }
      return false;
    case Driver::EventStateSync:
      ProcessEvent(Event::StateSync(event.stateValue));
      return true;
    case Driver::EventLineIdle:
      ProcessEvent(Event::LineIdle());
      return true;
    case Driver::EventLinePlaybackSwitched:
      if (event.flag)
        ProcessEvent(Event::LinePlaybackOn());
      else
        ProcessEvent(Event::LinePlaybackOff());
      return true;
    case Driver::EventHandsFreeSwitched:
      // The same output carries the handset's path to the PC while the handset serves it: that
      // path switched off again lets go of nothing (another program's hook-off may hold the line).
      if (event.flag) {
        handsetPathOn_ = true;
        return false;
      }
      if (std::exchange(handsetPathOn_, false)) return true;
      ProcessEvent(InternalEvent::HandFreeRelease());
      return true;
    default:
      return false;
  }
}

bool State::OnCommand(const PhoneLogicCommand& command) {
  if (command.code != CommandAnswer) return false;
  ProcessEvent(Command::Answer());
  return true;
}

bool State::Dial(const NumberPartQueue& parts) {
  pcDialDropped_ = false;
  if (dialBlocked_) return false;
  pending_.Append(parts);
  return ForwardPending();
}

bool State::ForwardPending() {
  if (!dialer_ || dialBlocked_) return false;
  if (!pending_.empty()) {
    // Taken out first: the Dialer may hand numbers back to this machine while it dials.
    const NumberPartQueue parts = std::exchange(pending_, NumberPartQueue());
    dialer_->Dial(parts);
  }
  return true;
}

void State::SetDialer(Phone::IDialer* dialer) {
  dialer_ = dialer;
  if (dialer_)
    ForwardPending();
  else
    pending_.Clear();
}

void State::DropPendingDial() {
  // Numbers that waited for the line are dropped with it. A number of the PC's own that never
  // began is noted: the one who dialled it still wants it once the line is free.
  const bool pcDial = !pending_.empty() && pending_.pcNumber();
  Dial(NumberPartQueue::MakeSingle(NumberPart(NumberPart::Clear, "")));
  pcDialDropped_ = pcDial;
}

void State::SetDialBlocked(bool blocked) {
  dialBlocked_ = blocked;
  if (blocked)
    pending_.Clear();
  else
    ForwardPending();
}

std::unique_ptr<IDialerMachine> State::CreateDialer() {
  if (!createDialer_) return nullptr;
  return createDialer_(GetLogic(), main_);
}

void State::SendManualAnswer() {
  incoming_.ProcessEvent(Hook::ChainEvent::ManualAnswer());
  main_.ProcessEvent(Hook::ChainEvent::ManualAnswer());
}

void State::ArmReleaseGuard() {
  if (ending_) return;
  // Counted from the last of them: the adapter may have held the line until now.
  if (std::exchange(releasing_, true)) GetLogic().KillTimer(LogicTimerCallback::Bind(&State::OnReleaseGuardEnd, this));
  GetLogic().SetTimer(LogicTimerCallback::Bind(&State::OnReleaseGuardEnd, this), kReleaseGuardMs);
}

void State::EndReleaseGuard() {
  if (!std::exchange(releasing_, false)) return;
  GetLogic().KillTimer(LogicTimerCallback::Bind(&State::OnReleaseGuardEnd, this));
  if (!ending_) GetObserver().OnLineReleased();
  pcDialDropped_ = false;
}

int32_t State::OnReleaseGuardEnd() {
  releasing_ = false;
  GetObserver().OnLineReleased();
  pcDialDropped_ = false;
  return LogicTimerFinishedFlush;
}

bool State::IsHandsetOffHook() const { return IsStateActive<HandsetUsing>() || IsStateActive<BothHookOff>(); }

bool State::IsSelfLineUsing() const { return IsStateActive<SelfLineUsing>(); }

bool State::IsBothOffHook() const { return IsStateActive<BothHookOff>(); }

bool State::IsDetectingFlash() const { return IsStateActive<RedirectFlashDetecting>(); }

// HangUp

HangUp::HangUp(my_context ctx) : my_base(ctx) {
  outermost_context().ForgetHandsetPath();
  post_event(Initiate());
  outermost_context().DropPendingDial();
}

HangUp::~HangUp() { outermost_context().GetObserver().OnOffHookChanged(false); }

sc::result HangUp::react(const Event::SelfLineGet&) {
  // The program's own flash let go of the speaker's part of a line the handset held too, and the
  // handset never moved: both hold the line taken again.
  const State& machine = outermost_context();
  if (machine.IsHandsetReportedUp() && machine.GetMain().IsOwnFlashOnLine()) return transit<BothHookOff>();
  return transit<NotAutoAnswering>();
}

// The exchange has let the line go: a new take of it is a new call.
sc::result HangUp::react(const Event::LineIdle&) {
  outermost_context().EndReleaseGuard();
  return discard_event();
}

sc::result HangUp::react(const Initiate&) {
  State& machine = outermost_context();
  machine.GetObserver().OnOffHookChanged(true);
  machine.GetIncoming().ProcessEvent(Hook::ChainEvent::HangUp());
  machine.GetMain().ProcessEvent(Hook::ChainEvent::HangUp());
  machine.GetObserver().OnHookStateChanged(IPhoneLogicObserver::HookHungUp);
  return discard_event();
}

// SelfLineUsing

SelfLineUsing::SelfLineUsing(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  // Taken again before the exchange let it go: the call it carried goes on.
  takenAgain_ = machine.IsLineReleasing();
  const Main::State& main = machine.GetMain();
  beganInOwnFlash_ = main.OwnFlashReleased() ? main.OwnFlashNumber() : 0;
  machine.EndReleaseGuard();
  post_event(Initiate());
}

SelfLineUsing::~SelfLineUsing() { outermost_context().ArmReleaseGuard(); }

sc::result SelfLineUsing::react(const Initiate&) {
  State& machine = outermost_context();
  Hook::ChainEvent::SelfLineUse use;
  // The adapter taking it; the handset back only on a device that waits for the idle line, which
  // was never let go. (Elsewhere the handset back is the hook flash the flash window decides on.)
  use.callGoesOn = takenAgain_ && (machine.IsStateActive<HandFreeHookOff>() || !machine.GetMain().IsLineUseParallel());
  machine.GetMain().ProcessEvent(use);
  return discard_event();
}

sc::result SelfLineUsing::react(const Event::StateSync& event) {
  // The device says nothing holds the line: a release was missed. (Not while the handset is down
  // within the flash window: the window tells a flash from a hang-up.)
  return event.stateValue == 0 && !outermost_context().IsDetectingFlash() ? Released() : discard_event();
}

// The line went idle: nobody holds it, this device neither (the speaker a hang-up took away from
// the handset's call, say), so that a later call does not find the hook still off.
sc::result SelfLineUsing::react(const Event::LineIdle&) {
  // The program's own flash ends the call and the line is held again at once: that idle line is
  // the flash's, not a release of a hold taken during the flash. A hold that outlived the flash's
  // release was only the machine's picture (the speaker let go under the handset): the idle line
  // puts it right, and whoever holds the line after the flash takes it anew.
  const Main::State& main = outermost_context().GetMain();
  if (beganInOwnFlash_ != 0 && beganInOwnFlash_ == main.OwnFlashNumber() && main.IsOwnFlashOnLine())
    return discard_event();
  return Released();
}

sc::result SelfLineUsing::Released() {
  post_event(Event::SelfLineRelease());
  post_event(Event::HandsetRelease());
  return discard_event();
}

// HandsetUsing

HandsetUsing::HandsetUsing(my_context ctx) : my_base(ctx) { post_event(Initiate()); }

HandsetUsing::~HandsetUsing() {
  outermost_context().GetLogic().KillTimer(LogicTimerCallback::Bind(&HandsetUsing::OnFlashKeyTimer, this));
}

sc::result HandsetUsing::react(const Initiate&) {
  outermost_context().GetObserver().OnHookStateChanged(IPhoneLogicObserver::HookHandset);
  return discard_event();
}

void HandsetUsing::ArmFlashKey(const Event::HandsetGet&) {
  outermost_context().EndReleaseGuard();
  outermost_context().GetLogic().SetTimer(LogicTimerCallback::Bind(&HandsetUsing::OnFlashKeyTimer, this),
                                          kFlashKeyDelayMs);
}

int32_t HandsetUsing::OnFlashKeyTimer() {
  // The flash reaches every machine and the user interface as the flash key dialled.
  Driver::Event flashKey(Driver::EventNumberDialled, false);
  flashKey.key = Driver::DeviceKey(kFlashKeyCode);
  outermost_context().GetLogic().GetDeviceLink().PostDeviceEvent(flashKey);
  return LogicTimerFinished;
}

sc::result HandsetUsingInternal::react(const Event::HandsetRelease&) {
  // The program's own flash reports the handset's line let go and taken again: no hook flash of
  // the user's to wait for, and a person's move meanwhile is judged when the flash is over.
  if (outermost_context().GetMain().IsOwnFlashOnLine()) return transit<HangUp>();
  return transit<RedirectFlashDetecting>();
}

// RedirectFlashDetecting

RedirectFlashDetecting::RedirectFlashDetecting(my_context ctx) : my_base(ctx) {
  // The exchange counts from the handset going down.
  outermost_context().ArmReleaseGuard();
  outermost_context().GetLogic().SetTimer(LogicTimerCallback::Bind(&RedirectFlashDetecting::OnWindowEnd, this),
                                          CurrentPhoneLogicParameters().redirectFlashDetectTimeout);
}

RedirectFlashDetecting::~RedirectFlashDetecting() {
  outermost_context().GetLogic().KillTimer(LogicTimerCallback::Bind(&RedirectFlashDetecting::OnWindowEnd, this));
}

int32_t RedirectFlashDetecting::OnWindowEnd() {
  post_event(InternalEvent::RedirectFlashDetectionTimeout());
  return LogicTimerFinishedFlush;
}

// HandFreeHookOff and BothHookOff

HandFreeHookOff::HandFreeHookOff(my_context ctx) : my_base(ctx) {
  outermost_context().EndReleaseGuard();
  IPhoneLogicObserver& observer = outermost_context().GetObserver();
  observer.OnHandFreeChanged(true);
  observer.OnHookStateChanged(IPhoneLogicObserver::HookHandsFree);
}

sc::result NotAutoAnswering::react(const Event::HandsetGet&) {
  // The handset lifted takes the speaker's line over; but the handset the program's own flash let
  // go of, back at its end, held the line before the speaker was taken: both hold it.
  if (outermost_context().GetMain().IsOwnFlashOnLine()) return transit<BothHookOff>();
  return transit<HandsetUsingInternal>();
}

HandFreeHookOff::~HandFreeHookOff() { outermost_context().GetObserver().OnHandFreeChanged(false); }

BothHookOff::BothHookOff(my_context ctx) : my_base(ctx) {
  outermost_context().GetObserver().OnHookStateChanged(IPhoneLogicObserver::HookBoth);
}

// DialerInit and DialerReady

DialerInit::DialerInit(my_context ctx) : my_base(ctx) {
  outermost_context().GetLogic().SetTimer(LogicTimerCallback::Bind(&DialerInit::OnDelayEnd, this),
                                          CurrentPhoneLogicParameters().dialerInitDelay);
}

DialerInit::~DialerInit() {
  outermost_context().GetLogic().KillTimer(LogicTimerCallback::Bind(&DialerInit::OnDelayEnd, this));
}

int32_t DialerInit::OnDelayEnd() {
  post_event(InternalEvent::DialerBecomeReady());
  return LogicTimerFinishedFlush;
}

DialerReady::DialerReady(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  dialer_ = machine.CreateDialer();
  if (dialer_) machine.SetDialer(dialer_.get());
}

DialerReady::~DialerReady() {
  outermost_context().SetDialer(nullptr);
  dialer_.reset();
}

// Muted

Muted::Muted(my_context ctx) : my_base(ctx) { outermost_context().SetDialBlocked(true); }

Muted::~Muted() { outermost_context().SetDialBlocked(false); }

}  // namespace Logic::StateImpl::Hook

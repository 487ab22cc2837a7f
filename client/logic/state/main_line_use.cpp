#include "logic/state/main_line_use.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/phone_text.h"
#include "logic/driver/phone_logic_parameters.h"
#include "logic/state/main_regions.h"

namespace Logic::StateImpl::Main {

namespace Driver = Phone::Driver;

bool CanRecordLine(const State& machine) {
  if (machine.GetCurrentDevice().GetCapability().hasIdleCapture) return true;
  const Active* active = machine.GetActiveState();
  return active && active->GetHook().IsSelfLineUsing();
}

// SelfLineUsing

SelfLineUsing::SelfLineUsing(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  context<State_>().selfLineUsing = true;
  machine.GetLogic().SetTimer(LogicTimerCallback::Bind(&SelfLineUsing::OnTick, this), kTickPeriodMs);
  IPhoneLogicObserver& observer = machine.GetObserver();
  observer.OnSelfLineUsingChanged(true);
  observer.OnRecordableChanged(true);
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x000, 0x040));
  beganInOwnFlash = machine.OwnFlashReleased() ? machine.OwnFlashNumber() : 0;
  context<Active>().BeginLineUse();
  context<Active>().EndedUseDigitsGoOn();
  dialedNumber = context<Active>().TakeCarriedKeys();
  context<Active>().GetIncoming().ProcessEvent(ChainEvent::SelfLineUse());
}

SelfLineUsing::~SelfLineUsing() {
  State& machine = outermost_context();
  context<Active>().SetTalkFrom(std::nullopt);
  context<Active>().KeepEndedUse(talking, waitedForKeys, dialedNumber, keysWaitEndMs, recordAskedLetGo);
  context<Active>().EndLineFoundInUse();
  machine.GetLogic().KillTimer(LogicTimerCallback::Bind(&SelfLineUsing::OnTick, this));
  IPhoneLogicObserver& observer = machine.GetObserver();
  observer.OnSelfLineUsingChanged(false);
  observer.OnRecordableChanged(false);
  context<State_>().selfLineUsing = false;
  context<State_>().recordFlashDial = false;
  dialedNumber.clear();
}

int32_t SelfLineUsing::OnTick() { return LogicTimerKeep; }

void SelfLineUsing::AppendDialedKey(const Event::NumberDialed& event) {
  const char key = event.key.character();
  if (IsDialableChar(key, false)) {
    std::string upper;
    AssignUpperAnsi(upper, std::wstring(1, static_cast<wchar_t>(static_cast<unsigned char>(key))));
    dialedNumber += upper;
  }
  context<Active>().SetCallText(dialedNumber);
}

sc::result SelfLineUsing::react(const Event::LineIdle&) {
  // The idle line the program's own flash leaves behind ends the call before the flash, not one
  // taken during it.
  const State& machine = outermost_context();
  if (beganInOwnFlash != 0 && beganInOwnFlash == machine.OwnFlashNumber() && machine.IsOwnFlashOnLine())
    return discard_event();
  return transit<SelfLineNotUsing>();
}

bool SelfLineUsing::IsFarEndBeforeOwnFlash() const {
  const State& machine = outermost_context();
  return machine.IsOwnFlashOnLine() && beganInOwnFlash != 0 && beganInOwnFlash == machine.OwnFlashNumber();
}

sc::result SelfLineUsing::react(const Event::PeerHangUp&) {
  // Heard while the program's own flash is on the line, the far end is that of the call the flash
  // ends: a line use from before the flash ends with it, and the line the flash takes again (with
  // the number after it) is not hung up. One taken during the flash (the handset lifted then) has
  // no far end yet: it holds the line the number goes out on.
  if (IsFarEndBeforeOwnFlash()) return discard_event();
  if (outermost_context().IsOwnFlashOnLine()) return transit<SelfLineNotUsing>();
  return transit<PeerLost>();
}

sc::result SelfLineUsing::react(const InternalEvent::IncomingCallGoesOn&) {
  context<Active>().GetIncoming().ProcessEvent(ChainEvent::CallGoesOn());
  return discard_event();
}

sc::result SelfLineUsing::react(const Hook::ChainEvent::HangUp& event) {
  State& machine = outermost_context();
  // The program's own flash lets go of the line and takes it again: what it dials after the flash
  // waits for that, so nothing is hung up. (Whether this release is the flash's is known once the
  // device's report has gone round: the machine settles it then.)
  const bool ownFlash = machine.IsFlashing();
  if (ownFlash && !machine.IsStateActive<WaitingFlashLineUse>()) machine.ExpectFlashRelease();
  // A device that cannot hear an idle line never reports it idle once its handset is down: line
  // use ends here, and whatever the adapter itself still holds goes with it (an automatic answer
  // or a hands-free line that the handset took over), or the line would stay seized for good.
  if (machine.IsLineUseParallel()) {
    if (ownFlash) return transit<SelfLineNotUsing>();
    return transit<SelfLineNotUsing>(&State::HangUpCurrentDevice<Hook::ChainEvent::HangUp>, event);
  }
  // A device that hears the line waits for it to go idle: another set may still hold it. What the
  // adapter itself holds goes all the same, or the line would never go idle.
  machine.GetCurrentDevice().SelectMode(0);
  if (!ownFlash) {
    machine.HangUpCurrentDevice();
    lineLetGo = true;
  }
  return discard_event();
}

sc::result SelfLineUsing::react(const Event::StateSync& event) {
  // (A hook flash the adapter was asked about in its middle is not the end of the line use.)
  if (event.stateValue == 0 && !context<Active>().GetHook().IsDetectingFlash()) return transit<SelfLineNotUsing>();
  return discard_event();
}

sc::result SelfLineUsing::react(const InternalCommand::HandsetSelfRecordingOn&) {
  return transit<HandsetSelfRecordingOn>();
}

sc::result SelfLineUsing::react(const Command::ToggleHandsetSoundCardModeOrStop&) {
  post_event(Command::WantStop());
  return discard_event();
}

sc::result SelfLineUsing::react(const Command::RecordingOn&) {
  post_event(InternalCommand::LineRecordingOn());
  return discard_event();
}

// Dialing

Dialing::Dialing(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  IPhoneLogicObserver& observer = machine.GetObserver();
  if (machine.GetCurrentDevice().GetCapability().autoDialPresetOnLineUse) observer.OnDialingStarted();
  machine.ShowLineState(IPhoneLogicObserver::LineDialling);
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x00F, 0x03F));
}

sc::result Dialing::react(const InternalCommand::LineRecordingOn&) {
  if (!CanRecordLine(outermost_context())) return forward_event();
  // Nobody holds the line while the number is still being dialled: there is no talk to record yet.
  // Taken back before the exchange lets it go, the call goes on and is recorded from then on;
  // otherwise it was never put through.
  SelfLineUsing& use = context<SelfLineUsing>();
  if (use.lineLetGo && !context<Active>().GetHook().IsSelfLineUsing()) {
    use.recordAskedLetGo = true;
    return discard_event();
  }
  return transit<LineRecordOn>();
}

sc::result Dialing::react(const Command::ToggleRecording&) {
  post_event(Command::WantRecordingStart());
  return discard_event();
}

// The line taken again before this line use ended: recording asked for meanwhile begins now.
sc::result Dialing::react(const Hook::ChainEvent::SelfLineUse&) {
  SelfLineUsing& use = context<SelfLineUsing>();
  use.lineLetGo = false;
  if (std::exchange(use.recordAskedLetGo, false)) post_event(InternalCommand::LineRecordingOn());
  return discard_event();
}

// The far end is gone (or busy) before the wait for more keys ended: a number was dialled all the
// same, on the handset's keys or by the PC, so the call goes through talking, where it is logged,
// before the line is let go. Otherwise a number found busy at once would be missing from the call
// log and from redial.
sc::result Dialing::react(const Event::PeerHangUp& event) {
  const SelfLineUsing& use = context<SelfLineUsing>();
  if (use.IsFarEndBeforeOwnFlash()) return forward_event();
  if (use.dialedNumber.empty() && context<Active>().number().empty()) return forward_event();
  post_event(event);
  return transit<Listening>();
}

WaitingInput::WaitingInput(my_context ctx) : my_base(ctx) { post_event(InternalCommand::FlashCheckLineUse()); }

sc::result WaitingInput::react(const Dialer::ChainEvent::DialStart&) { return transit<WaitingDialerFinish>(); }

void WaitingInput::TakeKey(const Event::NumberDialed& event) {
  context<SelfLineUsing>().AppendDialedKey(event);
  nextInputWait = event.key.character() == 'P' ? kPauseInputWaitMs : kNextInputWaitMs;
}

WaitingFirstInput::WaitingFirstInput(my_context ctx) : my_base(ctx) {
  IPhoneLogicObserver& observer = outermost_context().GetObserver();
  observer.OnRecordableChanged(false);
  observer.OnWaitingFirstInput(true);
}

WaitingFirstInput::~WaitingFirstInput() {
  IPhoneLogicObserver& observer = outermost_context().GetObserver();
  observer.OnWaitingFirstInput(false);
  observer.OnRecordableChanged(true);
}

// Only a dialable key begins a number: the flash key "R" of a hook flash on dial tone is shown,
// and the line still waits for its first digit (nothing is logged for a line with no number).
sc::result WaitingFirstInput::react(const Event::NumberDialed& event) {
  if (!IsDialableChar(event.key.character(), false)) {
    context<SelfLineUsing>().AppendDialedKey(event);
    return discard_event();
  }
  return transit<WaitingNextInput>(&WaitingInput::TakeKey, event);
}

// Nothing dialled yet: there is no call to record.
sc::result WaitingFirstInput::react(const Command::RecordingOn&) { return discard_event(); }
sc::result WaitingFirstInput::react(const Command::ToggleRecording&) { return discard_event(); }

sc::result WaitingFirstInput::react(const Command::ToggleHandsetSoundCardMode&) {
  return transit<HandsetSoundCardModeOn>();
}

sc::result WaitingFirstInput::react(const Command::ToggleHandsetSoundCardModeOrStop&) {
  post_event(Command::ToggleHandsetSoundCardMode());
  return discard_event();
}

WaitingNextInput::WaitingNextInput(my_context ctx) : my_base(ctx) {
  const int32_t wait = context<WaitingInput>().nextInputWait;
  int32_t rest = wait;
  // A call carried on while its number was still being dialled waits only for what was left of
  // the wait, so that its talk, timed and recorded, begins when it would have.
  // So does a wait that a Dialer which dialled nothing broke into.
  std::optional<int64_t> end = context<Active>().TakeCarriedKeysWaitEnd();
  carriedWait_ = end.has_value();
  if (!end) end = std::exchange(context<SelfLineUsing>().brokenKeysWaitEndMs, std::nullopt);
  if (end) {
    const int64_t left = *end - outermost_context().GetLogic().NowMs();
    rest = static_cast<int32_t>(std::clamp<int64_t>(left, 1, wait));
    // Already over while the line was let go: the exchange put the call through then.
    if (left <= 0) context<Active>().SetTalkFrom(*end);
  }
  context<SelfLineUsing>().waitedForKeys = true;
  restOfWait_ = rest < wait;
  ArmWait(rest);
}

WaitingNextInput::~WaitingNextInput() {
  outermost_context().GetLogic().KillTimer(LogicTimerCallback::Bind(&WaitingNextInput::OnWaitEnd, this));
}

void WaitingNextInput::ArmWait(int32_t milliseconds) {
  context<SelfLineUsing>().keysWaitEndMs = outermost_context().GetLogic().NowMs() + milliseconds;
  outermost_context().GetLogic().SetTimer(LogicTimerCallback::Bind(&WaitingNextInput::OnWaitEnd, this),
                                          milliseconds);
}

int32_t WaitingNextInput::OnWaitEnd() {
  // A dial of the PC's already waits for the dialler (the line taken again within its release
  // restarts it): the keys before it make no call of their own, the dial's start ends the wait.
  // Not so for the rest of the wait a line use carried on from the one the release ended, nor for
  // a wait the adapter took the line back in: that number was dialled on the line before, and the
  // dial came to the line taken back only. The call talks from the end of its wait until a dial
  // that flashes first ends it; one that does not is more of the number, as the exchange, still
  // waiting for digits, takes it.
  const IHookMachine& hook = context<Active>().GetHook();
  if (hook.IsDialWaiting() && !(((carriedWait_ && restOfWait_) || takenBack_) && hook.IsFlashDialWaiting())) {
    if (!std::exchange(restOfWait_, false)) return LogicTimerKeep;
    // (Waiting on in whole waits, as a wait not cut short does.)
    ArmWait(context<WaitingInput>().nextInputWait);
    return LogicTimerFinished;
  }
  // Digits the adapter still sends after their Dialer went away are still being dialled: their end
  // starts the wait again.
  if (outermost_context().AreDigitsOnAdapter()) return LogicTimerKeep;
  post_event(Command::StartListening());
  return LogicTimerFinishedFlush;
}

sc::result WaitingNextInput::react(const Hook::ChainEvent::SelfLineUse& use) {
  // (Not the handset back: the line use it let go of goes on as its own.)
  if (use.callGoesOn && !context<Active>().GetHook().IsHandsetReportedUp()) takenBack_ = true;
  return forward_event();
}

// The Dialer's digits begin the wait anew once it has finished.
WaitingDialerFinish::WaitingDialerFinish(my_context ctx)
    : my_base(ctx),
      brokenWaitEndMs_(std::exchange(context<SelfLineUsing>().keysWaitEndMs, std::nullopt)),
      digitsSentBefore_(outermost_context().DigitsSentCount()),
      flashesBefore_(outermost_context().OwnFlashNumber()) {}

WaitingDialerFinish::~WaitingDialerFinish() {
  State& machine = outermost_context();
  // A Dialer dropped or given up before anything of its went out (the hook let go of the line as
  // it began) dialled nothing: the number before it still ends its wait when it would have.
  const bool dialledNothing = machine.DigitsSentCount() == digitsSentBefore_ && machine.OwnFlashNumber() == flashesBefore_;
  if (brokenWaitEndMs_ && dialledNothing && !machine.IsFlashing() && !machine.IsOwnFlashOnLine()) {
    SelfLineUsing& use = context<SelfLineUsing>();
    use.keysWaitEndMs = use.brokenKeysWaitEndMs = brokenWaitEndMs_;
  }
  context<Active>().EndPcDial();
}

sc::result WaitingDialerFinish::react(const Event::NumberDialed& event) {
  brokenWaitEndMs_.reset();
  context<SelfLineUsing>().AppendDialedKey(event);
  return discard_event();
}

// Listening

Listening::Listening(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  context<SelfLineUsing>().talking = true;
  machine.ShowLineState(IPhoneLogicObserver::LineTalking);
  context<Active>().SetTalkFrom(std::nullopt);
  // (So is a call the program's own flash dialled after recording was asked for during the flash.)
  const bool askedInFlash = std::exchange(context<State_>().recordFlashDial, false);
  if (CurrentPhoneLogicParameters().autoRecord || askedInFlash) post_event(InternalCommand::LineRecordingOn());
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x00F, 0x03F));
}

// The adapter took the line again before the exchange let it go while line use still waited for
// the line to go idle (a device that hears it): the call goes on. An answered call the hook ended
// for the Incoming machine is worked on again once the talk has started over for the window, so
// that the caller's entry, not a dialled one, carries the rest; the line use itself goes on, or
// the Incoming machine would take it for a new one.
sc::result Listening::react(const Hook::ChainEvent::SelfLineUse& use) {
  State& machine = outermost_context();
  if (!use.callGoesOn || machine.IsFlashing() || !context<Active>().GetIncoming().CanCallGoOn()) return discard_event();
  post_event(InternalEvent::IncomingCallGoesOn());
  return transit<Listening>();
}

sc::result Listening::react(const Event::NumberDialed& event) {
  context<SelfLineUsing>().AppendDialedKey(event);
  return discard_event();
}

sc::result LineRecordOff::react(const InternalCommand::LineRecordingOn&) {
  if (!CanRecordLine(outermost_context())) return forward_event();
  return transit<LineRecordOn>();
}

sc::result LineRecordOff::react(const Command::ToggleRecording&) {
  post_event(Command::WantRecordingStart());
  return discard_event();
}

LineRecordOn::LineRecordOn(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x021, 0x021));
  machine.GetObserver().OnLineRecordingChanged(true);
}

LineRecordOn::~LineRecordOn() {
  State& machine = outermost_context();
  machine.GetObserver().OnLineRecordingChanged(false);
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x000, 0x020));
}

sc::result LineRecordOn::react(const Command::WantRecordingStop&) {
  context<State_>().NotifyRecordingToggled(false);
  return discard_event();
}

sc::result LineRecordOn::react(const Command::ToggleRecording&) {
  post_event(Command::WantRecordingStop());
  return discard_event();
}

sc::result LinePlayOff::react(const Command::WantPlayStart&) {
  post_event(InternalCommand::LinePlayOn());
  return discard_event();
}

LinePlayOn::LinePlayOn(my_context ctx) : my_base(ctx) {
  outermost_context().GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x012, 0x012));
}

LinePlayOn::~LinePlayOn() {
  outermost_context().GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x000, 0x010));
}

// PeerLost

PeerLost::PeerLost(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  context<SelfLineUsing>().talking = context<SelfLineUsing>().waitedForKeys = false;
  context<Active>().BeginLineUse();
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x009, 0x00F));
  machine.GetCurrentDevice().HangUp();
  // The handset beside the hands-free line keeps holding it: the hands-free is off, as if its key
  // had been pressed, so that the hook is known to be the handset's alone.
  if (context<Active>().GetHook().IsBothOffHook())
    machine.GetLogic().GetDeviceLink().PostDeviceEvent(Driver::Event(Driver::EventHandsFreeSwitched, false));
}

}  // namespace Logic::StateImpl::Main

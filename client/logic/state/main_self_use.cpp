#include "logic/state/main_self_use.h"

#include "app/phone_text.h"
#include "logic/driver/phone_logic_parameters.h"
#include "logic/state/main_regions.h"

namespace Logic::StateImpl::Main {

namespace Driver = Phone::Driver;

// SelfLineNotUsing

SelfLineNotUsing::SelfLineNotUsing(my_context ctx) : my_base(ctx) {
  IPhoneLogicObserver& observer = outermost_context().GetObserver();
  observer.OnSelfCaptureAvailable(true);
  observer.OnSelfPlaybackAvailable(true);
}

SelfLineNotUsing::~SelfLineNotUsing() {
  IPhoneLogicObserver& observer = outermost_context().GetObserver();
  observer.OnSelfPlaybackAvailable(false);
  observer.OnSelfCaptureAvailable(false);
}

// SelfIdle

SelfIdle::SelfIdle(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  machine.ShowLineState(IPhoneLogicObserver::LineIdle);
  Active& active = context<Active>();
  active.ClearCallNumber();
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x000, 0x027));

  // A call or a lifted handset that came while the machine was busy elsewhere is taken up now.
  const IIncomingMachine& incoming = active.GetIncoming();
  if (incoming.IsCallConfirmed())
    post_event(InternalEvent::IncomingConfirmed());
  else if (incoming.IsHandling())
    post_event(InternalEvent::Incoming());
  else if (machine.IsHandsetOffHook())
    post_event(InternalEvent::HandsetUsing());
}

bool SelfIdle::HasSelfCapture() const { return outermost_context().GetCurrentDevice().GetCapability().hasSelfCapture; }

sc::result SelfIdle::EnterLineUse() { return transit<SelfLineUsing>(); }
sc::result SelfIdle::EnterLineIncoming() { return transit<LineIncoming>(); }
sc::result SelfIdle::EnterLineIncomingConfirmed() { return transit<IncomingConfirmed>(); }

// The adapter came back to a line in use. Held still for the line use the adapter's going cut off,
// it carries that on (a call logged as the adapter went, or none); otherwise it is a line use of
// its own, taken while the adapter was away.
sc::result SelfIdle::react(const Event::SelfLineUse& event) {
  if (event.underWay) return transit<Listening>(&Active::FindLineInUse, event);
  return transit<Listening>();
}

sc::result SelfIdle::react(const InternalCommand::SelfPlayOn&) { return transit<SelfPlayOn>(); }

sc::result SelfIdle::react(const Command::NumberInput& event) {
  const char key = event.key.character();
  if (IsDialableChar(key, false)) outermost_context().GetObserver().Reserved9(key);
  return discard_event();
}

sc::result SelfIdle::react(const Command::NumberDelete&) {
  outermost_context().GetObserver().Reserved10();
  return discard_event();
}

sc::result SelfIdle::react(const InternalCommand::HandsetSelfRecordingOn&) {
  if (!HasSelfCapture()) return discard_event();
  return transit<WantHandsetUsingForSelfRecording>();
}

sc::result SelfIdle::react(const Command::RecordingOn&) {
  // The line is idle only for the program's own flash: the handset still holds it for the call
  // the flash dials, which is what is to be recorded, not the handset as a sound card.
  if (outermost_context().IsFlashing()) {
    context<State_>().recordAfterFlash = true;
    return discard_event();
  }
  if (KeepRecordingForEndedUse()) return discard_event();
  post_event(InternalCommand::HandsetSelfRecordingOn());
  return discard_event();
}

// The hook just let go of a call, talking or still being dialled, and the exchange has not let it
// go yet: a recording request is for that call, recorded once the line is taken back, not for the
// handset as a sound card.
bool SelfIdle::KeepRecordingForEndedUse() {
  State& machine = outermost_context();
  Active& active = context<Active>();
  const Active::EndedUse& ended = active.endedUse();
  if (!machine.IsLineReleasing() || !(ended.dialling || ended.talking) || machine.IsFlashing() ||
      machine.IsOwnFlashOnLine())
    return false;
  active.KeepRecordAskedForEndedUse();
  return true;
}

sc::result SelfIdle::react(const Command::ToggleRecording&) {
  if (KeepRecordingForEndedUse()) return discard_event();
  post_event(Command::WantRecordingStart());
  return discard_event();
}

sc::result SelfIdle::react(const InternalCommand::HandsetSoundCardModeOn&) {
  if (!HasSelfCapture()) return discard_event();
  return transit<WantHandsetUsingForSoundCardMode>();
}

sc::result SelfIdle::react(const Command::ToggleHandsetSoundCardMode&) {
  post_event(InternalCommand::HandsetSoundCardModeOn());
  return discard_event();
}

sc::result SelfIdle::react(const Command::ToggleHandsetSoundCardModeOrStop&) {
  post_event(Command::ToggleHandsetSoundCardMode());
  return discard_event();
}

sc::result SelfIdle::react(const InternalEvent::HandsetUsing&) { return EnterLineUse(); }
sc::result SelfIdle::react(const Hook::ChainEvent::SelfLineUse& use) {
  State& machine = outermost_context();
  // The adapter took the line again before the exchange let go of the call the hook just ended
  // (the hands-free key right after the handset went down): that call goes on over the speaker,
  // timed and recorded again, with its number and kind. One still being dialled goes on waiting
  // for more keys, so that the number it was dialled with is logged when the talk begins.
  if (use.callGoesOn && !machine.IsFlashing() && !machine.IsOwnFlashOnLine()) {
    const Active::EndedUse& ended = context<Active>().endedUse();
    if (ended.talking) {
      if (ended.recordAsked) post_event(InternalCommand::LineRecordingOn());
      return transit<Listening>(&Active::GoOnWithEndedUse, use);
    }
    if (ended.dialling) {
      if (ended.recordAsked) post_event(InternalCommand::LineRecordingOn());
      return transit<WaitingNextInput>(&Active::GoOnWithEndedUse, use);
    }
  }
  return EnterLineUse();
}
sc::result SelfIdle::react(const InternalEvent::Incoming&) { return EnterLineIncoming(); }
sc::result SelfIdle::react(const Incoming::ChainEvent::Incoming&) { return EnterLineIncoming(); }
sc::result SelfIdle::react(const InternalEvent::IncomingConfirmed&) { return EnterLineIncomingConfirmed(); }
sc::result SelfIdle::react(const Incoming::ChainEvent::IncomingConfirmed&) { return EnterLineIncomingConfirmed(); }

void SelfIdle::SetMusicModeFlag(const Command::ToggleMusicMode&) { CurrentPhoneLogicParameters().autoSpeakerOn = true; }

// Music mode

MusicModeOff::MusicModeOff(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  if (CurrentPhoneLogicParameters().autoSpeakerOn)
    machine.GetLogic().SetTimer(LogicTimerCallback::Bind(&MusicModeOff::MusicModeTimer, this), kMusicModeDelayMs);
  else
    machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x000, 0x018));
}

MusicModeOff::~MusicModeOff() {
  outermost_context().GetLogic().KillTimer(LogicTimerCallback::Bind(&MusicModeOff::MusicModeTimer, this));
}

sc::result MusicModeOff::react(const Command::ToggleMusicMode& event) {
  return transit<MusicModeOn>(&SelfIdle::SetMusicModeFlag, event);
}

int32_t MusicModeOff::MusicModeTimer() {
  post_event(InternalEvent_MusicModeOn());
  return LogicTimerFinishedFlush;
}

MusicModeOn::MusicModeOn(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x018, 0x018));
  machine.GetObserver().OnMusicModeChanged(true);
}

MusicModeOn::~MusicModeOn() {
  State& machine = outermost_context();
  machine.GetObserver().OnMusicModeChanged(false);
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x000, 0x018));
}

sc::result MusicModeOn::react(const Command::ToggleMusicMode&) {
  CurrentPhoneLogicParameters().autoSpeakerOn = false;
  return transit<MusicModeOff>();
}

// SelfUsing

SelfUsing::SelfUsing(my_context ctx) : my_base(ctx) {
  outermost_context().ShowLineState(IPhoneLogicObserver::LineSelfUse);
  context<Active>().ClearCallNumber();
  context<State_>().selfUsing = true;
}

SelfUsing::~SelfUsing() { context<State_>().selfUsing = false; }

sc::result SelfUsing::react(const Command::ToggleHandsetSoundCardMode&) {
  post_event(Command::WantStop());
  return discard_event();
}

sc::result SelfUsing::react(const Command::ToggleHandsetSoundCardModeOrStop&) {
  post_event(Command::ToggleHandsetSoundCardMode());
  return discard_event();
}

bool SelfUsing::SelfUsingIsIdle() const {
  const State& machine = outermost_context();
  return (machine.IsStateActive<DontWantHandsetUsing>() || machine.IsStateActive<SelfCaptureOff>()) &&
         machine.IsStateActive<SelfPlaybackOff>();
}

sc::result SelfUsing::react(const InternalCommand::CheckIfSelfUsingOff&) {
  if (SelfUsingIsIdle()) return transit<SelfIdle>();
  return discard_event();
}

}  // namespace Logic::StateImpl::Main

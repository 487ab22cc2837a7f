/*
 * Switches the handset's capture and playback paths on and off and tells the observer when
 * recording or playing begins and ends. A command is mostly turned into another posted event, and
 * the transition on the last one enters the outer path state before the working state inside it.
 * After a recording, or a play with the handset off hook, an unused state keeps the path on until
 * its timer fires after 6000 ms. Entry and exit are paired, so a path or report opened in a
 * constructor is closed however the state is left. The current music id is kept in State_, which
 * outlives these states.
 */
#include "logic/state/main_self_use.h"

#include "logic/state/main_regions.h"

namespace Logic::StateImpl::Main {

namespace Driver = Phone::Driver;

// SelfCaptureOff

SelfCaptureOff::SelfCaptureOff(my_context ctx) : my_base(ctx) { post_event(InternalCommand::CheckIfSelfUsingOff()); }

sc::result SelfCaptureOff::react(const Command::RecordingOn&) {
  post_event(InternalCommand::HandsetSelfRecordingOn());
  return discard_event();
}

// This only asks for a start. The state has no reaction to WantRecordingStart, so it stays until
// RecordingOn or HandsetSelfRecordingOn arrives.
sc::result SelfCaptureOff::react(const Command::ToggleRecording&) {
  post_event(Command::WantRecordingStart());
  return discard_event();
}

sc::result SelfCaptureOff::react(const Command::ToggleHandsetSoundCardMode&) {
  post_event(InternalCommand::HandsetSoundCardModeOn());
  return discard_event();
}

sc::result SelfCaptureOff::react(const Command::ToggleHandsetSoundCardModeOrStop&) {
  post_event(Command::ToggleHandsetSoundCardMode());
  return discard_event();
}

// SelfCaptureOn

// Line capture off and handset capture on, in one request.
SelfCaptureOn::SelfCaptureOn(my_context ctx) : my_base(ctx) {
  // The second number selects the switches, the first gives their new positions: 0x025 selects 0,
  // 2 and 5, and 0x024 turns 2 and 5 on and 0 off.
  outermost_context().GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x024, 0x025));
}

SelfCaptureOn::~SelfCaptureOn() {
  // Switch 0 is not in the mask 0x024, so leaving turns 2 and 5 off but does not turn line capture
  // on again.
  outermost_context().GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x000, 0x024));
}

// SelfCapureUnused

SelfCapureUnused::SelfCapureUnused(my_context ctx) : my_base(ctx) {
  outermost_context().GetLogic().SetTimer(LogicTimerCallback::Bind(&SelfCapureUnused::SelfCaptureLingerTimer, this),
                                          kLingerMs);
}

SelfCapureUnused::~SelfCapureUnused() {
  // The callback is bound to this object, so the timer must not outlive it. A new use within the
  // linger time also passes through here, while SelfCaptureOn stays entered and its switches stay
  // on.
  outermost_context().GetLogic().KillTimer(LogicTimerCallback::Bind(&SelfCapureUnused::SelfCaptureLingerTimer, this));
}

int32_t SelfCapureUnused::SelfCaptureLingerTimer() {
  // A timer callback is not a reaction and cannot call transit, so the reaction list makes the
  // transition once the event is processed.
  post_event(InternalCommand::SelfCaptureOff());
  return LogicTimerFinishedFlush;
}

sc::result SelfCapureUnused::react(const Command::RecordingOn&) {
  post_event(InternalCommand::HandsetSelfRecordingOn());
  return discard_event();
}

sc::result SelfCapureUnused::react(const Command::ToggleRecording&) {
  post_event(Command::WantRecordingStart());
  return discard_event();
}

sc::result SelfCapureUnused::react(const Command::SoundCardModeOn&) {
  post_event(InternalCommand::HandsetSoundCardModeOn());
  return discard_event();
}

// HandsetSelfRecordingOn

HandsetSelfRecordingOn::HandsetSelfRecordingOn(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  IPhoneLogicObserver& observer = machine.GetObserver();
  observer.OnSelfPlaybackAvailable(false);
  observer.OnSelfCaptureActive(true);
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x200, 0x200));
}

HandsetSelfRecordingOn::~HandsetSelfRecordingOn() {
  State& machine = outermost_context();
  // Exit undoes the entry in reverse order. SelfCaptureOn's destructor runs later, and not at all
  // when the next state is SelfCapureUnused.
  machine.GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x000, 0x200));
  IPhoneLogicObserver& observer = machine.GetObserver();
  observer.OnSelfCaptureActive(false);
  observer.OnSelfPlaybackAvailable(true);
}

sc::result HandsetSelfRecordingOn::react(const Command::WantRecordingStop&) {
  post_event(Command::RecordingOff());
  return discard_event();
}

// Stopping takes three events: ToggleRecording, WantRecordingStop, then RecordingOff, which makes
// the transition. A direct stop request joins at the second.
sc::result HandsetSelfRecordingOn::react(const Command::ToggleRecording&) {
  post_event(Command::WantRecordingStop());
  return discard_event();
}

// HandsetSoundCardModeOn

HandsetSoundCardModeOn::HandsetSoundCardModeOn(my_context ctx) : my_base(ctx) {
  IPhoneLogicObserver& observer = outermost_context().GetObserver();
  observer.OnSelfPlaybackAvailable(false);
  observer.OnSelfCaptureAvailable(false);
}

HandsetSoundCardModeOn::~HandsetSoundCardModeOn() {
  IPhoneLogicObserver& observer = outermost_context().GetObserver();
  observer.OnSelfCaptureAvailable(true);
  observer.OnSelfPlaybackAvailable(true);
}

sc::result HandsetSoundCardModeOn::react(const Command::ToggleHandsetSoundCardMode&) {
  post_event(Command::SoundCardModeOff());
  return discard_event();
}

sc::result HandsetSoundCardModeOn::react(const Command::ToggleHandsetSoundCardModeOrStop&) {
  post_event(Command::ToggleHandsetSoundCardMode());
  return discard_event();
}

// SelfPlaybackOff

SelfPlaybackOff::SelfPlaybackOff(my_context ctx) : my_base(ctx) { post_event(InternalCommand::CheckIfSelfUsingOff()); }

sc::result SelfPlaybackOff::react(const Command::WantPlayStart&) {
  post_event(InternalCommand::SelfPlayOn());
  return discard_event();
}

// SelfPlaybackOn

// Line playback off and handset playback on, in one request.
SelfPlaybackOn::SelfPlaybackOn(my_context ctx) : my_base(ctx) {
  // The mask 0x01A selects switches 1, 3 and 4; 0x018 turns 3 and 4 on and 1 off.
  outermost_context().GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x018, 0x01A));
}

SelfPlaybackOn::~SelfPlaybackOn() {
  outermost_context().GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x000, 0x018));
}

// SelfPlayOff

SelfPlayOff::SelfPlayOff(my_context ctx) : my_base(ctx) {
  outermost_context().GetLogic().SetTimer(LogicTimerCallback::Bind(&SelfPlayOff::SelfPlaybackLingerTimer, this),
                                          kLingerMs);
}

SelfPlayOff::~SelfPlayOff() {
  outermost_context().GetLogic().KillTimer(LogicTimerCallback::Bind(&SelfPlayOff::SelfPlaybackLingerTimer, this));
}

int32_t SelfPlayOff::SelfPlaybackLingerTimer() {
  post_event(InternalCommand::SelfPlaybackOff());
  return LogicTimerFinishedFlush;
}

sc::result SelfPlayOff::react(const Command::WantPlayStart&) {
  post_event(InternalCommand::SelfPlayOn());
  return discard_event();
}

// SelfPlayOn

SelfPlayOn::SelfPlayOn(my_context ctx) : my_base(ctx) {
  IPhoneLogicObserver& observer = outermost_context().GetObserver();
  observer.OnSelfCaptureAvailable(false);
  State_& root = context<State_>();
  // The observer starts the play and returns its id. The MusicEnd posted for id 0 is queued, so it
  // is handled only after this state is fully entered, and then takes the normal stop path.
  root.musicId = observer.OnSelfPlaybackActive(true);
  // Nothing could be played: stop at once.
  if (root.musicId == 0) post_event(Event::MusicEnd());
}

SelfPlayOn::~SelfPlayOn() {
  IPhoneLogicObserver& observer = outermost_context().GetObserver();
  context<State_>().musicId = observer.OnSelfPlaybackActive(false);
  observer.OnSelfCaptureAvailable(true);
}

sc::result SelfPlayOn::react(const Command::WantPlayStop&) {
  // With the handset off hook the path lingers: the user may play the next file soon.
  if (outermost_context().IsStateActive<SelfUsingHandsetGot>()) return transit<SelfPlayOff>();
  // With the handset on hook there is no linger: SelfPlaybackOn is left at once and its switches
  // go off.
  return transit<SelfPlaybackOff>();
}

sc::result SelfPlayOn::react(const Event::MusicEnd&) {
  post_event(Command::WantPlayStop());
  return discard_event();
}

}  // namespace Logic::StateImpl::Main

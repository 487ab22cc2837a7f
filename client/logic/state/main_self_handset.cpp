/*
 * Runs the handset's side of self use: it waits for the handset to be lifted, and handles calls
 * that arrive once it is off hook. On hook, a request for recording or sound-card mode is checked
 * and then moves the machine into a waiting state, whose entry and exit show and close the prompt.
 * Lifting the handset from there goes straight to the requested capture state. Off hook, the call
 * region runs beside the capture region, and SelfUsingHandsetGot keeps calls from reaching the
 * states outside. Taking the line leaves both regions, so their destructors end a capture in
 * progress.
 */
#include "logic/state/main_self_use.h"

#include "logic/state/main_regions.h"

namespace Logic::StateImpl::Main {

namespace Driver = Phone::Driver;

// SelfUsingHandsetReleased

sc::result SelfUsingHandsetReleased::react(const Incoming::ChainEvent::IncomingConfirmed&) {
  // SelfIdle's entry takes the call up.
  return transit<SelfIdle>();
}

// No inner state reacts to HandFree, so this also works while a prompt waits; leaving the waiting
// state closes the prompt.
sc::result SelfUsingHandsetReleased::react(const Command::HandFree&) { return transit<SelfLineUsing>(); }
sc::result SelfUsingHandsetReleased::react(const Event::SelfLineGet&) { return transit<SelfLineUsing>(); }

// DontWantHandsetUsing

DontWantHandsetUsing::DontWantHandsetUsing(my_context ctx) : my_base(ctx) {
  post_event(InternalCommand::CheckIfSelfUsingOff());
}

bool DontWantHandsetUsing::HasSelfCapture() const {
  return outermost_context().GetCurrentDevice().GetCapability().hasSelfCapture;
}

sc::result DontWantHandsetUsing::react(const InternalCommand::HandsetSelfRecordingOn&) {
  // The handset cannot record while a file plays into it.
  if (outermost_context().IsStateActive<SelfPlayOn>()) return discard_event();
  // Without self capture the request ends here, so the user is never asked to lift a handset that
  // could not record.
  if (!HasSelfCapture()) return discard_event();
  return transit<WantHandsetUsingForSelfRecording>();
}

// Goes through the internal event so that the checks in its reaction apply to this command too.
sc::result DontWantHandsetUsing::react(const Command::RecordingOn&) {
  post_event(InternalCommand::HandsetSelfRecordingOn());
  return discard_event();
}

sc::result DontWantHandsetUsing::react(const Command::ToggleRecording&) {
  post_event(Command::WantRecordingStart());
  return discard_event();
}

sc::result DontWantHandsetUsing::react(const InternalCommand::HandsetSoundCardModeOn&) {
  if (!HasSelfCapture()) return discard_event();
  return transit<WantHandsetUsingForSoundCardMode>();
}

sc::result DontWantHandsetUsing::react(const Command::ToggleHandsetSoundCardMode&) {
  post_event(InternalCommand::HandsetSoundCardModeOn());
  return discard_event();
}

sc::result DontWantHandsetUsing::react(const Command::ToggleHandsetSoundCardModeOrStop&) {
  post_event(Command::ToggleHandsetSoundCardMode());
  return discard_event();
}

// WantHandsetUsingForSelfRecording

WantHandsetUsingForSelfRecording::WantHandsetUsingForSelfRecording(my_context ctx) : my_base(ctx) {
  // Waiting ends by cancelling or by lifting the handset. This state's own HandsetGet transition
  // is tried before the one in SelfUsingHandsetReleased, so lifting enters HandsetSelfRecordingOn
  // without passing through SelfCaptureOff.
  outermost_context().GetObserver().OnWaitHandsetForSelfRecording(true);
}

WantHandsetUsingForSelfRecording::~WantHandsetUsingForSelfRecording() {
  outermost_context().GetObserver().OnWaitHandsetForSelfRecording(false);
}

// The user closed the prompt while it still waited.
sc::result WantHandsetUsingForSelfRecording::react(const Command::WantRecordingStartEnded&) {
  post_event(Command::RecordingOff());
  return discard_event();
}

sc::result WantHandsetUsingForSelfRecording::react(const Command::ToggleRecording&) {
  post_event(Command::WantRecordingStartEnded());
  return discard_event();
}

// WantHandsetUsingForSoundCardMode

WantHandsetUsingForSoundCardMode::WantHandsetUsingForSoundCardMode(my_context ctx) : my_base(ctx) {
  outermost_context().GetObserver().OnWaitHandsetForSoundCardMode(true);
}

WantHandsetUsingForSoundCardMode::~WantHandsetUsingForSoundCardMode() {
  outermost_context().GetObserver().OnWaitHandsetForSoundCardMode(false);
}

// The same command closes both prompts, but here it must become SoundCardModeOff, the event that
// leads back to DontWantHandsetUsing.
sc::result WantHandsetUsingForSoundCardMode::react(const Command::WantRecordingStartEnded&) {
  post_event(Command::SoundCardModeOff());
  return discard_event();
}

// SelfUsingHandsetGot

SelfUsingHandsetGot::SelfUsingHandsetGot(my_context ctx) : my_base(ctx) {
  // Outer states are entered first, so switch 8 is requested before the capture path's switches
  // when the handset is lifted for a waiting request.
  outermost_context().GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x100, 0x100));
}

// Switch 8 stays on; the empty request still hands the device the current hook state.
SelfUsingHandsetGot::~SelfUsingHandsetGot() {
  outermost_context().GetLogic().SetDeviceSwitches(Driver::DeviceSwitches::FromBits(0x000, 0x000));
}

// The states outside take no call, and the call region's state comes later in the machine's
// order of innermost states when it has not been offered the call yet.
sc::result SelfUsingHandsetGot::KeepCall() {
  // Forwarding lets the search go on to SelfUsingWithLineNoIncoming, which takes the call. Once
  // SelfUsingWithLineIncoming is active, a repeated call event finds no reaction there and is
  // discarded here.
  if (outermost_context().IsStateActive<SelfUsingWithLineNoIncoming>()) return forward_event();
  return discard_event();
}

// SelfUsingWithLineNoIncoming

sc::result SelfUsingWithLineNoIncoming::react(const Command::HandFree&) { return transit<SelfLineUsing>(); }
sc::result SelfUsingWithLineNoIncoming::react(const Event::SelfLineGet&) { return transit<SelfLineUsing>(); }

// SelfUsingWithLineIncoming

SelfUsingWithLineIncoming::SelfUsingWithLineIncoming(my_context ctx) : my_base(ctx) {
  // The flag is set before the line state is shown and cleared after the exit shows it again, so
  // both ShowLineState calls run with it true.
  context<State_>().lineIncoming = true;
  outermost_context().ShowLineState(IPhoneLogicObserver::LineIncoming);
  context<Active>().ClearCallNumber();
}

SelfUsingWithLineIncoming::~SelfUsingWithLineIncoming() {
  // This runs on every exit, so LineSelfUse is reported even when the line is taken, just before
  // the next state is entered.
  outermost_context().ShowLineState(IPhoneLogicObserver::LineSelfUse);
  context<State_>().lineIncoming = false;
}

// The transition destroys this object, so callers must return the result at once and touch no
// member afterwards.
sc::result SelfUsingWithLineIncoming::TakeLine() { return transit<Listening>(); }

sc::result SelfUsingWithLineIncoming::react(const Event::SelfLineUse&) { return TakeLine(); }
sc::result SelfUsingWithLineIncoming::react(const Event::ParallelLineUse&) { return transit<ParallelLineUsing>(); }
sc::result SelfUsingWithLineIncoming::react(const Command::HandFree&) { return TakeLine(); }
sc::result SelfUsingWithLineIncoming::react(const Event::SelfLineGet&) { return TakeLine(); }
sc::result SelfUsingWithLineIncoming::react(const Event::HandsetGet&) { return TakeLine(); }

sc::result SelfUsingWithLineIncoming::react(const Event::IncomingRing&) {
  // With the limit at 3, counts of 1 and 2 are discarded and self use goes on; a count of 3 or
  // more takes the line.
  if (context<Active>().GetIncoming().GetRingCount() < kTakeLineRing) return discard_event();
  return TakeLine();
}

}  // namespace Logic::StateImpl::Main

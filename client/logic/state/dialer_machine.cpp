#include "logic/state/dialer_machine.h"

#include <utility>

#include "app/phone_text.h"
#include "logic/driver/phone_logic_parameters.h"
#include "logic/state/dialer_tree.h"
#include "logic/state/main_machine.h"

namespace Logic::StateImpl::Dialer {

namespace Driver = Phone::Driver;
using Phone::NumberPart;

State::State(IPhoneLogic& logic, Main::State& main) : StateBase(logic), main_(main) {
  logic.AddEventObserver(this);
  Start();
}

State::~State() {
  // Leaving Dialing still reports the end of dialling.
  Terminate();
  Stop();
  GetLogic().RemoveEventObserver(this);
}

void State::Start() {
  Stop();
  Restart();
}

void State::Stop() { GetObserver().OnDialerActiveChanged(false); }

bool State::OnDeviceEvent(const Driver::Event& event) {
  switch (event.code) {
    case Driver::EventNumberDialled:
      if (!IsDialableChar(event.key.character(), true)) return false;
      ProcessEvent(Event::NumberDialed(event.key));
      return true;
    case Driver::EventDialEnd:
      ProcessEvent(Event::DialEnd());
      return true;
    default:
      return false;
  }
}

bool State::FlashAhead() const {
  if (outer_) {
    for (const Phone::NumberPart& part : outer_->queue.parts())
      if (part.kind() == Phone::NumberPart::Flash) return true;
  }
  const Dialing* dialing = state_cast<const Dialing*>();
  return dialing && dialing->current().kind() == Phone::NumberPart::Flash;
}

bool State::Dial(const NumberPartQueue& parts) {
  // Parts queued behind a flash go out on the line taken again after it: they are that call's
  // number, shown with it, not this one's.
  if (!FlashAhead()) main_.SetCallNumberFromParts(parts);
  if (!outer_) return false;
  outer_->queue.Append(parts);
  if (outer_->queue.empty()) return false;
  // Already dialling: the new parts simply follow the current ones.
  ProcessEvent(InternalEvent::DialStart());
  return true;
}

bool State::DialDigits(const std::string& text, bool ofNumber) {
  if (!GetCurrentDevice().DialString(text)) return false;
  main_.DigitsSent(text, ofNumber);
  return true;
}

// State_

State_::State_(my_context ctx) : my_base(ctx) { outermost_context().SetOuterState(this); }

State_::~State_() {
  outermost_context().SetOuterState(nullptr);
  // (Numbers still to dial go with it: a PC's number none of which went out names no call.)
  if (!queue.empty() || state_cast<const Dialing*>()) outermost_context().GetMain().DialerDropped();
  queue.Clear();
}

// Dialing

Dialing::Dialing(my_context ctx) : my_base(ctx) {
  State& machine = outermost_context();
  current_ = context<State_>().queue.PopFront();
  machine.GetMain().ProcessEvent(ChainEvent::DialStart());
  machine.GetObserver().OnDialerActiveChanged(true);
  StartPart();
}

Dialing::~Dialing() {
  State& machine = outermost_context();
  IPhoneLogic& logic = machine.GetLogic();
  logic.PostCommand(PhoneLogicCommand{CommandDialFinished, 0});
  machine.GetObserver().OnDialerActiveChanged(false);
  logic.KillTimer(LogicTimerCallback::Bind(&Dialing::OnTransferWait, this));
  logic.KillTimer(LogicTimerCallback::Bind(&Dialing::OnFlashTimer, this));
  current_ = NumberPart(NumberPart::Clear, "");
}

void Dialing::StartPart() {
  State& machine = outermost_context();
  switch (current_.kind()) {
    case NumberPart::TransferPart:
      machine.GetLogic().SetTimer(LogicTimerCallback::Bind(&Dialing::OnTransferWait, this),
                                  CurrentPhoneLogicParameters().outDialWait);
      break;
    case NumberPart::Flash:
      machine.GetLogic().SetTimer(LogicTimerCallback::Bind(&Dialing::OnFlashTimer, this), kFlashDelayMs);
      break;
    default:
      // Refused: the hook let go of the line before the part was due (the handset down after the
      // outside-line prefix). The number is cut off there, and what went out is what the line
      // dialled.
      if (!machine.DialDigits(current_.text(), current_.kind() != NumberPart::OutsideLine)) {
        context<State_>().queue.Clear();
        machine.GetMain().DialerDropped();
        post_event(InternalEvent::DialFinished());
      }
      break;
  }
}

void Dialing::NextPart() {
  NumberPartQueue& queue = context<State_>().queue;
  if (queue.empty()) {
    post_event(InternalEvent::DialFinished());
    return;
  }
  current_ = queue.PopFront();
  StartPart();
}

void Dialing::OnDialEnd() {
  // An outside line needs a moment before it takes the rest of the number.
  if (current_.kind() == NumberPart::OutsideLine)
    post_event(InternalEvent::ExternalDialPause());
  else
    NextPart();
}

void Dialing::DialTransferPart(const Event::NumberDialed&) {
  if (current_.text().empty())
    NextPart();
  else
    outermost_context().DialDigits(current_.text());
}

int32_t Dialing::OnTransferWait() {
  post_event(InternalEvent::WaitRedirect());
  outermost_context().GetCurrentDevice().Flash(CurrentPhoneLogicParameters().redirectFlashTime);
  return LogicTimerFinishedFlush;
}

int32_t Dialing::OnFlashTimer() {
  State& machine = outermost_context();
  // The handset went down just before: nobody may hold the line to flash. The flash waits until
  // the window decides; a hang-up ends this Dialer, and the number is cut off where it was.
  if (machine.GetMain().IsDetectingFlash()) {
    machine.GetLogic().SetTimer(LogicTimerCallback::Bind(&Dialing::OnFlashTimer, this), kFlashRecheckMs);
    return LogicTimerFinished;
  }
  // The rest of the number waits in the Main machine: the line may go away during the flash,
  // and this machine with it.
  machine.GetMain().GetFlashQueue() = std::exchange(context<State_>().queue, NumberPartQueue());
  machine.GetMain().ProcessEvent(ChainEvent::WaitFlash());
  machine.GetMain().OwnFlashStarted();
  machine.GetCurrentDevice().Flash(kFlashMs);
  return LogicTimerFinished;
}

// WaitingDialedNumber

sc::result WaitingDialedNumber::react(const Event::DialEnd&) {
  context<Dialing>().OnDialEnd();
  return discard_event();
}

// ExternalDialPausing

ExternalDialPausing::ExternalDialPausing(my_context ctx) : my_base(ctx) {
  outermost_context().GetLogic().SetTimer(LogicTimerCallback::Bind(&ExternalDialPausing::OnPauseEnd, this),
                                          CurrentPhoneLogicParameters().outDialWait);
}

ExternalDialPausing::~ExternalDialPausing() {
  outermost_context().GetLogic().KillTimer(LogicTimerCallback::Bind(&ExternalDialPausing::OnPauseEnd, this));
}

int32_t ExternalDialPausing::OnPauseEnd() {
  post_event(InternalEvent::ExternalDialPauseFinished());
  return LogicTimerFinishedFlush;
}

// WaitingRedirect

WaitingRedirect::WaitingRedirect(my_context ctx) : my_base(ctx) {
  outermost_context().GetLogic().SetTimer(LogicTimerCallback::Bind(&WaitingRedirect::OnWaitEnd, this),
                                          CurrentPhoneLogicParameters().outDialWait);
}

WaitingRedirect::~WaitingRedirect() {
  outermost_context().GetLogic().KillTimer(LogicTimerCallback::Bind(&WaitingRedirect::OnWaitEnd, this));
}

int32_t WaitingRedirect::OnWaitEnd() {
  // Every machine and the user interface see the redirect as a dialled "R".
  Driver::Event redirectKey(Driver::EventNumberDialled, false);
  redirectKey.key = Driver::DeviceKey(kRedirectKeyCode);
  outermost_context().GetLogic().GetDeviceLink().PostDeviceEvent(redirectKey);
  return LogicTimerFinished;
}

}  // namespace Logic::StateImpl::Dialer

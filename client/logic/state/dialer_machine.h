#pragma once
// The Dialer machine: dials a queue of number parts on the current device, one part after the
// other, with the pause after an outside-line prefix, the redirect flash before a transfer part
// and the full flash after which the rest of the number waits in the Main machine until the line
// is taken again. It is the only place that sends dial strings to the device. The Hook machine
// builds it once the line has been held for the dialer init delay and destroys it with the line.
#include <string>

#include <boost/statechart/state_machine.hpp>

#include "app/number_part.h"
#include "logic/state/dialer_states.h"
#include "logic/state/events.h"
#include "logic/state/machine_faces.h"
#include "logic/state/main_states.h"
#include "logic/state/state_base.h"

namespace Logic::StateImpl::Dialer {

class State : public boost::statechart::state_machine<State, State_>, public StateBase<State>, public IDialerMachine {
 public:
  // Registers with the host and starts in Idle with nothing to dial.
  State(IPhoneLogic& logic, Main::State& main);
  ~State() override;

  // IEventObserver
  void Start() override;
  void Stop() override;
  bool OnDeviceEvent(const Phone::Driver::Event& event) override;
  bool OnCommand(const PhoneLogicCommand&) override { return false; }

  // Phone::IDialer: shows the number, queues the parts behind any being dialled and starts
  // dialling; false (nothing dialled) when nothing is left to dial.
  bool Dial(const NumberPartQueue& parts) override;

  // Used by the states.
  Main::State& GetMain() const { return main_; }
  void SetOuterState(State_* outer) { outer_ = outer; }
  // Digits to the device; the Main machine counts them until the device reports them dialled.
  // `ofNumber`: digits of the number itself, not the outside-line prefix before it. False when the
  // device refused them (nobody holds the line).
  bool DialDigits(const std::string& text, bool ofNumber = true);

 private:
  // A flash is being dialled or waits in the queue.
  bool FlashAhead() const;

  Main::State& main_;
  State_* outer_ = nullptr;
};

}  // namespace Logic::StateImpl::Dialer

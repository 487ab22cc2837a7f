/*
 * Builds the phone logic host from the installed device link, a clock and a factory that later
 * makes the Main machine for the logic it is given.
 */
#include "logic/state/phone_logic_program.h"

#include <stdexcept>

#include "logic/state/main_machine.h"

namespace Logic {

MainMachineFactory ProgramMainMachine() {
  StateImpl::ActiveMachinesFactory machines = StateImpl::ProgramActiveMachines();
  return [machines](IPhoneLogic& logic) -> std::unique_ptr<IMainMachine> {
    return std::make_unique<StateImpl::Main::State>(logic, machines);
  };
}

std::unique_ptr<IPhoneLogic> CreatePhoneLogic(IPhoneLogicObserver& observer) {
  IDeviceLink* devices = ProgramDeviceLink();
  if (!devices) throw std::logic_error("phone logic: no device registry is installed");
  // Static because the environment carries only the clock's address, which has to stay valid after
  // this call returns.
  static const SystemClock clock;
  return CreatePhoneLogic(observer, PhoneLogicEnvironment{devices, &clock, ProgramMainMachine()});
}

}  // namespace Logic

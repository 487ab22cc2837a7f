#pragma once
// The phone logic of the running program: the host with the program's Main machine, over the
// device registry's link and the system clock.
#include <memory>

#include "logic/driver/device_link.h"
#include "logic/phone_logic.h"
#include "logic/phone_logic_host.h"

namespace Logic {

// The program's Main machine, with the program's Incoming and Hook machines.
MainMachineFactory ProgramMainMachine();

// A new host for the observer (which owns it). Throws std::logic_error when no device link is
// installed or the program's machines are missing.
std::unique_ptr<IPhoneLogic> CreatePhoneLogic(IPhoneLogicObserver& observer);

}  // namespace Logic

#include <memory>

#include "logic/state/dialer_machine.h"
#include "logic/state/hook_machine.h"
#include "logic/state/incoming_machine.h"
#include "logic/state/machine_faces.h"

namespace Logic::StateImpl {

namespace {

// Members in this order: the Incoming machine registers with the host first (so it gets every
// item after the Hook machine) and is destroyed last.
struct ProgramMachines final : IActiveMachines {
  ProgramMachines(IPhoneLogic& logic, Main::State& main, bool handsetOffHook, bool lineUsed, bool speakerWithHandset)
      : incoming(logic, main),
        hook(logic, main, incoming, handsetOffHook, lineUsed, speakerWithHandset, ProgramDialerMachine()) {}

  IIncomingMachine& GetIncoming() override { return incoming; }
  IHookMachine& GetHook() override { return hook; }

  Incoming::State incoming;
  Hook::State hook;
};

}  // namespace

ActiveMachinesFactory ProgramActiveMachines() {
  return [](IPhoneLogic& logic, Main::State& main, bool handsetOffHook, bool lineUsed,
            bool speakerWithHandset) -> std::unique_ptr<IActiveMachines> {
    return std::make_unique<ProgramMachines>(logic, main, handsetOffHook, lineUsed, speakerWithHandset);
  };
}

DialerFactory ProgramDialerMachine() {
  return [](IPhoneLogic& logic, Main::State& main) -> std::unique_ptr<IDialerMachine> {
    return std::make_unique<Dialer::State>(logic, main);
  };
}

}  // namespace Logic::StateImpl

#include <stdexcept>

#include "logic/state/machine_faces.h"

namespace Logic::StateImpl {

ActiveMachinesFactory ProgramActiveMachines() {
  throw std::logic_error("phone logic: the Incoming and Hook machines are not built into this program yet");
}

}  // namespace Logic::StateImpl

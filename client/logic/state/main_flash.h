#pragma once
// Region 1 of Active: the rest of a number that waits for the line after a flash. Its inner
// states are not built yet, so the region takes no event.
#include "logic/state/main_root.h"

namespace Logic::StateImpl::Main {

struct FlashDialHandler_ : my_simple_state<FlashDialHandler_, Active::orthogonal<1>> {};

}  // namespace Logic::StateImpl::Main

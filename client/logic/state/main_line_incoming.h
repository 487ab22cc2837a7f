#pragma once
// Region 0 of Active while a call rings and the program does not use the line. Its inner states
// are not built yet, so the state takes no event, and no state enters it yet.
#include "logic/state/main_root.h"

namespace Logic::StateImpl::Main {

struct LineIncoming : my_simple_state<LineIncoming, Active::orthogonal<0>> {};

}  // namespace Logic::StateImpl::Main

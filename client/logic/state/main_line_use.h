#pragma once
// Region 0 of Active while this device uses the line. Its inner states are not built yet, so the
// state takes no event, and no state enters it yet.
#include "logic/state/main_root.h"

namespace Logic::StateImpl::Main {

struct SelfLineUsing : my_simple_state<SelfLineUsing, Active::orthogonal<0>> {};

}  // namespace Logic::StateImpl::Main

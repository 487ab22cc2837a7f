#pragma once
// Region 0 of Active while the program does not use the line: the handset idle or serving the
// PC. Its inner states are not built yet, so the region takes no event.
#include "logic/state/main_root.h"

namespace Logic::StateImpl::Main {

struct SelfLineNotUsing : my_simple_state<SelfLineNotUsing, Active::orthogonal<0>> {};

}  // namespace Logic::StateImpl::Main

#pragma once
// The program's idle source: the X server's idle time on the display Qt uses, or, in a Wayland
// session or without the screen-saver extension, the time since the last input this program
// received (it cannot see work in other programs).
#include <memory>

#include "platform/idle/idle.h"

std::unique_ptr<platform::idle::IIdleSource> MakeSessionIdleSource();

#pragma once
// Every state inside Active: what the code that enters Active, or moves between its regions'
// states, needs to see.
#include "logic/state/main_flash.h"
#include "logic/state/main_line_incoming.h"
#include "logic/state/main_line_use.h"
#include "logic/state/main_self_use.h"

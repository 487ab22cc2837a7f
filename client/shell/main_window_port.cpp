/*
 * Holds the program-wide pointer to the main window's port, unowned and null until set.
 */
#include "shell/main_window_port.h"

namespace {
IMainWindowPort* g_port = nullptr;
}

IMainWindowPort* MainWindowPort() { return g_port; }
void SetMainWindowPort(IMainWindowPort* port) { g_port = port; }

#pragma once
// What the main window hands the settings dialog and its pages when it makes them, and the
// window's settings runner.
#include "mainwnd/settings/set_page.h"

struct WindowRegistry;

// The context of the running main window (its switches and current device), or, without one, the
// function-configuration file's switches and the process's device registry.
SettingsDialogContext MainWindowSettingsContext();

// Lets the main window open the settings dialog (its settings runner).
void InstallSettingsDialog(WindowRegistry& windows);

#pragma once
// The batch-dial dialogs in the program: the run dialog over the main window, the current device,
// the recordings and the audio centre, the number picker over the contacts; the task store's
// entry for a new task and the main window's batch-dial command.
#include <optional>
#include <vector>

#include "batch/dialogs/batch_dial_dlg.h"
#include "sms/dialogs/number_picker_program.h"

// The main window and the current device as the run sees them (over MainWindowPort()).
IBatchDialMainWindow& ProgramBatchDialWindow();
IBatchDialDevice& ProgramBatchDialDevice();

// The program's services of the run dialog (the [Functions] switches read now).
BatchDialDlgServices ProgramBatchDialServices();

// Registers the run dialog with the task store, the task list with the window registry and the
// contacts' batch-dial command.
struct WindowRegistry;
void InstallBatchDialDialogs(WindowRegistry& windows);

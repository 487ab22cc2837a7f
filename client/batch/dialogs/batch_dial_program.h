#pragma once
// The batch-dial dialogs in the program: the run dialog over the main window, the current device,
// the recordings and the audio centre, the number picker over the contacts; the task store's
// entry for a new task and the main window's batch-dial command.
#include <optional>
#include <vector>

#include "batch/dialogs/batch_dial_dlg.h"
#include "sms/number_picker_model.h"

// The main window and the current device as the run sees them (over MainDialog()).
IBatchDialMainWindow& ProgramBatchDialWindow();
IBatchDialDevice& ProgramBatchDialDevice();

// The number picker over the program's cards, modal over parent (its modal child while it runs);
// the chosen numbers, nothing on Cancel.
std::optional<std::vector<GenSelTelInfo>> PickProgramNumberRecords(QWidget* parent);

// The program's services of the run dialog (the [Functions] switches read now).
BatchDialDlgServices ProgramBatchDialServices();

// Registers the run dialog with the task store and the task list with the main window.
void InstallBatchDialDialogs();

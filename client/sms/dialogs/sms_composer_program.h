#pragma once
// The SMS composer in the program: over the process-wide store, network manager and gateway
// client, the settings, the function-configuration file, the main window and the number picker
// over the contacts.
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "sms/dialogs/sms_edit_center_dlg.h"
#include "sms/number_picker_model.h"

// The composer's services in the program.
SmsComposerServices ProgramSmsComposerServices();

// Runs one composer; its DoModal result.
int RunProgramSmsComposer(int mode, SmsInfo* message, const std::wstring& receivers, QWidget* parent = nullptr);

// Registers the composer as the program's opener (the SMS centre, the contacts).
struct WindowRegistry;
void InstallSmsComposer(WindowRegistry& windows);

// The main window switches modules: the open composer, if any, leaves its texts for the next one
// and closes; the SMS module then opens a new composer with them. False when none was open.
bool CloseSmsComposerForModuleSwitch();

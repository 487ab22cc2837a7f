#pragma once
// The entries through which the main window opens the program's dialogs and module views: the
// program installs them at start, and the windows check installs the very same ones.
#include "batch/dialogs/batch_dial_program.h"
#include "batch/dialogs/business_assistant_dlg.h"
#include "contacts/dialogs/card_dialog_entries.h"
#include "contacts/dialogs/card_manager_dlg.h"
#include "contacts/dialogs/internal_dial.h"
#include "mainwnd/card_dialog_registry.h"
#include "mainwnd/duvoz_note_dlg.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/module_views.h"
#include "mainwnd/recording_export_dlg.h"
#include "mainwnd/settings_context.h"
#include "sms/dialogs/sms_composer_program.h"
#include "ui/common_dialogs.h"
#include "ui/gen_msg_box.h"

inline void InstallProgramWindows(MainDialogServices& services) {
  WindowRegistry& windows = services.windows;
  // Message boxes and password requests get the program's skinned dialogs.
  InstallSkinnedMessageBox();
  InstallPasswordDialogs();
  // The main window opens the settings dialog through its runner.
  InstallSettingsDialog(windows);
  // The card dialog: the call history, the caller windows and the caller's card open it.
  InstallCardDialogs(windows);
  CardDialogRegistry::Register(windows.cardDialogs);
  if (windows.cardDialogs.editCard) {
    // The observer hands out the store's card as const; the dialog edits it in place.
    services.callerCard = [](const CardInfo& card) {
      CardDialogRegistry::EditCard(MainDialog(), const_cast<CardInfo*>(&card));
    };
  }
  // The caller windows, the card dialog and the contacts open the notes dialog through its entry.
  InstallDuvozNoteDialog();
  // The recordings view's export button runs the export dialog.
  InstallRecordingExport();
  // The module views the main window switches between.
  RegisterProgramModuleViews(windows);
  // The batch-dial command opens the task list; new tasks run in the run dialog.
  InstallBatchDialDialogs(windows);
  InstallBusinessAssistant(windows);
  // The internal dial list behind the dial bar's internal-dial button.
  InstallInternalDial(windows);
  // The SMS composer behind the SMS centre's and the contacts' commands.
  InstallSmsComposer(windows);
  // The SMS store, the gateway and the server account start and stop with the main window.
  InstallNetworkServices(windows);
  // The contacts view, module 1, over the main window's frame.
  RegisterContactsModuleView(windows);
}

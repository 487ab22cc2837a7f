/*
 * Gathers the switches, device queries and callbacks that the settings pages use, and installs the
 * function that opens the dialog. With a main window the values come from it; otherwise the
 * switches come from the function configuration, and mainWindow, phoneBusy and account keep their
 * defaults.
 */
#include "mainwnd/settings_context.h"

#include "app/funccfg.h"
#include "app/message_box.h"
#include "app/password_gates.h"
#include "logic/driver/device_registry.h"
#include "mainwnd/call_controls.h"
#include "mainwnd/feature_music_chooser.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/settings/system_setting_dlg.h"
#include "shell/window_registry.h"

SettingsDialogContext MainWindowSettingsContext() {
  SettingsDialogContext context;
  if (CLindroDlg* main = MainDialog()) {
    context.switches = main->switches();
    context.mainWindow = main;
    // The current device is looked up at each call, so a page that asks again after a device
    // change gets the new device's capability. The captured window must outlive the context.
    context.deviceCapability = [main] { return main->deviceRegistry().GetCurrentDevice().GetCapability(); };
    context.phoneBusy = [main] { return main->IsPhoneBusy(); };
    context.account = main->settingsAccountFace();
  } else {
    context.switches = ReadFeatureSwitches(GetFuncCfg());
    context.deviceCapability = [] { return Logic::Phone::Driver::GetCurrentDevice().GetCapability(); };
  }
  context.chooseSound = &ChooseFeatureSound;
  context.wantPlayStart = [] { return PostWantPlayStart(); };
  context.wantPlayStop = [] { PostWantPlayStop(); };
  context.connectStatus = [](const SelfUsingStatusSlot& slot) { return ConnectSelfUsingStatus(slot); };
  context.checkAccess = [](int operation, QWidget* parent) { return CheckModuleAccess(parent, operation, L""); };
  return context;
}

void InstallSettingsDialog(WindowRegistry& windows) {
  windows.settingsDialog = [](int page) {
    CLindroDlg* main = MainDialog();
    // A fresh context is built for each opening. The runner blocks until the dialog closes and
    // returns true only for OK.
    CSystemSettingDlg dialog(page, MainWindowSettingsContext(), main);
    // Shown and hidden with the main window while it is open.
    if (main) main->AttachOpenDialog(&dialog);
    return dialog.DoModal() == msgbox::kIdOk;
  };
}

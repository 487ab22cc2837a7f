/*
 * Binds the composer dialog to the program's own services and runs it modally. Two function-local
 * statics, the open dialog and a switching flag, link the runner, the dialog's callbacks and the
 * module switch. A module switch sets the flag and closes the dialog; the dialog's close handler
 * sees the flag and calls handOver, which keeps the texts and requests the SMS module, and a later
 * composer fetches them through takeBack. The main window is looked up at each use and may be
 * absent.
 */
#include "sms/dialogs/sms_composer_program.h"

#include <QApplication>
#include <QPointer>

#include <ctime>
#include <memory>

#include "app/funccfg.h"
#include "app/language.h"
#include "app/settings.h"
#include "app/text.h"
#include "media/phone_number.h"
#include "shell/main_window_port.h"
#include "shell/window_registry.h"
#include "sms/dialogs/number_picker_program.h"
#include "sms/network_manager.h"
#include "sms/program_contacts.h"
#include "sms/sms_center_model.h"
#include "sms/sms_manager.h"
#include "sms/sms_send_center.h"

namespace {

// The composer now open, and whether the main window closes it to switch modules.
QPointer<CSmsEditCenterDlg>& OpenComposer() {
  // A QPointer turns null when the dialog is destroyed, so a module switch finds either a live
  // composer or none.
  static QPointer<CSmsEditCenterDlg> open;
  return open;
}
bool& SwitchingModules() {
  static bool switching = false;
  return switching;
}

ISmsComposerNetwork& ProgramNetwork() {
  // Built on first use and kept until the process ends, because each composer's environment holds
  // only a raw pointer to it.
  static const std::unique_ptr<ISmsComposerNetwork> network = MakeComposerNetwork(GetNetworkManager());
  return *network;
}
ISmsComposerGateway& ProgramGateway() {
  static const std::unique_ptr<ISmsComposerGateway> gateway = MakeComposerGateway(GetSmsSendCenter());
  return *gateway;
}

}  // namespace

SmsComposerServices ProgramSmsComposerServices() {
  const SettingsRecord& settings = CurrentSettings();
  SmsComposerServices services;
  SmsComposerEnvironment& env = services.environment;
  env.store = &GetSmsManager();
  env.network = &ProgramNetwork();
  env.gateway = &ProgramGateway();
  env.cards = &GetProgramCardDirectory();
  env.dropper = ProgramTrunkZeroDropper();
  env.normalize = [](const std::wstring& number) {
    return AnsiToWide(GetPhoneNumberAX().NormalizeNumberEx(UpperAnsiCopy(number), 0, true));
  };
  env.account = settings.sp_lastloginuser;
  env.insideLength = settings.sp_insidephlen;
  // These limits are read once, when the services are built, so an open composer keeps them; the
  // SmsSign entries further down are read at each call.
  env.maxReceivers = ReadFuncCfgInt(L"ExtParam", L"SmsMaxRecvNumber", 30);
  env.partLength = ReadFuncCfgInt(L"ExtParam", L"SmsTextCharCount", 70);
  env.now = [] { return static_cast<int64_t>(std::time(nullptr)); };
  env.readSignSetting = [](const wchar_t* key, int defaultValue) { return ReadFuncCfgInt(L"SmsSign", key, defaultValue); };
  env.writeSignSetting = [](const wchar_t* key, const std::wstring& value) {
    WriteFuncCfgString(L"SmsSign", key, value);
  };
  env.signatures = [] {
    const IMainWindowPort* window = MainWindowPort();
    return window ? window->SmsSignatures() : std::vector<std::wstring>();
  };
  env.showSignManager = [] {
    IMainWindowPort* window = MainWindowPort();
    return window && window->ShowSmsSignManager();
  };
  env.showLoginDialog = [] {
    if (IMainWindowPort* window = MainWindowPort()) window->ShowLoginDialog();
  };
  env.refreshSmsFolder = [](int folder) {
    if (IMainWindowPort* window = MainWindowPort()) window->RefreshSmsFolder(folder);
  };
  // A lost connection is the main window's to restore (its reconnect logic).
  env.postNetEvent = [](int code, int value) {
    // With no window bound to the network manager the event is dropped.
    if (const platform::msgwin::WindowId window = GetNetworkManager().BoundWindow())
      platform::msgwin::Post(window, WM_NET_EVENT, static_cast<platform::msgwin::WParam>(code), value);
  };
  env.takeBack = []() -> std::optional<std::pair<std::wstring, std::wstring>> {
    auto kept = TakeSmsComposerTexts();
    IMainWindowPort* window = MainWindowPort();
    // The pending switch request is taken only when texts were kept; without them it stays for
    // others to take.
    if (kept && window) window->TakeModuleSwitch(kSwitchToSms);
    return kept;
  };
  env.usageNotice = [] { return ReadLocalizedTextFile(L"SmsWarning", L"txt"); };
  services.pickNumbers = [](SkinnedDialog& owner) -> std::optional<std::vector<std::pair<std::wstring, std::wstring>>> {
    auto chosen = PickProgramNumberRecords(&owner);
    // A cancelled picker stays nullopt, which the dialog tells apart from a list of chosen
    // numbers.
    if (!chosen) return std::nullopt;
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    for (const GenSelTelInfo& entry : *chosen) entries.emplace_back(entry.Name(), AnsiToWide(entry.Number()));
    return entries;
  };
  services.moduleSwitching = [] { return SwitchingModules(); };
  services.handOver = [](const std::wstring& receivers, const std::wstring& text) {
    // The texts are stored before the switch is requested, so they are already there for whatever
    // the request sets off.
    KeepSmsComposerTexts(receivers, text);
    if (IMainWindowPort* window = MainWindowPort()) window->RequestModuleSwitch(kSwitchToSms);
  };
  services.registerDialog = [](QWidget* window, bool running) {
    // Recorded before the main window is looked up, so the composer can be found and closed even
    // when there is none. The cast relies on DoModal passing the dialog itself.
    OpenComposer() = running ? static_cast<CSmsEditCenterDlg*>(window) : nullptr;
    IMainWindowPort* main = MainWindowPort();
    if (!main) return;
    if (running)
      main->RegisterDialog(window);
    else
      main->UnregisterDialog(window);
  };
  return services;
}

int RunProgramSmsComposer(int mode, SmsInfo* message, const std::wstring& receivers, QWidget* parent) {
  if (!parent) parent = QApplication::activeWindow();
  if (!parent && MainWindowPort()) parent = MainWindowPort()->Window();
  // Cleared before and after the run: a flag left set would make the next composer's ordinary
  // close hand over its texts.
  SwitchingModules() = false;
  CSmsEditCenterDlg dialog(mode, message, ProgramSmsComposerServices(), parent, receivers);
  const int result = dialog.DoModal();
  SwitchingModules() = false;
  return result;
}

void InstallSmsComposer(WindowRegistry& windows) {
  SetSmsComposerOpener([](int mode, SmsInfo* message, const std::wstring& receiver) {
    return RunProgramSmsComposer(mode, message, receiver);
  });
  windows.closeForModuleSwitch = [] { CloseSmsComposerForModuleSwitch(); };
}

bool CloseSmsComposerForModuleSwitch() {
  CSmsEditCenterDlg* open = OpenComposer();
  if (!open) return false;
  // Must be set before close(), which calls the dialog's close handler at once, and that handler
  // reads the flag. The modal loop in RunProgramSmsComposer unwinds only after this function has
  // returned.
  SwitchingModules() = true;
  open->close();
  return true;
}

// LindroU: the program's initialisers in their order, then the application object's start-up,
// which runs the main dialog and saves the data when it ends.
#include <QApplication>
#include <malloc.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/clipboard.h"
#include "app/crash_report.h"
#include "app/data_store.h"
#include "app/file_picker.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "app/settings.h"
#include "app/signals.h"
#include "app/termination.h"
#include "app/window_messages.h"
#include "batch/batch_dial_manager.h"
#include "batch/dialogs/batch_dial_program.h"
#include "batch/dialogs/business_assistant_dlg.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "contacts/dialogs/card_dialog_entries.h"
#include "contacts/dialogs/card_manager_dlg.h"
#include "contacts/dialogs/internal_dial.h"
#include "logic/driver/device_registry.h"
#include "logic/driver/qv_driver.h"
#include "logic/state/phone_logic_program.h"
#include "mainwnd/accelerators.h"
#include "mainwnd/call_record_keeper_impl.h"
#include "mainwnd/duvoz_note_dlg.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/module_views.h"
#include "mainwnd/program_windows.h"
#include "mainwnd/recording_export_dlg.h"
#include "mainwnd/rules/program_data.h"
#include "mainwnd/rules/storage_backup.h"
#include "mainwnd/settings/system_setting_dlg.h"
#include "mainwnd/startup_services.h"
#include "media/lindro_center.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording_manager.h"
#include "media/records/ring_tone_library.h"
#include "platform/audio/alsa_backend.h"
#include "platform/msgwin/qt_loop.h"
#include "sms/dialogs/sms_composer_program.h"
#include "ui/common_dialogs.h"
#include "ui/gen_msg_box.h"
#include "ui/qt_clipboard.h"
#include "ui/qt_file_picker.h"
#include "ui/skin_manager.h"
#include "ui/toolkit_translations.h"

int main(int argc, char** argv) {
  // The program's threads (sound, the line, the server-client library, the toolkit's) allocate
  // little and seldom; by default each would keep a heap arena of its own for as long as it runs.
  // Two arenas are enough, set before the first thread starts.
  mallopt(M_ARENA_MAX, 2);
  // The program's initialisers.
  InstallCrashDumpFilter();
  termination::Install();
  // The switches are read from the whole command line, Qt's own options included.
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // The toolkit sets the process's locales as it starts; the language sets them up after it.
  QApplication qt(argc, argv);
  // The program ends when the main dialog returns, not when a window closes.
  QApplication::setQuitOnLastWindowClosed(false);
  // Every window draws in the skin's font, not in the desktop's.
  SetProgramFont();
  // The language (read from the program folder), and with it the toolkit's own texts: its file
  // dialogs and the standard buttons of its boxes, the data folder's refusal among them.
  InstallToolkitTranslations(GetLanguageManager().CatalogLanguage());
  // Nothing in the data folder is read or written before it is known to be the user's alone (the
  // box cannot be the skinned one: the skin's choice is kept there). Without a display the refusal
  // is said on standard error alone: no box waits for good.
  std::vector<std::filesystem::path> interruptedSaves;
  {
    PlainMessageBoxPrompt refusal;
    if (!CheckDataFolder(WindowsAreSeen() ? &refusal : nullptr, &interruptedSaves)) return 1;
  }
  // The language and the ANSI code page come before the first file is read or migrated.
  SettleAnsiCodePage();
  CLindroApp& app = GetLindroApp();
  DataProtectionChangedSignal();
  Logic::Phone::Driver::DeviceRegistry& devices = Logic::Phone::Driver::GetDeviceRegistry();
  // Every description file of the "Driver" folder gets the adapter driver.
  devices.SetDriverFactory(std::make_shared<Logic::Phone::Driver::QVDriverFactory>());
  Logic::InstallProgramDeviceLink(&devices);
  RegisterProgramWindowMessages();
  // Sound goes through ALSA; without a sound card the player falls back to a silent output.
  platform::audio::SetBackend(std::make_shared<platform::audio::AlsaBackend>());
  // The first registration creates the data-file store and with it the data folder.
  RegisterProgramDataSections();
  // A restore replaces a data file only with one that holds its section's data.
  InstallBackupFileChecks(DataStore::Instance());
  ConnectSettingsToSoundFileRemoved();
  RingToneLibrary::RegisterDataFiles();
  RegisterCardClassMusicCleanup();
  // A category's sounds fall back to the shipped default tone of their kind.
  SetDefaultTonePathSource([](int category) { return GetRingToneLibrary().GetDefaultTonePath(category).ToWString(); });

  platform::msgwin::QtLoop loop;
  SessionEndWatcher sessionEnd(app);
  MessageBoxPrompt prompt;
  // File and folder choices get the toolkit's pickers, the clipboard the toolkit's.
  InstallQtFilePicker();
  InstallQtClipboard();
  // The features' views and dialogs, in the one registry the main window is given.
  MainDialogServices windows;
  InstallProgramWindows(windows);

  ApplicationServices services;
  services.createMainDialog = [&devices, &app, &windows]() -> std::unique_ptr<IMainDialog> {
    MainDialogServices dialog = windows;
    dialog.logicFactory = [](Logic::IPhoneLogicObserver& observer) { return Logic::CreatePhoneLogic(observer); };
    // Each store is loaded once, here, unless a migration loaded it already.
    dialog.loadData = [] { LoadProgramData(); };
    dialog.setAudioNotifyWindow = [](platform::msgwin::WindowId window) { GetLindroCenter().SetNotifyWindow(window); };
    dialog.audioCenter = [] { return &GetLindroCenter(); };
    dialog.ringTones = [] { return &GetRingToneLibrary(); };
    dialog.findLocalizedFile = [](const std::wstring& name, const std::wstring& extension) {
      return FindLocalizedFile(name, extension);
    };
    dialog.hideSplash = app.HideSplash;
    dialog.programReady = [] { NotifyProgramReady(); };
    dialog.readyForCalls = [] { NotifyReadyForCalls(); };
    dialog.adapterOpen = [&devices] { return !devices.RegisteredDrivers().empty(); };
    dialog.callRecordKeeper = CallRecordKeeper::Factory(&ProgramCallRecordServices);
    dialog.createAudioDevices = [] { GetLindroCenter().CreateDevices(); };
    dialog.applyDeviceVolumes = [] { GetLindroCenter().ApplyDeviceVolumes(); };
    dialog.selectDefaultDevices = [](bool musicMode) { GetLindroCenter().SelectDefaultDevices(musicMode); };
    return std::make_unique<CLindroDlg>(std::move(dialog), devices);
  };
  services.installAccelerators = [] { InstallAccelerators(); };
  services.prompt = &prompt;
  services.interruptedSaves = std::move(interruptedSaves);
  app.InitInstance(arguments, services);

  Logic::InstallProgramDeviceLink(nullptr);
  SetPasswordDialogFactory({});
  SetMessageBoxPresenter(nullptr);
  SetFilePicker(nullptr);
  SetClipboard(nullptr);
  RemoveToolkitTranslations();
  return app.ExitCode();
}

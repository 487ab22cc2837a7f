// The business assistant in the program: module 5 over the program's manager and main window,
// and the reminder thread's way to the main window.
#include <memory>

#include "app/funccfg.h"
#include "batch/dialogs/batch_dial_program.h"
#include "batch/dialogs/business_assistant_dlg.h"
#include "batch/reminder_due.h"
#include "media/records/ring_tone_library.h"
#include "shell/main_window_port.h"
#include "shell/window_registry.h"

namespace {

// The reminder tone's category, "Schedule Reminder Tone".
constexpr int kReminderToneKind = 2;

bool g_remindersStarted = false;

void PostDueReminder(platform::msgwin::WindowId window, std::unique_ptr<CalendarInfo> copy) {
  if (copy) MainMessageWindow::PostTo(window, kReminderDueMessage, 0, std::make_unique<ReminderDuePayload>(*copy));
}

}  // namespace

CBusinessAssistantDlg* CreateProgramBusinessView(IMainWindowPort& window, IModuleFrameHost& frameHost, QWidget* frame) {
  FuncCfgFile& config = GetFuncCfg();
  BusinessAssistantServices services;
  services.enableService = config.EnableService();
  services.dropBrowserWhenHidden = config.DelIEWhenLostFocus();
  services.webAddress = [&window] { return window.ServiceWebAddress(); };
  services.images = window.sharedImages();
  services.chooseTone = [&window](QWidget* owner) { return window.ChooseFeatureSound(kReminderToneKind, 0, owner); };
  services.pickNumbers = &PickProgramNumberRecords;
  services.dial = [&window](const std::string& number) {
    if (!window.EnsureCanDial()) return;
    window.ShowHomeModule();
    window.DialNumber(number, 0);
  };
  services.setModalDialog = [&window](QWidget* editor, bool running) {
    running ? window.RegisterDialog(editor) : window.UnregisterDialog(editor);
  };
  services.defaultTone = [] { return GetRingToneLibrary().GetDefaultToneName(kReminderToneKind); };
  auto* view = new CBusinessAssistantDlg(frameHost, GetBusinessManager(), std::move(services));
  view->CreateModeless(frame);
  return view;
}

void InstallBusinessAssistant(WindowRegistry& windows) {
  windows.moduleViews[5] = FramedViewMaker(&CreateProgramBusinessView);
  windows.resetReminders = [] { GetBusinessManager().ResetReminderState(); };
  windows.startReminders = [](platform::msgwin::WindowId window) {
    BusinessManager& manager = GetBusinessManager();
    manager.SetDueSink(&PostDueReminder);
    manager.StartReminderThread(window);
    g_remindersStarted = true;
  };
  windows.stopReminders = [] {
    if (g_remindersStarted) GetBusinessManager().StopReminderThread();
  };
}

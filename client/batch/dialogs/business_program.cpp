// The business assistant in the program: module 5 over the program's manager and main window,
// and the reminder thread's way to the main window.
#include <memory>

#include "app/funccfg.h"
#include "batch/dialogs/batch_dial_program.h"
#include "batch/dialogs/business_assistant_dlg.h"
#include "mainwnd/call_controls.h"
#include "mainwnd/feature_music_chooser.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/module_switching.h"
#include "mainwnd/module_views.h"
#include "mainwnd/net_work_web_ser_dlg.h"
#include "mainwnd/reminder_due.h"
#include "media/ring_tone_library.h"

namespace {

// The reminder tone's category, "Schedule Reminder Tone".
constexpr int kReminderToneKind = 2;

bool g_remindersStarted = false;

void PostDueReminder(platform::msgwin::WindowId window, std::unique_ptr<CalendarInfo> copy) {
  if (copy) MainMessageWindow::PostTo(window, kReminderDueMessage, 0, std::make_unique<ReminderDuePayload>(*copy));
}

}  // namespace

CBusinessAssistantDlg* CreateProgramBusinessView(IModuleFrameHost& frameHost, QWidget* frame) {
  FuncCfgFile& config = GetFuncCfg();
  BusinessAssistantServices services;
  services.enableService = config.EnableService();
  services.dropBrowserWhenHidden = config.DelIEWhenLostFocus();
  services.webAddress = [] {
    return WebServiceAddress(GetFuncCfg().ServiceLink(), ProgramZoneQuery(), ProgramVersionText());
  };
  if (CLindroDlg* dialog = MainDialog()) services.images = dialog->sharedImages();
  services.chooseTone = [](QWidget* owner) { return ChooseFeatureSound(kReminderToneKind, 0, owner); };
  services.pickNumbers = &PickProgramNumberRecords;
  services.dial = [](const std::string& number) {
    CLindroDlg* dialog = MainDialog();
    if (!dialog || !EnsureCanDial()) return;
    dialog->ShowHomeModule();
    dialog->DialNumber(number, 0);
  };
  services.setModalDialog = [](QWidget* editor, bool running) {
    CLindroDlg* dialog = MainDialog();
    if (!dialog) return;
    running ? dialog->RegisterDialog(editor) : dialog->UnregisterDialog(editor);
  };
  services.defaultTone = [] { return GetRingToneLibrary().GetDefaultToneName(kReminderToneKind); };
  auto* view = new CBusinessAssistantDlg(frameHost, GetBusinessManager(), std::move(services));
  view->CreateModeless(frame);
  return view;
}

void InstallBusinessAssistant() {
  CLindroDlg::RegisterModuleView(5, [](QWidget* frame) -> QWidget* {
    CLindroDlg* dialog = MainDialog();
    if (!dialog || !frame) return nullptr;
    auto* host = new MainModuleFrameHost(*dialog);
    QWidget* view = CreateProgramBusinessView(*host, frame->parentWidget());
    // The frame's host goes with the view, after everything of it.
    host->setParent(view);
    return view;
  });
  CLindroDlg::SetReminderResetter([] { GetBusinessManager().ResetReminderState(); });
  CLindroDlg::SetReminderThreadControl(
      [](platform::msgwin::WindowId window) {
        BusinessManager& manager = GetBusinessManager();
        manager.SetDueSink(&PostDueReminder);
        manager.StartReminderThread(window);
        g_remindersStarted = true;
      },
      [] {
        if (g_remindersStarted) GetBusinessManager().StopReminderThread();
      });
}

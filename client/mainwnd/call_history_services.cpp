/*
 * Answers what the history and recordings views ask of the rest of the program, mostly by passing
 * the call on to the call controls, the main dialog or a registered function. The card linker and
 * the recording exporter are statics shared by all instances, while the home-module callback and
 * the modal depth belong to one instance. When the call controls, the dialog or a registered
 * function is absent, the method that needs it does nothing or returns false or null.
 */
#include "mainwnd/call_history_services.h"

#include "mainwnd/call_controls.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/show_phone_status_dlg.h"
#include "ui/common_dialogs.h"

namespace {

constexpr int kRecordingsModule = 3;

// Built on the first call, so a linker can be registered before any services object exists;
// Exporter works the same way.
MainCallHistoryServices::CardLinker& Linker() {
  static MainCallHistoryServices::CardLinker linker;
  return linker;
}

MainCallHistoryServices::RecordingExporter& Exporter() {
  static MainCallHistoryServices::RecordingExporter exporter;
  return exporter;
}

}  // namespace

MainCallHistoryServices::MainCallHistoryServices(std::function<void()> showHomeModule)
    : showHomeModule_(std::move(showHomeModule)) {}

void MainCallHistoryServices::SetCardLinker(CardLinker linker) { Linker() = std::move(linker); }
void MainCallHistoryServices::SetRecordingExporter(RecordingExporter exporter) { Exporter() = std::move(exporter); }

bool MainCallHistoryServices::IsPhoneBusy() {
  CallControls* controls = GetCallControls();
  return controls && controls->IsPhoneBusy();
}

// The callback given to the constructor wins; the main dialog is the fallback when it is empty,
// and with neither nothing happens.
void MainCallHistoryServices::ShowHomeModule() {
  if (showHomeModule_)
    showHomeModule_();
  else if (CLindroDlg* dialog = MainDialog())
    dialog->ShowHomeModule();
}

bool MainCallHistoryServices::DialListNumber(const std::string& number, int32_t tag) {
  // The leading :: picks the free function; without it the method would call itself without end.
  return ::DialListNumber(number, tag);
}

void MainCallHistoryServices::TellNotDialled() {
  if (CallControls* controls = GetCallControls()) controls->TellWhyNotDialled();
}

bool MainCallHistoryServices::EnsurePhoneIdle() { return ::EnsurePhoneIdle(); }

void MainCallHistoryServices::StopPlayback() { PostWantPlayStop(); }

bool MainCallHistoryServices::CanLinkCards() const { return static_cast<bool>(Linker()); }

CardInfo* MainCallHistoryServices::OpenCardForCallRecord(PromptParent parent, CallRegister& record) {
  return Linker() ? Linker()(parent, record) : nullptr;
}

// Counts nested dialogs: true, true, false leaves 1, so ModalDialogRunning still holds until the
// second false. One false too many leaves the depth at 0.
void MainCallHistoryServices::SetModalDialogRunning(bool running) { modalDepth_ += running ? 1 : (modalDepth_ > 0 ? -1 : 0); }

std::optional<std::wstring> MainCallHistoryServices::AskRecordingName(PromptParent parent, const std::wstring& name) {
  CGenRenameDlg dialog(static_cast<QWidget*>(parent));
  dialog.SetName(name);
  if (dialog.RunModal() != msgbox::kIdOk) return std::nullopt;
  return dialog.Name();
}

bool MainCallHistoryServices::CanExportRecordings() const { return static_cast<bool>(Exporter()); }

void MainCallHistoryServices::ExportRecordings(PromptParent parent, int32_t category,
                                               const RecordingExportSource& source) {
  if (Exporter()) Exporter()(static_cast<QWidget*>(parent), source, category);
}

void MainCallHistoryServices::ShowRecordingsModule() {
  if (CLindroDlg* dialog = MainDialog()) dialog->ShowModule(kRecordingsModule);
}

QWidget* CreateModuleCallerPanel(QWidget* view) {
  auto* panel = new CShowPhoneStatusDlg();
  panel->Create(view);
  return panel;
}

#include "mainwnd/call_history_services.h"

#include "mainwnd/call_controls.h"
#include "mainwnd/show_phone_status_dlg.h"

namespace {

MainCallHistoryServices::CardLinker& Linker() {
  static MainCallHistoryServices::CardLinker linker;
  return linker;
}

}  // namespace

MainCallHistoryServices::MainCallHistoryServices(std::function<void()> showHomeModule)
    : showHomeModule_(std::move(showHomeModule)) {}

void MainCallHistoryServices::SetCardLinker(CardLinker linker) { Linker() = std::move(linker); }

bool MainCallHistoryServices::IsPhoneBusy() {
  CallControls* controls = GetCallControls();
  return controls && controls->IsPhoneBusy();
}

void MainCallHistoryServices::ShowHomeModule() {
  if (showHomeModule_) showHomeModule_();
}

bool MainCallHistoryServices::DialListNumber(const std::string& number, int32_t tag) {
  return ::DialListNumber(number, tag);
}

bool MainCallHistoryServices::EnsurePhoneIdle() { return ::EnsurePhoneIdle(); }

void MainCallHistoryServices::StopPlayback() { PostWantPlayStop(); }

bool MainCallHistoryServices::CanLinkCards() const { return static_cast<bool>(Linker()); }

CardInfo* MainCallHistoryServices::OpenCardForCallRecord(PromptParent parent, CallRegister& record) {
  return Linker() ? Linker()(parent, record) : nullptr;
}

void MainCallHistoryServices::SetModalDialogRunning(bool running) { modalDepth_ += running ? 1 : (modalDepth_ > 0 ? -1 : 0); }

QWidget* CreateModuleCallerPanel(QWidget* view) {
  auto* panel = new CShowPhoneStatusDlg();
  panel->Create(view);
  return panel;
}

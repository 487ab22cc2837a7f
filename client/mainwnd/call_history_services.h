#pragma once
// The call history's services over the program's call controls, and the caller panel that the
// main window gives the module views.
#include <functional>

#include "mainwnd/call_history_presenter.h"

class QWidget;

class MainCallHistoryServices final : public ICallHistoryServices {
 public:
  // The contacts' dialog that edits or makes the card of a call-log entry.
  using CardLinker = std::function<CardInfo*(PromptParent parent, CallRegister& record)>;

  // showHomeModule: the main window's home module with the dial bar focused.
  explicit MainCallHistoryServices(std::function<void()> showHomeModule);

  // Registered by the contacts when they offer the dialog; empty removes it.
  static void SetCardLinker(CardLinker linker);

  bool IsPhoneBusy() override;
  void ShowHomeModule() override;
  bool DialListNumber(const std::string& number, int32_t tag) override;
  bool EnsurePhoneIdle() override;
  void StopPlayback() override;
  bool CanLinkCards() const override;
  CardInfo* OpenCardForCallRecord(PromptParent parent, CallRegister& record) override;
  void SetModalDialogRunning(bool running) override;

  // A modal dialog of the view is running: the main window closes it first at shutdown.
  bool ModalDialogRunning() const { return modalDepth_ > 0; }

 private:
  std::function<void()> showHomeModule_;
  int modalDepth_ = 0;
};

// The caller panel of a module view (CShowPhoneStatusDlg), created as a shown child of the view.
QWidget* CreateModuleCallerPanel(QWidget* view);

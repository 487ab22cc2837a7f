#pragma once
// The record views' services over the program's call controls (the call history's and the
// recordings'), and the caller panel that the main window gives the module views.
#include <functional>

#include "media/dialogs/call_history_presenter.h"
#include "media/dialogs/recordings_presenter.h"

class QWidget;

class MainCallHistoryServices final : public ICallHistoryServices, public IRecordingsServices {
 public:
  // The contacts' dialog that edits or makes the card of a call-log entry.
  using CardLinker = std::function<CardInfo*(PromptParent parent, CallRegister& record)>;
  // The export dialog of the recordings: runs it modally over the view's lists.
  using RecordingExporter = std::function<void(QWidget* parent, const RecordingExportSource& view, int32_t category)>;

  // showHomeModule: the main window's home module with the dial bar focused.
  explicit MainCallHistoryServices(std::function<void()> showHomeModule);

  // Registered by the contacts when they offer the dialog; empty removes it.
  static void SetCardLinker(CardLinker linker);
  // Registered once the export dialog exists; empty removes it.
  static void SetRecordingExporter(RecordingExporter exporter);

  bool IsPhoneBusy() override;
  void ShowHomeModule() override;
  bool DialListNumber(const std::string& number, int32_t tag) override;
  void TellNotDialled() override;
  bool EnsurePhoneIdle() override;
  void StopPlayback() override;
  bool CanLinkCards() const override;
  CardInfo* OpenCardForCallRecord(PromptParent parent, CallRegister& record) override;
  void SetModalDialogRunning(bool running) override;
  std::optional<std::wstring> AskRecordingName(PromptParent parent, const std::wstring& name) override;
  bool CanExportRecordings() const override;
  void ExportRecordings(PromptParent parent, int32_t category, const RecordingExportSource& source) override;
  void ShowRecordingsModule() override;

  // A modal dialog of the view is running: the main window closes it first at shutdown.
  bool ModalDialogRunning() const { return modalDepth_ > 0; }

 private:
  std::function<void()> showHomeModule_;
  int modalDepth_ = 0;
};

// The caller panel of a module view (CShowPhoneStatusDlg), created as a shown child of the view.
QWidget* CreateModuleCallerPanel(QWidget* view);

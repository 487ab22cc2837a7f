#pragma once
// The main window's side of the record views in the program (call history, recordings, SMS
// centre): the module frame of the main window, the program's mini player and the record views'
// services over the call controls.
#include <QList>
#include <QObject>
#include <QPixmap>

#include <functional>
#include <memory>

#include "mainwnd/call_history_services.h"
#include "media/dialogs/call_register_manager_dlg.h"
#include "media/dialogs/recording_manager_dlg.h"

class CSmsCenterDlg;
class IMainWindowPort;

class ProgramRecordViewHost final : public QObject, public ICallHistoryHost, public IRecordingsHost {
 public:
  // showHomeModule: the main window's home module with the dial bar focused.
  explicit ProgramRecordViewHost(IModuleFrameHost& frame, std::function<void()> showHomeModule = {});

  // IModuleFrameHost
  QWidget* CreateCallerPanel(QWidget* view) override { return frame_.CreateCallerPanel(view); }
  void RegisterModulePanels(QWidget* view, QWidget* callerPanel, CLabel* logo, CLabel* missedCalls,
                            const std::array<SkinnedButton*, 4>& buttons, QWidget* content) override {
    frame_.RegisterModulePanels(view, callerPanel, logo, missedCalls, buttons, content);
  }
  void ShowModule(int index) override { frame_.ShowModule(index); }
  void OpenSettingsDialog(int page) override { frame_.OpenSettingsDialog(page); }
  void ShowMissedCalls() override { frame_.ShowMissedCalls(); }
  // IModuleListHost: the program's player and the main window's shared images.
  std::unique_ptr<IMiniPlayerFace> CreateMiniPlayer(QWidget* parent, bool allowRecording, int style,
                                                    PlayerNoticeHandler notices) override;
  const QList<QPixmap>* SharedImages() override;
  // The services of both views.
  bool IsPhoneBusy() override { return services_.IsPhoneBusy(); }
  void ShowHomeModule() override { services_.ShowHomeModule(); }
  bool DialListNumber(const std::string& number, int32_t tag) override { return services_.DialListNumber(number, tag); }
  void TellNotDialled() override { services_.TellNotDialled(); }
  bool EnsurePhoneIdle() override { return services_.EnsurePhoneIdle(); }
  void StopPlayback() override { services_.StopPlayback(); }
  bool CanLinkCards() const override { return services_.CanLinkCards(); }
  CardInfo* OpenCardForCallRecord(PromptParent parent, CallRegister& record) override {
    return services_.OpenCardForCallRecord(parent, record);
  }
  void SetModalDialogRunning(bool running) override { services_.SetModalDialogRunning(running); }
  std::optional<std::wstring> AskRecordingName(PromptParent parent, const std::wstring& name) override {
    return services_.AskRecordingName(parent, name);
  }
  bool CanExportRecordings() const override { return services_.CanExportRecordings(); }
  void ExportRecordings(PromptParent parent, int32_t category, const RecordingExportSource& source) override {
    services_.ExportRecordings(parent, category, source);
  }
  void ShowRecordingsModule() override { services_.ShowRecordingsModule(); }
  // IRecordingsHost: the main dialog's list of its dialogs.
  void RegisterView(QWidget* view, bool registered) override;

  const MainCallHistoryServices& services() const { return services_; }

 private:
  IModuleFrameHost& frame_;
  MainCallHistoryServices services_;
  QList<QPixmap> images_;
};

// The call-history view as the main window's module 2 makes it: over the program's call log and
// recordings, with the program's mini player, a modeless child of frame.
CallRegisterManagerDlg* CreateProgramCallHistoryView(IModuleFrameHost& frameHost, QWidget* frame,
                                                     std::function<void()> showHomeModule);

// The recordings view as the main window's module 3 makes it: over the program's recordings,
// call log and services, with the program's mini player, a modeless child of frame. frameHost is
// the main window's side of the module frame.
RecordingManagerDlg* CreateProgramRecordingView(IModuleFrameHost& frameHost, QWidget* frame);

// The SMS centre as the main window's module 4 makes it: over the program's SMS store, server
// account, cards and composer; dialling and the SMS tone go through window. A modeless child of
// frame.
CSmsCenterDlg* CreateProgramSmsView(IMainWindowPort& window, IModuleFrameHost& frameHost, QWidget* frame);

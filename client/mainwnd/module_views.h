#pragma once
// The module views the program has, registered with the main dialog: the call history (module 2)
// and the web-service page (module 6). The other modules' views register their makers with
// CLindroDlg::RegisterModuleView where they are built; until then their buttons stay disabled.
#include <QList>
#include <QPixmap>

#include "mainwnd/call_history_services.h"
#include "mainwnd/call_register_manager_dlg.h"

class CLindroDlg;

// What a module view of the main dialog reaches of it: the frame's side panels, the switching,
// and the call history's services.
class MainModuleViewHost final : public ICallHistoryHost {
 public:
  explicit MainModuleViewHost(CLindroDlg& dialog);

  // IModuleFrameHost
  QWidget* CreateCallerPanel(QWidget* view) override;
  void RegisterModulePanels(QWidget* view, QWidget* callerPanel, CLabel* logo, CLabel* missedCalls,
                            const std::array<SkinnedButton*, 4>& buttons, QWidget* content) override;
  void ShowModule(int index) override;
  void OpenSettingsDialog(int page) override;
  void ShowMissedCalls() override;
  // ICallHistoryHost
  std::unique_ptr<IMiniPlayerFace> CreateMiniPlayer(QWidget* parent, bool allowRecording, int style,
                                                    PlayerNoticeHandler notices) override;
  const QList<QPixmap>* SharedImages() override;
  // ICallHistoryServices
  bool IsPhoneBusy() override { return services_.IsPhoneBusy(); }
  void ShowHomeModule() override { services_.ShowHomeModule(); }
  bool DialListNumber(const std::string& number, int32_t tag) override { return services_.DialListNumber(number, tag); }
  bool EnsurePhoneIdle() override { return services_.EnsurePhoneIdle(); }
  void StopPlayback() override { services_.StopPlayback(); }
  bool CanLinkCards() const override { return services_.CanLinkCards(); }
  CardInfo* OpenCardForCallRecord(PromptParent parent, CallRegister& record) override {
    return services_.OpenCardForCallRecord(parent, record);
  }
  void SetModalDialogRunning(bool running) override { services_.SetModalDialogRunning(running); }

 private:
  CLindroDlg& dialog_;
  MainCallHistoryServices services_;
  QList<QPixmap> images_;
};

// Registers the makers of the views above with CLindroDlg::RegisterModuleView.
void RegisterProgramModuleViews();

#include "mainwnd/module_views.h"

#include "mainwnd/call_history_services.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/module_view_host.h"
#include "mainwnd/net_work_web_ser_dlg.h"
#include "sms/dialogs/sms_center_dlg.h"

MainModuleFrameHost::MainModuleFrameHost(CLindroDlg& dialog) : dialog_(dialog) {}

QWidget* MainModuleFrameHost::CreateCallerPanel(QWidget* view) { return CreateModuleCallerPanel(view); }

void MainModuleFrameHost::RegisterModulePanels(QWidget* view, QWidget* callerPanel, CLabel* logo, CLabel* missedCalls,
                                               const std::array<SkinnedButton*, 4>& buttons, QWidget* content) {
  dialog_.RegisterModulePanels(view, callerPanel, logo, missedCalls, buttons, content);
}

void MainModuleFrameHost::ShowModule(int index) { dialog_.ShowModule(index); }
void MainModuleFrameHost::OpenSettingsDialog(int page) { dialog_.OpenSettingsDialog(page); }
void MainModuleFrameHost::ShowMissedCalls() { dialog_.ShowMissedCalls(); }

void RegisterProgramModuleViews(WindowRegistry& windows) {
  windows.moduleViews[2] = FramedViewMaker([](IMainWindowPort& window, IModuleFrameHost& host, QWidget* parent) {
    return CreateProgramCallHistoryView(host, parent, [&window] { window.ShowHomeModule(); });
  });
  windows.moduleViews[3] = FramedViewMaker([](IMainWindowPort&, IModuleFrameHost& host, QWidget* parent) {
    return CreateProgramRecordingView(host, parent);
  });
  windows.moduleViews[4] = FramedViewMaker([](IMainWindowPort& window, IModuleFrameHost& host, QWidget* parent) {
    return CreateProgramSmsView(window, host, parent);
  });
  windows.selectSmsInbox = [](QWidget* view) {
    if (auto* sms = dynamic_cast<CSmsCenterDlg*>(view)) sms->SelectFolder(kSmsFolderInbox);
  };
  windows.refreshSmsFolder = [](QWidget* view, int folder) {
    if (auto* sms = dynamic_cast<CSmsCenterDlg*>(view)) sms->RefreshFolder(folder);
  };
  windows.moduleViews[6] = [](IMainWindowPort&, QWidget* frame) -> QWidget* {
    if (!frame) return nullptr;
    auto* page = new CNetWorkWebSerDlg();
    page->CreateModeless(frame->parentWidget());
    return page;
  };
}

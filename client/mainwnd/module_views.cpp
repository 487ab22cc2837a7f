#include "mainwnd/module_views.h"

#include "app/signals.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/mini_player_dlg.h"
#include "mainwnd/net_work_web_ser_dlg.h"
#include "media/call_register_manager.h"
#include "media/recording_manager.h"

MainModuleViewHost::MainModuleViewHost(CLindroDlg& dialog)
    : dialog_(dialog), services_([&dialog] { dialog.ShowHomeModule(); }) {}

QWidget* MainModuleViewHost::CreateCallerPanel(QWidget* view) { return CreateModuleCallerPanel(view); }

void MainModuleViewHost::RegisterModulePanels(QWidget* view, QWidget* callerPanel, CLabel* logo, CLabel* missedCalls,
                                              const std::array<SkinnedButton*, 4>& buttons, QWidget* content) {
  dialog_.RegisterModulePanels(view, callerPanel, logo, missedCalls, buttons, content);
}

void MainModuleViewHost::ShowModule(int index) { dialog_.ShowModule(index); }
void MainModuleViewHost::OpenSettingsDialog(int page) { dialog_.OpenSettingsDialog(page); }
void MainModuleViewHost::ShowMissedCalls() { dialog_.ShowMissedCalls(); }

std::unique_ptr<IMiniPlayerFace> MainModuleViewHost::CreateMiniPlayer(QWidget* parent, bool allowRecording, int style,
                                                                      PlayerNoticeHandler notices) {
  return MakeProgramMiniPlayer(parent, allowRecording, style, std::move(notices));
}

const QList<QPixmap>* MainModuleViewHost::SharedImages() {
  if (images_.isEmpty())
    for (const QPixmap& image : dialog_.sharedImages()) images_.push_back(image);
  return images_.isEmpty() ? nullptr : &images_;
}

namespace {

// The host is made before the view and goes after it.
struct HostHolder {
  explicit HostHolder(CLindroDlg& dialog) : host(dialog) {}
  MainModuleViewHost host;
};

class ProgramCallHistoryView final : private HostHolder, public CallRegisterManagerDlg {
 public:
  explicit ProgramCallHistoryView(CLindroDlg& dialog)
      : HostHolder(dialog),
        CallRegisterManagerDlg(host, GetCallRegisterManager(), GetCallRegisterEvents(), &GetRecordingManager()) {}
};

}  // namespace

void RegisterProgramModuleViews() {
  CLindroDlg::RegisterModuleView(2, [](QWidget* frame) -> QWidget* {
    CLindroDlg* dialog = MainDialog();
    if (!dialog || !frame) return nullptr;
    auto* view = new ProgramCallHistoryView(*dialog);
    view->CreateModeless(frame->parentWidget());
    return view;
  });
  CLindroDlg::RegisterModuleView(6, [](QWidget* frame) -> QWidget* {
    if (!frame) return nullptr;
    auto* page = new CNetWorkWebSerDlg();
    page->CreateModeless(frame->parentWidget());
    return page;
  });
}

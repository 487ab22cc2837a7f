#include "mainwnd/module_view_host.h"

#include "app/signals.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/mini_player_dlg.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording_manager.h"

ProgramRecordViewHost::ProgramRecordViewHost(IModuleFrameHost& frame, std::function<void()> showHomeModule)
    : frame_(frame), services_(std::move(showHomeModule)) {}

std::unique_ptr<IMiniPlayerFace> ProgramRecordViewHost::CreateMiniPlayer(QWidget* parent, bool allowRecording,
                                                                         int style, PlayerNoticeHandler notices) {
  return MakeProgramMiniPlayer(parent, allowRecording, style, std::move(notices));
}

const QList<QPixmap>* ProgramRecordViewHost::SharedImages() {
  if (images_.isEmpty())
    if (CLindroDlg* dialog = MainDialog())
      for (const QPixmap& image : dialog->sharedImages()) images_.push_back(image);
  return images_.isEmpty() ? nullptr : &images_;
}

void ProgramRecordViewHost::RegisterView(QWidget* view, bool registered) {
  CLindroDlg* dialog = MainDialog();
  if (!dialog) return;
  if (registered)
    dialog->RegisterDialog(view);
  else
    dialog->UnregisterDialog(view);
}

CallRegisterManagerDlg* CreateProgramCallHistoryView(IModuleFrameHost& frameHost, QWidget* frame,
                                                     std::function<void()> showHomeModule) {
  auto* host = new ProgramRecordViewHost(frameHost, std::move(showHomeModule));
  auto* view =
      new CallRegisterManagerDlg(*host, GetCallRegisterManager(), GetCallRegisterEvents(), &GetRecordingManager());
  // The host goes with the view, after everything of it.
  host->setParent(view);
  view->CreateModeless(frame);
  return view;
}

RecordingManagerDlg* CreateProgramRecordingView(IModuleFrameHost& frameHost, QWidget* frame) {
  auto* host = new ProgramRecordViewHost(frameHost);
  auto* view = new RecordingManagerDlg(*host, GetRecordingManager(), GetRecordingEvents(), GetCallRegisterManager());
  // The host goes with the view, after everything of it.
  host->setParent(view);
  view->CreateModeless(frame);
  return view;
}

#include "mainwnd/module_view_host.h"

#include "app/feature_links.h"
#include "app/settings.h"
#include "app/signals.h"
#include "mainwnd/card_dialog_registry.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/mini_player_dlg.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording_manager.h"
#include "sms/dialogs/sms_center_dlg.h"
#include "sms/network_manager.h"
#include "sms/program_contacts.h"
#include "sms/recipient_list.h"
#include "sms/sms_composer_model.h"
#include "sms/sms_manager.h"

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
  auto* view = new RecordingManagerDlg(*host, GetRecordingManager(), GetRecordingEvents(), GetCallRegisterManager(),
                                       GetCallRegisterEvents());
  // The host goes with the view, after everything of it.
  host->setParent(view);
  view->CreateModeless(frame);
  return view;
}

CSmsCenterDlg* CreateProgramSmsView(IMainWindowPort& window, IModuleFrameHost& frameHost, QWidget* frame) {
  auto* host = new ProgramRecordViewHost(frameHost);
  SmsCenterEnvironment env;
  env.store = &GetSmsManager();
  env.cancelSchedule = [](uint32_t id) { GetNetworkManager().CancelScheduleSms(id); };
  env.cards = &GetProgramCardDirectory();
  env.dropper = ProgramTrunkZeroDropper();
  const SettingsRecord& settings = CurrentSettings();
  env.account = settings.sp_lastloginuser;
  SmsCenterServices services;
  services.dial = [&window](const std::string& number, int32_t tag) {
    if (!window.EnsureCanDial()) return;
    window.ShowHomeModule();
    window.DialNumber(number, tag);
  };
  services.newCard = [](const std::string& number, QWidget* parent) {
    return CardDialogRegistry::NewCard(number, parent, 0) != nullptr;
  };
  services.usage = []() -> std::optional<std::pair<int64_t, int64_t>> {
    const NetworkManager& network = GetNetworkManager();
    if (!network.HasSmcInfo()) return std::nullopt;
    const auto& info = network.SmcInfo();
    const int64_t left = int64_t{info.left1} + info.left2;
    return std::make_pair(left, int64_t{info.granted1} + info.granted2 - left);
  };
  services.stopSmsTone = [&window] { window.StopFeatureSound(5); };
  services.composer = ProgramSmsComposerOpener();
  services.takeComposerRequest = [] { return SmsComposerTextsKept(); };
  services.insideLength = settings.sp_insidephlen;
  services.areaCode = std::wstring(settings.sp_localcode.begin(), settings.sp_localcode.end());
  auto* view = new CSmsCenterDlg(static_cast<IRecordingsHost&>(*host), std::move(env), std::move(services));
  // The host goes with the view, after everything of it.
  host->setParent(view);
  view->CreateModeless(frame);
  return view;
}

// The main window as the features see it: the operations of its port that are not functions of
// its own under the same name, and those that only hand over to a feature's dialog.
#include "app/funccfg.h"
#include "contacts/card_info.h"
#include "mainwnd/call_controls.h"
#include "mainwnd/feature_music_chooser.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/mini_player_dlg.h"
#include "mainwnd/module_switching.h"
#include "mainwnd/module_views.h"
#include "mainwnd/net_work_web_ser_dlg.h"
#include "sms/dialogs/sms_sign_manager_dlg.h"

// The request is kept as one slot: asking for 3 and then 5 before either is taken leaves only 5,
// so TakeModuleSwitch(3) returns nothing and TakeModuleSwitch(5) succeeds.
void CLindroDlg::RequestModuleSwitch(int code) {
  moduleSwitch_ = {true, code};
  ArmModuleSwitch();
}

// Hands over the pending request if its code matches and answers with the pending card's id, not
// with the code. A request for another code is left waiting.
std::optional<int32_t> CLindroDlg::TakeModuleSwitch(int code) {
  if (!moduleSwitch_.pending || moduleSwitch_.code != code) return std::nullopt;
  // Cleared on taking, so a second call with the same code returns nothing.
  moduleSwitch_ = {};
  return pendingCard().cardId;
}

std::unique_ptr<IModuleFrameHost> CLindroDlg::MakeModuleFrameHost() {
  return std::make_unique<MainModuleFrameHost>(*this);
}

// The leading :: picks the free function of the same name; without it these members would call
// themselves without end.
bool CLindroDlg::EnsureCanDial() { return ::EnsureCanDial(); }
bool CLindroDlg::EnsurePhoneIdle() { return ::EnsurePhoneIdle(); }
bool CLindroDlg::DialListNumber(const std::string& number, int32_t tag) { return ::DialListNumber(number, tag); }
bool CLindroDlg::DialExtensionNumber(const std::string& number) { return ::DialExtensionNumber(number); }
bool CLindroDlg::PostWantPlayStart() { return ::PostWantPlayStart(); }
bool CLindroDlg::PostWantPlayStop() { return ::PostWantPlayStop(); }

void CLindroDlg::ReloadPhoneLogicParameters() {
  // Without an observer there is nothing to reload, and the call has no effect.
  if (LindroLogicObserver* observer = logicObserver()) observer->ReloadPhoneLogicParameters();
}

void CLindroDlg::OpenBatchDialTasks() {
  if (services_.windows.batchDialTasks) services_.windows.batchDialTasks();
}

// Asks whether the dial bar has the button at all; a button that is merely disabled still counts
// as available.
bool CLindroDlg::BatchDialAvailable() const { return control(dialbar::kBatchDialButton) != nullptr; }

void CLindroDlg::PostOpenSettings(int page) {
  // Posted, so the caller's own work goes on before the window handles the request.
  messages().Post(kOpenSettingsMessage, static_cast<platform::msgwin::WParam>(page));
}

boost::signals2::connection CLindroDlg::ConnectSelfUsingStatus(const SelfUsingStatusSlot& slot) {
  return ::ConnectSelfUsingStatus(slot);
}

std::optional<std::wstring> CLindroDlg::ChooseFeatureSound(int featureKind, int previewVolume, QWidget* owner) {
  return ::ChooseFeatureSound(featureKind, previewVolume, owner);
}

std::unique_ptr<IMiniPlayerFace> CLindroDlg::MakeMiniPlayer(QWidget* parent, bool allowRecording, int style,
                                                            PlayerNoticeHandler notices) {
  return MakeProgramMiniPlayer(parent, allowRecording, style, std::move(notices));
}

std::wstring CLindroDlg::ServiceWebAddress() const {
  return WebServiceAddress(GetFuncCfg().ServiceLink(), ProgramZoneQuery(), ProgramVersionText());
}

bool CLindroDlg::ShowSmsSignManager() {
  std::optional<std::vector<std::wstring>> saved = RunSmsSignManager(smsSignatures_, this, &sharedImages());
  if (!saved) return false;
  SetSmsSignatures(*saved);
  return true;
}

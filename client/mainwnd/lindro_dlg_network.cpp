// The main window's side of the server account and the SMS centre: the network events, the
// incoming and scheduled SMS, the account dialog and the remote requests of the local listener.
#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>

#include <charconv>
#include <cstring>
#include <optional>
#include <utility>

#include "app/application.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/paths.h"
#include "app/phone_text.h"
#include "app/settings.h"
#include "contacts/card_manager.h"
#include "mainwnd/card_dialog_registry.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/local_command_listener.h"
#include "mainwnd/network_events.h"
#include "mainwnd/settings/set_page.h"
#include "media/lindro_center.h"
#include "platform/codepage/codepage.h"
#include "platform/ini/ini.h"
#include "sms/account/login_dialog.h"
#include "sms/account/user_info_page.h"
#include "sms/login_model.h"
#include "sms/network_manager.h"
#include "sms/recipient_list.h"
#include "sms/sms_manager.h"
#include "sms/sms_send_center.h"
#include "ui/html_ctrl.h"
#include "ui/label.h"
#include "ui/layout/list_pager.h"

namespace mw = platform::msgwin;

namespace {

constexpr int kInboxFolder = 3;
constexpr int kSentFolder = 0;
constexpr int kSmsTone = 5;

// A click on one of the main window's labels.
class LabelClicks : public QObject {
 public:
  LabelClicks(QObject* parent, std::function<void(int id)> onClick) : QObject(parent), onClick_(std::move(onClick)) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      onClick_(watched->objectName().toInt());
    return false;
  }

 private:
  std::function<void(int)> onClick_;
};

}  // namespace

// The network events' window side and the settings page's account, over the main window.
class CLindroDlgNetwork final : public INetworkEventHost, public ISettingsAccountFace {
 public:
  explicit CLindroDlgNetwork(CLindroDlg& dlg)
      : dlg_(dlg), account_(GetNetworkManager()), controller_(dlg.messages(), account_, *this) {}

  CLindroDlg& dlg_;
  NetworkManagerAccount account_;
  NetworkEventController controller_;
  QPointer<CQVUserLoginDlg> loginDialog_;
  QPointer<CUserInfoPageBase> accountDialog_;
  QPointer<QWidget> accountOwner_;
  // The open "Telecom Service" page; it takes itself out when it goes.
  ISettingsAccountPage* accountPage_ = nullptr;
  bool gatewayOpenedHere_ = false;
  // An SMS round ran less than kSmsRoundMs ago; messages that came since wait for the next, the
  // tone of the last one's sender.
  bool smsRoundArmed_ = false;
  std::optional<uint32_t> smsRoundCard_;
  boost::signals2::scoped_connection unreadCount_;

  CLabel* Label(int id) const { return static_cast<CLabel*>(dlg_.control(id)); }

  // INetworkEventHost
  int MessageBox(const std::wstring& text, const std::wstring& caption, uint32_t style) override {
    return ShowMessageBox(static_cast<QWidget*>(&dlg_), text, caption, style);
  }
  void SetLoginLabel(const std::wstring& text) override {
    CLabel* label = Label(mainid::kLoginLabel);
    if (!label) return;
    label->SetLeftAlign(false);
    label->StopBlink();
    label->SetLinkCursor(true);
    label->SetFontUnderline(true);
    label->SetText(text);
    label->update();
  }
  void SetConnectionLabel(const std::wstring& text) override {
    CLabel* label = Label(mainid::kConnectionLabel);
    if (!label) return;
    label->SetFontBold(false);
    label->SetLeftAlign(true);
    label->SetLinkCursor(true);
    label->SetText(text);
    label->update();
  }
  bool RunLoginDialog(bool automatic) override {
    CQVUserLoginDlg dialog(&dlg_, automatic);
    loginDialog_ = &dialog;
    // It is shown and hidden with the main window while it is open.
    dlg_.AttachOpenDialog(&dialog);
    const int result = dialog.RunModal();
    dlg_.DetachOpenDialog(&dialog);
    loginDialog_ = nullptr;
    return result == msgbox::kIdOk;
  }
  void LoginStateChanged() override {
    if (accountPage_) accountPage_->UpdateAccountButtons();
  }
  bool IsGatewayOpen() override { return IsSmsGatewayOpen(); }
  void CloseGateway() override { GetSmsSendCenter().Close(); }
  void OpenGateway() override {
    GetSmsSendCenter().Open();
    gatewayOpenedHere_ = true;
  }
  void ShowAccountDialog() override { dlg_.ShowAccountDialog(accountOwner_ ? accountOwner_.data() : &dlg_); }
  CHtmlCtrl* AdvertView() const {
    QWidget* frame = dlg_.control(mainid::kAdvert);
    return frame ? frame->findChild<CHtmlCtrl*>() : nullptr;
  }
  bool HasAdvertView() override { return AdvertView() != nullptr; }
  void NavigateAdvert(const std::filesystem::path& page) override {
    if (CHtmlCtrl* view = AdvertView()) view->Navigate(platform::codepage::WidePath(page));
  }
  std::filesystem::path HomeAdvertPage() override {
    const PathBuffer page = FindLocalizedFile(L"Ad_main", L"html");
    return std::filesystem::path(page.Native());
  }
  void SendUpdaterNotice(int32_t code, int32_t value) override { ::SendUpdaterNotice(code, value); }
  std::wstring LastLoginUser() override { return CurrentSettings().sp_lastloginuser; }
  std::wstring LastPassword() override { return CurrentSettings().sp_lastpassword; }
  void SetLastPassword(const std::wstring& password) override {
    CurrentSettings().sp_lastpassword = password;
    MarkSettingsModified();
  }
  std::string LocalAreaCode() override { return CurrentSettings().sp_localcode; }
  int32_t ExtParamInt(const std::wstring& key, int32_t defaultValue) override {
    return ReadFuncCfgInt(kSectionExtParam, key, defaultValue);
  }
  std::wstring ExtParamString(const std::wstring& key, const std::wstring& defaultValue) override {
    return ReadFuncCfgString(kSectionExtParam, key, defaultValue);
  }
  std::filesystem::path DataFolder() override { return std::filesystem::path(DataDirectory().Native()); }

  // ISettingsAccountFace
  bool IsConnected() override { return account_.IsConnected(); }
  bool IsLoggedIn() override { return account_.GetLoginResult() == 0; }
  bool HoldsUserInformation() override { return GetNetworkManager().HasUserInfo(); }
  bool ShowManualLogin() override { return controller_.ShowLoginDialog(false); }
  void SetSilentRelogin() override { controller_.SetReloginAllowed(true); }
  void ShowAccountProfile(QWidget* owner) override { dlg_.ShowAccountDialog(owner); }
  bool IsLineIdle() override { return dlg_.IsLineIdle(); }
  void SetAccountPage(ISettingsAccountPage* page) override { accountPage_ = page; }
};

void CLindroDlg::InstallNetworkHandlers() {
  network_.reset(new CLindroDlgNetwork(*this));
  MainMessageWindow& window = messages();
  window.RegisterRawMessage(WM_INCOMING_SMS, [this](mw::WParam cardId, mw::LParam) {
    OnIncomingSms(static_cast<uint32_t>(cardId));
    return mw::LResult{0};
  });
  window.RegisterTimer(kTimerSmsRound, [this] {
    if (!network_) return;
    network_->smsRoundArmed_ = false;
    if (const std::optional<uint32_t> card = std::exchange(network_->smsRoundCard_, std::nullopt)) RunSmsRound(*card);
  });
  // The notice follows the store: messages read, deleted or arrived.
  network_->unreadCount_ = GetSmsManager().UnreadCountChanged.connect([this](size_t unread) {
    if (newSmsCount_ != 0) ShowSmsNotice(unread);
  });
  window.RegisterRawMessage(WM_SCHEDULED_SMS_STATUS, [this](mw::WParam flag, mw::LParam text) {
    return static_cast<mw::LResult>(OnScheduledSmsStatus(static_cast<int>(flag), reinterpret_cast<const wchar_t*>(text)));
  });
  window.RegisterMessage(WM_REMOTE_REQUEST, [this](mw::WParam kind, std::unique_ptr<MessagePayload> payload) {
    auto* request = dynamic_cast<RemoteRequestText*>(payload.get());
    OnRemoteRequest(static_cast<int>(static_cast<intptr_t>(kind)), request ? request->text : std::wstring());
  });
  // The login dialog's user-login flag is the relogin permission.
  SetUserLoginFlagSetter([this](bool on) {
    if (network_) network_->controller_.SetReloginAllowed(on);
  });
}

void CLindroDlg::InstallNetworkLabelClicks() {
  // The login label, the connection status label and the new-SMS notice answer clicks.
  auto* clicks = new LabelClicks(this, [this](int id) {
    if (id == mainid::kLoginLabel) OnSmsSignOut();
    else if (id == mainid::kConnectionLabel) OnReconnectServer();
    else if (id == mainid::kNewSmsLabel) OnDismissSmsNotice();
  });
  for (int id : {mainid::kLoginLabel, mainid::kConnectionLabel, mainid::kNewSmsLabel})
    if (QWidget* label = control(id)) label->installEventFilter(clicks);
}

void CLindroDlg::NetworkDeleter::operator()(CLindroDlgNetwork* network) const { delete network; }
void CLindroDlg::RecipientNamesDeleter::operator()(RecipientNamePass* pass) const { delete pass; }

void CLindroDlg::RemoveNetworkHandlers() {
  SetUserLoginFlagSetter({});
  network_.reset();
}

NetworkEventController* CLindroDlg::networkEvents() const { return network_ ? &network_->controller_ : nullptr; }
ISettingsAccountFace* CLindroDlg::settingsAccountFace() const { return network_.get(); }

void InstallNetworkServices(WindowRegistry& windows) {
  windows.networkServices = true;
  // A clock change lets every held advertisement show again.
  windows.clearAdvertStamps = [] { GetNetworkManager().ClearShownFlags(); };
  // The accepted offer of a downloaded update runs nothing: it names the package, and the flag
  // is cleared so that the offer does not come back at every start.
  windows.updateOffer = [] {
    const std::filesystem::path version = std::filesystem::path(DataDirectory().Native()) / "Version.ini";
    const std::wstring package = platform::ini::ReadString(version, L"Version", L"LocalPath", L"");
    ShowMessageBox(MainDialog() ? static_cast<QWidget*>(MainDialog()) : nullptr,
                   Translate("The new version's package was downloaded to:") + L"\n" + package,
                   Translate("Update notification"), msgbox::kIconInformation);
    platform::ini::WriteString(version, L"Version", L"UpdateFlag", L"0");
  };
}

// ---- start-up, settings and shutdown steps ----

void CLindroDlg::LoadSmsStore() {
  if (!services_.windows.networkServices || !switches_.smsStore) return;
  GetSmsManager().Load();
  // The bodies' names are brought up to date while the start goes on: with years of messages,
  // looking at every body file takes a while.
  recipientNames_.reset(StartSmsRecipientNames().release());
}

void CLindroDlg::StartNetworkServices() {
  if (!services_.windows.networkServices) return;
  GetSmsSendCenter().SetNotifyWindow(messages().id());
  if (!smsModuleOn()) return;
  // The server is the installation's to name; there is no built-in one to fall back on.
  if (GetFuncCfg().ServerIPAddress().empty()) {
    if (network_) network_->controller_.ShowNoServer();
    return;
  }
  NetworkManager& manager = GetNetworkManager();
  uint32_t area = 0;
  const std::string& code = CurrentSettings().sp_localcode;
  std::from_chars(code.data(), code.data() + code.size(), area);
  if (manager.Init(messages().id(), static_cast<uint16_t>(area))) manager.StartMessageThread();
}

void CLindroDlg::AfterSettingsDialogForNetwork() {
  if (network_) {
    network_->accountPage_ = nullptr;
    network_->accountOwner_ = this;
  }
  GetNetworkManager().SetNotifyWindow(0);
}

void CLindroDlg::StopNetworkServices() {
  // What the recipient-name pass did not finish, the next start does.
  recipientNames_.reset();
  if (!services_.windows.networkServices) return;
  NetworkManager& manager = GetNetworkManager();
  if (manager.IsBound()) {
    manager.RequestStop();
    manager.LoadMessageList();
    manager.SaveAdvertInfo();
    // No logout is sent: the server ends the session itself.
    manager.Unload();
  }
  SmsSendCenter& gateway = GetSmsSendCenter();
  gateway.SetNotifyWindow(0);
  if (network_ && network_->gatewayOpenedHere_) gateway.Shutdown();
}

// ---- network events ----

void CLindroDlg::OnNetEvent(uintptr_t code, intptr_t value) {
  if (network_) network_->controller_.OnNetEvent(code, value);
}
void CLindroDlg::OnNetProgress(uintptr_t code, intptr_t value) {
  if (network_) network_->controller_.OnNetProgress(code, value);
}
void CLindroDlg::UpdateLoginLabel(bool notLoggedIn) {
  if (network_) network_->controller_.UpdateLoginLabel(notLoggedIn);
}
bool CLindroDlg::ShowLoginDialog(bool automatic) {
  return network_ && !shuttingDown_ && network_->controller_.ShowLoginDialog(automatic);
}
void CLindroDlg::ShowLoginDialog() { ShowLoginDialog(false); }
void CLindroDlg::SilentRelogin() {
  if (network_) network_->controller_.SilentRelogin();
}
void CLindroDlg::OnReconnectServer() {
  if (network_) network_->controller_.OnReconnectServer();
}
uint32_t CLindroDlg::ReconnectInterval() const { return network_ ? network_->controller_.ReconnectInterval() : 0; }
void CLindroDlg::OnSmsSignOut() {
  if (network_ && !shuttingDown_) network_->controller_.OnSmsSignOut();
}

// ---- SMS ----

void CLindroDlg::OnIncomingSms(uint32_t cardId) {
  if (LindroLogicObserver* observer = logicObserver()) observer->logic().PostCommand({CommandIncomingShortMessage, 0});
  if (network_ && network_->smsRoundArmed_) {
    network_->smsRoundCard_ = cardId;
  } else {
    RunSmsRound(cardId);
  }
  // The store's own count: a counter of notices would miss what was read, deleted or stored
  // before, and count what was not stored.
  if (currentModule() != 4) ShowSmsNotice(GetSmsManager().UnreadCount());
  EnsureNetworkManager();
  // A box opened now would outlast the shutdown that closes the open ones.
  if (incomingSmsBoxShowing_ || shuttingDown_ || GetLindroApp().TerminationRequested()) return;
  incomingSmsBoxShowing_ = true;
  ShowMessageBox(static_cast<QWidget*>(this), Translate("You have new incoming sms message"),
                 Translate("Incoming message"), msgbox::kIconInformation);
  incomingSmsBoxShowing_ = false;
}

void CLindroDlg::RunSmsRound(uint32_t cardId) {
  // The card is looked up now: one deleted meanwhile gives the default tone.
  const CardInfo* card = cardId ? GetCardManager().FindById(cardId) : nullptr;
  LindroLogicObserver* observer = logicObserver();
  if (observer && !IsPhoneBusy()) observer->PlayFeatureSoundFor(kSmsTone, card);
  RefreshSmsFolder(kInboxFolder);
  if (!network_) return;
  network_->smsRoundArmed_ = messages().ArmTimer(kTimerSmsRound, kSmsRoundMs, false, true);
}

void CLindroDlg::ShowSmsNotice(size_t unread) {
  newSmsCount_ = static_cast<int>(std::min<size_t>(unread, INT32_MAX));
  CLabel* label = static_cast<CLabel*>(control(mainid::kNewSmsLabel));
  if (!label) return;
  label->SetLinkCursor(newSmsCount_ != 0);
  label->SetText(newSmsCount_ == 0 ? std::wstring()
                                   : FillFormat(TranslatePlural("%d messages unread", "%d messages unread",
                                                                static_cast<unsigned long>(newSmsCount_)),
                                                {newSmsCount_}));
  label->update();
}

void CLindroDlg::ShowStartupSmsNotice() {
  if (!switches_.smsStore || currentModule() == 4) return;
  ShowSmsNotice(GetSmsManager().UnreadCount());
}

void CLindroDlg::OnDismissSmsNotice() {
  if (newSmsCount_ == 0) return;
  StopFeatureSound(kSmsTone);
  if (LindroCenter* center = services_.audioCenter ? services_.audioCenter() : nullptr) center->StopPlaying();
  if (CLabel* label = static_cast<CLabel*>(control(mainid::kNewSmsLabel))) label->SetText(L"");
  newSmsCount_ = 0;
  ShowSmsInbox();
}

int CLindroDlg::OnScheduledSmsStatus(int /*flag*/, const wchar_t* text) {
  const std::wstring shown = text ? std::wstring(text) : Translate("Scheduled sms is submited to server");
  ShowMessageBox(static_cast<QWidget*>(this), shown, Translate("Sms status report"), msgbox::kIconInformation);
  NetworkManager& manager = GetNetworkManager();
  manager.DeductSentSms();
  manager.RequestSmcInfo();
  RefreshSmsFolder(kSentFolder);
  return 0;
}

bool CLindroDlg::EnsureNetworkManager() {
  GetNetworkManager();
  return true;
}

// ---- the account dialog ----

bool CLindroDlg::accountDialogOpen() const { return network_ && network_->accountDialog_; }

int CLindroDlg::ShowAccountDialog(QWidget* owner) {
  if (network_) network_->accountOwner_ = owner;
  NetworkManager& manager = GetNetworkManager();
  if (const int32_t result = manager.GetLoginResult(); result != 0) return result;
  if (shuttingDown_ || (network_ && network_->accountDialog_)) return 0;
  UserInfoRecord record;
  std::memcpy(&record, &manager.UserInfo(), sizeof record);
  // The stored password is the old password the user must type; it is never filled in.
  const std::wstring stored = CurrentSettings().sp_lastpassword;
  CUserInfoPageBase dialog(owner ? owner : this, CurrentSettings().sp_lastloginuser, stored);
  dialog.SetRecord(&record);
  manager.SetNotifyWindow(messages().id());
  if (network_) network_->accountDialog_ = &dialog;
  AttachOpenDialog(&dialog);
  const int result = services_.accountDialog ? services_.accountDialog(dialog) : dialog.exec();
  DetachOpenDialog(&dialog);
  if (network_) network_->accountDialog_ = nullptr;
  if (result != QDialog::Accepted) return 0;
  NetworkEventController* events = networkEvents();
  if (events && events->signedOut()) {
    ShowMessageBox(static_cast<QWidget*>(this),
                   Translate("You're not logined to server, cannot edit personal information or password"),
                   Translate("Notice"), msgbox::kIconWarning);
    return 0;
  }
  dialog.SaveToRecord();
  const UserInfoModel& model = dialog.Model();
  constexpr size_t kCompared = sizeof(UserInfoRecord) - 4;
  if (std::memcmp(reinterpret_cast<const char*>(&record) + 4, reinterpret_cast<const char*>(&manager.UserInfo()) + 4,
                  kCompared) != 0) {
    std::memcpy(&manager.UserInfo(), &record, sizeof record);
    manager.SubmitUserInfo();
  } else if (!model.ChangePassword()) {
    ShowMessageBox(static_cast<QWidget*>(this), Translate("No personal information updated"), Translate("Notice"),
                   msgbox::kIconInformation);
  }
  if (model.ChangePassword()) {
    if (model.OldPassword() == stored) {
      if (events) events->SetPendingPassword(model.NewPassword());
      manager.ChangePassword(model.OldPassword(), model.NewPassword());
    } else {
      ShowMessageBox(static_cast<QWidget*>(this),
                     Translate("Failed to update password") + L"\n" + Translate("Make sure you old password is correct"),
                     Translate("Failed to update password"), msgbox::kIconError);
    }
  }
  return 0;
}

// ---- requests of other programs ----

void CLindroDlg::OnRemoteRequest(int kind, const std::wstring& text) {
  // Every kind but the hang-up takes the text for a number.
  if (kind != 2 && RefuseOutsideNumber(text, "given by a local command")) return;
  ShowHomeModule();
  if (CurrentSettings().sp_showwinondialout)
    BringToFront();
  else
    QApplication::alert(this);
  switch (kind) {
    case 0: {
      std::string number;
      AssignUpperAnsi(number, text);
      DialNumber(number, 0);
      break;
    }
    case 2:
      if (LindroLogicObserver* observer = logicObserver()) observer->logic().HangUp();
      break;
    default: {
      std::string number;
      AssignUpperAnsi(number, text);
      CardDialogRegistry::NewCard(number, this, 0);
      break;
    }
  }
}

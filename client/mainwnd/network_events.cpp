#include "mainwnd/network_events.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "app/language.h"
#include "app/message_box.h"
#include "app/text.h"
#include "mainwnd/local_command_listener.h"
#include "platform/codepage/codepage.h"
#include "platform/ini/ini.h"
#include "sms/network_manager.h"
#include "sms/sms_send_center.h"

namespace mw = platform::msgwin;

namespace {

constexpr uint32_t kFirstRetryMs = 1000;
constexpr uint32_t kLastTry = 4;
constexpr int32_t kDefaultRetrySeconds = 10;
constexpr int32_t kMinRetrySeconds = 1;
constexpr int32_t kMaxRetrySeconds = 24 * 60 * 60;

// The run's: the login dialog opens by itself once, a scheduled id is reported once.
struct RunState {
  bool loginShownByItself = false;
  uint32_t lastScheduledId = 0;
  bool scheduledReported = false;
};
RunState& Run() {
  static RunState state;
  return state;
}

// The text up to its end or the field's.
std::string Bounded(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

}  // namespace

// ---- the network manager behind the interface ----

void NetworkManagerAccount::SetLoginResult(int32_t result) { manager_.SetLoginResult(result); }
int32_t NetworkManagerAccount::GetLoginResult() const { return manager_.GetLoginResult(); }
void NetworkManagerAccount::SetConnected(bool connected) { manager_.SetConnected(connected); }
bool NetworkManagerAccount::IsConnected() const { return manager_.IsConnected(); }
void NetworkManagerAccount::SetUserInfo(const UserInfoRecord* record) { manager_.SetUserInfo(record); }
void NetworkManagerAccount::SetSmcInfo(const SmcInfoRecord* record) { manager_.SetSmcInfo(record); }
void NetworkManagerAccount::SetSmcSessionType(int32_t type) { manager_.SetSmcSessionType(type); }
void NetworkManagerAccount::ForwardSmcCancelResult(int32_t result) { manager_.ForwardSmcCancelResult(result); }
bool NetworkManagerAccount::HasServerMessage(uint32_t id) const { return manager_.HasServerMessage(id); }
bool NetworkManagerAccount::AddServerMessage(std::unique_ptr<AdShowCtrl> record) {
  return manager_.AddServerMessage(std::move(record));
}
void NetworkManagerAccount::ActivateServerMessage(uint32_t id) { manager_.ActivateServerMessage(id); }
void NetworkManagerAccount::LoadMessageList() { manager_.LoadMessageList(); }
void NetworkManagerAccount::LoadScheduleSms() { manager_.LoadScheduleSms(); }
bool NetworkManagerAccount::SetScheduleSmsServerId(uint32_t localId, uint64_t receiver, uint32_t serverId) {
  return manager_.SetScheduleSmsServerId(localId, receiver, serverId);
}
void NetworkManagerAccount::RequestSmcInfo() { manager_.RequestSmcInfo(); }
void NetworkManagerAccount::Reconnect() { manager_.Reconnect(); }
int NetworkManagerAccount::Login(uint32_t accountLow, uint32_t accountHigh, const std::wstring& password) {
  return manager_.Login(accountLow, accountHigh, password);
}
void NetworkManagerAccount::Logout() { manager_.Logout(); }
int NetworkManagerAccount::DownloadUpdate() { return manager_.DownloadUpdate(); }

// ---- records ----

AdvertPageParts AdvertPageFor(const AdShowCtrl& record, const std::string& defaultLink) {
  AdvertPageParts parts;
  const std::string path = Bounded(record.picturePath, sizeof record.picturePath);
  const size_t slash = path.rfind('\\');
  parts.picture = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string body = AdBodyText(record);
  const size_t bar = body.find('|');
  parts.link = bar == std::string::npos ? defaultLink : body.substr(bar + 1);
  return parts;
}

AdShowCtrl AdvertRecordFor(const ServerMessageRecord& message, const std::string& localAreaCode) {
  uint32_t area = 0;
  std::from_chars(localAreaCode.data(), localAreaCode.data() + localAreaCode.size(), area);
  AdShowCtrl record = MakeAdShowCtrl(message, area);
  // The message's text is longer than the record's field: it ends inside the field.
  record.text[sizeof record.text - 1] = '\0';
  return record;
}

std::wstring NewsText(const AdShowCtrl& record) { return AnsiToWide(AdBodyText(record)); }

// ---- the controller ----

NetworkEventController::NetworkEventController(MainMessageWindow& window, INetworkAccount& account,
                                               INetworkEventHost& host)
    : window_(window), account_(account), host_(host) {
  window_.RegisterRawMessage(WM_NET_EVENT, [this](mw::WParam code, mw::LParam value) {
    OnNetEvent(code, value);
    return mw::LResult{0};
  });
  window_.RegisterRawMessage(WM_NET_PROGRESS, [this](mw::WParam code, mw::LParam value) {
    OnNetProgress(code, value);
    return mw::LResult{0};
  });
  window_.RegisterRawMessage(WM_SERVER_MESSAGE, [this](mw::WParam record, mw::LParam seconds) {
    OnServerMessage(std::unique_ptr<AdShowCtrl>(reinterpret_cast<AdShowCtrl*>(record)), static_cast<uint32_t>(seconds));
    return mw::LResult{0};
  });
  window_.RegisterTimer(kTimerReconnect, [this] {
    window_.KillTimer(kTimerReconnect);
    account_.Reconnect();
  });
  window_.RegisterTimer(kTimerUpdateDownload, [this] {
    window_.KillTimer(kTimerUpdateDownload);
    account_.DownloadUpdate();
  });
  window_.RegisterTimer(kTimerAdvertReturn, [this] {
    window_.KillTimer(kTimerAdvertReturn);
    if (!host_.HasAdvertView()) return;
    const std::filesystem::path home = host_.HomeAdvertPage();
    if (!home.empty()) host_.NavigateAdvert(home);
  });
  window_.RegisterTimer(kTimerWelcome, [this] { OnWelcomeTimer(); });
}

NetworkEventController::~NetworkEventController() {
  for (uintptr_t id : {kTimerReconnect, kTimerUpdateDownload, kTimerAdvertReturn, kTimerWelcome}) {
    window_.KillTimer(id);
    window_.RegisterTimer(id, nullptr);
  }
  for (mw::MessageId message : {WM_NET_EVENT, WM_NET_PROGRESS, WM_SERVER_MESSAGE})
    window_.RegisterRawMessage(message, [message](mw::WParam wparam, mw::LParam) {
      // A record that comes after the controller went is still the receiver's to free.
      if (message == WM_SERVER_MESSAGE) delete reinterpret_cast<AdShowCtrl*>(wparam);
      return mw::LResult{0};
    });
}

void NetworkEventController::ResetRunState() { Run() = RunState{}; }

void NetworkEventController::OnNetEvent(uintptr_t code, intptr_t value) {
  switch (code) {
    case netevent::kLogin:
      if (value == 0) signedOut_ = false;
      account_.SetLoginResult(static_cast<int32_t>(value));
      tries_ = 0;
      reconnecting_ = false;
      UpdateLoginLabel(value != 0);
      break;
    case netevent::kChangeInfo: {
      const std::wstring text = value == 0 ? Translate("Update persional information succeeded")
                                           : Translate("Network error: failed to update persional information");
      host_.MessageBox(text, text, value == 0 ? msgbox::kIconInformation : msgbox::kIconError);
      break;
    }
    case netevent::kChangePassword:
      if (value != 0) {
        const std::wstring text = Translate("Failed to change password");
        host_.MessageBox(text, text, msgbox::kIconError);
      } else {
        host_.SetLastPassword(pendingPassword_);
        const std::wstring text = Translate("Change password succeeded");
        host_.MessageBox(text, text, msgbox::kIconInformation);
      }
      break;
    case netevent::kServerMessage:
      OnServerMessageEvent(value);
      break;
    case netevent::kUserInfo:
      account_.SetUserInfo(NetworkManager::EventRecord<UserInfoRecord>(value));
      // The profile can be edited from now on: the settings page's buttons follow.
      host_.LoginStateChanged();
      break;
    case netevent::kConnection:
      OnConnection(value);
      break;
    case netevent::kLogout:
      if (value != netevent::kForcedLogout) break;
      signedOut_ = true;
      account_.SetLoginResult(1);
      UpdateLoginLabel(true);
      host_.MessageBox(Translate("You have been force to sign out"), Translate("Notice"), msgbox::kIconWarning);
      break;
    case netevent::kSmcSession:
      account_.SetSmcSessionType(static_cast<int32_t>(value));
      if (value != 0) {
        // An open gateway is closed first, whichever way it came to be open.
        if (host_.IsGatewayOpen()) host_.CloseGateway();
        host_.OpenGateway();
        account_.RequestSmcInfo();
      }
      break;
    case netevent::kSmcCancel:
      account_.ForwardSmcCancelResult(static_cast<int32_t>(value));
      break;
    case netevent::kShowMessage:
      if (value == netevent::kNewVersion)
        OnNewVersion();
      else
        account_.ActivateServerMessage(static_cast<uint32_t>(value));
      break;
    case netevent::kNewUser:
      welcomePending_ = true;
      window_.ArmTimer(kTimerWelcome, 1000);
      break;
    case netevent::kSmcInfo:
      account_.SetSmcInfo(NetworkManager::EventRecord<SmcInfoRecord>(value));
      break;
    case netevent::kMessageList:
      account_.LoadMessageList();
      break;
    case netevent::kScheduleList:
      account_.LoadScheduleSms();
      break;
    case netevent::kScheduleSent: {
      const schedule_sms_t* record = NetworkManager::EventRecord<schedule_sms_t>(value);
      if (!record) break;
      account_.SetScheduleSmsServerId(record->localId, record->receiver, record->serverId);
      if (Run().scheduledReported && Run().lastScheduledId == record->localId) break;
      Run().scheduledReported = true;
      Run().lastScheduledId = record->localId;
      mw::Post(window_.id(), WM_SCHEDULED_SMS_STATUS, 0, 0);
      break;
    }
    default:
      break;
  }
}

void NetworkEventController::OnConnection(intptr_t status) {
  account_.SetConnected(status == 0);
  if (status != 0) {
    window_.KillTimer(kTimerReconnect);
    uint32_t delay = kFirstRetryMs;
    if (reconnecting_) {
      if (++tries_ == kLastTry) {
        tries_ = 0;
        host_.SetConnectionLabel(Translate("Click here to reconnect"));
        if (reloginAllowed_ &&
            host_.MessageBox(Translate("Network failure, click 'OK' and try to connect again."), Translate("Error"),
                             msgbox::kOkCancel | msgbox::kIconInformation) != msgbox::kIdOk)
          reloginAllowed_ = false;
        OnReconnectServer();
        return;
      }
      delay = ReconnectInterval();
    }
    window_.ArmTimer(kTimerReconnect, delay, false, true);
    reconnecting_ = true;
    host_.SetConnectionLabel(Translate("Reconnecting ..."));
    return;
  }
  UpdateLoginLabel(true);
  if (!reconnecting_) {
    if (!Run().loginShownByItself) {
      Run().loginShownByItself = true;
      ShowLoginDialog(true);
    }
  } else if (reloginAllowed_) {
    SilentRelogin();
  }
}

void NetworkEventController::OnServerMessageEvent(intptr_t value) {
  const ServerMessageRecord* message = NetworkManager::EventRecord<ServerMessageRecord>(value);
  if (!message || account_.HasServerMessage(message->id)) return;
  auto record = std::make_unique<AdShowCtrl>(AdvertRecordFor(*message, host_.LocalAreaCode()));
  const bool news = record->kind == kAdKindNews;
  const std::wstring text = news ? NewsText(*record) : std::wstring();
  account_.AddServerMessage(std::move(record));
  if (news) host_.MessageBox(text, Translate("News"), msgbox::kIconInformation);
}

void NetworkEventController::OnNewVersion() {
  if (updateOffered_) return;
  updateOffered_ = true;
  if (host_.MessageBox(Translate("A new version has been found, download now?"), Translate("Software Upgrade"),
                       msgbox::kOkCancel | msgbox::kIconQuestion) != msgbox::kIdOk)
    return;
  // Nothing downloaded is ever run here: the package is fetched into the data folder and the
  // user is told where it lies.
  const std::filesystem::path version = host_.DataFolder() / "Version.ini";
  std::error_code error;
  std::filesystem::create_directories(version.parent_path(), error);
  platform::ini::WriteString(version, L"Version", L"UpdateFlag", L"0");
  window_.ArmTimer(kTimerUpdateDownload, 1000, false, true);
}

std::filesystem::path NetworkEventController::UpdateFolder() const { return host_.DataFolder() / "update"; }

void NetworkEventController::OnNetProgress(uintptr_t code, intptr_t value) {
  switch (code) {
    case NETMOOR_PROGRESS_TOTAL_SIZE:
    case NETMOOR_PROGRESS_RECEIVED:
      host_.SendUpdaterNotice(static_cast<int32_t>(code), static_cast<int32_t>(value));
      break;
    case NETMOOR_PROGRESS_UPDATE_DOWNLOADED:
      if (value == 0)
        host_.MessageBox(Translate("The new version has been downloaded into this folder:") + L"\n" +
                             platform::codepage::WidePath(UpdateFolder()),
                         Translate("Software Upgrade"), msgbox::kIconInformation);
      break;
    case kNetProgressStartDownload:
      account_.DownloadUpdate();
      break;
    default:
      // A newer version (2) replaces nothing here: no updater program is kept.
      break;
  }
}

void NetworkEventController::OnServerMessage(std::unique_ptr<AdShowCtrl> record, uint32_t seconds) {
  if (!record || !host_.HasAdvertView()) return;
  const AdvertPageParts parts = AdvertPageFor(*record, CStringToAnsi(host_.ExtParamString(L"MainAdDefaultLink", L"about:blank")));
  const std::filesystem::path folder = host_.DataFolder();
  std::filesystem::path page = folder / "Ad_test001.Html";
  if (!WriteAdvertPage(page, parts.picture, parts.link, folder)) page = host_.HomeAdvertPage();
  if (!page.empty()) host_.NavigateAdvert(page);
  window_.ArmTimer(kTimerAdvertReturn, ClampAdvertSeconds(seconds) * 1000, false, true);
}

void NetworkEventController::UpdateLoginLabel(bool notLoggedIn) {
  host_.SetLoginLabel(!notLoggedIn    ? Translate("Sign out")
                      : reconnecting_ ? Translate("Relogin")
                                      : Translate("Sign in"));
  host_.LoginStateChanged();
  if (notLoggedIn) {
    account_.SetSmcInfo(nullptr);
    account_.SetUserInfo(nullptr);
  } else {
    host_.SetConnectionLabel(L"");
  }
}

bool NetworkEventController::ShowLoginDialog(bool automatic) {
  if (loginDialogOpen_) return false;
  loginDialogOpen_ = true;
  const bool ok = host_.RunLoginDialog(automatic);
  loginDialogOpen_ = false;
  return ok;
}

void NetworkEventController::SilentRelogin() {
  window_.KillTimer(kTimerReconnect);
  const std::wstring user = host_.LastLoginUser();
  const std::wstring password = host_.LastPassword();
  if (!reconnecting_ || user.empty() || password.empty()) return;
  const std::string digits = CStringToAnsi(user);
  uint64_t account = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), account);
  account_.Login(static_cast<uint32_t>(account), static_cast<uint32_t>(account >> 32), password);
  host_.SetConnectionLabel(Translate("Signing in, please stand by ..."));
}

void NetworkEventController::ShowNoServer() {
  noServer_ = true;
  host_.SetConnectionLabel(Translate("No server is set"));
}

void NetworkEventController::OnReconnectServer() {
  // Without a server there is nothing to reconnect to.
  if (noServer_ || account_.IsConnected()) return;
  window_.KillTimer(kTimerReconnect);
  tries_ = 0;
  reconnecting_ = false;
  mw::Post(window_.id(), WM_NET_EVENT, netevent::kConnection, 1);
}

uint32_t NetworkEventController::ReconnectInterval() const {
  const int32_t seconds = host_.ExtParamInt(L"ReLoginTry" + std::to_wstring(tries_), kDefaultRetrySeconds);
  // Never sooner than the cycle's first retry, never so late that reconnecting seems to have
  // stopped: a negative count read unsigned would wait some 49 days.
  const int32_t kept = std::clamp(seconds, kMinRetrySeconds, kMaxRetrySeconds);
  if (kept != seconds && loggedRetryClamps_.insert({tries_, seconds}).second)
    std::fprintf(stderr, "Corvel: [ExtParam] ReLoginTry%u=%d is out of range (%d to %d seconds); %d used\n", tries_,
                 seconds, kMinRetrySeconds, kMaxRetrySeconds, kept);
  return static_cast<uint32_t>(kept) * 1000;
}

void NetworkEventController::OnSmsSignOut() {
  // Any result but a login (0) is not logged in: the label offers the login then.
  if (account_.GetLoginResult() != 0) {
    ShowLoginDialog(false);
    return;
  }
  if (host_.MessageBox(Translate("Are you sure want to sign out sms center?"), Translate("Confirm"),
                       msgbox::kYesNo | msgbox::kIconQuestion) != msgbox::kIdYes)
    return;
  reconnecting_ = true;
  signedOut_ = true;
  account_.SetLoginResult(1);
  account_.Logout();
  UpdateLoginLabel(true);
}

void NetworkEventController::OnWelcomeTimer() {
  if (loginDialogOpen_) return;
  window_.KillTimer(kTimerWelcome);
  host_.MessageBox(Translate("Welcome to sms center, please fill your personal information and set your initial password"),
                   Translate("Welcome"), msgbox::kIconInformation);
  if (!welcomePending_) return;
  welcomePending_ = false;
  host_.ShowAccountDialog();
}

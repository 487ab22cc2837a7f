/*
 * Carries a login from the typed account to the stored settings. The constructor fills the fields
 * from the settings, Open names the dialog as the manager's notify window, and OnLogin hands the
 * account to the manager and locks the controls. The result comes back later through OnNetEvent,
 * which either runs OnOk to store the fields or keeps the code for ShowFailure. Everything outside
 * is reached through the LoginEnvironment given at construction, whose manager, settings and
 * message box must be set.
 */
#include "sms/login_model.h"

#include <cwctype>

#include "app/common_helpers.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "clientapi/netmoor.h"
#include "sms/network_manager.h"

namespace {
std::function<void(bool)>& UserLoginFlagSetter() {
  static std::function<void(bool)> setter;
  return setter;
}
}  // namespace

void SetUserLoginFlagSetter(std::function<void(bool)> setter) { UserLoginFlagSetter() = std::move(setter); }

void SetMainWindowUserLoginFlag(bool on) {
  if (UserLoginFlagSetter()) UserLoginFlagSetter()(on);
}

LoginEnvironment DefaultLoginEnvironment(void* messageBoxParent) {
  LoginEnvironment env;
  env.manager = &GetNetworkManager();
  env.settings = &CurrentSettings();
  env.setUserLoginFlag = SetMainWindowUserLoginFlag;
  env.messageBox = [messageBoxParent](const std::wstring& text, const std::wstring& caption, uint32_t style) {
    return ShowMessageBox(messageBoxParent, text, caption, style);
  };
  env.openWithShell = OpenWithShell;
  env.registerLink = [] { return ReadFuncCfgString(L"ExtParam", L"RegisterLink", L"about:blank"); };
  return env;
}

LoginModel::LoginModel(LoginEnvironment environment, bool automaticStartArg)
    : automaticStart(automaticStartArg), env_(std::move(environment)) {
  user = env_.settings->sp_lastloginuser;
  password = env_.settings->sp_lastpassword;
  remember = !user.empty() && !password.empty();
  autoLogin = env_.settings->sp_userautologin;
}

LoginModel::~LoginModel() { Close(); }

LoginModel::Start LoginModel::Open(platform::msgwin::WindowId dialogWindow, bool parentVisible) {
  window_ = dialogWindow;
  env_.manager->SetNotifyWindow(dialogWindow);
  if (!automaticStart) return Start::Show;
  // An automatic start needs the flag and both saved fields; without them the dialog is cancelled
  // with no message.
  if (!autoLogin || user.empty() || password.empty()) return Start::Cancel;
  return parentVisible ? Start::ShowAndLogin : Start::LoginHidden;
}

void LoginModel::Close() {
  // Gives up the notify window only while it is still this dialog's, so a window registered since
  // then keeps its results. A second call, such as the destructor's after Close, finds window_
  // zero and does nothing.
  if (window_ != 0 && env_.manager->NotifyWindow() == window_) env_.manager->SetNotifyWindow(0);
  window_ = 0;
}

// Skips leading white space, then stops at the first character that is not a digit: " 12a3" gives
// 12, "abc" gives 0.
uint64_t LoginModel::AccountNumber(const std::wstring& text) {
  size_t at = 0;
  while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at]))) ++at;
  uint64_t value = 0;
  for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at) value = value * 10 + (text[at] - L'0');
  return value;
}

bool LoginModel::OnLogin() {
  if (user.empty() || password.empty()) {
    env_.messageBox(Translate("Username and password required"), Translate("Warning"),
                    msgbox::kOk | msgbox::kIconError);
    return false;
  }
  NetworkManager& manager = *env_.manager;
  if (!manager.IsConnected()) {
    if (manager.IsBound())
      platform::msgwin::Post(manager.BoundWindow(), NETMOOR_WM_NET_EVENT, NETMOOR_EVENT_CONNECTION, 1);
    env_.messageBox(Translate("The connection to server is not established yet, cannot login by now. Please retry later"),
                    Translate("Warning"), msgbox::kOk | msgbox::kIconExclamation);
    return false;
  }
  const uint64_t account = AccountNumber(user);
  // The manager takes the number in two 32-bit halves: 4294967301 goes as low 5 and high 1.
  manager.Login(static_cast<uint32_t>(account), static_cast<uint32_t>(account >> 32), password);
  controlsEnabled = false;
  return true;
}

// Results without a reason of their own, such as 2 or 8, give an empty line under "Login failed".
std::wstring LoginModel::ReasonFor(intptr_t result) {
  if (result == 1 || result < 0) return Translate("Username or password error");
  if (result == 5 || result == 6) return Translate("Login refused by server");
  if (result == 7) return Translate("No sms service for your area");
  if (result >= 9) return Translate("Login request timeout");
  return std::wstring();
}

LoginModel::Outcome LoginModel::OnNetEvent(uintptr_t code, intptr_t result) {
  if (code != NETMOOR_EVENT_LOGIN) return Outcome::Ignored;
  controlsEnabled = true;
  if (result == 0) {
    OnOk();
    return Outcome::Accepted;
  }
  // After a failure the user has to act, so the model no longer counts as an automatic start.
  automaticStart = false;
  failed_ = result;
  return Outcome::Failed;
}

void LoginModel::ShowFailure() {
  env_.messageBox(Translate("Login failed") + L"\n" + ReasonFor(failed_), Translate("Login"),
                  msgbox::kOk | msgbox::kIconError);
}

void LoginModel::OnOk() {
  env_.manager->RequestUserInfo();
  if (env_.setUserLoginFlag) env_.setUserLoginFlag(true);
  SettingsRecord& settings = *env_.settings;
  settings.sp_lastloginuser = user;
  // A password not to be remembered is not kept from an earlier run either.
  settings.sp_lastpassword = remember ? password : std::wstring();
  settings.sp_userautologin = autoLogin;
  env_.manager->RequestScheduleList();
}

void LoginModel::OnCancel() {
  if (env_.setUserLoginFlag) env_.setUserLoginFlag(false);
}

void LoginModel::SetRemember(bool on) {
  remember = on;
  if (on) return;
  // The stored password and flag go at once, not at OK, so cancelling the dialog does not bring
  // them back. Automatic login goes with them, since Open refuses it without a password.
  env_.settings->sp_lastpassword.clear();
  env_.settings->sp_userautologin = false;
  autoLogin = false;
}

void LoginModel::SetAutoLogin(bool on) {
  autoLogin = on;
  // Automatic login needs a stored password, so turning it on turns remembering on too.
  if (on)
    remember = true;
  else
    env_.settings->sp_userautologin = false;
}

void LoginModel::OpenRegisterLink() {
  const std::wstring link = env_.registerLink ? env_.registerLink() : std::wstring(L"about:blank");
  if (env_.openWithShell) env_.openWithShell(link.empty() ? L"about:blank" : link);
}

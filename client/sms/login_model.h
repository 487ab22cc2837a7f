#pragma once
// The rules of the login dialog: the remembered account, the automatic start, the login through
// the network manager, the reasons of a failed login and the stored settings on OK. The dialog
// only shows the fields and forwards clicks and the manager's forwarded login results.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/msgwin/msgwin.h"

class NetworkManager;
class SettingsRecord;

// The main window's user-login flag (set by OK, cleared by Cancel; its reconnection reads it).
// The main window installs the setter; without one the flag goes nowhere.
void SetUserLoginFlagSetter(std::function<void(bool)> setter);
void SetMainWindowUserLoginFlag(bool on);

struct LoginEnvironment {
  NetworkManager* manager = nullptr;
  SettingsRecord* settings = nullptr;
  std::function<void(bool)> setUserLoginFlag;
  // The message box: (text, caption, style) -> the button id.
  std::function<int(const std::wstring&, const std::wstring&, uint32_t)> messageBox;
  std::function<int(const std::wstring&)> openWithShell;
  // [ExtParam] "RegisterLink", "about:blank" when not set.
  std::function<std::wstring()> registerLink;
};

// The program's: the process-wide manager and settings, the program's message box and shell.
LoginEnvironment DefaultLoginEnvironment(void* messageBoxParent);

class LoginModel {
 public:
  static constexpr size_t kMaxChars = 24;

  LoginModel(LoginEnvironment environment, bool automaticStart);
  ~LoginModel();

  enum class Start { Cancel, Show, LoginHidden, ShowAndLogin };
  // The dialog opened: it becomes the manager's notify window. Says what the dialog does.
  Start Open(platform::msgwin::WindowId dialogWindow, bool parentVisible);
  // The dialog went: forwarding ends.
  void Close();

  // True when a login went to the manager (the controls wait, disabled, for its result).
  bool OnLogin();
  enum class Outcome { Ignored, Accepted, Failed };
  // A forwarded WM_NET_EVENT. Accepted: the dialog ends with OK (OnOk has run). Failed: the
  // dialog shows itself when it was hidden, then ShowFailure.
  Outcome OnNetEvent(uintptr_t code, intptr_t result);
  // "Login failed" and the reason of the last failed result.
  void ShowFailure();
  void OnOk();
  void OnCancel();
  void SetRemember(bool on);
  void SetAutoLogin(bool on);
  void OpenRegisterLink();

  // The account number of a typed text: its leading decimal digits (0 for none), wrapping at 64 bits.
  static uint64_t AccountNumber(const std::wstring& user);
  // The reason line of a failed login's box.
  static std::wstring ReasonFor(intptr_t result);

  std::wstring user;
  std::wstring password;
  bool remember = false;
  bool autoLogin = false;
  bool automaticStart;
  bool controlsEnabled = true;

 private:
  LoginEnvironment env_;
  platform::msgwin::WindowId window_ = 0;
  intptr_t failed_ = 0;
};

#pragma once
// The login dialog: the account number and password, the two check boxes, the register link.
// While open it is the network manager's notify window and receives the login result.
#include <QCheckBox>
#include <QLineEdit>
#include <memory>

#include "platform/msgwin/msgwin.h"
#include "sms/login_model.h"
#include "ui/skinned_button.h"
#include "ui/skinned_dialog.h"

class CLinkBtn;

class CQVUserLoginDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 3081;
  static constexpr const wchar_t* kSkinFrame = L"LoginFrame";
  static constexpr int kUserId = 1214, kPasswordId = 1213, kRememberId = 1434, kAutoLoginId = 1123;
  static constexpr int kLoginId = 1025, kCancelId = 2, kRegisterId = 1067;

  // The program's environment when none is given.
  CQVUserLoginDlg(QWidget* parent, bool automaticStart);
  CQVUserLoginDlg(QWidget* parent, bool automaticStart, LoginEnvironment environment);
  ~CQVUserLoginDlg() override;

  // Opens the dialog without waiting: ended at once, logging in hidden, or shown. Needs the
  // thread's message loop for the login result.
  void Start();
  // Start, then waits until the dialog ends; the button id it ended with (1 OK, 2 Cancel).
  int RunModal();
  bool Ended() const { return ended_; }

  void OnLogin();
  void OnNetEvent(uintptr_t code, intptr_t result);
  LoginModel& Model() { return model_; }
  platform::msgwin::WindowId NotifyWindow() const { return window_ ? window_->id() : 0; }

  void done(int result) override;
  void reject() override;

 protected:
  void OnInitDialog() override;

 private:
  void ReadControls();
  void ShowModel();
  void ShowChecks();
  void EnableControls(bool on);

  LoginModel model_;
  std::unique_ptr<platform::msgwin::MessageWindow> window_;
  QLineEdit* user_;
  QLineEdit* password_;
  QCheckBox* remember_;
  QCheckBox* autoLogin_;
  SkinnedButton* login_;
  SkinnedButton* cancel_;
  CLinkBtn* register_;
  bool ended_ = false;
};

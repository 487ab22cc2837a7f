#pragma once
// The "Telecom Service" page: the incoming-SMS sound, the mobile number that missed VIP calls are
// reported to, the service notice, and the server account's login and profile.
#include <boost/signals2/connection.hpp>

#include <string>

#include "mainwnd/settings/set_page.h"

class CSetPageSMSPage;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class SkinnedButton;

// What the page needs of the main window's server account.
class ISettingsAccountFace {
 public:
  virtual ~ISettingsAccountFace() = default;
  virtual bool IsConnected() = 0;
  // Logged in (a login result of 0).
  virtual bool IsLoggedIn() = 0;
  virtual bool HoldsUserInformation() = 0;
  // The login dialog for a manual login; whether it ended with OK.
  virtual bool ShowManualLogin() = 0;
  // Log in again silently after a reconnect.
  virtual void SetSilentRelogin() = 0;
  virtual void ShowAccountProfile(QWidget* owner) = 0;
  virtual bool IsLineIdle() = 0;
  // The page the main window keeps current while it is open; null when it goes.
  virtual void SetAccountPage(CSetPageSMSPage* page) = 0;
};

class CSetPageSMSPage : public CSetPage {
 public:
  static constexpr int kTemplateId = 3085;
  static constexpr int kUseNote = 1152, kNoteSound = 1195, kMore = 1078, kBoundMobile = 1217, kNotice = 1241,
                       kLogin = 1033, kProfile = 3010;
  static constexpr int kChooserKind = 3;

  explicit CSetPageSMSPage(const SettingsDialogContext& context);
  ~CSetPageSMSPage() override;

  bool Load() override;
  bool Apply() override;
  void UpdateData(bool save) override;
  // The two account buttons from the account's state.
  void UpdateAccountButtons();
  const std::wstring& NoticeText() const { return notice_; }

 protected:
  void OnInitDialog() override;

 private:
  void OnMore();
  void OnLogin();
  void OnProfile();
  void OnSoundFileRemoved(const std::wstring& name);

  SettingsDialogContext context_;
  ISettingsAccountFace* account_;
  QCheckBox* useNote_;
  QLineEdit* sound_;
  SkinnedButton* more_;
  QLineEdit* mobile_;
  QPlainTextEdit* noticeEdit_;
  SkinnedButton* login_;
  SkinnedButton* profile_;
  bool useNoteOn_ = false;
  std::wstring soundText_, mobileText_, notice_;
  boost::signals2::scoped_connection soundRemoved_;
};

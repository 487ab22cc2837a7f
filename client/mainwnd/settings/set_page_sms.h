#pragma once
// The "Telecom Service" page: the incoming-SMS sound, the mobile number that missed VIP calls are
// reported to, the service notice, and the server account's login and profile.
#include <boost/signals2/connection.hpp>

#include <string>

#include "mainwnd/settings/set_page.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class SkinnedButton;

class CSetPageSMSPage : public CSetPage, public ISettingsAccountPage {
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
  void UpdateAccountButtons() override;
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

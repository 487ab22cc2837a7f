#pragma once
// The "IP Phone" page: the dialling mode, the IP-dial prefix with its calling-card account, and
// the VoIP server and account with the login status.
#include <string>

#include "mainwnd/settings/set_page.h"

class CLimitedEdit;
class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CSetPageNetPhonePage : public CSetPage {
 public:
  static constexpr int kTemplateId = 3083;
  static constexpr int kModeLine = 3059, kModeSecond = 3060, kModeThird = 1306, kUsePrefix = 1132, kPrefix = 1210,
                       kCardAccount = 1209, kCardPassword = 1211, kVoipServer = 3052, kVoipAccount = 3050,
                       kVoipPassword = 3051, kAutoLogin = 1128, kLoginStatus = 3053;
  static constexpr int kPrefixMax = 32, kServerMax = 20;

  CSetPageNetPhonePage();

  bool Load() override;
  bool Apply() override;
  void UpdateData(bool save) override;

 protected:
  void OnInitDialog() override;

 private:
  // A click on a dialling-mode button: the mode goes into the record at once.
  void OnModeClicked(int mode);
  void PrefixRule();

  QRadioButton* modes_[3];
  QCheckBox* usePrefix_;
  QCheckBox* autoLogin_;
  CLimitedEdit* prefix_;
  QLineEdit* cardAccount_;
  QLineEdit* cardPassword_;
  QLineEdit* server_;
  QLineEdit* account_;
  QLineEdit* password_;
  QLabel* status_;
  bool exchangeOk_ = true;

  bool usePrefixOn_ = false, autoLoginOn_ = false, loggedIn_ = false;
  std::wstring prefixText_, cardAccountText_, cardPasswordText_, serverText_, accountText_, passwordText_;
};

#pragma once
// The "Data Encryption" page: whether the start-up and exit passwords are asked, the three
// passwords, and which operations the data-access password guards. Passwords and access points
// are stored (and announced) at once and survive a Cancel; the page never shows a password.
#include <functional>
#include <optional>
#include <string>

#include "mainwnd/settings/set_page.h"

class QAbstractButton;
class QCheckBox;
class SettingsRecord;

class CSetPageSysSafePage : public CSetPage {
 public:
  static constexpr int kTemplateId = 3087;
  static constexpr int kStartupCheck = 1140, kStartupPassword = 1089, kExitCheck = 1141, kExitPassword = 1090,
                       kExitLabel = 3124, kDataPassword = 994, kAccessPoints = 1088;

  explicit CSetPageSysSafePage(const SettingsDialogContext& context);
  ~CSetPageSysSafePage() override;

  bool Load() override;
  bool Apply() override;
  void UpdateData(bool save) override;

  void OnStartupCheck();
  void OnExitCheck();
  void OnSetPassword(int button);
  void OnAccessPoints();

 protected:
  void OnInitDialog() override;

 private:
  // A click on a protection's check box; the member holds the state before the click.
  void OnCheckClicked(bool& member, const std::function<bool()>& ask);
  QAbstractButton* GetButton(int id) const;
  void EnableButtons();
  std::optional<std::wstring> ChangePassword(const std::wstring& title, const std::wstring& stored);
  // Writes at once (kept on Cancel), marks the settings modified and announces them.
  void Commit(const std::function<void(SettingsRecord&)>& change);

  SettingsDialogContext context_;
  QCheckBox* startup_;
  QCheckBox* exit_;
  bool startupOn_ = false;
  bool exitOn_ = false;
};

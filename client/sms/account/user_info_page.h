#pragma once
// The account profile page: the profile's fields, the birthday, the gender and the password
// change. The main window runs it on a copy of the held profile and, after OK, calls
// SaveToRecord and passes the password change on.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <map>

#include "clientapi/records.h"
#include "sms/user_info_model.h"
#include "ui/skinned_dialog.h"

class CLabel;

class CUserInfoPageBase : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 3089;
  static constexpr int kPasswordTextId = 1337;

  // account: the account number shown; password: the stored one, which the user must type as the
  // old password to change it.
  CUserInfoPageBase(QWidget* parent, const std::wstring& account, const std::wstring& password);

  // Set before the page is shown; not owned.
  void SetRecord(UserInfoRecord* record) { record_ = record; }
  // Writes the page into the record (only when a record is set and the page was loaded).
  void SaveToRecord();
  UserInfoModel& Model() { return model_; }
  QWidget* Control(int id) const;

  void accept() override;

 protected:
  void OnInitDialog() override;

 private:
  QLineEdit* AddEdit(int id, int width, const QRect& place);
  QComboBox* AddCombo(int id, const QRect& place, bool editable);
  void FillDays();
  void ShowModel();
  void ShowLabels();

  UserInfoModel model_;
  UserInfoRecord* record_ = nullptr;
  std::wstring account_;
  bool loaded_ = false;
  bool filling_ = false;
  std::map<int, QLineEdit*> edits_;
  std::map<int, QComboBox*> combos_;
  std::map<int, CLabel*> labels_;
  QCheckBox* changePassword_;
};

#pragma once
// The small dialogs used all over the program: the password check (the password gates' dialog),
// the password change and the rename dialog. A refusal shows its message through ShowMessageBox
// and leaves the dialog open.
#include <functional>
#include <string>

#include "app/password_gates.h"
#include "ui/skinned_dialog.h"

class QLabel;
class QLineEdit;
class CLimitedEdit;
class SkinnedButton;

// Where the dialogs read the master password; the program's setting unless a test says otherwise.
using MasterPasswordSource = std::function<std::wstring()>;

class CGenPWCheckDlg : public SkinnedDialog, public IPasswordDialog {
 public:
  static constexpr int kTemplateId = 121;
  static constexpr int kPasswordId = 1237;

  explicit CGenPWCheckDlg(QWidget* parent, MasterPasswordSource master = MasterPassword);

  void SetTitle(const std::wstring& title) override { title_ = title; }
  void SetExpectedPassword(const std::wstring& password) override { expected_ = password; }
  bool RunModal() override;
  void EndCancelled() override;

  const std::wstring& Title() const { return title_; }
  QLineEdit* PasswordEdit() const { return password_; }
  // The OK button's work: accept the typed password or say why not.
  void OnOK();

 protected:
  void OnInitDialog() override;

 private:
  MasterPasswordSource master_;
  std::wstring expected_;
  std::wstring title_;
  QLineEdit* password_;
  SkinnedButton* ok_;
};

class CGenPWModifyDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 3074;
  static constexpr int kOldPasswordId = 1231;
  static constexpr int kNewPasswordId = 1191;
  static constexpr int kConfirmPasswordId = 1228;

  // The dialog is a window of its own; the parent is not used.
  explicit CGenPWModifyDlg(QWidget* parent, MasterPasswordSource master = MasterPassword);

  void SetTitle(const std::wstring& title) { title_ = title; }
  void SetStoredPassword(const std::wstring& password) { stored_ = password; }
  // After IDOK: the new password (possibly empty).
  const std::wstring& NewPassword() const { return newPassword_; }
  // Modal; IDOK when the old password matched and the new one was typed twice alike.
  int RunModal();
  void OnOK();

  QLineEdit* OldPasswordEdit() const { return old_; }
  QLineEdit* NewPasswordEdit() const { return new_; }
  QLineEdit* ConfirmPasswordEdit() const { return confirm_; }

 protected:
  void OnInitDialog() override;

 private:
  MasterPasswordSource master_;
  std::wstring stored_;
  std::wstring title_;
  std::wstring newPassword_;
  QLineEdit* old_;
  QLineEdit* new_;
  QLineEdit* confirm_;
};

class CGenRenameDlg : public SkinnedDialog {
 public:
  static constexpr int kTemplateId = 117;
  static constexpr int kNameId = 1227;
  static constexpr int kSecondTextId = 1232;
  static constexpr int kMaxNameLength = 10;

  // The dialog is a window of its own; the parent is not used.
  explicit CGenRenameDlg(QWidget* parent);

  void SetName(const std::wstring& name) { name_ = name; }
  void SetSecondText(const std::wstring& text) { secondText_ = text; }
  // After IDOK: the new name, without leading and trailing white space.
  const std::wstring& Name() const { return name_; }
  int RunModal();
  void OnOK();

  CLimitedEdit* NameEdit() const { return nameEdit_; }
  QLabel* SecondTextLabel() const { return second_; }

 protected:
  void OnInitDialog() override;

 private:
  std::wstring name_;
  std::wstring secondText_;
  CLimitedEdit* nameEdit_;
  QLabel* second_;
};

// Makes CGenPWCheckDlg the password gates' dialog (over the parent the gates pass: a QWidget*, or
// none).
void InstallPasswordDialogs();

#include "sms/account/login_dialog.h"

#include <QEventLoop>
#include <QLabel>

#include "app/language.h"
#include "app/message_box.h"
#include "sms/network_manager.h"
#include "ui/link_button.h"
#include "ui/translated_text.h"

namespace mw = platform::msgwin;

CQVUserLoginDlg::CQVUserLoginDlg(QWidget* parent, bool automaticStart)
    : CQVUserLoginDlg(parent, automaticStart, DefaultLoginEnvironment(this)) {}

CQVUserLoginDlg::CQVUserLoginDlg(QWidget* parent, bool automaticStart, LoginEnvironment environment)
    : SkinnedDialog(kTemplateId, parent), model_(std::move(environment), automaticStart) {
  setWindowTitle(Text("Login"));
  SetTitle(Translate("Login"));
  resize(300, 150);
  auto* userLabel = new QLabel(Text("Account:"), this);
  userLabel->setGeometry(15, 15, 80, 20);
  user_ = new QLineEdit(this);
  SetControlId(user_, kUserId);
  user_->setMaxLength(static_cast<int>(LoginModel::kMaxChars));
  user_->setGeometry(100, 13, 185, 22);
  auto* passwordLabel = new QLabel(Text("Password:"), this);
  passwordLabel->setGeometry(15, 45, 80, 20);
  password_ = new QLineEdit(this);
  SetControlId(password_, kPasswordId);
  password_->setEchoMode(QLineEdit::Password);
  password_->setMaxLength(static_cast<int>(LoginModel::kMaxChars));
  password_->setGeometry(100, 43, 185, 22);
  remember_ = new QCheckBox(Text("Remember password"), this);
  SetControlId(remember_, kRememberId);
  remember_->setGeometry(15, 75, 150, 20);
  autoLogin_ = new QCheckBox(Text("Automatic login"), this);
  SetControlId(autoLogin_, kAutoLoginId);
  autoLogin_->setGeometry(170, 75, 115, 20);
  register_ = new CLinkBtn(this);
  SetControlId(register_, kRegisterId);
  register_->setText(Text("Register"));
  register_->SetNoBorder(true);
  register_->setGeometry(15, 112, 90, 22);
  login_ = new SkinnedButton(L"button", Text("Login"), this);
  SetControlId(login_, kLoginId);
  login_->setDefault(true);
  login_->setGeometry(128, 110, 75, 25);
  cancel_ = new SkinnedButton(L"button", Text("Cancel"), this);
  SetControlId(cancel_, kCancelId);
  cancel_->setGeometry(210, 110, 75, 25);

  connect(login_, &QAbstractButton::clicked, this, [this] { OnLogin(); });
  connect(cancel_, &QAbstractButton::clicked, this, [this] { reject(); });
  connect(register_, &QAbstractButton::clicked, this, [this] { model_.OpenRegisterLink(); });
  connect(remember_, &QAbstractButton::clicked, this, [this](bool on) {
    model_.SetRemember(on);
    ShowChecks();
  });
  connect(autoLogin_, &QAbstractButton::clicked, this, [this](bool on) {
    model_.SetAutoLogin(on);
    ShowChecks();
  });
  ShowModel();
}

CQVUserLoginDlg::~CQVUserLoginDlg() { model_.Close(); }

void CQVUserLoginDlg::OnInitDialog() {
  SkinnedDialog::OnInitDialog();
  ShowModel();
}

void CQVUserLoginDlg::ShowModel() {
  if (user_->text().toStdWString() != model_.user) user_->setText(QString::fromStdWString(model_.user));
  if (password_->text().toStdWString() != model_.password) password_->setText(QString::fromStdWString(model_.password));
  ShowChecks();
}

void CQVUserLoginDlg::ShowChecks() {
  remember_->setChecked(model_.remember);
  autoLogin_->setChecked(model_.autoLogin);
}

void CQVUserLoginDlg::ReadControls() {
  model_.user = user_->text().toStdWString();
  model_.password = password_->text().toStdWString();
}

void CQVUserLoginDlg::EnableControls(bool on) {
  for (QWidget* control : std::initializer_list<QWidget*>{user_, password_, remember_, autoLogin_, login_, cancel_, register_})
    control->setEnabled(on);
}

void CQVUserLoginDlg::Start() {
  EnsureInitialised();
  if (!window_ && mw::MessageLoop::Current())
    window_ = std::make_unique<mw::MessageWindow>([this](mw::MessageId message, mw::WParam code, mw::LParam value) {
      if (message == WM_NET_EVENT) OnNetEvent(code, value);
      return mw::LResult{0};
    });
  const bool parentVisible = parentWidget() && parentWidget()->isVisible();
  switch (model_.Open(NotifyWindow(), parentVisible)) {
    case LoginModel::Start::Cancel:
      reject();
      return;
    case LoginModel::Start::Show:
      show();
      return;
    case LoginModel::Start::ShowAndLogin:
      show();
      OnLogin();
      return;
    case LoginModel::Start::LoginHidden:
      OnLogin();
      return;
  }
}

int CQVUserLoginDlg::RunModal() {
  setModal(true);
  Start();
  if (!ended_) {
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return result();
}

void CQVUserLoginDlg::OnLogin() {
  ReadControls();
  if (model_.OnLogin()) EnableControls(false);
}

void CQVUserLoginDlg::OnNetEvent(uintptr_t code, intptr_t result) {
  const LoginModel::Outcome outcome = model_.OnNetEvent(code, result);
  if (outcome == LoginModel::Outcome::Ignored) return;
  EnableControls(true);
  if (outcome == LoginModel::Outcome::Accepted) {
    done(msgbox::kIdOk);
    return;
  }
  if (!isVisible()) show();
  model_.ShowFailure();
}

void CQVUserLoginDlg::reject() {
  model_.OnCancel();
  done(msgbox::kIdCancel);
}

void CQVUserLoginDlg::done(int result) {
  model_.Close();
  ended_ = true;
  SkinnedDialog::done(result);
}

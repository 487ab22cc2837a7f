/*
 * Builds the IP phone page and carries its values between the settings record, a set of members
 * and the controls. Load fills the members and shows them with UpdateData(false); Apply collects
 * them with UpdateData(true) and writes the record only if that exchange succeeded, which
 * exchangeOk_ tells. The dialling mode goes another way: a click writes it to the record at once,
 * so Apply does not touch it.
 */
#include "mainwnd/settings/set_page_net_phone.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>

#include "app/language.h"
#include "app/phone_text.h"
#include "app/settings.h"
#include "app/text.h"
#include "ui/skinned_edit.h"
#include "ui/translated_text.h"

CSetPageNetPhonePage::CSetPageNetPhonePage() : CSetPage(kTemplateId) {
  resize(470, 360);
  auto label = [&](TextId text, int x, int y, int width) { Place(new QLabel(Text(text), this), -1, x, y, width); };
  auto edit = [&](QLineEdit* e, int id, int x, int y, int width) {
    Place(e, id, x, y, width);
    return e;
  };

  Place(new QGroupBox(Text("Dialling mode"), this), -1, 6, 2, 458, 94);
  const TextId modeLabels[] = {MessageId("Dial through the ordinary line"),
                               MessageId("Dial through VoIP, the line as fallback"),
                               MessageId("Dial through VoIP only")};
  const int modeIds[] = {kModeLine, kModeSecond, kModeThird};
  auto* group = new QButtonGroup(this);
  // The button's index is also the value kept in sp_dailtype, so the order of both arrays matters.
  // The rows fall at y = 20, 44 and 68.
  for (int i = 0; i < 3; ++i) {
    modes_[i] = new QRadioButton(Text(modeLabels[i]), this);
    Place(modes_[i], modeIds[i], 16, 20 + 24 * i, 440);
    group->addButton(modes_[i]);
    // The clicked signal comes from the user and not from setChecked, so Load can set the buttons
    // without writing a mode to the record.
    connect(modes_[i], &QRadioButton::clicked, this, [this, i] { OnModeClicked(i); });
  }

  Place(new QGroupBox(Text("IP dialling for line calls"), this), -1, 6, 100, 458, 98);
  usePrefix_ = new QCheckBox(Text("Dial an IP prefix before long-distance numbers"), this);
  Place(usePrefix_, kUsePrefix, 16, 118, 300);
  // The IP prefix: not the outside-line prefix of the telephone page, which shares the English label.
  // Its Chinese name is a little longer: the label reaches to the box's left.
  label(MessageIdInContext("IP dialling", "Prefix:"), 318, 118, 66);
  prefix_ = new CLimitedEdit(this);
  edit(prefix_, kPrefix, 386, 118, 70)->setMaxLength(kPrefixMax);
  label(MessageId("Account:"), 16, 144, 90);
  cardAccount_ = edit(new QLineEdit(this), kCardAccount, 110, 144, 140);
  label(MessageId("Password:"), 16, 170, 90);
  cardPassword_ = edit(new QLineEdit(this), kCardPassword, 110, 170, 140);

  Place(new QGroupBox(Text("VoIP"), this), -1, 6, 202, 458, 130);
  label(MessageId("Server:"), 16, 220, 90);
  server_ = edit(new QLineEdit(this), kVoipServer, 110, 220, 200);
  label(MessageId("Account:"), 16, 246, 90);
  account_ = edit(new QLineEdit(this), kVoipAccount, 110, 246, 140);
  label(MessageId("Password:"), 16, 272, 90);
  password_ = edit(new QLineEdit(this), kVoipPassword, 110, 272, 140);
  autoLogin_ = new QCheckBox(Text("Log in to VoIP automatically"), this);
  Place(autoLogin_, kAutoLogin, 16, 300, 240);
  status_ = new QLabel(this);
  Place(status_, kLoginStatus, 270, 300, 186);

  cardPassword_->setEchoMode(QLineEdit::Password);
  password_->setEchoMode(QLineEdit::Password);
  connect(usePrefix_, &QCheckBox::clicked, this, [this] {
    UpdateData(true);
    PrefixRule();
  });
  connect(prefix_, &QLineEdit::textChanged, this, [this] { UpdateData(true); });
}

void CSetPageNetPhonePage::OnInitDialog() {
  CSetPage::OnInitDialog();
  prefix_->SetCharSet(edit_rules::kCharSetDial, true);
  Load();
}

bool CSetPageNetPhonePage::Load() {
  const SettingsRecord& record = CurrentSettings();
  for (QRadioButton* mode : modes_) mode->setEnabled(true);
  // A button group keeps one button checked: clearing them needs it non-exclusive for a moment.
  modes_[0]->group()->setExclusive(false);
  for (QRadioButton* mode : modes_) mode->setChecked(false);
  // A stored mode outside 0 to 2 checks no button here.
  if (record.sp_dailtype >= 0 && record.sp_dailtype <= 2) modes_[record.sp_dailtype]->setChecked(true);
  // Without a VoIP login the two VoIP modes are unchecked and disabled. With sp_dailtype = 2, for
  // example, the first button shows as checked while the record still holds 2.
  if (!record.sp_voiplogin) {
    // The stored mode stays; the screen offers the ordinary line alone.
    modes_[0]->setChecked(true);
    for (int i : {1, 2}) {
      modes_[i]->setChecked(false);
      modes_[i]->setEnabled(false);
    }
  }
  modes_[0]->group()->setExclusive(true);
  usePrefixOn_ = record.sp_pstnipdail;
  autoLoginOn_ = record.sp_autologinvoip;
  loggedIn_ = record.sp_voiplogin;
  prefixText_ = AnsiToWide(record.sp_ipdialcode);
  cardAccountText_ = record.sp_ipdialaccount;
  cardPasswordText_ = record.sp_ipdialpassword;
  serverText_ = record.sp_voipserver;
  accountText_ = record.sp_voipaccount;
  passwordText_ = record.sp_voippword;
  UpdateData(false);
  // Comes after the push, because PrefixRule looks at the check box itself and not at
  // usePrefixOn_.
  PrefixRule();
  return exchangeOk_;
}

void CSetPageNetPhonePage::UpdateData(bool save) {
  if (!save) {
    usePrefix_->setChecked(usePrefixOn_);
    autoLogin_->setChecked(autoLoginOn_);
    {
      // Its change notice would read the other controls before they are pushed.
      const QSignalBlocker quiet(prefix_);
      prefix_->setText(QString::fromStdWString(prefixText_));
    }
    cardAccount_->setText(QString::fromStdWString(cardAccountText_));
    cardPassword_->setText(QString::fromStdWString(cardPasswordText_));
    server_->setText(QString::fromStdWString(serverText_));
    account_->setText(QString::fromStdWString(accountText_));
    password_->setText(QString::fromStdWString(passwordText_));
    status_->setText(loggedIn_ ? Text("Logined") : Text("Not logined"));
    exchangeOk_ = true;
    return;
  }
  // Set to false first, so that either early return below leaves the exchange marked as failed.
  exchangeOk_ = false;
  // Both limited texts go into locals before a member changes. If the server text is refused, the
  // prefix read just before it is dropped too and the members keep their former values.
  std::wstring prefix, server;
  if (!ExchangeText(prefix_, prefix_->text(), kPrefixMax, prefix)) return;
  if (!ExchangeText(server_, server_->text(), kServerMax, server)) return;
  usePrefixOn_ = usePrefix_->isChecked();
  autoLoginOn_ = autoLogin_->isChecked();
  prefixText_ = prefix;
  serverText_ = server;
  cardAccountText_ = cardAccount_->text().toStdWString();
  cardPasswordText_ = cardPassword_->text().toStdWString();
  accountText_ = account_->text().toStdWString();
  passwordText_ = password_->text().toStdWString();
  exchangeOk_ = true;
}

bool CSetPageNetPhonePage::Apply() {
  UpdateData(true);
  // A refused text ends here, before the record has been touched.
  if (!exchangeOk_) return false;
  SettingsRecord& record = CurrentSettings();
  record.sp_pstnipdail = usePrefixOn_;
  record.sp_autologinvoip = autoLoginOn_;
  record.sp_voipserver = serverText_;
  record.sp_voipaccount = accountText_;
  record.sp_voippword = passwordText_;
  record.sp_ipdialaccount = cardAccountText_;
  // The record keeps the prefix as narrow text, unlike the other texts here: Load widens it with
  // AnsiToWide and this call takes it back.
  AssignUpperAnsi(record.sp_ipdialcode, prefixText_);
  record.sp_ipdialpassword = cardPasswordText_;
  return true;
}

// Takes effect without Apply, so leaving the page unapplied does not bring the former mode back. A
// click on the third button stores 2.
void CSetPageNetPhonePage::OnModeClicked(int mode) {
  WriteSettingsNow([mode](SettingsRecord& record) { record.sp_dailtype = mode; });
}

// Only the prefix field follows the box; the calling-card account and password stay editable
// either way.
void CSetPageNetPhonePage::PrefixRule() { prefix_->setEnabled(usePrefix_->isChecked()); }

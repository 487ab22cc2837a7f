/*
 * Carries the page's values between three places: the settings record, the member copies and the
 * controls. Load fills the members from the record and UpdateData(false) shows them; Apply reads
 * the controls back through UpdateData(true) and then writes the members to the record. The login
 * and profile buttons stand apart from this and follow the account's state, which may have no
 * account object behind it.
 */
#include "mainwnd/settings/set_page_sms.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include "app/common_helpers.h"
#include "app/language.h"
#include "app/phone_text.h"
#include "app/settings.h"
#include "app/signals.h"
#include "app/text.h"
#include "ui/skinned_button.h"
#include "ui/translated_text.h"

namespace {
// Both fallbacks take this tone: the one for an empty setting in Load and the one for a removed
// file in OnSoundFileRemoved.
constexpr int kSmsNoteTone = 5;
}  // namespace

CSetPageSMSPage::CSetPageSMSPage(const SettingsDialogContext& context)
    : CSetPage(kTemplateId), context_(context), account_(context.account) {
  resize(470, 360);
  Place(new QGroupBox(Text("Incoming SMS"), this), -1, 6, 2, 458, 72);
  useNote_ = new QCheckBox(Text("Play a sound on incoming SMS"), this);
  Place(useNote_, kUseNote, 16, 20, 440);
  Place(new QLabel(Text("Sound:"), this), -1, 16, 46, 90);
  sound_ = new QLineEdit(this);
  sound_->setReadOnly(true);
  Place(sound_, kNoteSound, 110, 46, 260, 22);
  more_ = new SkinnedButton(L"button", Text("More"), this);
  Place(more_, kMore, 380, 45, 74, 24);

  Place(new QGroupBox(Text("Missed-call reports"), this), -1, 6, 78, 458, 48);
  Place(new QLabel(Text("Mobile number:"), this), -1, 16, 98, 110);
  mobile_ = new QLineEdit(this);
  Place(mobile_, kBoundMobile, 130, 98, 160, 22);

  Place(new QGroupBox(Text("Service"), this), -1, 6, 130, 458, 220);
  noticeEdit_ = new QPlainTextEdit(this);
  Place(noticeEdit_, kNotice, 16, 150, 438, 160);
  login_ = new SkinnedButton(L"button", Text("Log in"), this);
  Place(login_, kLogin, 16, 318, 110, 24);
  profile_ = new SkinnedButton(L"button", Text("Account profile"), this);
  Place(profile_, kProfile, 136, 318, 130, 24);

  connect(more_, &QAbstractButton::clicked, this, [this] { OnMore(); });
  connect(login_, &QAbstractButton::clicked, this, [this] { OnLogin(); });
  connect(profile_, &QAbstractButton::clicked, this, [this] { OnProfile(); });
  // The notice is read only in effect: any edit puts every control back.
  connect(noticeEdit_, &QPlainTextEdit::textChanged, this, [this] { UpdateData(false); });
  // The lambda captures this; the scoped connection cuts it when the page is destroyed, so the
  // signal cannot reach a dead page.
  soundRemoved_ = SoundFileRemovedSignal().connect([this](const std::wstring& name) { OnSoundFileRemoved(name); });
}

// Undoes the registration made in OnInitDialog, so that the account does not keep a pointer to a
// destroyed page.
CSetPageSMSPage::~CSetPageSMSPage() {
  if (account_) account_->SetAccountPage(nullptr);
}

// The account learns of the page last, when the controls are filled and it may call
// UpdateAccountButtons at any time. The second UpdateData is needed because Load ran before the
// notice was read.
void CSetPageSMSPage::OnInitDialog() {
  CSetPage::OnInitDialog();
  more_->SetSkinKey(L"More");
  Load();
  notice_ = ReadLocalizedTextFile(L"SmsRegNote", L"txt");
  ToCrLf(notice_);
  UpdateData(false);
  UpdateAccountButtons();
  if (account_) account_->SetAccountPage(this);
}

bool CSetPageSMSPage::Load() {
  const SettingsRecord& record = CurrentSettings();
  useNoteOn_ = record.sp_usesmsnote;
  soundText_ = record.sp_defshortmsgnote.empty() ? DefaultToneName(kSmsNoteTone) : record.sp_defshortmsgnote;
  mobileText_ = AnsiToWide(record.sp_boundmobile);
  UpdateData(false);
  return true;
}

void CSetPageSMSPage::UpdateData(bool save) {
  if (save) {
    useNoteOn_ = useNote_->isChecked();
    soundText_ = sound_->text().toStdWString();
    mobileText_ = mobile_->text().toStdWString();
    return;
  }
  useNote_->setChecked(useNoteOn_);
  sound_->setText(QString::fromStdWString(soundText_));
  mobile_->setText(QString::fromStdWString(mobileText_));
  // The edit control gives its text back with bare line feeds, while notice_ went through ToCrLf,
  // so a converted copy is compared and shown.
  std::wstring shown = notice_;
  ToLf(shown);
  if (noticeEdit_->toPlainText().toStdWString() != shown) {
    // setPlainText emits textChanged, which the constructor ties to UpdateData(false); blocking it
    // keeps this write from starting a nested pass.
    const QSignalBlocker quiet(noticeEdit_);
    noticeEdit_->setPlainText(QString::fromStdWString(shown));
  }
}

bool CSetPageSMSPage::Apply() {
  UpdateData(true);
  SettingsRecord& record = CurrentSettings();
  AssignUpperAnsi(record.sp_boundmobile, mobileText_);
  record.sp_usesmsnote = useNoteOn_;
  record.sp_defshortmsgnote = soundText_;
  return true;
}

// At most one button ends up enabled. An account that is logged in but holds no user information
// still gets the login button.
void CSetPageSMSPage::UpdateAccountButtons() {
  login_->setEnabled(false);
  profile_->setEnabled(false);
  if (!account_ || !account_->IsConnected()) return;
  if (account_->IsLoggedIn() && account_->HoldsUserInformation())
    profile_->setEnabled(true);
  else
    login_->setEnabled(true);
}

void CSetPageSMSPage::OnMore() {
  // Reads the controls first, because UpdateData(false) below rewrites them all from the members:
  // a mobile number just typed would otherwise be lost.
  UpdateData(true);
  if (context_.chooseSound)
    if (std::optional<std::wstring> chosen = context_.chooseSound(kChooserKind, -1, this)) {
      soundText_ = *chosen;
      UpdateData(false);
    }
  useNote_->setFocus(Qt::OtherFocusReason);
}

void CSetPageSMSPage::OnLogin() {
  if (account_ && account_->ShowManualLogin()) {
    account_->SetSilentRelogin();
    UpdateAccountButtons();
  }
  window()->activateWindow();
}

void CSetPageSMSPage::OnProfile() {
  if (!account_) return;
  account_->ShowAccountProfile(this);
  // Checked after the profile call: if the line is then in use, the whole settings window closes,
  // not just this page.
  if (!account_->IsLineIdle()) window()->close();
}

void CSetPageSMSPage::OnSoundFileRemoved(const std::wstring& name) {
  // Case is ignored, so removing "Beep.wav" also resets a chosen "beep.WAV". The record itself
  // changes only at Apply.
  if (QString::fromStdWString(name).compare(QString::fromStdWString(soundText_), Qt::CaseInsensitive) != 0) return;
  soundText_ = DefaultToneName(kSmsNoteTone);
  UpdateData(false);
}

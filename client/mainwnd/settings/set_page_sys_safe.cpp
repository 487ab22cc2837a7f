/*
 * Runs a settings page that handles two kinds of change. The two check boxes are mirrored in
 * startupOn_ and exitOn_, which Load fills from the current settings record and Apply copies back,
 * so a click on a box alters only the page until Apply runs. A new password or new access points
 * come out of a modal dialog and go straight through Commit, without waiting for Apply. Controls
 * are looked up by object name, the decimal text of their id, so the constructor has to place them
 * before it connects their handlers.
 */
#include "mainwnd/settings/set_page_sys_safe.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

#include "app/language.h"
#include "app/message_box.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "app/signals.h"
#include "mainwnd/settings/data_protect_setting_dlg.h"
#include "shell/main_window_port.h"
#include "ui/common_dialogs.h"
#include "ui/skinned_button.h"
#include "ui/translated_text.h"

namespace {

// Ties a button to the record field it sets through a pointer to member, so that one handler can
// serve every password.
struct PasswordButton {
  int id;
  TextId title;
  std::wstring SettingsRecord::*setting;
  TextId done;
};
// Drives both the connect loop in the constructor and the lookup in OnSetPassword. A new row also
// needs a button with its id placed in the constructor, or GetButton finds nothing to connect.
constexpr PasswordButton kPasswordButtons[] = {
    {CSetPageSysSafePage::kStartupPassword, MessageId("Set startup password"), &SettingsRecord::sp_password,
     MessageId("Startup password is set successfully")},
    {CSetPageSysSafePage::kExitPassword, MessageId("Set exit password"), &SettingsRecord::sp_password_exit,
     MessageId("Exit password is set successfully")},
    {CSetPageSysSafePage::kDataPassword, MessageId("Set data reading password"), &SettingsRecord::sp_sysdataaccesspw,
     MessageId("Data reading password is set successfully.")},
};

}  // namespace

CSetPageSysSafePage::CSetPageSysSafePage(const SettingsDialogContext& context)
    : CSetPage(kTemplateId), context_(context) {
  resize(470, 360);
  auto button = [&](int id, TextId text, int x, int y) {
    return Place(new SkinnedButton(L"button", Text(text), this), id, x, y, 190, 25);
  };
  Place(new QGroupBox(Text("Passwords"), this), 3301, 6, 2, 458, 116);
  startup_ = new QCheckBox(Text("Ask for the startup password"), this);
  Place(startup_, kStartupCheck, 16, 24, 240, 20);
  button(kStartupPassword, MessageId("Set startup password"), 262, 21);
  Place(new QLabel(Text("Leaving the program:"), this), kExitLabel, 16, 56, 240, 20);
  exit_ = new QCheckBox(Text("Ask for the exit password"), this);
  Place(exit_, kExitCheck, 16, 80, 240, 20);
  button(kExitPassword, MessageId("Set exit password"), 262, 77);

  Place(new QGroupBox(Text("Data protection"), this), 3302, 6, 126, 458, 96);
  auto* note =
      new QLabel(Text("The data reading password guards the chosen operations while data protection is on."), this);
  note->setWordWrap(true);
  Place(note, -1, 16, 144, 440, 34);
  button(kDataPassword, MessageId("Set data reading password"), 16, 186);
  button(kAccessPoints, MessageId("Change data access points"), 216, 186);

  // The clicked signal comes from the user's click and not from setChecked, so the handlers can
  // set the boxes through UpdateData(false) without calling themselves again.
  connect(startup_, &QCheckBox::clicked, this, [this] { OnStartupCheck(); });
  connect(exit_, &QCheckBox::clicked, this, [this] { OnExitCheck(); });
  for (const PasswordButton& b : kPasswordButtons)
    connect(GetButton(b.id), &QAbstractButton::clicked, this, [this, id = b.id] { OnSetPassword(id); });
  connect(GetButton(kAccessPoints), &QAbstractButton::clicked, this, [this] { OnAccessPoints(); });
}

CSetPageSysSafePage::~CSetPageSysSafePage() = default;

// Searches direct children only, so a control with the same number inside a dialog opened from
// this page is not picked up. Callers use the result unchecked, so the id must be one the
// constructor placed.
QAbstractButton* CSetPageSysSafePage::GetButton(int id) const {
  return findChild<QAbstractButton*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CSetPageSysSafePage::OnInitDialog() {
  CSetPage::OnInitDialog();
  Load();
  // The exit controls are only hidden. The hidden box still takes its state from Load and gives it
  // back in Apply, so the stored exit setting survives a run with the switch off.
  if (!context_.switches.passwordExit)
    for (int id : {kExitCheck, kExitPassword, kExitLabel})
      findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly)->setVisible(false);
}

bool CSetPageSysSafePage::Load() {
  const SettingsRecord& record = CurrentSettings();
  startupOn_ = record.sp_checkpassword;
  exitOn_ = record.sp_checkpassword_exit;
  UpdateData(false);
  EnableButtons();
  return true;
}

// With save true the boxes are read into the members, with false the members are shown in the
// boxes. The settings record is not touched in either direction.
void CSetPageSysSafePage::UpdateData(bool save) {
  if (save) {
    startupOn_ = startup_->isChecked();
    exitOn_ = exit_->isChecked();
    return;
  }
  startup_->setChecked(startupOn_);
  exit_->setChecked(exitOn_);
}

bool CSetPageSysSafePage::Apply() {
  UpdateData(true);
  SettingsRecord& record = CurrentSettings();
  record.sp_checkpassword = startupOn_;
  record.sp_checkpassword_exit = exitOn_;
  return true;
}

// Follows the members, not the boxes, so they must be up to date before the call.
void CSetPageSysSafePage::EnableButtons() {
  GetButton(kStartupPassword)->setEnabled(startupOn_);
  GetButton(kExitPassword)->setEnabled(exitOn_);
}

// Qt has already flipped the box when this runs, while member still holds the old state. Example:
// member is true and the click clears the box; the first UpdateData(false) ticks it again, and
// only a true answer from ask sets member to false and clears the box. UpdateData writes both
// boxes, but the other one already agrees with its member.
void CSetPageSysSafePage::OnCheckClicked(bool& member, const std::function<bool()>& ask) {
  if (member) {
    // Clearing needs the password: the box stays ticked until it is given.
    UpdateData(false);
    if (ask()) {
      member = false;
      UpdateData(false);
    }
  } else {
    member = true;
    UpdateData(false);
  }
  EnableButtons();
}

void CSetPageSysSafePage::OnStartupCheck() {
  // Only this box is read: the other keeps the page's state.
  OnCheckClicked(startupOn_, [] { return AskStartupPassword(Translate("Cancel startup password")); });
}

void CSetPageSysSafePage::OnExitCheck() {
  OnCheckClicked(exitOn_,
                 [this] { return AskExitPassword(static_cast<QWidget*>(this), Translate("Cancel exit password")); });
}

// Returns no value unless the dialog ended with OK, and the caller then leaves the stored password
// alone. A changePassword callback in the context takes the place of the dialog.
std::optional<std::wstring> CSetPageSysSafePage::ChangePassword(const std::wstring& title, const std::wstring& stored) {
  if (context_.changePassword) return context_.changePassword(title, stored, this);
  CGenPWModifyDlg dialog(this);
  dialog.SetTitle(title);
  dialog.SetStoredPassword(stored);
  SetModalChild(&dialog);
  const int result = dialog.RunModal();
  // The dialog lives on the stack, so its registration is taken back before the function returns
  // and the pointer goes stale.
  SetModalChild(nullptr);
  if (result != msgbox::kIdOk) return std::nullopt;
  return dialog.NewPassword();
}

void CSetPageSysSafePage::Commit(const std::function<void(SettingsRecord&)>& change) {
  // The write comes before the signal, so listeners are told of the change after it was handed
  // over for storing.
  WriteSettingsNow(change);
  SettingsChangedSignal()();
  MarkSettingsModified();
}

void CSetPageSysSafePage::OnSetPassword(int id) {
  for (const PasswordButton& b : kPasswordButtons) {
    if (b.id != id) continue;
    // The row's member pointer picks the field: for kExitPassword this reads sp_password_exit, and
    // the Commit below writes the same field.
    const std::optional<std::wstring> password = ChangePassword(Translate(b.title), CurrentSettings().*b.setting);
    if (!password) return;
    ShowMessageBox(static_cast<QWidget*>(this), Translate(b.done), Translate("Notice"),
                   msgbox::kOk | msgbox::kIconInformation);
    Commit([&](SettingsRecord& record) { record.*b.setting = *password; });
    return;
  }
}

void CSetPageSysSafePage::OnAccessPoints() {
  if (!AskDataAccessPassword(nullptr)) return;
  // The editor works on this local copy, so leaving it without OK changes nothing in the record.
  // The copies in both directions check no bounds and rely on sp_dprotectpt holding
  // kProtectionByteCount bytes.
  uint8_t flags[kProtectionByteCount];
  std::copy(std::begin(CurrentSettings().sp_dprotectpt), std::end(CurrentSettings().sp_dprotectpt), flags);
  bool ok = false;
  if (context_.editAccessPoints) {
    ok = context_.editAccessPoints(flags, context_.switches.passwordExit, this);
  } else {
    const std::vector<QPixmap>* images = context_.mainWindow ? &context_.mainWindow->sharedImages() : nullptr;
    CDataProtectSettingDlg dialog(flags, context_.switches.passwordExit, this, images);
    SetModalChild(&dialog);
    ok = dialog.DoModal() == msgbox::kIdOk;
    SetModalChild(nullptr);
  }
  if (!ok) return;
  ShowMessageBox(static_cast<QWidget*>(this), Translate("Data access points setting is updated successfully"),
                 Translate("Notice"), msgbox::kOk | msgbox::kIconInformation);
  Commit([&](SettingsRecord& record) { std::copy(std::begin(flags), std::end(flags), record.sp_dprotectpt); });
}

/*
 * Drives the IP phone page inside the real settings dialog and checks what reaches the settings
 * record and when. Most fields travel only through Apply or OK, in a round trip run from one table
 * of controls and record getters. The dialling mode is the exception: a click writes it at once,
 * and Cancel does not take it back. Other tests cover how the login flag and the prefix switch
 * enable controls. Each test opens its dialog after preparing the record, because the page fills
 * its controls from it.
 */
#include "mainwnd/settings/set_page_net_phone.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "mainwnd/settings/settings_dialog_fixture.h"
#include "ui/skinned_edit.h"

using namespace lindro::test;

namespace {

using N = CSetPageNetPhonePage;
constexpr int kNetPhonePage = 2;

// Each row pairs a control id with the text to enter and a getter that gives the stored field as
// text, so one loop can serve them all. The inner space in one password and the outer spaces in
// the other show that Apply does not trim them.
const std::vector<Row>& NetPhoneRows() {
  static const std::vector<Row> rows{
      {N::kUsePrefix, "1", [](const SettingsRecord& r) { return Flag(r.sp_pstnipdail); }},
      {N::kPrefix, "17951", [](const SettingsRecord& r) { return Narrow(r.sp_ipdialcode); }},
      {N::kCardAccount, QString::fromUtf16(u"卡号 7"), [](const SettingsRecord& r) { return QString::fromStdWString(r.sp_ipdialaccount); }},
      {N::kCardPassword, "p w", [](const SettingsRecord& r) { return QString::fromStdWString(r.sp_ipdialpassword); }},
      {N::kVoipServer, "voip.example.net", [](const SettingsRecord& r) { return QString::fromStdWString(r.sp_voipserver); }},
      {N::kVoipAccount, "alice", [](const SettingsRecord& r) { return QString::fromStdWString(r.sp_voipaccount); }},
      {N::kVoipPassword, " secret ", [](const SettingsRecord& r) { return QString::fromStdWString(r.sp_voippword); }},
      {N::kAutoLogin, "1", [](const SettingsRecord& r) { return Flag(r.sp_autologinvoip); }},
  };
  return rows;
}

// The index is also the number stored in sp_dailtype: clicking Mode(page, 2) stores 2. It must be
// 0 to 2, as the array is read unchecked.
QRadioButton* Mode(QWidget* page, int i) {
  const int ids[] = {N::kModeLine, N::kModeSecond, N::kModeThird};
  return Control<QRadioButton>(page, ids[i]);
}

TEST_F(SettingsDialogTest, IpPhoneSettingsGoThroughApplyAndBackThroughLoad) {
  auto dialog = Open(kNetPhonePage);
  QWidget* page = dialog->Page(kNetPhonePage);
  ASSERT_TRUE(dynamic_cast<N*>(page));
  for (const Row& row : NetPhoneRows()) {
    // The fresh record must differ from the row's value, otherwise the check after Apply would
    // pass even if Apply wrote nothing.
    EXPECT_NE(row.setting(Record()), row.value) << row.id;
    SetControlValue(page, row.id, row.value);
  }
  EXPECT_TRUE(dialog->Page(kNetPhonePage)->Apply());
  for (const Row& row : NetPhoneRows()) EXPECT_EQ(row.setting(Record()), row.value) << row.id;
  // With a fresh record behind it, the reload has to replace every value typed above; a control
  // that Load forgot would still show its old text.
  Record() = SettingsRecord();
  dialog->ReloadAllPages();
  for (const Row& row : NetPhoneRows()) EXPECT_EQ(ControlValue(page, row.id), row.setting(Record())) << row.id;

  for (int id : {N::kCardPassword, N::kVoipPassword})
    EXPECT_EQ(Control<QLineEdit>(page, id)->echoMode(), QLineEdit::Password) << id;
  // The prefix takes dial characters and is stored upper-cased; a server past 20 refuses.
  auto* prefix = Control<CLimitedEdit>(page, N::kPrefix);
  EXPECT_TRUE(prefix->IsCharAllowed(L'p'));
  EXPECT_FALSE(prefix->IsCharAllowed(L'x'));
  prefix->setText("12p");
  // The limit is tested on both sides: 21 characters make Apply return false and leave the stored
  // server empty, 20 are accepted.
  SetControlValue(page, N::kVoipServer, QString(21, u's'));
  EXPECT_FALSE(dialog->Page(kNetPhonePage)->Apply());
  EXPECT_EQ(Record().sp_voipserver, L"");
  SetControlValue(page, N::kVoipServer, QString(20, u's'));
  EXPECT_TRUE(dialog->Page(kNetPhonePage)->Apply());
  EXPECT_EQ(Record().sp_ipdialcode, "12P");
}

// A stored mode of 2 cannot be offered without the login, so the page shows mode 0 instead. OK
// must not save that substitute, or the user's choice would be lost.
TEST_F(SettingsDialogTest, IpPhoneWithoutVoipLoginOffersTheLineAloneAndKeepsTheStoredMode) {
  Record().sp_voiplogin = false;
  Record().sp_dailtype = 2;
  auto dialog = Open(kNetPhonePage);
  QWidget* page = dialog->Page(kNetPhonePage);
  EXPECT_TRUE(Mode(page, 0)->isChecked());
  for (int i : {1, 2}) {
    EXPECT_FALSE(Mode(page, i)->isChecked()) << i;
    EXPECT_FALSE(Mode(page, i)->isEnabled()) << i;
  }
  EXPECT_EQ(Control<QLabel>(page, N::kLoginStatus)->text(), "Not logged in");
  Control<QAbstractButton>(dialog.get(), CSystemSettingDlg::kOk)->click();
  EXPECT_EQ(Record().sp_dailtype, 2);

  Record().sp_voiplogin = true;
  // 7 matches none of the three modes, so no button is checked, yet all stay enabled for a new
  // choice.
  Record().sp_dailtype = 7;
  auto again = Open(kNetPhonePage);
  page = again->Page(kNetPhonePage);
  for (int i : {0, 1, 2}) {
    EXPECT_FALSE(Mode(page, i)->isChecked()) << i;
    EXPECT_TRUE(Mode(page, i)->isEnabled()) << i;
  }
  EXPECT_EQ(Control<QLabel>(page, N::kLoginStatus)->text(), "Logged in");
}

TEST_F(SettingsDialogTest, IpPhoneModeIsWrittenAtOnceAndKeptByCancelAlsoAfterAReset) {
  for (bool reset : {false, true}) {
    Record().sp_voiplogin = true;
    Record().sp_dailtype = 0;
    auto dialog = Open(kNetPhonePage);
    QWidget* page = dialog->Page(kNetPhonePage);
    // The scripted Yes answers the question of OnReset, which runs only in the second pass.
    sandbox_->boxes->answers = {msgbox::kIdYes};
    if (reset) dialog->OnReset();
    // The reset takes the login flag to its default; the mode is clicked as it was offered.
    Record().sp_voiplogin = true;
    dialog->ReloadAllPages();
    Mode(page, 2)->click();
    EXPECT_EQ(Record().sp_dailtype, 2) << reset;
    // The account name is the counterpart to the mode: it is only typed, never applied, so reject
    // drops it and the record stays empty.
    SetControlValue(page, N::kVoipAccount, "bob");
    dialog->reject();
    EXPECT_EQ(Record().sp_dailtype, 2) << reset;
    EXPECT_EQ(Record().sp_voipaccount, L"") << reset;
  }
}

TEST_F(SettingsDialogTest, IpPhonePrefixFollowsItsSwitchAtOnce) {
  Record().sp_pstnipdail = true;
  auto dialog = Open(kNetPhonePage);
  QWidget* page = dialog->Page(kNetPhonePage);
  EXPECT_TRUE(Control(page, N::kPrefix)->isEnabled());
  // The switch starts on, so the first click disables the prefix and the second enables it again,
  // with no Apply in between.
  Control<QAbstractButton>(page, N::kUsePrefix)->click();
  EXPECT_FALSE(Control(page, N::kPrefix)->isEnabled());
  Control<QAbstractButton>(page, N::kUsePrefix)->click();
  EXPECT_TRUE(Control(page, N::kPrefix)->isEnabled());
}

}  // namespace

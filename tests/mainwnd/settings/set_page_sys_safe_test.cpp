// The "Data Encryption" page: the protections' check boxes behind their passwords, the passwords
// and access points written at once and kept through Cancel, never stored in the clear.
#include "mainwnd/settings/set_page_sys_safe.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "app/password_gates.h"
#include "mainwnd/settings/settings_dialog_fixture.h"
#include "platform/codepage/codepage.h"
#include "support/scripted_passwords.h"

using namespace lindro::test;
namespace cp = platform::codepage;

namespace {

using P = CSetPageSysSafePage;

// Opens the encryption page with scripted password prompts and with callbacks in place of the two
// dialogs it starts. The password factory is program-wide and is emptied again in TearDown.
class SysSafePageTest : public SettingsDialogTest {
 protected:
  void SetUp() override {
    SettingsDialogTest::SetUp();
    SetPasswordDialogFactory(passwords.Factory());
  }
  void TearDown() override {
    SetPasswordDialogFactory({});
    SettingsDialogTest::TearDown();
  }
  std::unique_ptr<CSystemSettingDlg> OpenSafe(bool passwordExit = true) {
    SettingsDialogContext context = Context();
    context.switches.encrypt = true;
    context.switches.passwordExit = passwordExit;
    // Records what the page passes in and returns `newPassword`; an unset value is a cancelled
    // change.
    context.changePassword = [this](const std::wstring& title, const std::wstring& stored, QWidget*) {
      changeTitles.push_back(title);
      storedSeen.push_back(stored);
      return newPassword;
    };
    context.editAccessPoints = [this](uint8_t* flags, bool exitSwitch, QWidget*) {
      ++listsOpened;
      EXPECT_EQ(exitSwitch, passwordExitSeen);
      // Written before the answer is known, even when the list is then cancelled. The page may
      // therefore take the flags over only on true.
      flags[3] = 1;
      return listAnswer;
    };
    auto dialog = Open(0, context);
    for (int i = 0; i < dialog->PageCount(); ++i)
      if (auto* safe = dynamic_cast<P*>(dialog->Page(i))) {
        dialog->SelectPage(i);
        page = safe;
      }
    return dialog;
  }
  QAbstractButton* Button(int id) { return Control<QAbstractButton>(page, id); }

  ScriptedPasswords passwords;
  std::optional<std::wstring> newPassword;
  std::vector<std::wstring> changeTitles, storedSeen;
  int listsOpened = 0;
  bool listAnswer = true;
  // Compared only when the list of access points opens; it has to match the argument given to
  // OpenSafe.
  bool passwordExitSeen = true;
  P* page = nullptr;
};

// Switching a protection on is free, switching it off asks for its password, and the button for
// changing a password is enabled only while its box is ticked.
TEST_F(SysSafePageTest, TickingAsksNothingAndClearingNeedsThePassword) {
  auto dialog = OpenSafe();
  ASSERT_TRUE(page);
  EXPECT_FALSE(Button(P::kStartupPassword)->isEnabled());
  Button(P::kStartupCheck)->click();
  EXPECT_EQ(passwords.asked, 0);
  EXPECT_TRUE(Button(P::kStartupCheck)->isChecked());
  EXPECT_TRUE(Button(P::kStartupPassword)->isEnabled());

  // First a refused password, which leaves the box ticked, then a right one, which clears it. The
  // order matters, since the second round needs the box still ticked.
  for (bool given : {false, true}) {
    passwords.answers = {given};
    Button(P::kStartupCheck)->click();
    EXPECT_EQ(Button(P::kStartupCheck)->isChecked(), !given);
    EXPECT_EQ(Button(P::kStartupPassword)->isEnabled(), !given);
  }
  // The exit box the same way, with the exit password.
  Button(P::kExitCheck)->click();
  EXPECT_TRUE(Button(P::kExitPassword)->isEnabled());
  passwords.answers = {false};
  Button(P::kExitCheck)->click();
  EXPECT_TRUE(Button(P::kExitCheck)->isChecked());
  // Two prompts for clearing the startup box and one for the exit box; the two ticks added none.
  EXPECT_EQ(passwords.asked, 3);
  EXPECT_TRUE(SaveScreenshot(*dialog, "settings-data-encryption.png"));
  Control<QAbstractButton>(dialog.get(), CSystemSettingDlg::kOk)->click();
  // OK stores the boxes as they ended: startup cleared, exit still ticked after the refusal.
  EXPECT_FALSE(Record().sp_checkpassword);
  EXPECT_TRUE(Record().sp_checkpassword_exit);
}

// A new password goes into the record at once, not with OK, so Cancel cannot take it back. The
// file written afterwards must not show it.
TEST_F(SysSafePageTest, APasswordSetIsKeptThroughCancelAndStoredProtected) {
  Record().sp_checkpassword = true;
  Record().sp_password = L"old";
  auto dialog = OpenSafe();
  newPassword = L"Geheim-4711";
  Button(P::kStartupPassword)->click();
  EXPECT_EQ(changeTitles, std::vector<std::wstring>{L"Set startup password"});
  EXPECT_EQ(storedSeen, std::vector<std::wstring>{L"old"});
  EXPECT_EQ(sandbox_->boxes->shown.back().text, L"The startup password is set");
  EXPECT_EQ(sandbox_->boxes->shown.back().caption, L"Notice");
  // Announced and marked for saving while the dialog is still open.
  EXPECT_EQ(sandbox_->announced, 1);
  EXPECT_TRUE(sandbox_->Marked());
  // A cancelled change changes nothing.
  newPassword.reset();
  Button(P::kDataPassword)->click();
  EXPECT_EQ(Record().sp_sysdataaccesspw, L"");
  dialog->reject();
  EXPECT_EQ(Record().sp_password, L"Geheim-4711");

  // Writes the settings file now, so that its bytes can be searched.
  ASSERT_TRUE(DataStore::Instance().SaveAllModified());
  std::ifstream in(sandbox_->folders.data() / "SettingsU.DAT", std::ios::binary);
  const std::string file(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(file.empty());
  // Searches for the password both as 8-bit text and as UTF-16LE, because a wide string could show
  // up in either form.
  for (const std::string& clear : {std::string("Geheim-4711"), cp::ToNarrow(L"Geheim-4711", cp::kUtf16Le)})
    EXPECT_EQ(file.find(clear), std::string::npos) << "the password is in the file in the clear";
  // Drops the record in memory, so the next access has to read the file and undo the protection.
  ResetSettings();
  EXPECT_EQ(CurrentSettings().sp_password, L"Geheim-4711") << "read back from its protected form";
}

// The list opens only after the data password, and an accepted list is written at once and
// outlasts Cancel.
TEST_F(SysSafePageTest, TheAccessPointsNeedTheDataPasswordAndAreKeptThroughCancel) {
  auto dialog = OpenSafe();
  passwords.answers = {false};
  Button(P::kAccessPoints)->click();
  EXPECT_EQ(listsOpened, 0) << "a refused password opens no list";
  listAnswer = false;
  passwords.answers = {true};
  Button(P::kAccessPoints)->click();
  EXPECT_EQ(listsOpened, 1);
  // The callback did set flag 3 to 1 in what it was given; the 0 here shows that the page handed
  // it a copy of the flags.
  EXPECT_EQ(Record().sp_dprotectpt[3], 0) << "a cancelled list changes nothing";
  listAnswer = true;
  passwords.answers = {true};
  Button(P::kAccessPoints)->click();
  EXPECT_EQ(sandbox_->boxes->shown.back().text, L"The data access points were updated");
  dialog->reject();
  EXPECT_EQ(Record().sp_dprotectpt[3], 1);
  EXPECT_TRUE(sandbox_->Marked());
}

// With the switch off, OK must leave the stored exit protection on even though its box cannot be
// seen.
TEST_F(SysSafePageTest, WithoutTheExitSwitchTheExitControlsHideAndKeepTheirValue) {
  Record().sp_checkpassword_exit = true;
  passwordExitSeen = false;
  auto dialog = OpenSafe(false);
  for (int id : {P::kExitCheck, P::kExitPassword, P::kExitLabel}) EXPECT_FALSE(Control(page, id)->isVisible()) << id;
  Control<QAbstractButton>(dialog.get(), CSystemSettingDlg::kOk)->click();
  EXPECT_TRUE(Record().sp_checkpassword_exit);
}

}  // namespace

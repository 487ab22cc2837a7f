/*
 * Runs the SMS page in the settings dialog against a fake account whose connection state the tests
 * set by hand. The page registers itself with that account on opening and withdraws when
 * destroyed, and the account state decides which of the login and profile buttons can be used.
 * Edits reach the record through OK and are dropped by Cancel. Sounds come from a scripted
 * chooser, and a removed sound file falls back to the default of its category. OpenSms finds the
 * page and keeps a pointer to it that is valid only while that dialog lives.
 */
#include "mainwnd/settings/set_page_sms.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/signals.h"
#include "mainwnd/settings/settings_dialog_fixture.h"
#include "support/test_support.h"

using namespace lindro::test;

namespace {

using S = CSetPageSMSPage;

// Every answer is a plain member the test sets, and each request leaves a trace: a count of
// logins, the relogin flag, and the owners passed for the profile. Logging in does not change
// loggedIn by itself; a test has to set it.
class FakeAccount : public ISettingsAccountFace {
 public:
  bool IsConnected() override { return connected; }
  bool IsLoggedIn() override { return loggedIn; }
  bool HoldsUserInformation() override { return userInformation; }
  bool ShowManualLogin() override {
    ++logins;
    return loginAnswer;
  }
  void SetSilentRelogin() override { silentRelogin = true; }
  void ShowAccountProfile(QWidget* owner) override { profileOwners.push_back(owner); }
  bool IsLineIdle() override { return lineIdle; }
  void SetAccountPage(ISettingsAccountPage* page) override { accountPage = page; }

  bool connected = false, loggedIn = false, userInformation = false, loginAnswer = false, lineIdle = true;
  bool silentRelogin = false;
  int logins = 0;
  std::vector<QWidget*> profileOwners;
  ISettingsAccountPage* accountPage = nullptr;
};

class SmsPageTest : public SettingsDialogTest {
 protected:
  void SetUp() override {
    SettingsDialogTest::SetUp();
    SetDefaultToneSource([](int category) { return L"default-" + std::to_wstring(category) + L".wav"; });
  }
  void TearDown() override {
    // Released before the base class tears down, so the changed program folder does not last into
    // that step.
    appDir_.reset();
    SetDefaultToneSource(nullptr);
    SettingsDialogTest::TearDown();
  }
  // The page is searched for by type, so the tests do not depend on its index. page stays as it
  // was if none is found, and each call points it at the newest dialog.
  std::unique_ptr<CSystemSettingDlg> OpenSms(bool withAccount = true) {
    SettingsDialogContext context = Context();
    context.switches.smsStore = true;
    context.account = withAccount ? &account : nullptr;
    context.chooseSound = [this](int kind, int, QWidget*) {
      askedKinds.push_back(kind);
      return chosen;
    };
    auto dialog = Open(0, context);
    for (int i = 0; i < dialog->PageCount(); ++i)
      if (auto* sms = dynamic_cast<S*>(dialog->Page(i))) {
        dialog->SelectPage(i);
        page = sms;
      }
    return dialog;
  }
  // A program folder of its own, for a notice file; the skin is then missing.
  void OwnProgramFolder() {
    // Call this before OpenSms, so that the page is built with the new folder in force.
    appDir_ = std::make_unique<ScopedEnv>("LINDRO_APP_DIR", program_.path().string());
    ResetLanguageManager();
  }
  TempDir program_;
  std::unique_ptr<ScopedEnv> appDir_;
  FakeAccount account;
  std::optional<std::wstring> chosen;
  std::vector<int> askedKinds;
  S* page = nullptr;
};

TEST_F(SmsPageTest, SettingsGoThroughApplyAndBackThroughLoad) {
  auto dialog = OpenSms();
  ASSERT_TRUE(page);
  EXPECT_EQ(account.accountPage, page);
  SetControlValue(page, S::kUseNote, "0");
  // The lower-case x comes back as X: the bound number is stored upper-cased.
  SetControlValue(page, S::kBoundMobile, "139x01");
  chosen = L"note.wav";
  Control<QAbstractButton>(page, S::kMore)->click();
  EXPECT_EQ(askedKinds, std::vector<int>{S::kChooserKind});
  Control<QAbstractButton>(dialog.get(), CSystemSettingDlg::kOk)->click();
  EXPECT_FALSE(Record().sp_usesmsnote);
  EXPECT_EQ(Record().sp_boundmobile, "139X01");
  EXPECT_EQ(Record().sp_defshortmsgnote, L"note.wav");
  dialog.reset();
  // The account holds a raw pointer, so the page has to clear it on destruction or the account
  // would be left with a dangling one.
  EXPECT_EQ(account.accountPage, nullptr);

  // An empty name is shown as the default of category 5, the record itself staying empty.
  Record().sp_defshortmsgnote.clear();
  auto again = OpenSms();
  EXPECT_EQ(ControlValue(page, S::kUseNote), "0");
  EXPECT_EQ(ControlValue(page, S::kBoundMobile), "139X01");
  EXPECT_EQ(ControlValue(page, S::kNoteSound), "default-5.wav");
  // Cancel keeps the record.
  SetControlValue(page, S::kBoundMobile, "1");
  again->reject();
  EXPECT_EQ(Record().sp_boundmobile, "139X01");
}

TEST_F(SmsPageTest, TheRemovedSoundShowsTheDefaultAndTheNoticeUndoesEdits) {
  OwnProgramFolder();
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the dialog reads it.
  std::ofstream(program_ / "SmsRegNote.txt") << "line one\nline two";
  Record().sp_defshortmsgnote = L"Mine.WAV";
  auto dialog = OpenSms();
  // NoticeText joins lines with \r\n, while the text widget below reports the same notice with \n
  // only.
  EXPECT_EQ(page->NoticeText(), L"line one\r\nline two");
  SoundFileRemovedSignal()(L"other.wav");
  EXPECT_EQ(ControlValue(page, S::kNoteSound), "Mine.WAV");
  // Matches "Mine.WAV" although the case differs; the unrelated name before it left the text
  // alone.
  SoundFileRemovedSignal()(L"mine.wav");
  EXPECT_EQ(ControlValue(page, S::kNoteSound), "default-5.wav");
  auto* notice = Control<QPlainTextEdit>(page, S::kNotice);
  // The insertion comes from code rather than the keyboard, and the page still restores the notice
  // text.
  notice->insertPlainText("typed");
  EXPECT_EQ(notice->toPlainText(), "line one\nline two");
}

TEST_F(SmsPageTest, TheAccountButtonsFollowTheConnection) {
  // Login is offered when connected unless the account is both logged in and holding its user
  // information; the profile needs all three. Being logged in without the information therefore
  // still offers the login, as in the third case.
  struct Case {
    bool connected, loggedIn, info, login, profile;
  } cases[] = {{false, true, true, false, false},
               {true, false, true, true, false},
               {true, true, false, true, false},
               {true, true, true, false, true}};
  auto dialog = OpenSms();
  for (const Case& c : cases) {
    account.connected = c.connected;
    account.loggedIn = c.loggedIn;
    account.userInformation = c.info;
    page->UpdateAccountButtons();
    EXPECT_EQ(Control(page, S::kLogin)->isEnabled(), c.login) << c.connected << c.loggedIn << c.info;
    EXPECT_EQ(Control(page, S::kProfile)->isEnabled(), c.profile) << c.connected << c.loggedIn << c.info;
  }
  // The first dialog is still open, but page now points into this one, which has no account and so
  // enables neither button.
  auto without = OpenSms(false);
  EXPECT_FALSE(Control(page, S::kLogin)->isEnabled());
  EXPECT_FALSE(Control(page, S::kProfile)->isEnabled());
}

TEST_F(SmsPageTest, LoginAndProfile) {
  account.connected = true;
  auto dialog = OpenSms();
  // loginAnswer is still false, so this attempt is counted but must not switch on the silent
  // relogin.
  Control<QAbstractButton>(page, S::kLogin)->click();
  EXPECT_EQ(account.logins, 1);
  EXPECT_FALSE(account.silentRelogin);
  account.loginAnswer = true;
  // The state is set before the click because the page refreshes its buttons after the login; the
  // profile button is then enabled without a call to UpdateAccountButtons.
  account.loggedIn = account.userInformation = true;
  Control<QAbstractButton>(page, S::kLogin)->click();
  EXPECT_TRUE(account.silentRelogin);
  EXPECT_TRUE(Control(page, S::kProfile)->isEnabled());
  // With an idle line the dialog stays; otherwise it closes.
  Control<QAbstractButton>(page, S::kProfile)->click();
  EXPECT_TRUE(dialog->isVisible());
  account.lineIdle = false;
  Control<QAbstractButton>(page, S::kProfile)->click();
  // The profile was shown both times, with the page as owner; the busy line changes only what
  // happens to the dialog afterwards.
  EXPECT_EQ(account.profileOwners, (std::vector<QWidget*>{page, page}));
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(dialog->result(), msgbox::kIdCancel);
}

TEST_F(SmsPageTest, Screenshot) {
  auto dialog = OpenSms();
  EXPECT_TRUE(SaveScreenshot(*dialog, "settings-telecom-service.png"));
}

}  // namespace

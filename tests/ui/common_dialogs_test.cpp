// The message box, the password dialogs and the rename dialog, off screen. Refusals go through a
// scripted message-box presenter, so only the dialog under test opens.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/language.h"
#include "app/message_box.h"
#include "support/test_support.h"
#include "ui/common_dialogs.h"
#include "ui/gen_msg_box.h"
#include "ui/skinned_button.h"
#include "ui/skinned_edit.h"

namespace {

// Drives the message box, password and rename dialogs with synthetic keys, clicks and direct OnOK
// calls, then checks their results and what they told the user. The fixture installs a presenter
// that stores each prompt and answers OK at once, so a refusal returns to the dialog without a
// second window and is read back through Shown(). Tests that run a modal loop queue a zero-delay
// timer first, because the blocking call returns only when something inside its loop ends the
// dialog. The countdown reads an injected clock, so ten seconds pass without waiting. The two
// tests outside the fixture open real skinned boxes instead.
struct ShownBox {
  PromptParent parent;
  std::wstring text, caption;
  uint32_t style;
};

// Answers OK whatever the style asks for, so it suits prompts that only inform; a caller asking a
// yes/no question would get an answer that none of its buttons gives.
class RecordingPresenter : public IMessageBoxPresenter {
 public:
  int Show(PromptParent parent, const std::wstring& text, const std::wstring& caption, uint32_t style) override {
    shown.push_back({parent, text, caption, style});
    return msgbox::kIdOk;
  }
  // Nothing clears this between dialogs, so the counts and indexes a test checks add up over all
  // the dialogs it opened.
  std::vector<ShownBox> shown;
};

class DialogTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so the list starts empty. The fixture keeps its own
  // share of the presenter and can read the prompts whatever the registration does with its copy.
  DialogTest() : presenter_(std::make_shared<RecordingPresenter>()) { SetMessageBoxPresenter(presenter_); }
  // The registration outlives the fixture unless withdrawn, and later tests would then go on
  // recording here instead of showing their boxes.
  ~DialogTest() override { SetMessageBoxPresenter(nullptr); }

  const std::vector<ShownBox>& Shown() const { return presenter_->shown; }

  lindro::test::IsolatedFolders folders_;
  std::shared_ptr<RecordingPresenter> presenter_;
};

// Expected captions go through Translate as well, so the checks hold for the language in force and
// not just for English.
QString Tr(const char* id) { return QString::fromStdWString(Translate(std::string(id))); }

// A virtual steady clock.
struct VirtualClock {
  // Moves only when a test adds to it. The start of five hours keeps it away from a zero time
  // point.
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + std::chrono::hours(5);
  msgbox_rules::SteadyClock Function() {
    // Captures this, so the clock must outlive each box that holds the function; tests declare the
    // clock first. Later changes to now are seen at the box's next reading.
    return [this] { return now; };
  }
};

using MessageBoxTest = DialogTest;

TEST_F(MessageBoxTest, ButtonsCaptionsAndTheirAnswers) {
  CGenMsgBox box(L"Delete the record?", L"Notice", msgbox::kYesNo | msgbox::kIconQuestion, nullptr);
  box.show();
  ASSERT_EQ(box.Buttons().size(), 2u);
  EXPECT_EQ(ControlId(box.Buttons()[0]), msgbox::kIdYes);
  EXPECT_EQ(box.Buttons()[0]->text(), Tr("&Yes"));
  EXPECT_EQ(box.Buttons()[1]->text(), Tr("&No"));
  EXPECT_EQ(box.IconKind(), msgbox_rules::Icon::Question);
  // The style carries no kDefButton flag, so the first button is the default.
  EXPECT_TRUE(box.Buttons()[0]->isDefault());
  EXPECT_EQ(box.windowTitle(), QStringLiteral("Notice"));
  // Esc answers No.
  QTest::keyClick(&box, Qt::Key_Escape);
  EXPECT_FALSE(box.isVisible());
  EXPECT_EQ(box.result(), msgbox::kIdNo);

  CGenMsgBox clicked(L"t", L"c", msgbox::kAbortRetryIgnore, nullptr);
  clicked.show();
  clicked.Button(msgbox::kIdRetry)->click();
  EXPECT_EQ(clicked.result(), msgbox::kIdRetry);
}

TEST_F(MessageBoxTest, DefaultButtonAndEnterOnTheFocusedControl) {
  // kDefButton2 asks for a second button that an OK box does not have; the default falls back to
  // the only one.
  CGenMsgBox one(L"t", L"c", msgbox::kOk | msgbox::kDefButton2, nullptr);
  one.show();
  EXPECT_TRUE(one.Button(msgbox::kIdOk)->isDefault());

  CGenMsgBox three(L"t", L"c", msgbox::kYesNoCancel | msgbox::kDefButton3, nullptr);
  three.show();
  // Third of Yes, No, Cancel. Being the default also gives it the focus once the box is shown,
  // which is what makes Space press it.
  SkinnedButton* cancel = three.Button(msgbox::kIdCancel);
  EXPECT_TRUE(cancel->isDefault());
  EXPECT_EQ(three.focusWidget(), cancel);
  QTest::keyClick(cancel, Qt::Key_Space);
  EXPECT_EQ(three.result(), msgbox::kIdCancel);

  CGenMsgBox chosen(L"t", L"c", msgbox::kYesNoCancel | msgbox::kDefButton3, nullptr);
  // An id set before showing wins over the style: kDefButton3 alone would pick Cancel, yet No
  // becomes the default and Enter answers with it.
  chosen.SetDefaultButtonId(msgbox::kIdNo);
  chosen.show();
  EXPECT_TRUE(chosen.Button(msgbox::kIdNo)->isDefault());
  QTest::keyClick(chosen.Button(msgbox::kIdNo), Qt::Key_Return);
  EXPECT_EQ(chosen.result(), msgbox::kIdNo);
}

TEST_F(MessageBoxTest, WithoutButtonsOnlyEnterOrSpaceEndsTheBox) {
  // This style yields no buttons, so there is no answer that Esc or close() could stand for, and
  // the box stays up after both.
  CGenMsgBox box(L"t", L"c", 9, nullptr);
  box.show();
  EXPECT_TRUE(box.Buttons().empty());
  QTest::keyClick(&box, Qt::Key_Escape);
  box.close();
  EXPECT_TRUE(box.isVisible());
  box.TextControl()->setFocus();
  QTest::keyClick(box.TextControl(), Qt::Key_Space);
  EXPECT_FALSE(box.isVisible());
  // With no button id to return, the result is the text control's own id, which a caller can tell
  // from a button's answer.
  EXPECT_EQ(box.result(), CGenMsgBox::kTextControlId);

  // With buttons, Enter in the text answers with the default button.
  CGenMsgBox withButtons(L"t", L"c", msgbox::kYesNo | msgbox::kDefButton2, nullptr);
  withButtons.show();
  withButtons.TextControl()->setFocus();
  QTest::keyClick(withButtons.TextControl(), Qt::Key_Return);
  EXPECT_EQ(withButtons.result(), msgbox::kIdNo);
}

TEST_F(MessageBoxTest, TextWithoutTrailingLinesAndCutToTheWorkArea) {
  CGenMsgBox box(L"first\r\nsecond\r\n\r\n", L"c", msgbox::kOk, nullptr);
  box.show();
  // The two line breaks at the end are dropped, while the one between the lines stays and reads
  // back as a single \n.
  EXPECT_EQ(box.TextControl()->toPlainText(), QStringLiteral("first\nsecond"));
  EXPECT_EQ(box.TextControl()->objectName(), QStringLiteral("1222"));
  EXPECT_EQ(box.TextControl()->SkinKey(), L"edit");
  EXPECT_TRUE(box.TextControl()->isReadOnly());
  // The button sits below the text.
  EXPECT_GE(box.Buttons()[0]->y(), box.TextControl()->geometry().bottom() + 20);
  box.done(1);

  std::wstring longText;
  // Far more lines than a screen can hold, so the height must come from the work area and not from
  // the text.
  for (int i = 0; i < 3000; ++i) longText += L"line " + std::to_wstring(i) + L"\n";
  CGenMsgBox huge(longText, L"c", msgbox::kOk, nullptr);
  huge.show();
  QSize work = huge.screen()->availableGeometry().size();
  // Adding 1 to bottom() gives the true lower edge. On a work area 600 high the text may end at
  // 540 at the latest, leaving 60 for what lies below it.
  EXPECT_LE(huge.TextControl()->geometry().bottom() + 1, work.height() - 60);
  EXPECT_LE(huge.height(), work.height());
  huge.done(1);
}

TEST_F(MessageBoxTest, CountdownAnswersForTheUser) {
  VirtualClock clock;
  CGenMsgBox box(L"Closing soon", L"c", msgbox::kOkCancel, nullptr, clock.Function());
  box.SetTimeout(0, 10);
  EXPECT_FALSE(box.CountdownTicking());
  // Armed before the box is shown: counted from the showing.
  box.SetTimeout(msgbox::kIdOk, 10);
  // Three times the timeout passes while the box is hidden. If the count ran from SetTimeout, the
  // first tick would end the box instead of showing 9.
  clock.now += std::chrono::seconds(30);
  box.show();
  EXPECT_TRUE(box.CountdownTicking());
  const QString ok = Tr("&OK");
  for (int left = 9; left >= 1; --left) {
    // Slightly over a second per step, so each tick lands past a whole second: 1.002 s after
    // showing leaves [9], 9.018 s leaves [1], and the tick at 10.020 s after the loop answers with
    // the armed button.
    clock.now += std::chrono::milliseconds(1002);
    box.OnCountdownTick();
    EXPECT_EQ(box.Button(msgbox::kIdOk)->text(), ok + QString("[%1]").arg(left));
    EXPECT_TRUE(box.isVisible());
  }
  clock.now += std::chrono::milliseconds(1002);
  box.OnCountdownTick();
  EXPECT_FALSE(box.isVisible());
  EXPECT_FALSE(box.CountdownTicking());
  EXPECT_EQ(box.result(), msgbox::kIdOk);
}

TEST(SkinnedMessageBox, PresenterRunsTheBoxModally) {
  SkinnedMessageBoxPresenter presenter;
  // Must be queued before Show, which blocks: the timer fires inside the modal loop that Show
  // runs, and Esc there ends it with Cancel.
  QTimer::singleShot(0, [] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  EXPECT_EQ(presenter.Show(nullptr, L"Save?", L"Notice", msgbox::kYesNoCancel), msgbox::kIdCancel);
}

TEST(ProgramDialogs, GatesAndMessageBoxesUseTheSkinnedDialogs) {
  lindro::test::IsolatedFolders folders;
  // Both installations stay in force beyond this test, so it removes them again in its last two
  // lines.
  InstallPasswordDialogs();
  InstallSkinnedMessageBox();
  QString title;
  // Three nested timers walk through the gate. The first fires in the password dialog's loop and
  // enters a wrong password; the second fires in the loop of the refusal box and dismisses it; the
  // third, queued after that Esc, enters the right password and lets PasswordGate return true.
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<CGenPWCheckDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    // Copied while the dialog is open, for comparison after the gate has returned.
    title = dialog->windowTitle();
    dialog->PasswordEdit()->setText(QStringLiteral("wrong"));
    // The refusal is a skinned message box over the password dialog.
    QTimer::singleShot(0, [dialog] {
      auto* box = dynamic_cast<CGenMsgBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->parentWidget(), dialog);
      EXPECT_EQ(box->Text(), Translate("Password error"));
      QTest::keyClick(box, Qt::Key_Escape);
      QTimer::singleShot(0, [dialog] {
        dialog->PasswordEdit()->setText(QStringLiteral("pw"));
        dialog->OnOK();
      });
    });
    // Blocks while the refusal box is open, so the timer that closes the box has to be queued
    // before this call.
    dialog->OnOK();
  });
  EXPECT_TRUE(PasswordGate(nullptr, L"Exit", L"pw"));
  std::wstring expected = Translate("%s Authentication");
  // Replaces the two characters of %s; the untranslated pattern would give "Exit Authentication".
  expected.replace(expected.find(L"%s"), 2, L"Exit");
  EXPECT_EQ(title.toStdWString(), expected);
  SetPasswordDialogFactory({});
  SetMessageBoxPresenter(nullptr);
}

using PasswordDialogTest = DialogTest;

TEST_F(PasswordDialogTest, CheckAcceptsTheExpectedOrTheMasterPassword) {
  std::wstring master;
  // The callback refers to the local variable, still empty here, so the empty entry tried below
  // would pass if an empty master password counted as a match.
  CGenPWCheckDlg dialog(nullptr, [&] { return master; });
  dialog.SetExpectedPassword(L"secret");
  dialog.SetTitle(L"Startup password");
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Startup password"));
  EXPECT_EQ(dialog.PasswordEdit()->objectName(), QStringLiteral("1237"));

  // Empty, wrong, and the empty master password are refused; the dialog stays open.
  for (const QString& typed : {QString(), QStringLiteral("Secret"), QStringLiteral("wrong")}) {
    // "Secret" differs from the expected word only in case, so the comparison has to respect case.
    dialog.PasswordEdit()->setText(typed);
    dialog.OnOK();
    EXPECT_TRUE(dialog.isVisible());
    // A refusal also empties the edit; without that, the keys typed further down would be appended
    // to "wrong".
    EXPECT_TRUE(dialog.PasswordEdit()->text().isEmpty());
  }
  ASSERT_EQ(Shown().size(), 3u);
  EXPECT_EQ(Shown()[0].text, Translate("Password error"));
  EXPECT_EQ(Shown()[0].caption, Translate("Error"));
  EXPECT_EQ(Shown()[0].style, msgbox::kOk | msgbox::kIconError);
  // The dialog also implements IPasswordDialog, so it is first converted to its QWidget base,
  // whose address is the one to compare.
  EXPECT_EQ(Shown()[0].parent, static_cast<PromptParent>(static_cast<QWidget*>(&dialog)));

  QTest::keyClicks(dialog.PasswordEdit(), QStringLiteral("secret"));
  dialog.GetSkinnedButton(msgbox::kIdOk)->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), msgbox::kIdOk);
  // Once a password is accepted, OK is disabled and cannot be pressed a second time.
  EXPECT_FALSE(dialog.GetSkinnedButton(msgbox::kIdOk)->isEnabled());

  master = L"master";
  CGenPWCheckDlg second(nullptr, [&] { return master; });
  second.SetExpectedPassword(L"secret");
  second.show();
  // Matches only the master password, since the expected one is still "secret". The prompt count
  // staying at 3 shows that nothing was refused.
  second.PasswordEdit()->setText(QStringLiteral("master"));
  second.OnOK();
  EXPECT_EQ(second.result(), msgbox::kIdOk);
  EXPECT_EQ(Shown().size(), 3u);
}

TEST_F(PasswordDialogTest, RunsModallyForTheGates) {
  CGenPWCheckDlg dialog(nullptr, [] { return std::wstring(); });
  // Called through the interface, which is how a gate sees the dialog; RunModal turns the dialog's
  // result into true or false.
  IPasswordDialog& gate = dialog;
  gate.SetExpectedPassword(L"1234");
  QTimer::singleShot(0, [&] {
    QTest::keyClicks(dialog.PasswordEdit(), QStringLiteral("1234"));
    // Enter in the edit acts as OK, so the modal loop ends without a click.
    QTest::keyClick(dialog.PasswordEdit(), Qt::Key_Return);
  });
  EXPECT_TRUE(gate.RunModal());

  CGenPWCheckDlg cancelled(nullptr, [] { return std::wstring(); });
  cancelled.SetExpectedPassword(L"1234");
  QTimer::singleShot(0, [&] { cancelled.EndCancelled(); });
  EXPECT_FALSE(cancelled.RunModal());
}

TEST_F(PasswordDialogTest, ModifyChecksTheOldPasswordAndTheRepeat) {
  std::wstring master;
  CGenPWModifyDlg dialog(nullptr, [&] { return master; });
  dialog.SetStoredPassword(L"old");
  dialog.show();
  // Fills in all three edits and presses OK, so each call is one complete attempt, independent of
  // what the last one left behind.
  auto type = [&](const char* old, const char* first, const char* second) {
    dialog.OldPasswordEdit()->setText(old);
    dialog.NewPasswordEdit()->setText(first);
    dialog.ConfirmPasswordEdit()->setText(second);
    dialog.OnOK();
  };
  // The old password is checked first: the first two attempts fail on it although the new pair
  // agrees, and only the third gets as far as the differing repeat. "olD" shows that case counts
  // here too.
  type("", "a", "a");
  type("olD", "a", "a");
  type("old", "a", "b");
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(Shown().size(), 3u);
  EXPECT_EQ(Shown()[0].text, Translate("Old password mismatch"));
  EXPECT_EQ(Shown()[1].text, Translate("Old password mismatch"));
  EXPECT_EQ(Shown()[2].text, Translate("New Password mismatch"));
  for (const ShownBox& box : Shown()) {
    EXPECT_EQ(box.caption, Translate("Password error"));
    // Unlike the check dialog, this one raises its prompts without a parent.
    EXPECT_EQ(box.parent, nullptr);
    EXPECT_EQ(box.style, msgbox::kOk | msgbox::kIconError);
  }
  // The new password may be empty.
  type("old", "", "");
  EXPECT_EQ(dialog.result(), msgbox::kIdOk);
  EXPECT_EQ(dialog.NewPassword(), L"");

  master = L"M";
  CGenPWModifyDlg byMaster(nullptr, [&] { return master; });
  byMaster.SetStoredPassword(L"old");
  byMaster.show();
  // Here the master password takes the place of the stored one, which is "old" and does not match.
  byMaster.OldPasswordEdit()->setText("M");
  byMaster.NewPasswordEdit()->setText("n");
  byMaster.ConfirmPasswordEdit()->setText("n");
  byMaster.OnOK();
  EXPECT_EQ(byMaster.result(), msgbox::kIdOk);
  EXPECT_EQ(byMaster.NewPassword(), L"n");
}

using RenameDialogTest = DialogTest;

TEST_F(RenameDialogTest, NameIsTrimmedAndCannotHoldFileNameCharacters) {
  CGenRenameDlg dialog(nullptr);
  dialog.SetName(L"Old");
  dialog.SetSecondText(L"Recording 3");
  dialog.show();
  EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("Old"));
  EXPECT_EQ(dialog.SecondTextLabel()->text(), QStringLiteral("Recording 3"));

  dialog.NameEdit()->clear();
  // Nothing is left of three spaces after trimming, so this counts as no name and the dialog stays
  // open.
  QTest::keyClicks(dialog.NameEdit(), QStringLiteral("   "));
  dialog.OnOK();
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].text, Translate("Please input a new name\n(space(s) will be stripped)"));
  EXPECT_EQ(Shown()[0].caption, Translate("Notice"));
  EXPECT_EQ(Shown()[0].parent, nullptr);

  QTest::keyClicks(dialog.NameEdit(), QStringLiteral(" a:b*c?0123456789"));
  // The colon, star and question mark never get in, and typing stops at ten characters with the
  // leading space counted: " abc012345". The earlier three spaces are gone. OK then trims this to
  // the nine characters of "abc012345".
  EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral(" abc012345"));
  dialog.OnOK();
  EXPECT_EQ(dialog.result(), msgbox::kIdOk);
  EXPECT_EQ(dialog.Name(), L"abc012345");
}

TEST_F(RenameDialogTest, ALongerNameIsShownWholeAndRefused) {
  CGenRenameDlg dialog(nullptr);
  // Sixteen characters. The ten-character limit stops typing but does not cut a name that was set,
  // so it is OnOK that has to refuse it; the message names the limit.
  dialog.SetName(L"A long recording");
  dialog.show();
  EXPECT_EQ(dialog.NameEdit()->text(), QStringLiteral("A long recording"));
  dialog.OnOK();
  EXPECT_TRUE(dialog.isVisible());
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_NE(Shown()[0].text.find(L"10"), std::wstring::npos);
  dialog.NameEdit()->setText(QStringLiteral("Short"));
  dialog.OnOK();
  EXPECT_EQ(dialog.result(), msgbox::kIdOk);
  EXPECT_EQ(dialog.Name(), L"Short");
}

}  // namespace

// The signature manager as widgets, offscreen over the default skin: clicks on its rows and
// buttons reach the rules with their notices, OK writes [SmsSign] and replaces the main window's
// list, Cancel changes nothing, and a picture of it.
#include "sms/dialogs/sms_sign_manager_dlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/funccfg.h"
#include "app/message_box.h"
#include "mainwnd/lindro_dlg.h"
#include "tests/mainwnd/call_history_fakes.h"
#include "tests/mainwnd/main_dialog_fixture.h"
#include "ui/enhanced_list.h"
#include "ui/skinned_edit.h"

namespace lindro::test {
namespace {

using D = CSmsSignManagerDlg;
using Signatures = std::vector<std::wstring>;

// Looks the button up by its object name, which is the decimal text of its control id. An id
// without such a child gives null, and the callers use the result unchecked.
QAbstractButton* Button(QWidget& dialog, int id) { return dialog.findChild<QAbstractButton*>(QString::number(id)); }

// Clicks the middle of the row's text cell in column 1; a negative row means a click beside the
// rows. That one lands 5 pixels in from the left and 5 above the viewport's bottom, so it needs a
// list short enough to leave this spot empty. Both rectangles are in viewport coordinates, which
// is why the viewport, not the list, gets the mouse event.
void ClickRow(CEnhancedListCtrl& list, int row) {
  const QRect cell = row >= 0 ? list.visualRect(list.model()->index(row, 1))
                              : QRect(QPoint(5, list.viewport()->height() - 5), QSize(1, 1));
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
}

std::vector<std::wstring> Column(const CEnhancedListCtrl& list, int column) {
  std::vector<std::wstring> texts;
  for (int i = 0; i < list.GetItemCount(); ++i) texts.push_back(list.GetItemText(i, column));
  return texts;
}

// Every "SmsSignTxt" key that holds something, by number.
std::vector<std::pair<int, std::wstring>> StoredKeys() {
  std::vector<std::pair<int, std::wstring>> keys;
  // Two numbers past the last slot are read as well, so that a key just outside the range the
  // program uses shows up in a comparison.
  for (int i = 0; i < kSmsSignatureSlots + 2; ++i)
    if (std::wstring value = GetFuncCfg().SmsSignText(i); !value.empty()) keys.emplace_back(i, value);
  return keys;
}

// The function configuration and the message box presenter are process-wide, so both are put back
// on either side of a test. Otherwise the signatures or answers of one test would reach the next.
class SmsSignManagerTest : public MainDialogFixture {
 protected:
  SmsSignManagerTest() {
    ResetFuncCfg();
    SetMessageBoxPresenter(boxes_);
  }
  ~SmsSignManagerTest() override {
    SetMessageBoxPresenter(nullptr);
    ResetFuncCfg();
  }
  // A failed assertion here leaves only this helper; the calling test runs on with the keys stored
  // so far.
  void Store(const std::vector<std::pair<int, std::wstring>>& keys) {
    for (const auto& [index, text] : keys) ASSERT_TRUE(GetFuncCfg().SetSmsSignText(index, text));
  }
  // Runs act on the manager once its modal loop runs.
  static void WhenOpen(std::function<void(D&)> act) {
    // A zero timer fires on the next turn of an event loop, here the one the modal manager runs.
    // It must therefore be set before ShowSmsSignManager, which returns only after the manager has
    // closed.
    QTimer::singleShot(0, [act = std::move(act)] {
      auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      act(*dialog);
    });
  }

  std::shared_ptr<ScriptedMessageBoxes> boxes_ = std::make_shared<ScriptedMessageBoxes>();
};

TEST_F(SmsSignManagerTest, ClicksReachTheRulesWithTheirNoticesAndCancelWritesNothing) {
  Store({{0, L"Li Wei"}, {1, L"Acme Ltd"}, {2, L"Office"}});
  // Shown without a modal loop, so the test can click and check step by step in its own code.
  D dialog(GetFuncCfg().SmsSignatures(), nullptr);
  dialog.show();
  QApplication::processEvents();
  CEnhancedListCtrl& list = *dialog.List();
  SkinnedEdit& edit = *dialog.TextEdit();
  EXPECT_EQ(dialog.objectName(), QStringLiteral("3077"));
  EXPECT_EQ(list.GetColumnHeading(0), L"No.");
  EXPECT_EQ(list.GetColumnHeading(1), L"Signature");
  EXPECT_EQ(list.GetColumnWidth(0), D::kNumberWidth);
  EXPECT_EQ(list.GetColumnWidth(1), D::kContentWidth);
  EXPECT_EQ(Column(list, 0), (Signatures{L"01", L"02", L"03"}));
  EXPECT_EQ(list.GetItemImage(2), D::kImage);
  EXPECT_EQ(edit.maxLength(), D::kMaxChars);

  // Blanks, a repeat and a text differing only in case.
  edit.setText(QStringLiteral("   "));
  Button(dialog, D::kAdd)->click();
  edit.setText(QStringLiteral(" Li Wei  "));
  Button(dialog, D::kAdd)->click();
  EXPECT_EQ(edit.text(), QStringLiteral("Li Wei")) << "shown back trimmed";
  edit.setText(QStringLiteral(" li wei"));
  Button(dialog, D::kAdd)->click();
  // Three adds, two notices: the blanks are refused as empty and " Li Wei  " is trimmed to a text
  // already in row 0. " li wei" differs in case from that row, so it goes in as the fourth.
  ASSERT_EQ(boxes_->shown.size(), 2u);
  EXPECT_EQ(boxes_->shown[0].text, L"The signature cannot be empty");
  EXPECT_EQ(boxes_->shown[1].text, L"This signature already exists");
  EXPECT_EQ(boxes_->shown[1].caption, L"Notice");
  EXPECT_EQ(boxes_->shown[1].style, msgbox::kOk | msgbox::kIconExclamation);
  EXPECT_EQ(Column(list, 1), (Signatures{L"Li Wei", L"Acme Ltd", L"Office", L"li wei"}));
  // The number is the row's position plus one, padded to two digits: row 3 shows 04.
  EXPECT_EQ(list.GetItemText(3, 0), L"04");
  EXPECT_EQ(list.GetItemImage(3), D::kImage);

  // Nothing chosen: Delete says so, Modify changes nothing.
  boxes_->shown.clear();
  edit.setText(QStringLiteral("Changed"));
  Button(dialog, D::kModify)->click();
  Button(dialog, D::kDelete)->click();
  // The single box belongs to Delete; Modify without a selection stays silent.
  ASSERT_EQ(boxes_->shown.size(), 1u);
  EXPECT_EQ(boxes_->shown[0].text, L"No signature is selected");
  EXPECT_EQ(dialog.editor().rows().size(), 4u);

  // A clicked row fills the edit; Modify compares with every row, itself included.
  ClickRow(list, 1);
  EXPECT_EQ(dialog.editor().selected(), 1);
  EXPECT_EQ(edit.text(), QStringLiteral("Acme Ltd"));
  EXPECT_TRUE(Button(dialog, D::kModify)->isEnabled());
  // The edit still holds the row's own text, Acme Ltd, and that alone counts as a repeat.
  Button(dialog, D::kModify)->click();
  EXPECT_EQ(boxes_->shown.back().text, L"This signature already exists");
  edit.setText(QStringLiteral("Acme Co"));
  Button(dialog, D::kModify)->click();
  EXPECT_EQ(list.GetItemText(1, 1), L"Acme Co");
  ClickRow(list, -1);
  EXPECT_FALSE(Button(dialog, D::kDelete)->isEnabled()) << "a click beside the rows";
  EXPECT_FALSE(Button(dialog, D::kModify)->isEnabled());

  // Delete asks, No first preselected; No keeps the row, Yes renumbers.
  ClickRow(list, 0);
  boxes_->shown.clear();
  // One answer for each of the two Delete clicks below, in that order.
  boxes_->answers = {msgbox::kIdNo, msgbox::kIdYes};
  Button(dialog, D::kDelete)->click();
  EXPECT_EQ(list.GetItemCount(), 4);
  ASSERT_EQ(boxes_->shown.size(), 1u);
  EXPECT_EQ(boxes_->shown[0].text, L"Are you sure you want to delete this signature?");
  EXPECT_EQ(boxes_->shown[0].caption, L"Delete");
  EXPECT_EQ(boxes_->shown[0].style, msgbox::kYesNo | msgbox::kIconQuestion | msgbox::kDefButton2);
  // The refused deletion left row 0 selected, so Delete works again without another click on the
  // row.
  Button(dialog, D::kDelete)->click();
  EXPECT_EQ(Column(list, 0), (Signatures{L"01", L"02", L"03"}));
  EXPECT_EQ(Column(list, 1), (Signatures{L"Acme Co", L"Office", L"li wei"}));
  EXPECT_FALSE(Button(dialog, D::kDelete)->isEnabled());
  // The selection is dropped with the row and does not move on to the one that takes its place.
  EXPECT_EQ(dialog.editor().selected(), -1);
  EXPECT_TRUE(SaveScreenshot(dialog, "sms-signature-manager.png"));

  Button(dialog, D::kCancel)->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(dialog.saved().empty());
  // Adding, modifying and deleting touched only the dialog's own rows; the three keys are as
  // stored at the start.
  EXPECT_EQ(StoredKeys(), (std::vector<std::pair<int, std::wstring>>{{0, L"Li Wei"}, {1, L"Acme Ltd"}, {2, L"Office"}}));
}

TEST_F(SmsSignManagerTest, OkReplacesTheMainWindowsListAndNoStaleKeyBringsADeletedOneBack) {
  // Key 1 blank, key 3 a repeat: the list is A, B, C, with B from key 2.
  Store({{0, L"A"}, {2, L" B "}, {3, L"A"}, {5, L"C"}, {kSmsSignatureSlots, L"never"}});
  std::vector<std::string> log;
  CLindroDlg main(Services(log), registry);
  main.OnInitDialog();
  // Reading trims " B ", skips the blank key 1 and the second A, and stops before the key numbered
  // kSmsSignatureSlots, so "never" is not in the list.
  ASSERT_EQ(main.smsSignatures(), (Signatures{L"A", L"B", L"C"}));

  // Cancel after changes keeps the list and the keys.
  WhenOpen([](D& dialog) {
    EXPECT_EQ(dialog.parentWidget(), MainDialog());
    EXPECT_EQ(Column(*dialog.List(), 1), (Signatures{L"A", L"B", L"C"}));
    dialog.TextEdit()->setText(QStringLiteral("D"));
    Button(dialog, D::kAdd)->click();
    Button(dialog, D::kCancel)->click();
  });
  EXPECT_FALSE(main.ShowSmsSignManager());
  EXPECT_EQ(main.smsSignatures(), (Signatures{L"A", L"B", L"C"}));
  // Key 1 tells whether Cancel wrote anything: a saved list would be numbered without gaps and put
  // B here.
  EXPECT_EQ(GetFuncCfg().SmsSignText(1), L"");
  EXPECT_EQ(GetFuncCfg().SmsSignText(2), L"B");

  // Answers the question that Delete asks in the run below.
  boxes_->answers = {msgbox::kIdYes};
  WhenOpen([](D& dialog) {
    // Row 1 is B. With it deleted and "a" added, which is no repeat of A because case counts, the
    // rows are A, C, a.
    ClickRow(*dialog.List(), 1);
    Button(dialog, D::kDelete)->click();
    dialog.TextEdit()->setText(QStringLiteral("a"));
    Button(dialog, D::kAdd)->click();
    Button(dialog, D::kOk)->click();
  });
  EXPECT_TRUE(main.ShowSmsSignManager());
  EXPECT_EQ(main.smsSignatures(), (Signatures{L"A", L"C", L"a"}));
  // Saving numbers the rows from 0, so C moves from key 5 to key 1 and "a" takes key 2. The old
  // keys 3 and 5 have to be emptied, or the next load would find C twice and bring back whatever
  // else was left there. The key past the slots is not touched.
  EXPECT_EQ(StoredKeys(), (std::vector<std::pair<int, std::wstring>>{
                              {0, L"A"}, {1, L"C"}, {2, L"a"}, {kSmsSignatureSlots, L"never"}}));
  // The next start loads what was saved, and nothing else.
  ResetFuncCfg();
  EXPECT_EQ(GetFuncCfg().SmsSignatures(), (Signatures{L"A", L"C", L"a"}));
}

}  // namespace
}  // namespace lindro::test

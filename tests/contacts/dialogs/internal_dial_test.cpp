// The internal dial list over private stores: which cards it lists, when it refreshes (its timer on
// the test's manual loop) and what OK and a double click dial.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "card_class_dialog_fixture.h"
#include "contacts/dialogs/internal_dial.h"
#include "platform/msgwin/manual_loop.h"
#include "ui/enhanced_list.h"
#include "ui/skinned_edit.h"

namespace {

using namespace std::chrono_literals;
using lindro::test::CardClassDialogTest;

// Each test starts with five cards, of which just two can be listed: Bob and Ann have a name and
// an extension, while the others lack one of these or lie in the Trash. A dialer that records
// numbers takes the place of the real one, and the dialog's delay runs only as far as a test
// advances `loop`.
class InternalDialTest : public CardClassDialogTest {
 protected:
  void SetUp() override {
    CardClassDialogTest::SetUp();
    // The dialer is set on the class, not on one dialog, and it captures this fixture, so TearDown
    // has to take it away again before the fixture is gone.
    CInternalDial::SetDialer([this](const std::string& number) {
      dialled.push_back(number);
      return true;
    });
    Add(L"Bob Stone", {{kFieldExtension, "8022"}, {kFieldMobile1, "13900002222"}});
    Add(L"Ann Lee", {{kFieldExtension, "801a"}});
    Add(L"Carl Moss", {{kFieldMobile1, "13900003333"}});  // no extension
    Add(L"   ", {{kFieldExtension, "803"}});              // a blank name
    Add(L"Dora Trash", {{kFieldExtension, "804"}}, true);
  }
  void TearDown() override {
    CInternalDial::SetDialer({});
    CardClassDialogTest::TearDown();
  }

  // Showing the dialog and running Qt's pending events does not move the manual loop, so the list
  // is still unfilled on return; a test advances the loop by 10 ms to get its rows.
  std::unique_ptr<CInternalDial> Open() {
    auto dialog = std::make_unique<CInternalDial>(nullptr, cards.get(), classes.get());
    dialog->show();
    QApplication::processEvents();
    return dialog;
  }
  // Joins both columns as "name|extension", so that one comparison covers the texts, their number
  // and their order.
  static std::vector<std::wstring> Rows(const CInternalDial& dialog) {
    std::vector<std::wstring> rows;
    for (int row = 0; row < dialog.List()->GetItemCount(); ++row)
      rows.push_back(dialog.List()->GetItemText(row, 0) + L"|" + dialog.List()->GetItemText(row, 1));
    return rows;
  }
  static void Type(CInternalDial& dialog, const QString& text) { dialog.SearchEdit()->setText(text); }

  platform::msgwin::ManualLoop loop;
  std::vector<std::string> dialled;
};

TEST_F(InternalDialTest, ListsOnlyNamedCardsWithAnExtensionAfterTheDelay) {
  std::unique_ptr<CInternalDial> dialog = Open();
  EXPECT_EQ(dialog->objectName(), "321");
  EXPECT_EQ(dialog->List()->objectName(), "1424");
  EXPECT_EQ(dialog->SearchEdit()->objectName(), "1253");
  EXPECT_EQ(dialog->List()->SkinKey(), L"");
  EXPECT_EQ(dialog->List()->GetColumnHeading(0), Translate("FullName"));
  EXPECT_EQ(dialog->List()->GetColumnHeading(1), Translate("Phone"));
  EXPECT_EQ(dialog->List()->GetColumnWidth(1), 150);
  EXPECT_EQ(dialog->List()->RowHeight(), 20);
  // The two steps pin the delay to exactly 10 ms: nothing at 9 ms, one refresh at 10 ms.
  loop.Advance(9ms);
  EXPECT_EQ(dialog->Refreshes(), 0);
  loop.Advance(1ms);
  EXPECT_EQ(dialog->Refreshes(), 1);
  // Every category, the Trash left out; no blank name, no card without an extension.
  EXPECT_EQ(Rows(*dialog), (std::vector<std::wstring>{L"Ann Lee|801A", L"Bob Stone|8022"}));
  SaveScreenshot(*dialog, "internal-dial.png");

  // A search that matches only a card without extension lists nothing.
  Type(*dialog, "Carl");
  loop.Advance(10ms);
  EXPECT_TRUE(Rows(*dialog).empty());
  // This is Bob's mobile number: the search looks at it too, though the row shows his extension.
  Type(*dialog, "13900002222");
  loop.Advance(10ms);
  EXPECT_EQ(Rows(*dialog), (std::vector<std::wstring>{L"Bob Stone|8022"}));
}

TEST_F(InternalDialTest, QuickTypingRefreshesOnceAndTheTextIsTrimmed) {
  std::unique_ptr<CInternalDial> dialog = Open();
  loop.Advance(10ms);
  ASSERT_EQ(dialog->Refreshes(), 1);
  // The texts are set at 0, 5, 10 and 15 ms and the loop ends at 20 ms. A delay that did not start
  // again with the typing would have run out by then; the refresh comes at 25 ms, 10 ms after the
  // last text.
  for (const char* text : {" ", " a", " an", " ann "}) {
    dialog->SearchEdit()->setText(text);
    loop.Advance(5ms);
  }
  EXPECT_EQ(dialog->Refreshes(), 1);
  EXPECT_EQ(dialog->SearchEdit()->text(), "ann");
  EXPECT_EQ(dialog->SearchText(), L"ann");
  loop.Advance(5ms);
  EXPECT_EQ(dialog->Refreshes(), 2);
  EXPECT_EQ(Rows(*dialog), (std::vector<std::wstring>{L"Ann Lee|801A"}));
  // Writing the trimmed text back into the edit must not set off a refresh of its own.
  loop.Advance(100ms);
  EXPECT_EQ(dialog->Refreshes(), 2);
}

TEST_F(InternalDialTest, OkDialsTheChosenExtensionElseTheTypedText) {
  struct Case {
    const char* what;
    QString typed;
    // Counts in the sorted list, so 0 is Ann (801A) and 1 is Bob (8022).
    int row;  // -1: none chosen
    bool doubleClick;
    bool enterKey;
    std::string expected;
  } cases[] = {
      {"a chosen row", "", 1, false, false, "8022"},
      {"a double click", "", 0, true, false, "801A"},
      {"typed text matching no card, upper-cased", "7b", -1, false, false, "7B"},
      {"Enter in the search edit", "7b", -1, false, true, "7B"},
      {"nothing typed, nothing chosen", "", -1, false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialled.clear();
    std::unique_ptr<CInternalDial> dialog = Open();
    Type(*dialog, c.typed);
    // The rows exist only once the delay has passed, so the click below has to wait for it.
    loop.Advance(10ms);
    CEnhancedListCtrl* list = dialog->List();
    if (c.row >= 0) {
      // The rectangle is in the list's coordinates but the mouse events go to its viewport, hence
      // the subtraction.
      const QPoint at = list->GetSubItemRect(c.row, 0).center() - list->viewport()->pos();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
      if (c.doubleClick) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }
    // A double click and Enter close the dialog by themselves, so the OK button is pressed only in
    // the other cases.
    if (c.enterKey)
      QTest::keyClick(dialog->SearchEdit(), Qt::Key_Return);
    else if (!c.doubleClick)
      dialog->GetSkinnedButton(1)->click();
    // With nothing typed or chosen the dialog is accepted too, and the dialer is called once with
    // an empty string: the list expected below then holds one empty entry and is not itself empty.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    // The program's dialer dials nothing for an empty number.
    EXPECT_EQ(dialled, std::vector<std::string>{c.expected});
  }
}

}  // namespace

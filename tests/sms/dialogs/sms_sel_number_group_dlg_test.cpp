/*
 * Drives the number picker dialog through its own widgets, with small fakes in place of the card
 * store, the card lookup, the message boxes and the category picker. The fixture installs the box
 * counter and fills in two cards, and Open then builds and shows a dialog over them. The tests
 * type, tick rows or press Enter, and read the outcome from the dialog's lists and from what the
 * fakes recorded. Where a call blocks in a modal loop, a zero timer queued beforehand plays the
 * user.
 */
#include <QApplication>
#include <QPointer>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "app/message_box.h"
#include "sms/dialogs/sms_sel_number_group_dlg.h"
#include "ui/enhanced_list.h"
#include "ui/default_skin_fixture.h"

namespace {

// Answers OK at once, so a message box cannot hold up the test, and counts the calls.
struct Boxes : IMessageBoxPresenter {
  int shown = 0;
  int Show(PromptParent, const std::wstring&, const std::wstring&, uint32_t) override { return ++shown, msgbox::kIdOk; }
};

struct Cards : IPickerCardSource {
  std::vector<std::unique_ptr<CardInfo>> cards;
  int32_t lastClass = -1;
  CardList FindCards(int32_t classId, const std::wstring& keyword) const override {
    // FindCards is const in the interface, so the cast is what lets it note the class. Writing is
    // well defined because the fixture's Cards object is not const itself.
    const_cast<Cards*>(this)->lastClass = classId;
    CardList list;
    for (const auto& card : cards)
      if (keyword.empty() || card->name.find(keyword) != std::wstring::npos) list.push_back(card.get());
    return list;
  }
  std::wstring ClassPath(int32_t classId) const override { return classId == 0 ? L"Cards" : L"Cards/Friend"; }
  void Add(uint32_t id, const std::wstring& name, std::map<int, std::string> numbers) {
    auto card = std::make_unique<CardInfo>();
    card->cardId = id;
    card->name = name;
    for (const auto& [kind, number] : numbers) card->SetField(kFirstNumberField + kind, number);
    cards.push_back(std::move(card));
  }
};

struct NoNumbers : ISmsCardDirectory {
  std::optional<SmsCard> FindByNumber(const std::string&) const override { return std::nullopt; }
};

// A category picker that answers "Friend" (6), or is still open when its owner closes.
struct FakeClassPicker : ICardClassPicker {
  // The dialog belongs to its Qt parent; the picker has no destructor that deletes it, so the
  // window can outlive the picker.
  explicit FakeClassPicker(QWidget* parent) : window(new QDialog(parent)) {}
  QWidget* Window() override { return window; }
  bool Run() override { return window->exec() == QDialog::Accepted; }
  int32_t ChosenClass() const override { return 6; }
  QDialog* window;
};

class NumberPickerDialogTest : public DefaultSkinWidgetTest {
 protected:
  void SetUp() override {
    DefaultSkinWidgetTest::SetUp();
    SetMessageBoxPresenter(boxes);
    cards.Add(1, L"Alice", {{0, "13800001111"}, {2, "01087654321"}});
    cards.Add(2, L"Bob", {{0, "13900002222"}});
  }
  void TearDown() override {
    SetMessageBoxPresenter(nullptr);
    DefaultSkinWidgetTest::TearDown();
  }
  std::unique_ptr<CSmsSelNumberGroupDlg> Open(CardClassPickerFactory factory = {}) {
    auto dialog = std::make_unique<CSmsSelNumberGroupDlg>(nullptr, cards, numbers, 4, "010", std::move(factory));
    dialog->show();
    QApplication::processEvents();
    return dialog;
  }

  std::shared_ptr<Boxes> boxes = std::make_shared<Boxes>();
  Cards cards;
  NoNumbers numbers;
};

TEST_F(NumberPickerDialogTest, OpensSearchingAndEnterSearchesOrAddsTypedNumbers) {
  auto dialog = Open();
  // Alice's two numbers and Bob's one make three rows. The test has not searched yet, so opening
  // the dialog did.
  EXPECT_EQ(dialog->FoundList()->GetItemCount(), 3);
  dialog->KeywordEdit()->setText(QStringLiteral(" Bob "));
  QTest::keyClick(dialog->KeywordEdit(), Qt::Key_Return);
  EXPECT_EQ(dialog->FoundList()->GetItemCount(), 1);
  EXPECT_EQ(dialog->KeywordEdit()->text(), QStringLiteral("Bob"));

  dialog->TypedEdit()->setPlainText(QStringLiteral("55556666  77778888\n99990000"));
  QTest::keyClick(dialog->TypedEdit(), Qt::Key_Return);
  EXPECT_EQ(dialog->Chosen().size(), 3u);
  EXPECT_EQ(dialog->ChosenList()->GetItemCount(), 3);
  EXPECT_TRUE(dialog->TypedEdit()->toPlainText().isEmpty());

  // A ticked row is moved over; the found list and its records stay parallel.
  dialog->FoundList()->SetCheck(0, true);
  dialog->AddFoundNumbers();
  EXPECT_EQ(dialog->Chosen().size(), 4u);
  EXPECT_EQ(dialog->FoundList()->GetItemCount(), 0);
  EXPECT_EQ(boxes->shown, 0);
}

TEST_F(NumberPickerDialogTest, TheCategoryPickerIsAModalChildClosedFirst) {
  // Turns null when the dialog is deleted, so the check at the end holds whether the window was
  // hidden or destroyed.
  QPointer<QDialog> child;
  auto dialog = Open([&](QWidget* parent, int32_t) {
    auto picker = std::make_unique<FakeClassPicker>(parent);
    child = picker->window;
    return picker;
  });
  // OK in the category picker: its category is searched.
  QTimer::singleShot(0, [&] { child->accept(); });
  // Blocks inside the picker's exec(). The timer must be queued before this call: it fires in that
  // nested loop, and without it nothing would end the wait.
  dialog->OnChooseCategory();
  EXPECT_EQ(cards.lastClass, 6);

  // The owner closing while the category picker runs closes the picker first.
  QTimer::singleShot(0, [&] { dialog->close(); });
  dialog->OnChooseCategory();  // returns once the picker's window closed
  EXPECT_FALSE(child && child->isVisible());
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(cards.lastClass, 6);  // nothing chosen: no new search
}

TEST_F(NumberPickerDialogTest, ScreenshotWithAFoundAndATypedNumber) {
  auto dialog = Open();
  dialog->FoundList()->SetCheck(1, true);
  dialog->TypedEdit()->setPlainText(QStringLiteral("01012345678"));
  // Only the typed number is moved to the chosen list; the row ticked above stays among the found
  // ones, so the picture shows both lists filled.
  dialog->AddTypedNumbers();
  EXPECT_TRUE(SaveScreenshot(*dialog, "number-picker.png"));
}

}  // namespace

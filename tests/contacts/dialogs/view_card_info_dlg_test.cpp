// The card dialog offscreen over the default skin, with controls found by id, typed into with
// QTest, scripted message boxes and a category picker of the test; pictures of a new and an
// edited card go to the build folder.
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "contacts/card_class_fixture.h"
#include "contacts/dialogs/view_card_info_dlg.h"
#include "ui/default_skin_fixture.h"
#include "ui/skin_manager.h"

namespace {

using namespace cardctl;

// Answers message boxes without showing them, so no test waits for a user. Each text is kept in
// `shown`; the answers are handed out in order, and once they run out every box is answered with
// OK.
struct ScriptedBoxes : IMessageBoxPresenter {
  std::deque<int> answers;
  std::vector<std::wstring> shown;
  int Show(PromptParent, const std::wstring& text, const std::wstring&, uint32_t) override {
    shown.push_back(text);
    if (answers.empty()) return msgbox::kIdOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// A category dialog that picks the category given, or is closed by its owner.
struct FakeCategoryDialog : ICardCategoryDialog {
  // The window is made at once as a child of the card dialog, which therefore owns it. The
  // QPointer turns null when the parent deletes the window, so it can still be tested afterwards.
  FakeCategoryDialog(QWidget* parent, int32_t answer) : window(new QDialog(parent)), answer(answer) {}
  QWidget* Window() override { return window; }
  // Blocks in a nested event loop until the window ends; anything but an accept, such as its owner
  // closing it, counts as no choice.
  bool Run() override { return window->exec() == QDialog::Accepted; }
  int32_t ChosenClass() const override { return answer; }
  QPointer<QDialog> window;
  int32_t answer;
};

// Icon `index` of the skin's shared 20 x 20 icons, white as the mask, as the main window cuts them.
QPixmap SharedIcon(int index) {
  const QPixmap strip = GetSkinManager().GetBitmap(L"ShareImageList");
  // Icon 16 covers the pixels from 320 to 339, so the strip must be at least 340 wide; a shorter
  // or missing strip gives a null pixmap instead of a cut beyond its edge.
  if (strip.width() < (index + 1) * 20) return {};
  QPixmap icon = strip.copy(index * 20, 0, 20, 20);
  icon.setMask(icon.createMaskFromColor(Qt::white, Qt::MaskInColor));
  return icon;
}

class CardDialogTest : public lindro::test::CardClassStoreTest {
 protected:
  // The environment variable is set in the constructor, so it is already in place when SetUp
  // resets the skin manager and the first dialog asks for its skin.
  CardDialogTest() : app_("LINDRO_APP_DIR", lindro::test::DistDir().string()) {}
  void SetUp() override {
    CardClassStoreTest::SetUp();
    SetSkinLanguageId(1033);
    // The skin manager is shared by the whole process, so it is reset both here and in TearDown to
    // keep one test's skin state out of the next.
    GetSkinManager().Reset();
    classes->BuildDefaultTree();
    SetMessageBoxPresenter(boxes);
  }
  void TearDown() override {
    // The dialog goes first, while the stores and settings it was opened over and the message box
    // presenter are still there.
    dialog.reset();
    // The callbacks registered by a test refer to its local variables, so they must not stay
    // behind for the next test.
    CViewCardInfoDlg::SetNoteDialog({});
    SetMessageBoxPresenter(nullptr);
    GetSkinManager().Reset();
    SetSkinLanguageId(std::nullopt);
    CardClassStoreTest::TearDown();
  }

  // Opens the dialog over `card` as the program would, with the title chosen by the card id: 0 is
  // a new card, anything else an edit. A second call in the same test builds the new dialog before
  // the old one is destroyed, so for a moment both exist.
  CViewCardInfoDlg& Open(CardInfo& card, bool smsModule = true, CardCategoryDialogFactory categories = {}) {
    CardDialogContext context{*cards, *classes, settings};
    context.smsModuleOn = smsModule;
    context.smsMarker = SharedIcon(16);
    context.categoryDialogs = std::move(categories);
    const char* title = card.cardId == 0 ? "New Card" : "Edit Card";
    dialog = std::make_unique<CViewCardInfoDlg>(nullptr, card, Translate(std::string(title)), std::move(context));
    dialog->show();
    QApplication::processEvents();
    return *dialog;
  }
  // Null when the id has no control or one of another class. The dialog mixes both kinds of edit,
  // so a test has to ask with the helper that fits the field.
  QLineEdit* Line(int id) const { return dynamic_cast<QLineEdit*>(dialog->Control(id)); }
  QPlainTextEdit* Plain(int id) const { return dynamic_cast<QPlainTextEdit*>(dialog->Control(id)); }
  // Clicks 3 pixels inside the band's left edge at half its height. The event goes to the dialog
  // itself, because a band is an area of the dialog and not a widget of its own.
  void ClickBand(int row) {
    const QRect band = dialog->SmsBand(row);
    QTest::mouseClick(dialog.get(), Qt::LeftButton, {}, QPoint(band.left() + 3, band.center().y()));
  }

  lindro::test::ScopedEnv app_;
  std::shared_ptr<ScriptedBoxes> boxes = std::make_shared<ScriptedBoxes>();
  SettingsRecord settings;
  std::unique_ptr<CViewCardInfoDlg> dialog;
};

TEST_F(CardDialogTest, ControlsCarryTheirIdsCharacterSetsAndPlaces) {
  CardInfo card;
  card.cardType = kCardNormal;
  // The count covers the whole process, so the test compares it with its value before and not with
  // a fixed number.
  const int before = CViewCardInfoDlg::OpenCount();
  Open(card);
  EXPECT_EQ(CViewCardInfoDlg::OpenCount(), before + 1);
  EXPECT_EQ(dialog->objectName(), QStringLiteral("3066"));
  for (const CardDialogControl& spec : CardDialogControls()) EXPECT_NE(dialog->Control(spec.id), nullptr) << spec.id;

  // Each kind of field filters keys by its own set: a phone number drops the letter a but keeps *,
  // # and p, while the QQ number and the post code keep just the digits of what is typed here.
  QTest::keyClicks(Line(kMobile1), QStringLiteral("12a*#p"));
  EXPECT_EQ(Line(kMobile1)->text(), QStringLiteral("12*#p"));
  QTest::keyClicks(Line(kQq), QStringLiteral("12*a3"));
  EXPECT_EQ(Line(kQq)->text(), QStringLiteral("123"));
  QTest::keyClicks(Line(kHomePostcode), QStringLiteral("1000#81"));
  EXPECT_EQ(Line(kHomePostcode)->text(), QStringLiteral("100081"));

  QWidget* select = dialog->Control(kSelectClass);
  EXPECT_EQ(select->y(), 28);
  EXPECT_EQ(static_cast<QAbstractButton*>(select)->text(), QString::fromStdWString(Translate("Select")));
  EXPECT_EQ(Line(kClassPath)->text(), QStringLiteral("Cards"));
  EXPECT_TRUE(dialog->findChild<QRadioButton*>(QStringLiteral("1303"))->isChecked());
  // The offscreen platform may give no widget the focus at all, so that case passes as well.
  EXPECT_TRUE(Line(kName)->hasFocus() || !QApplication::focusWidget());
  dialog.reset();
  EXPECT_EQ(CViewCardInfoDlg::OpenCount(), before);
}

TEST_F(CardDialogTest, TypingStopsAtTheLimitWhileAStoredLongMemoIsKeptWhole) {
  CardInfo* card = AddIn(6, L"Long");
  // 400 + 1 + 199 makes 600 characters with a line break among them, so both a cut and a lost line
  // break would show in the comparisons below.
  const std::wstring memo = std::wstring(400, L'a') + L"\n" + std::wstring(199, L'b');
  card->SetField(kFieldMemo, memo);
  card->SetField(kFieldHomePostcode, L"N1 9GU");
  Open(*card);
  // One key more than the field takes: 33 are sent and 32 stay.
  QTest::keyClicks(Plain(kEmail), QString(33, QLatin1Char('e')));
  // An imported post code keeps its letters; only what is typed is filtered.
  EXPECT_EQ(Line(kHomePostcode)->text(), QStringLiteral("N1 9GU"));
  Line(kHomePostcode)->end(false);
  // Backspace takes the U away, x is refused and 7 is accepted, so "N1 9GU" becomes "N1 9G7"; the
  // stored letters before the cursor are not filtered again.
  QTest::keyClick(Line(kHomePostcode), Qt::Key_Backspace);
  QTest::keyClicks(Line(kHomePostcode), QStringLiteral("x7"));
  EXPECT_EQ(Line(kHomePostcode)->text(), QStringLiteral("N1 9G7"));
  EXPECT_EQ(Plain(kEmail)->toPlainText(), QString(32, QLatin1Char('e')));

  EXPECT_EQ(Plain(kMemo)->toPlainText().toStdWString(), memo);
  QTest::keyClicks(Plain(kMemo), QStringLiteral("xyz"));
  EXPECT_EQ(Plain(kMemo)->toPlainText().toStdWString(), memo);
  QTest::keyClicks(Line(kSkype), QStringLiteral("someone"));
  // OK writes the fields back to the card, the untouched long memo included, so a cut made only
  // while saving would be found here.
  dialog->OnOK();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(card->Text(kFieldMemo), memo);
  EXPECT_EQ(card->Text(kFieldSkype), L"someone");
  EXPECT_EQ(card->Text(kFieldEmail), std::wstring(32, L'e'));
  EXPECT_EQ(card->Text(kFieldHomePostcode), L"N1 9G7");
}

TEST_F(CardDialogTest, OneRowTextBoxesKeepTheirTextOnOneLineScrolledToTheCursor) {
  CardInfo card;
  card.cardType = kCardNormal;
  Open(card);
  // 31 characters: just under the 32 that the e-mail field accepts, yet wider than each of the
  // three boxes, so the view has to scroll.
  const QString typed = QStringLiteral("wang.fang@northwind.example.com");
  for (int id : {kEmail, kHomepage, kCompany}) {
    QPlainTextEdit* box = Plain(id);
    ASSERT_NE(box, nullptr) << id;
    box->setFocus();
    QTest::keyClicks(box, typed);
    // Lets the layout and the scrolling settle before they are measured.
    QApplication::processEvents();
    EXPECT_EQ(box->toPlainText(), typed) << id;
    // One line, no scroll arrows, and the end just typed is in sight.
    EXPECT_EQ(box->document()->firstBlock().layout()->lineCount(), 1) << id;
    EXPECT_FALSE(box->verticalScrollBar()->isVisible()) << id;
    EXPECT_FALSE(box->horizontalScrollBar()->isVisible()) << id;
    EXPECT_TRUE(box->viewport()->rect().contains(box->cursorRect())) << id;
    // The scroll bar is hidden but still holds the offset of the view; a value above 0 shows that
    // the text has moved left to follow the cursor.
    EXPECT_GT(box->horizontalScrollBar()->value(), 0) << id;
  }
  // The taller boxes wrap what is longer than their width.
  for (int id : {kCompanyAddress, kHomeAddress, kMemo}) {
    QPlainTextEdit* box = Plain(id);
    ASSERT_NE(box, nullptr) << id;
    EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::WidgetWidth) << id;
  }
}

TEST_F(CardDialogTest, AClickInABandMovesTheSmsMarkerOrSaysTheNumberIsEmpty) {
  CardInfo card;
  card.name = L"Sms";
  card.SetField(kFieldMobile1, std::string("13800001111"));
  Open(card);
  // The number is typed into the dialog and is not yet in the card, so the click on row 4 below
  // succeeds only if the check goes by what the controls hold now.
  Line(kHome)->setText(QStringLiteral("01088886666"));
  // A band has a left edge: a point at its height but only 5 pixels into the dialog belongs to no
  // row, which gives -1.
  EXPECT_EQ(dialog->SmsRowAt(QPoint(5, dialog->SmsBand(0).center().y())), -1);
  ClickBand(2);  // Office1 is empty
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0], Translate("Empty field or extension number cannot be set as defualt sms number"));
  EXPECT_EQ(dialog->Model().SmsIndex(), 0);
  ClickBand(4);
  EXPECT_EQ(dialog->Model().SmsIndex(), 4);
  // The chosen row is held by the dialog's model until OK carries it over to the card.
  dialog->OnOK();
  EXPECT_EQ(card.smsRecvIndex, 4);

  // The hand cursor and the tooltip belong to the bands.
  const QPointF over(dialog->SmsBand(1).left() + 3, dialog->SmsBand(1).center().y());
  // Built by hand and sent straight to the dialog, so the test needs no real pointer. OnOK has
  // ended the dialog, but the object still lives and handles the move.
  QMouseEvent move(QEvent::MouseMove, over, dialog->mapToGlobal(over), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(dialog.get(), &move);
  EXPECT_EQ(dialog->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(dialog->TooltipText(), Translate("Click to set as default sms number..."));
}

TEST_F(CardDialogTest, WithoutTheSmsModuleThereAreNoBands) {
  CardInfo card;
  card.SetField(kFieldHome, std::string("01088886666"));
  Open(card, false);
  // With the module on, the same click on a filled home number moves the marker to row 4, as the
  // test before shows; here the index stays at 0.
  ClickBand(4);
  EXPECT_EQ(dialog->Model().SmsIndex(), 0);
  EXPECT_TRUE(dialog->TooltipText().empty());
}

// Three conditions must hold together: a notes dialog is registered, the card is stored, and no
// notes dialog is open. Each step changes one of them and opens the card dialog anew before
// looking at the button.
TEST_F(CardDialogTest, TheNoteButtonShowsForAStoredCardWhileNoNotesDialogIsOpen) {
  int notesOpen = 0;
  std::vector<CardInfo*> opened;
  CardInfo fresh;
  Open(fresh);
  EXPECT_FALSE(dialog->Control(kNote)->isVisible());  // no notes dialog registered

  // The first callback opens the notes and gets the card with an empty number; the second reports
  // how many notes dialogs are open. It reads `notesOpen` by reference, so the later assignment
  // takes effect without registering again.
  CViewCardInfoDlg::SetNoteDialog({[&](QWidget*, CardInfo* card, const std::string& number) {
                                     opened.push_back(card);
                                     EXPECT_TRUE(number.empty());
                                   },
                                   [&] { return notesOpen; }});
  Open(fresh);
  EXPECT_FALSE(dialog->Control(kNote)->isVisible());  // a new card
  CardInfo* stored = AddIn(0, L"Stored");
  Open(*stored);
  EXPECT_TRUE(dialog->Control(kNote)->isVisible());
  static_cast<QAbstractButton*>(dialog->Control(kNote))->click();
  EXPECT_EQ(opened, (std::vector<CardInfo*>{stored}));
  notesOpen = 1;
  Open(*stored);
  EXPECT_FALSE(dialog->Control(kNote)->isVisible());
}

TEST_F(CardDialogTest, TheCategoryPickerRunsAsAModalChildAndItsChoiceIsShown) {
  CardInfo card;
  std::vector<CardCategoryDialogKind> kinds;
  QPointer<QDialog> child;
  // Stands for the program's picker: it notes which kind was asked for and keeps a guarded pointer
  // to the window, so that the timers below can reach it and the test can tell when it is gone.
  Open(card, true, [&](QWidget* parent, CardCategoryDialogKind kind, int32_t, int32_t) {
    kinds.push_back(kind);
    auto picker = std::make_unique<FakeCategoryDialog>(parent, 8);
    child = picker->window;
    return picker;
  });
  // OnSelectClass returns only after the picker has ended, so the accept must be queued
  // beforehand. It runs inside the picker's own event loop, by which time the factory has filled
  // in `child`.
  QTimer::singleShot(0, [&] { child->accept(); });
  dialog->OnSelectClass();
  EXPECT_EQ(dialog->Model().Category(), 8);
  EXPECT_EQ(Line(kClassPath)->text().toStdWString(), dialog->Model().ClassPath());

  // Closing the card dialog closes a running category dialog first; nothing is taken.
  QTimer::singleShot(0, [&] { dialog->close(); });
  dialog->OnEditClass();
  // Either end is fine: the window may be hidden already or deleted with its parent.
  EXPECT_FALSE(child && child->isVisible());
  EXPECT_EQ(kinds, (std::vector<CardCategoryDialogKind>{CardCategoryDialogKind::kPick, CardCategoryDialogKind::kEdit}));
  EXPECT_EQ(dialog->Model().Category(), 8);
}

TEST_F(CardDialogTest, ScreenshotsOfANewAndAnEditedCard) {
  // The settings give the first custom field its label, and SetCustomValue(0, ...) below fills
  // that same field for the stored card. The label has to be set before the dialog opens to appear
  // in the pictures.
  settings.sp_customcardfieldname1 = L"Birthday";
  CardInfo fresh;
  fresh.cardType = kCardNormal;
  fresh.SetField(kFieldMobile1, std::string("13800001111"));
  Open(fresh);
  // Only the saving is checked; how the dialog looks is left to whoever opens the picture.
  EXPECT_TRUE(SaveScreenshot(*dialog, "card-dialog-new.png"));

  CardInfo* stored = AddIn(6, L"Jane Doe", "13800001111");
  // Fills fields of several kinds, among them an address with a line break, so that the picture
  // shows one-row and taller boxes with text in them.
  const std::pair<int, std::wstring> fields[] = {
      {kFieldMobile2, L"13900002222"},        {kFieldOffice1, L"01066667777"},     {kFieldExtension, L"801"},
      {kFieldHome, L"01088886666"},            {kFieldEmail, L"jane@example.org"},  {kFieldCompany, L"Acme Trading"},
      {kFieldPosition, L"Sales, manager"},     {kFieldQq, L"12345678"},             {kFieldHomePostcode, L"100081"},
      {kFieldCompanyAddress, L"1 Main Street\nHaidian, Beijing"},                   {kFieldMemo, L"Prefers calls after 10 am."},
  };
  for (const auto& [field, text] : fields) stored->SetField(field, text);
  stored->SetCustomValue(0, L"1 May");
  stored->cardType = kCardVip;
  Open(*stored);
  EXPECT_TRUE(SaveScreenshot(*dialog, "card-dialog-edit.png"));
}

}  // namespace

// The call-notes dialog over a call log and card store of its own: which calls are listed, what
// survives a rebuild, the operators, the card's text, the note files written on OK, and a
// picture of the dialog over the default skin.
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/language.h"
#include "mainwnd/duvoz_note_dlg.h"
#include "mainwnd/qt_app.h"
#include "mainwnd/rules/phone_status.h"
#include "shell/duvoz_note_entry.h"
#include "support/test_support.h"
#include "tests/mainwnd/call_history_fakes.h"
#include "tests/ui/default_skin_fixture.h"
#include "ui/enhanced_list.h"
#include "ui/link_button.h"
#include "ui/skinned_edit.h"

namespace lindro::test {
namespace {

namespace fs = std::filesystem;

// Runs the call-notes model, and the dialog built on it, against the base fixture's call log and
// card store, and checks both the listed rows and the note files left on disk. A test makes calls,
// plants notes through the manager, has the model build its list, plays clicks and typing, then
// saves. A click has to come before typing, because typed text goes to the current row. The
// message box presenter, the dialog entry, the skin language and the skin manager outlive a single
// test, so the fixture sets them up before each test and puts them back afterwards.
class DuvozNoteTest : public CallLogTest {
 protected:
  DuvozNoteTest() {
    QtApp();
    SetMessageBoxPresenter(boxes_);
    DuvozNoteEntry::Reset();
    SetSkinLanguageId(1033);
    GetSkinManager().Reset();
    GetSkinManager().SetLookupObserver(&fallbacks_);
    manager_->Load();
  }
  // This body runs before the members are destroyed, so the environment override and the fallback
  // recorder still exist while the skin manager is reset.
  ~DuvozNoteTest() override {
    GetSkinManager().Reset();
    SetSkinLanguageId(std::nullopt);
    DuvozNoteEntry::Reset();
    SetMessageBoxPresenter(nullptr);
  }

  // Five calls of the card's number, the oldest first; returned newest first.
  std::vector<CallRegister*> FiveCalls() {
    std::vector<CallRegister*> calls;
    for (int i = 0; i < 5; ++i) {
      // The types cycle 0, 1, 2, 0, 1, so the newest call (i = 4) has type 1.
      CallRegister* entry = Add(L"13800138000", static_cast<CallRegisterType>(i % 3));
      // Hours run from 9 to 13, which makes calls[0] the 13:00 call and calls[4] the 09:00 one.
      // Tests below look for these times in rows and messages.
      entry->time.hour = static_cast<uint8_t>(9 + i);
      calls.insert(calls.begin(), entry);
    }
    return calls;
  }
  // Reduces the rows to their ids, so one comparison checks membership, order and the absence of
  // duplicates.
  std::vector<uint32_t> Ids(const DuvozNoteModel& model) const {
    std::vector<uint32_t> ids;
    for (const auto& row : model.rows()) ids.push_back(row.id);
    return ids;
  }
  fs::path Note(uint32_t id) const { return CallRegisterManager::GetNoteFilePath(id).Native(); }

  // Members are initialized before the constructor body, so the program directory is already set
  // when the body touches the skin manager and loads the log.
  ScopedEnv shipped_{"LINDRO_APP_DIR", DistDir().string()};
  FallbackRecorder fallbacks_;
  std::shared_ptr<ScriptedMessageBoxes> boxes_ = std::make_shared<ScriptedMessageBoxes>();
  // Has the same number as the calls of FiveCalls, which is what ties those calls to this card.
  CardInfo* card_ = AddCard(L"Wang", L"Acme", {{kFieldMobile1, "13800138000"}});
};

TEST_F(DuvozNoteTest, TheNewestCallAndThoseWithNotesOrAllCalls) {
  const std::vector<CallRegister*> calls = FiveCalls();
  // The text arguments are the note's first line, its operator and its summary, the same order in
  // which ReadNote hands them back.
  ASSERT_TRUE(manager_->WriteNote(calls[1]->id, L"", L"Ann", L"second"));
  ASSERT_TRUE(manager_->WriteNote(calls[3]->id, L"", L"", L"fourth"));
  // The same whether opened for the card or for the newest call.
  for (CallRegister* call : {static_cast<CallRegister*>(nullptr), calls[0]}) {
    DuvozNoteModel model(*manager_, card_, call, "13800138000");
    model.BuildNoteList();
    // calls[0] has no note and is listed for being the newest; calls[2] and calls[4] have none
    // either and stay out until show-all.
    EXPECT_EQ(Ids(model), (std::vector<uint32_t>{calls[0]->id, calls[1]->id, calls[3]->id}));
    EXPECT_EQ(model.rows()[1].summary, L"second");
    EXPECT_EQ(model.rows()[1].op, L"Ann");
    EXPECT_EQ(model.rows()[0].image, DuvozNoteModel::kFirstTypeImage + calls[0]->type);
    model.OnShowAll(true);
    EXPECT_EQ(Ids(model),
              (std::vector<uint32_t>{calls[0]->id, calls[1]->id, calls[2]->id, calls[3]->id, calls[4]->id}));
    EXPECT_EQ(model.rows()[4].time, L"2026-12-14 09:00");
  }
}

TEST_F(DuvozNoteTest, WithoutACardOnlyCallsOfExactlyTheNumber) {
  CallRegister* unknown = Add(L"", kCallMissed);
  ASSERT_EQ(unknown->cardId, 0);
  // An empty number without a card must match nothing, even though the log holds a call whose
  // number is empty too.
  DuvozNoteModel nothing(*manager_, nullptr, unknown, "");
  nothing.BuildNoteList();
  EXPECT_TRUE(nothing.rows().empty());

  CallRegister* older = Add(L"13912345678", kCallAnswered);
  // One digit more and one digit less than the number sought: a prefix comparison in either
  // direction would list one of them.
  Add(L"139123456789", kCallAnswered);
  Add(L"1391234567", kCallAnswered);
  CallRegister* newer = Add(L"13912345678", kCallDialed);
  ASSERT_EQ(newer->cardId, 0);
  DuvozNoteModel model(*manager_, nullptr, newer, "13912345678");
  // With show-all on, a missing note cannot be what keeps a call out, so the result depends on the
  // number alone.
  model.OnShowAll(true);
  EXPECT_EQ(Ids(model), (std::vector<uint32_t>{newer->id, older->id}));
}

TEST_F(DuvozNoteTest, OkWritesTypedNotesAndDeletesClearedOnes) {
  const std::vector<CallRegister*> calls = FiveCalls();
  ASSERT_TRUE(manager_->WriteNote(calls[1]->id, L"", L"Ann", L"old"));
  DuvozNoteModel model(*manager_, card_, nullptr, "");
  model.BuildNoteList();
  // The list holds calls[0] as the newest and calls[1] for its note, so row 1 is the call whose
  // note is cleared.
  model.OnListClick(1, DuvozNoteModel::kColumnTime);
  model.OnSummaryChanged(L"");
  // Summary and operator are both empty now, and saving such a row removes its file instead of
  // leaving an empty note.
  model.OnOperatorChanged(L"");
  model.OnListClick(0, DuvozNoteModel::kColumnSummary);
  model.OnSummaryChanged(L"call back\r\ntomorrow");
  EXPECT_TRUE(model.SaveNotes().empty());
  EXPECT_FALSE(fs::exists(Note(calls[1]->id)));
  std::wstring line1, line2, summary;
  ASSERT_TRUE(manager_->ReadNote(calls[0]->id, line1, line2, summary));
  // The first line of a saved note is the call's time as the row shows it.
  EXPECT_EQ(line1, model.rows()[0].time);
  EXPECT_EQ(summary, L"call back\r\ntomorrow");
}

// A note written in GBK, read under code page 1252 (which cannot decode 0x81, 0x8D, 0x8F, 0x90 and
// 0x9D): looked at and left alone, it keeps its bytes on OK; the note typed into is written.
TEST_F(DuvozNoteTest, ANoteLeftAloneKeepsItsBytes) {
  platform::codepage::SetAnsiCodePage(platform::codepage::kWestern);
  const std::vector<CallRegister*> calls = FiveCalls();
  // 王五, then 丂岪廆怈滰 回电.
  const std::string gbk =
      "2024-01-05 09:30\r\n\xCD\xF5\xCE\xE5\r\n\x81\x40\x8D\x40\x8F\x40\x90\x40\x9D\x40 \xBB\xD8\xB5\xE7";
  // No note has been written through the manager in this test, so the directory may not exist yet.
  fs::create_directories(Note(calls[1]->id).parent_path());
  // The bytes go to disk directly, since WriteNote takes wide text and could not be given these
  // exact bytes.
  WriteFileBytes(Note(calls[1]->id), gbk);
  DuvozNoteModel model(*manager_, card_, nullptr, "");
  model.BuildNoteList();
  ASSERT_EQ(Ids(model), (std::vector<uint32_t>{calls[0]->id, calls[1]->id}));
  // Choosing the row and leaving it again must not count as an edit; saving the decoded text would
  // replace the bytes that code page 1252 cannot represent.
  model.OnListClick(1, DuvozNoteModel::kColumnSummary);
  model.OnListClick(0, DuvozNoteModel::kColumnSummary);
  model.OnSummaryChanged(L"typed");
  EXPECT_TRUE(model.SaveNotes().empty());
  EXPECT_EQ(ReadFileBytes(Note(calls[1]->id)), gbk);
  std::wstring line1, line2, summary;
  ASSERT_TRUE(manager_->ReadNote(calls[0]->id, line1, line2, summary));
  EXPECT_EQ(summary, L"typed");
}

TEST_F(DuvozNoteTest, TypedTextsSurviveShowAllSwitches) {
  const std::vector<CallRegister*> calls = FiveCalls();
  DuvozNoteModel model(*manager_, card_, nullptr, "");
  // Without show-all, calls[2] would not be listed and row 2 would not exist.
  model.OnShowAll(true);
  // Typed into the third call, which has neither note nor operator, then another row chosen.
  model.OnListClick(2, DuvozNoteModel::kColumnSummary);
  model.OnSummaryChanged(L"typed");
  model.OnListClick(0, DuvozNoteModel::kColumnSummary);
  model.OnShowAll(false);
  // Still listed without show-all: OK must be able to save it.
  EXPECT_EQ(Ids(model), (std::vector<uint32_t>{calls[0]->id, calls[2]->id}));
  model.OnShowAll(true);
  ASSERT_EQ(model.rows().size(), 5u);
  EXPECT_EQ(model.rows()[2].summary, L"typed");
  // The chosen row is kept through both rebuilds as well as the typed text.
  EXPECT_EQ(model.currentRow(), 0);
  EXPECT_TRUE(model.SaveNotes().empty());
  EXPECT_TRUE(fs::exists(Note(calls[2]->id)));
  // Listing a call is not enough to create a file for it; calls[4] was shown but never typed into.
  EXPECT_FALSE(fs::exists(Note(calls[4]->id)));
}

TEST_F(DuvozNoteTest, OperatorsOnceEachSortedAndChosenIntoTheRow) {
  const std::vector<CallRegister*> calls = FiveCalls();
  ASSERT_TRUE(manager_->WriteNote(calls[1]->id, L"", L"Zhao", L"a"));
  ASSERT_TRUE(manager_->WriteNote(calls[2]->id, L"", L"Ann", L"b"));
  ASSERT_TRUE(manager_->WriteNote(calls[3]->id, L"", L"Zhao", L"c"));
  DuvozNoteModel model(*manager_, card_, nullptr, "");
  model.BuildNoteList();
  // The result tells whether the click calls for the operator choices: false for the summary
  // column, true for the operator column.
  EXPECT_FALSE(model.OnListClick(0, DuvozNoteModel::kColumnSummary));
  ASSERT_TRUE(model.OnListClick(0, DuvozNoteModel::kColumnOperator));
  EXPECT_EQ(model.operatorChoices(), (std::vector<std::wstring>{L"Ann", L"Zhao"}));
  // Row 0 has no operator yet, so none of the choices is marked.
  EXPECT_EQ(model.chosenOperator(), -1);
  model.OnOperatorChosen(1);
  EXPECT_EQ(model.rows()[0].op, L"Zhao");
  EXPECT_EQ(model.op(), L"Zhao");
  // Only indexes 0 and 1 exist here; one out of range leaves the operator as it was.
  model.OnOperatorChosen(7);
  EXPECT_EQ(model.op(), L"Zhao");
  // A click on no row ends the editing.
  model.OnListClick(-1, -1);
  EXPECT_FALSE(model.editsEnabled());
  EXPECT_EQ(model.currentRow(), -1);
}

// The card's text speaks the interface's language: its captions and its colon.
TEST_F(DuvozNoteTest, TheCardsTextSpeaksTheLanguageOfTheCatalog) {
  ScopedEnv program("LINDRO_APP_DIR", DistDir().string());
  CardInfo* card = AddCard(L"Wang", L"Acme", {{kFieldMobile1, "13800138001"}});
  // Captions are right-aligned to nine characters: five blanks and the four of "Name", or seven
  // blanks and two Chinese characters.
  const struct {
    uint16_t language;
    std::wstring first;
  } cases[] = {{kLanguageEnglishUs, L"     Name:Wang"},
               {kLanguageChineseSimplified, L"       \u59d3\u540d\uff1aWang"},
               {kLanguageChineseTraditional, L"       \u59d3\u540d\uff1aWang"}};
  for (const auto& c : cases) {
    // FormatCardInfoText takes no language argument, so the manager for the case has to exist
    // before the text is made.
    LanguageManager language(DistDir(), c.language);
    const std::wstring text = FormatCardInfoText(*card);
    EXPECT_EQ(text.substr(0, c.first.size()), c.first) << c.language;
    EXPECT_NE(text.find(c.language == kLanguageChineseTraditional ? L"\u884c\u52d5\u96fb\u8a711"
                        : c.language == kLanguageEnglishUs        ? L"Mobile1"
                                                                  : L"\u79fb\u52a8\u7535\u8bdd1"),
              std::wstring::npos)
        << c.language;
  }
}

TEST_F(DuvozNoteTest, TheCardsFieldsTwoALine) {
  CardInfo* card = AddCard(L"Wang", L"Acme", {{kFieldMobile1, "13800138001"}});
  // A value is padded to 32 characters: the four of "Wang" or "Acme" and 28 blanks. The last value
  // is padded too, with no line break after it.
  const std::wstring blanks28(28, L' ');
  EXPECT_EQ(FormatCardInfoText(*card),
            L"     Name:Wang" + blanks28 + L"  Mobile1:13800138001\r\n" + L"Company name:Acme" + blanks28);
  DuvozNoteModel model(*manager_, nullptr, nullptr, "");
  model.ShowCardInfo();
  EXPECT_EQ(model.cardInfo(), L"");
}

TEST_F(DuvozNoteTest, TheCardsFieldsStayWholeAndTheBoxScrollsSideways) {
  // The company's address longer than its column, beside the company.
  CardInfo* card =
      AddCard(L"Wang", L"Northwind Trading",
              {{kFieldEmail, "wang.fang@northwind.example.com"}, {kFieldCompanyAddress, std::string(64, 'a')}});
  DuvozNoteDlg dialog(nullptr, card, nullptr, "", manager_.get());
  dialog.show();
  // Lets the pending show and layout events run, since the sizes compared below are settled only
  // then.
  QApplication::processEvents();
  QWidget* fields = dialog.cardFields();
  QScrollArea* box = dialog.cardBox();
  ASSERT_EQ(dialog.cardFieldLabels().size(), 8u) << "a caption and a value for each of four fields";
  // Every text is whole; the box scrolls to the end of the longest row.
  for (QLabel* label : dialog.cardFieldLabels())
    EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
  // Establishes that the content really is wider than the box; otherwise the scroll range below
  // would prove nothing.
  EXPECT_GT(fields->width(), box->viewport()->width());
  EXPECT_GE(box->horizontalScrollBar()->maximum(), fields->width() - box->viewport()->width());
  EXPECT_LE(fields->minimumSizeHint().height(), box->viewport()->height());
}

// The card's fields are set in the dialog's own, proportional font, not a fixed-pitch one, and line
// up by their captions and values, two to a row, in every language.
TEST_F(DuvozNoteTest, TheCardsFieldsAreSetInTheDialogsFontAndLineUp) {
  ScopedEnv program("LINDRO_APP_DIR", DistDir().string());
  CardInfo* card = AddCard(L"\u674e\u4f1f Li Wei", L"\u5317\u4eac\u79d1\u6280\u6709\u9650\u516c\u53f8",
                           {{kFieldMobile1, "13800138001"}, {kFieldOffice1, "01062345678"}});
  for (const char* catalog : {"en_US", "zh_CN", "zh_TW"}) {
    SCOPED_TRACE(catalog);
    ResetLanguageManager();
    // Called for its effect, not its result: after the reset a manager must exist again before the
    // catalog is switched.
    GetLanguageManager();
    SetCatalogLanguage(catalog);
    DuvozNoteDlg dialog(nullptr, card, nullptr, "", manager_.get());
    dialog.show();
    QApplication::processEvents();
    const std::vector<QLabel*>& labels = dialog.cardFieldLabels();
    ASSERT_EQ(labels.size(), 8u);
    // Read after the switch, because the captions come in the language current at the time of the
    // call.
    const std::vector<CardInfoField> shown = CardInfoFields(*card);
    for (size_t i = 0; i < labels.size(); ++i) {
      QLabel* label = labels[i];
      // Labels alternate caption and value, so label 5 is the value of field 2.
      EXPECT_EQ(label->text().toStdWString(), i % 2 == 0 ? shown[i / 2].caption : shown[i / 2].value);
      EXPECT_FALSE(QFontInfo(label->font()).fixedPitch()) << label->text().toStdString();
      EXPECT_EQ(label->font().family(), dialog.font().family()) << label->text().toStdString();
    }
    // Fields 0 and 2 stand in the first column, 1 and 3 in the second: the captions end where the
    // values begin, each column at one place.
    for (size_t field = 0; field + 2 < 4; ++field) {
      QLabel* caption = labels[field * 2];
      QLabel* value = labels[field * 2 + 1];
      QLabel* below = labels[(field + 2) * 2 + 1];
      EXPECT_EQ(value->x(), below->x()) << field;
      EXPECT_LE(caption->geometry().right(), value->x()) << field;
      EXPECT_LT(value->y(), below->y()) << field;
    }
    EXPECT_EQ(labels[0]->y(), labels[2]->y()) << "two fields a row";
    EXPECT_TRUE(SaveScreenshot(dialog, std::string("call-notes-card-") + catalog + ".png"));
  }
  ResetLanguageManager();
}

TEST_F(DuvozNoteTest, TheDialogStaysOpenWhenANoteCannotBeWritten) {
  const std::vector<CallRegister*> calls = FiveCalls();
  ASSERT_TRUE(manager_->WriteNote(calls[3]->id, L"", L"Ann", L"earlier talk"));
  // A directory standing at the note's own path makes writing the file fail.
  fs::create_directories(Note(calls[0]->id));
  int opened = 0;
  // The first callback opens a card dialog and the last reports how many are open; the button
  // shows only because one is registered and the count is 0.
  DuvozNoteEntry::SetCardDialogs({[&](QWidget*, CardInfo*) { return ++opened > 0; }, {}, [] { return 0; }});
  {
    DuvozNoteDlg dialog(nullptr, card_, calls[0], "13800138000", manager_.get());
    EXPECT_EQ(DuvozNoteEntry::OpenCount(), 1);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.objectName(), QStringLiteral("3071"));
    EXPECT_EQ(dialog.list()->GetItemCount(), 2);
    EXPECT_EQ(dialog.list()->GetColumnHeading(2), L"Operator");
    EXPECT_EQ(dialog.model().currentRow(), 0);
    EXPECT_TRUE(dialog.cardButton()->isVisible());
    ASSERT_FALSE(dialog.cardFieldLabels().empty());
    EXPECT_EQ(dialog.cardFieldLabels()[0]->text(), QStringLiteral("Name:"));
    // The edit uses bare line feeds, while the list, the model and the file carry CR LF, so the
    // text is converted on the way in.
    dialog.summaryEdit()->setPlainText(QStringLiteral("wants a quote\nby Friday"));
    dialog.operatorEdit()->setText(QStringLiteral("Li"));
    EXPECT_EQ(dialog.list()->GetItemText(0, 1), L"wants a quote\r\nby Friday");
    dialog.cardButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(SaveScreenshot(dialog, "call-notes.png"));

    dialog.OnOK();
    // One failed note gives one message, and it names the call by its time, 13:00 for calls[0].
    // The dialog keeps the typed text so that OK can be tried again.
    ASSERT_EQ(boxes_->shown.size(), 1u);
    EXPECT_NE(boxes_->shown[0].text.find(L"2026-12-14 13:00"), std::wstring::npos);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.model().rows()[0].summary, L"wants a quote\r\nby Friday");
    // The other note was written all the same; with the way clear OK closes.
    fs::remove(Note(calls[0]->id));
    dialog.OnOK();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(DuvozNoteEntry::OpenCount(), 0);
  std::wstring line1, line2, summary;
  ASSERT_TRUE(manager_->ReadNote(calls[0]->id, line1, line2, summary));
  EXPECT_EQ(line2, L"Li");
  EXPECT_EQ(fallbacks_.fallbacks, std::vector<std::wstring>{});
}

TEST_F(DuvozNoteTest, TheCardButtonHidesWhileACardDialogIsOpenOrNoneExists) {
  FiveCalls();
  // The first pass has no card dialog registered, as the fixture's reset left it; the second has
  // one registered that reports one already open.
  for (const bool registered : {false, true}) {
    if (registered) DuvozNoteEntry::SetCardDialogs({[](QWidget*, CardInfo*) { return true; }, {}, [] { return 1; }});
    DuvozNoteDlg dialog(nullptr, card_, nullptr, "", manager_.get());
    dialog.show();
    QApplication::processEvents();
    EXPECT_FALSE(dialog.cardButton()->isVisible());
  }
}

TEST_F(DuvozNoteTest, TheCallerWindowsOpenTheRegisteredDialog) {
  // Cleared first, so that the hook found below can only come from the install call.
  PhoneStatusImpl::SetCallerDialogs({});
  InstallDuvozNoteDialog();
  EXPECT_TRUE(DuvozNoteEntry::Available());
  EXPECT_TRUE(static_cast<bool>(PhoneStatusImpl::GetCallerDialogs().duvozNote));
  std::vector<std::string> opened;
  // The runner stands in for the dialog, so no window opens and the number can be followed from
  // the caller hook to the entry.
  DuvozNoteEntry::SetRunner(
      [&](QWidget*, CardInfo*, CallRegister*, const std::string& number) { opened.push_back(number); });
  PhoneStatusImpl::GetCallerDialogs().duvozNote(nullptr, card_, nullptr, "5551234");
  EXPECT_EQ(opened, std::vector<std::string>{"5551234"});
  // The fixture's destructor does not clear the caller hooks, so the test does it itself.
  PhoneStatusImpl::SetCallerDialogs({});
}

}  // namespace
}  // namespace lindro::test

// The card dialog's rules without its window, over a card and category store of their own: the
// required name, the duplicate warning, the default SMS number, the cut while typing (which never
// cuts a stored text) and what reaches the card and the settings.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/clipboard.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "card_class_fixture.h"
#include "contacts/card_dialog_model.h"

namespace {

using namespace cardctl;

// One message box as it was asked for. A test compares all three parts, since the same function
// can raise an error box in one case and a warning in another.
struct Box {
  std::wstring text, caption;
  uint32_t style;
};

// Answers from a script, OK once it runs out.
struct ScriptedBoxes : IMessageBoxPresenter {
  // Each box takes one answer from the front, so the order here is the order in which the boxes
  // appear.
  std::deque<int> answers;
  // Grows over the whole test, so a test that looks at the first entry after earlier boxes clears
  // the list beforehand.
  std::vector<Box> shown;
  int Show(PromptParent, const std::wstring& text, const std::wstring& caption, uint32_t style) override {
    shown.push_back({text, caption, style});
    // A test that gives no answers is thus one where the user accepts each warning, and a script
    // may hold just the refusals that matter.
    if (answers.empty()) return msgbox::kIdOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

// Keeps each text instead of touching the desktop's clipboard, and reports success so that the
// caller takes its normal path.
struct FakeClipboard : IClipboard {
  std::vector<std::wstring> copies;
  bool SetText(const std::wstring& text, PromptParent) override {
    copies.push_back(text);
    return true;
  }
};

// Counts occurrences that do not overlap: the search goes on behind the match just found, so "aa"
// is in "aaaa" twice. The part must not be empty, or the search would never move on.
std::size_t Count(const std::wstring& text, const std::wstring& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class CardDialogModelTest : public lindro::test::CardClassStoreTest {
 protected:
  // The base is set up first and torn down last, so the two fakes are installed only while its
  // stores stand.
  void SetUp() override {
    CardClassStoreTest::SetUp();
    classes->BuildDefaultTree();
    SetMessageBoxPresenter(boxes);
    SetClipboard(clipboard);
  }
  void TearDown() override {
    // Both fakes are taken out again, in the reverse order, so that no later test reports to the
    // objects of this one.
    SetClipboard(nullptr);
    SetMessageBoxPresenter(nullptr);
    CardClassStoreTest::TearDown();
  }
  // Returns the model as the dialog has it once it is open. The model writes to the caller's card
  // on OK, and Load may already correct the card's category, so the card has to outlive the model
  // and is not untouched after this call.
  std::unique_ptr<CardDialogModel> Open(CardInfo& card) {
    auto model = std::make_unique<CardDialogModel>(card, *cards, *classes, settings);
    model->Load();
    return model;
  }

  std::shared_ptr<ScriptedBoxes> boxes = std::make_shared<ScriptedBoxes>();
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  // The captions of the custom fields live here and not in a card: the model shows them from this
  // record and OK writes them back to it.
  SettingsRecord settings;
};

// Only the blanks at the end go: "  Bob \t" is stored as "  Bob", with its leading blanks. A name
// of nothing but blanks is empty after that cut, so it is refused, and the card keeps the empty
// name it had.
TEST_F(CardDialogModelTest, ANameOfBlanksIsRefusedAndTheNameIsSavedRightTrimmed) {
  struct Case {
    std::wstring typed;
    bool saved;
    std::wstring stored;
  };
  const Case cases[] = {{L"", false, L""}, {L"   ", false, L""}, {L" \t\n", false, L""}, {L"  Bob \t", true, L"  Bob"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "name [" << std::string(c.typed.begin(), c.typed.end()) << "]");
    CardInfo card;
    auto model = Open(card);
    model->SetText(kName, c.typed);
    // All cases share one list of boxes; without this the count below would include the boxes of
    // the cases before.
    boxes->shown.clear();
    EXPECT_EQ(model->OnOK(nullptr), c.saved);
    EXPECT_EQ(card.name, c.stored);
    if (!c.saved) {
      ASSERT_EQ(boxes->shown.size(), 1u);
      EXPECT_EQ(boxes->shown[0].text, Translate("Edit or new card error: \"FullName\" field is required"));
      EXPECT_EQ(boxes->shown[0].caption, Translate("Data error"));
      EXPECT_EQ(boxes->shown[0].style, msgbox::kOk | msgbox::kIconError);
    }
  }
}

// Two rules meet here. An equal name counts even for a card in the Trash, which brings in the
// second Alice; an equal number counts in whichever number field it stands, which brings in Dave,
// but not for Carol in the Trash. Erin shares neither.
TEST_F(CardDialogModelTest, DuplicatesLeaveOutTheCardItselfAndTrashCardsThatOnlyShareANumber) {
  CardInfo* alice = AddIn(5, L"Alice", "13800001111");
  CardInfo* trashedAlice = Add(L"Alice", {}, true);
  Add(L"Carol", {{kFieldMobile2, "13800001111"}}, true);  // in the Trash, same number only
  CardInfo* dave = Add(L"Dave", {{kFieldOffice1, "13800001111"}});
  Add(L"Erin", {{kFieldMobile1, "13900009999"}});

  auto model = Open(*alice);
  // The duplicates come in the order in which the cards were added.
  EXPECT_EQ(model->FindDuplicates(), (CardList{trashedAlice, dave}));
  const std::wstring warning = model->DuplicateWarning(model->FindDuplicates());
  EXPECT_NE(warning.find(L"2 at total"), std::wstring::npos) << std::string(warning.begin(), warning.end());
  // Of the two cards listed only the second Alice is in the Trash, so the mark appears once.
  EXPECT_EQ(Count(warning, Translate("(Trash)")), 1u);
  EXPECT_EQ(Count(warning, L"Cards/Colleague\n"), 0u);  // only Alice herself is a colleague

  // Cancel keeps the dialog open and the card as it was; OK saves.
  model->SetText(kMemo, L"changed");
  // A single answer for two calls: the first box is cancelled, and the second finds the script
  // used up and gets OK.
  boxes->answers = {msgbox::kIdCancel};
  EXPECT_FALSE(model->OnOK(nullptr));
  // The warning comes before anything is written, so a cancelled save leaves no part of the edit
  // in the card.
  EXPECT_TRUE(alice->Text(kFieldMemo).empty());
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].caption, Translate("Warning"));
  EXPECT_EQ(boxes->shown[0].style, msgbox::kOkCancel | msgbox::kIconWarning);
  EXPECT_TRUE(model->OnOK(nullptr));
  EXPECT_EQ(alice->Text(kFieldMemo), L"changed");
}

TEST_F(CardDialogModelTest, FourDuplicatesAreCountedAndThreeListed) {
  // Category 6 is the one whose path the warning shows as Cards/Friend.
  for (int i = 0; i < 4; ++i) AddIn(6, L"Bob");
  CardInfo card;
  auto model = Open(card);
  // The new card itself still has no name; the search goes by the text typed in the dialog.
  model->SetText(kName, L"Bob");
  const std::wstring warning = model->DuplicateWarning(model->FindDuplicates());
  EXPECT_NE(warning.find(L"4 at total, only first 3 is listed:\n"), std::wstring::npos);
  // Each listed card has one separator line, so three of them mean three entries, although the
  // total says four.
  EXPECT_EQ(Count(warning, L"-----------------------------------------\n"), 3u);
  EXPECT_EQ(Count(warning, L"Cards/Friend\n"), 3u);
  EXPECT_EQ(warning.find(L'\r'), std::wstring::npos);
}

TEST_F(CardDialogModelTest, TheDefaultSmsNumberIsANonEmptyOneOfTheFive) {
  CardInfo card;
  card.name = L"Ann";
  auto model = Open(card);
  model->SetText(kHome, L"01088886666");
  // Office1 is empty: the notice, the index stays.
  EXPECT_FALSE(model->ChooseSmsNumber(2, nullptr));
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].text, Translate("Empty field or extension number cannot be set as defualt sms number"));
  EXPECT_EQ(boxes->shown[0].style, msgbox::kOk | msgbox::kIconWarning);
  EXPECT_EQ(model->SmsIndex(), 0);
  // Index 4 is the home number. It has been typed but not saved, so the choice is checked against
  // the dialog's text and not against the card.
  EXPECT_TRUE(model->ChooseSmsNumber(4, nullptr));
  EXPECT_TRUE(model->OnOK(nullptr));
  EXPECT_EQ(card.smsRecvIndex, 4);
  EXPECT_EQ(card.Number(kFieldHome), "01088886666");
}

// The cut depends on the text before the edit. If that was within the limit, the end is cut off:
// an "x" put before 32 letters stays and the last letter goes. If it was already longer, it may
// not grow, and the edit is undone: 600 letters with one more typed are the same 600 again. The
// caret goes back by the number of characters cut, here from 11 to 10.
TEST_F(CardDialogModelTest, TypingStopsAtTheLimitButAStoredTextIsNeverCut) {
  const CardDialogControl& email = *FindCardDialogControl(kEmail);
  const CardDialogControl& memo = *FindCardDialogControl(kMemo);
  const std::wstring full(32, L'e');
  const std::wstring stored(600, L'm');
  struct Case {
    const char* what;
    const CardDialogControl& control;
    std::wstring before, after;
    int caret;
    std::wstring text;
    int expectedCaret;
  };
  const Case cases[] = {
      {"33rd character cut back", email, full, full + L"x", 33, full, 32},
      {"typed in the middle: the end goes", email, full, L"x" + full, 1, L"x" + full.substr(0, 31), 0},
      {"within the limit", email, L"ab", L"abc", 3, L"abc", 3},
      {"line ends count as one", memo, std::wstring(509, L'a'), std::wstring(509, L'a') + L"\nb", 511,
       std::wstring(509, L'a') + L"\nb", 511},
      {"a stored long memo keeps its end", memo, stored, stored.substr(0, 10) + L"x" + stored.substr(10), 11, stored, 10},
      {"a stored long memo may shrink", memo, stored, stored.substr(1), 0, stored.substr(1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TypedText typed = CardDialogModel::LimitTyped(c.control, c.before, c.after, c.caret);
    EXPECT_EQ(typed.text, c.text);
    EXPECT_EQ(typed.caret, c.expectedCaret);
    // The model reports a change exactly when its text differs from what the control now holds, so
    // a control needs no rewriting after an edit within the limit.
    EXPECT_EQ(typed.changed, c.text != c.after);
  }
}

TEST_F(CardDialogModelTest, ALongStoredMemoAndAVanishedCategorySurviveAnEditOfAnotherField) {
  CardInfo* card = AddIn(77, L"Zed");
  // 602 characters with the line end as two, 601 once the dialog has made it a single line feed.
  // That is the one change the memo may undergo.
  card->SetField(kFieldMemo, std::wstring(300, L'a') + L"\r\n" + std::wstring(300, L'b'));
  card->SetCustomValue(1, L"value");
  settings.sp_customcardfieldname2 = L"Birthday";
  auto model = Open(*card);
  // Already the opening moves the card to the root category; it does not wait for OK.
  EXPECT_EQ(card->classId, 0);  // category 77 does not exist
  EXPECT_EQ(model->ClassPath(), L"Cards");
  EXPECT_EQ(model->Text(kMemo), std::wstring(300, L'a') + L"\n" + std::wstring(300, L'b'));
  // Names and values of the custom fields alternate among the controls, so the second pair lies
  // two further on. It is the same pair as caption 2 in the settings and slot 1 in the card.
  EXPECT_EQ(model->Text(kCustomName1 + 2), L"Birthday");
  EXPECT_EQ(model->Text(kCustomValue1 + 2), L"value");

  model->SetText(kCompany, L"Acme");
  model->SetText(kCustomName1 + 2, L"Born");
  model->SetType(kCardVip);
  EXPECT_TRUE(model->OnOK(nullptr));
  EXPECT_EQ(card->Text(kFieldMemo), std::wstring(300, L'a') + L"\n" + std::wstring(300, L'b'));
  EXPECT_EQ(card->Text(kFieldCompany), L"Acme");
  EXPECT_EQ(card->cardType, kCardVip);
  EXPECT_EQ(card->CustomValue(1), L"value");
  EXPECT_EQ(settings.sp_customcardfieldname2, L"Born");
}

TEST_F(CardDialogModelTest, CopyTakesWhatTheControlsHoldAndSaysWhenThereIsNothing) {
  CardInfo card;
  card.name = L"Stored";
  auto model = Open(card);
  model->SetText(kName, L"Typed");
  // A caption typed but not confirmed must not reach the settings through a copy.
  model->SetText(kCustomName1, L"Not written by a copy");
  EXPECT_TRUE(model->Copy(nullptr));
  ASSERT_EQ(clipboard->copies.size(), 1u);
  EXPECT_NE(clipboard->copies[0].find(L"Typed"), std::wstring::npos);
  EXPECT_TRUE(settings.sp_customcardfieldname1.empty());
  EXPECT_EQ(card.name, L"Stored");

  boxes->shown.clear();
  // Blanks count as an empty name here just as they do for OK.
  model->SetText(kName, L"  ");
  EXPECT_FALSE(model->Copy(nullptr));
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].text, Translate("Failed to copy card info.\nCard info or \"FullName\" is empty"));
  EXPECT_EQ(boxes->shown[0].style, msgbox::kOk | msgbox::kIconError);
}

}  // namespace

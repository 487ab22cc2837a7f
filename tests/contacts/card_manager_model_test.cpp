// The contacts window's rules over private card, category and call-log stores, with a view that
// records what it is told.
#include "app/language.h"
#include "card_manager_fixture.h"
#include "support/test_support.h"

namespace lindro::test {
namespace {

// The root lists Ann although she belongs to Friend, so the window opens with a card and its name;
// moving to an empty category must then clear every trace of her.
TEST_F(CardManagerModelTest, AnEmptyCategoryShowsNothingAndGivesTheTreeTheFocus) {
  Card(kClassFriend, L"Ann");
  CardManagerModel& model = Open();
  EXPECT_EQ(model.currentCategory(), kClassRoot);
  ASSERT_EQ(view_.cardRows.size(), 1u);
  EXPECT_EQ(view_.name, L"Ann");

  model.SetFocusMode(CardManagerModel::kFocusCards);
  Select(kClassBusiness);
  // Selecting the empty category has already refreshed once. The focus is put back on the cards so
  // that the direct refresh below has to move it to the tree by itself.
  model.SetFocusMode(CardManagerModel::kFocusCards);
  model.RefreshCards();
  EXPECT_TRUE(view_.cardRows.empty());
  // With no cards there are no pages, and the page number shown drops to 0 too instead of staying
  // at 1.
  EXPECT_EQ(view_.status, L"0 items, page 0/0");
  EXPECT_FALSE(view_.pageButtons);
  EXPECT_EQ(model.focusMode(), CardManagerModel::kFocusTree);
  EXPECT_FALSE(view_.toolbar.recover);
  EXPECT_FALSE(view_.toolbar.removeAll);
  EXPECT_EQ(model.currentCard(), nullptr);
  EXPECT_EQ(view_.name, L"");
  EXPECT_EQ(view_.background, L"bar.nameNOR");
}

// Checks both sides of the page limit: 20 cards fill one page and leave the buttons off, while the
// 21st opens a second page and turns them on.
TEST_F(CardManagerModelTest, PagesHoldTwentyCardsAndNextWraps) {
  struct Case {
    int cards;
    uint32_t pages;
    bool buttons;
    std::wstring status;
  };
  const Case cases[] = {{20, 1, false, L"20 items, page 1/1"}, {21, 2, true, L"21 items, page 1/2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cards);
    // Each case has its own category; in a shared one the second case would count 41 cards.
    const int32_t classId = c.cards == 20 ? kClassColleague : kClassFamily;
    Cards(classId, c.cards);
    // Opened once, after the first case's cards. The second case adds its cards while the model is
    // running, so Select has to pick them up.
    if (!model_) Open();
    Select(classId);
    EXPECT_EQ(model_->pager().pageCount(), c.pages);
    EXPECT_EQ(view_.pageButtons, c.buttons);
    EXPECT_EQ(view_.status, c.status);
    EXPECT_EQ(view_.cardRows.size(), 20u);
  }
  model_->NextPage();
  view_.Settle();
  EXPECT_EQ(view_.cardRows.size(), 1u);
  EXPECT_EQ(view_.status, L"21 items, page 2/2");
  model_->NextPage();
  view_.Settle();
  // The pager counts pages from 0 and the status text from 1, so page 0 here is the 1/2 below.
  EXPECT_EQ(model_->pager().currentPage(), 0u);
  EXPECT_EQ(view_.status, L"21 items, page 1/2");
}

// 25 cards make pages of 20 and 5. Row 19 does not exist on the second page, so the selection
// moves to its last row, 4, which is card 20 + 4 = 24 of the whole list.
TEST_F(CardManagerModelTest, AShorterPageKeepsTheLastRowSelected) {
  Cards(kClassFriend, 25);
  CardManagerModel& model = Open();
  Select(kClassFriend);
  view_.Pick(19);
  EXPECT_EQ(model.currentCard(), model.shownCards()[19]);
  model.NextPage();
  view_.Settle();
  EXPECT_EQ(view_.selected, std::set<int>{4});
  EXPECT_EQ(model.currentRow(), 4);
  EXPECT_EQ(model.currentCard(), model.shownCards()[24]);
  EXPECT_EQ(view_.name, model.shownCards()[24]->name);
}

TEST_F(CardManagerModelTest, RowsShowImageNameDutyAndCompany) {
  CardInfo* vip = Card(kClassFriend, L"Vera", kCardVip);
  vip->SetField(kFieldPosition, L"Chief");
  vip->SetField(kFieldCompany, L"Acme");
  Card(kClassFriend, L"Bert", kCardBlacklisted);
  Card(kClassFriend, L"Nina", kCardNormal);
  Card(kClassFriend, L"Tess", kCardNormal, true);
  Open();
  Select(kClassFriend);
  ASSERT_EQ(view_.cardRows.size(), 3u);  // the Trash card is not shown in its category
  // Rows come in name order, not in the order of adding: Bert (blacklisted, image 4), Nina
  // (normal, 3), Vera (VIP, 5). The picks of rows 2 and 0 below rely on this.
  EXPECT_EQ(view_.cardRows[0].image, 4);
  EXPECT_EQ(view_.cardRows[1].image, 3);
  EXPECT_EQ(view_.cardRows[2].image, 5);
  EXPECT_EQ(view_.cardRows[2].texts, (std::array<std::wstring, 3>{L"Vera", L"Chief", L"Acme"}));
  view_.Pick(2);
  EXPECT_EQ(view_.background, L"bar.nameVIP");
  view_.Pick(0);
  EXPECT_EQ(view_.background, L"bar.nameBlack");
  Select(kClassTrash);
  ASSERT_EQ(view_.cardRows.size(), 1u);
  EXPECT_EQ(view_.cardRows[0].image, 1);
}

// Expected states are given by position, so they depend on the order of ToolbarState's members.
// Each step changes either the category or the focus, to show that the same category gives
// different buttons for the tree and for the cards.
TEST_F(CardManagerModelTest, ToolbarFollowsTheFocusMode) {
  Card(kClassFriend, L"Ann");
  Card(kClassFriend, L"Tess", kCardNormal, true);
  CardManagerModel& model = Open();
  using State = ICardManagerView::ToolbarState;
  Select(kClassFriend);
  EXPECT_EQ(view_.toolbar, (State{true, false, true, true}));
  Select(kClassTrash);
  EXPECT_EQ(view_.toolbar, (State{false, true, false, true}));
  EXPECT_TRUE(model.selectionHasTrash());
  // Only the focus changes here; the category is still Trash, and the flags that were off for the
  // tree come on for the selected card.
  model.SetFocusMode(CardManagerModel::kFocusCards);
  model.UpdateTrashState();
  EXPECT_EQ(view_.toolbar, (State{true, true, true, true}));
  Select(kClassVip);  // no VIP card: the focus goes back to the tree
  EXPECT_EQ(view_.toolbar, (State{false, false, false, false}));
  Select(kClassFriend);
  model.SetFocusMode(CardManagerModel::kFocusCards);
  model.UpdateTrashState();
  EXPECT_EQ(view_.toolbar, (State{true, false, true, true}));
  // No UpdateTrashState follows this time: switching to the calls has to clear the toolbar on its
  // own.
  model.SetFocusMode(CardManagerModel::kFocusCalls);
  EXPECT_EQ(view_.toolbar, (State{}));
}

// The mark needs the SMS module on, a text longer than the internal numbers and a place among
// items 0 to 6. Office1 fails on length with 4 characters; Fax has 11 but is item 8.
TEST_F(CardManagerModelTest, DetailsCarryTheSmsMarkOnlyOnLongTextsOfTheFirstSevenItems) {
  CardInfo* card = Card(kClassFriend, L"Ann");
  card->SetField(kFieldMobile1, std::string("13912345678"));
  card->SetField(kFieldOffice1, std::string("1234"));
  card->SetField(kFieldEmail, L"ann@example.org");
  card->SetField(kFieldFax, std::string("01087654321"));
  for (bool on : {true, false}) {
    SCOPED_TRACE(on);
    smsOn_ = on;
    // The new model starts at the root, so selecting Friend is a real change that fills the
    // details under the new switch setting.
    model_.reset();
    Open();
    Select(kClassFriend);
    EXPECT_EQ(view_.details[2].value, L"13912345678");  // Mobile1
    EXPECT_EQ(view_.details[2].smsMark, on ? L"SMS" : L"");
    EXPECT_EQ(view_.details[0].value, L"1234");  // Office1: not longer than the internal numbers
    EXPECT_EQ(view_.details[0].smsMark, L"");
    EXPECT_EQ(view_.details[4].smsMark, on ? L"SMS" : L"");  // Email
    EXPECT_EQ(view_.details[8].value, L"01087654321");      // Fax
    EXPECT_EQ(view_.details[8].smsMark, L"");
  }
}

// Opening the window also repairs the log: the link to a recording that no longer exists and the
// link to a card that does not have the call's number are both set to 0. Both calls are still
// listed on that first showing.
TEST_F(CardManagerModelTest, CallRowsNameTheFieldOfTheNumberAndDropGoneRecordings) {
  CardInfo* card = Card(kClassFriend, L"Ann");
  card->SetField(kFieldMobile1, std::string("13911111111"));
  card->SetField(kFieldMobile2, std::string("13922222222"));
  // The numbers were set after the card had been added, so the index has to be rebuilt before
  // calls can be matched to Ann by number.
  cards_->RebuildIndex();
  // The log's entries move as it grows: pointers are taken once every entry is there.
  const uint32_t ids[] = {Add(L"13922222222", kCallAnswered)->id, Add(L"", kCallMissed)->id,
                          Add(L"13911111111", kCallDialed)->id, Add(L"13911111111", kCallDialed)->id};
  CallRegister* mobile2 = manager_->FindRecord(ids[0]);
  CallRegister* unknown = manager_->FindRecord(ids[1]);
  CallRegister* gone = manager_->FindRecord(ids[2]);
  CallRegister* kept = manager_->FindRecord(ids[3]);
  mobile2->time = DateTimeInfo{2026, 3, 7, 8, 5, 0, 6};
  mobile2->duration = 65;
  // This call has no number to match, so it is tied to Ann by hand; that gets it listed, and the
  // link is then cleared.
  unknown->cardId = IdOf(card);
  gone->recordingId = 4242;  // a recording no longer in the list
  manager_->LinkRecording(kept, recordings_->AddRecording(kRecordingCall));

  Open();  // the root shows Ann
  ASSERT_EQ(view_.callRows.size(), 4u);  // newest first
  // Newest first reverses the order of adding: row 0 is kept, 1 is gone, 2 is unknown and 3 is
  // mobile2.
  EXPECT_EQ(view_.callRows[0].texts[1], L"Y");
  EXPECT_EQ(view_.callRows[0].texts[2], L"Mobile1");
  EXPECT_EQ(view_.callRows[0].image, 9);
  EXPECT_EQ(view_.callRows[1].texts[1], L"");
  EXPECT_EQ(gone->recordingId, 0);
  EXPECT_EQ(view_.callRows[2].texts[2], L"Unknown Number");
  EXPECT_EQ(unknown->cardId, 0);
  // The field caption comes from comparing the call's number with the card's fields, here the
  // second mobile. The time is written with a two-digit year and without seconds.
  EXPECT_EQ(view_.callRows[3].texts, (std::array<std::wstring, 5>{L"", L"", L"Mobile2", L"26-03-07 08:05", FormatDuration(65)}));
  EXPECT_EQ(view_.callRows[3].image, 8);
  EXPECT_EQ(view_.callSelected, 0);
  ASSERT_FALSE(player_.sets.empty());
  // The first call is selected on opening, and that alone hands its recording to the player,
  // titled with the file's base name.
  EXPECT_EQ(player_.sets.back().title, recordings_->GetRecordingFilePath(*manager_->GetRecording(kept->recordingId)).BaseName());
}

// The call list speaks the interface's language: the recording mark as the call history writes
// it, the number's field by its short caption.
TEST_F(CardManagerModelTest, TheCallListSpeaksTheLanguageOfTheCatalog) {
  ScopedEnv program("LINDRO_APP_DIR", DistDir().string());
  CardInfo* card = Card(kClassFriend, L"Ann");
  card->SetField(kFieldMobile1, std::string("13911111111"));
  cards_->RebuildIndex();
  manager_->LinkRecording(Add(L"13911111111", kCallDialed), recordings_->AddRecording(kRecordingCall));
  const struct {
    uint16_t language;
    const wchar_t* recorded;
    const wchar_t* field;
  } cases[] = {{kLanguageChineseSimplified, L"\u662f", L"\u79fb\u52a81"},
               {kLanguageChineseTraditional, L"\u662f", L"\u884c\u52d51"},
               {kLanguageEnglishUs, L"Y", L"Mobile1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Built before Open and alive for the whole pass, because the row texts are made while the
    // window opens and are not translated later.
    LanguageManager language(DistDir(), c.language);
    Open();
    ASSERT_EQ(view_.callRows.size(), 1u);
    EXPECT_EQ(view_.callRows[0].texts[1], c.recorded);
    EXPECT_EQ(view_.callRows[0].texts[2], c.field);
  }
}

TEST_F(CardManagerModelTest, OnlyCallsOfTheCurrentCardRefreshAndABurstRefreshesOnce) {
  CardInfo* ann = Card(kClassFriend, L"Ann");
  CardInfo* bob = Card(kClassFriend, L"Bob");
  CardManagerModel& model = Open();
  Select(kClassFriend);
  ASSERT_EQ(model.currentCard(), ann);
  CallRegister* call = Add(L"5555", kCallMissed);
  // Drops whatever adding the call armed, so a timer found below can only come from the events
  // raised there.
  view_.armed.clear();

  // The model judges a call by the card it is tied to when the event arrives, so the id is set
  // before Changed is raised.
  call->cardId = IdOf(bob);
  events_.Changed(call);
  EXPECT_EQ(view_.armed.count(CardManagerModel::kTimerRefresh), 0u);
  call->cardId = IdOf(ann);
  events_.Changed(call);
  EXPECT_EQ(view_.armed.count(CardManagerModel::kTimerRefresh), 1u);
  view_.Settle();
  EXPECT_EQ(view_.callRows.size(), 1u);

  const uint64_t before = model.refreshCount();
  for (int i = 0; i < 100; ++i) GetCardEvents().Changed(ann);
  // Each of the 100 events restarts the same timer at 1 ms, so a single one is pending and
  // settling refreshes once.
  EXPECT_EQ(view_.armed[CardManagerModel::kTimerRefresh], 1);
  view_.Settle();
  EXPECT_EQ(model.refreshCount(), before + 1);
}

// Newest first puts calls[i] in row 3 - i, so the recordings are in rows 1 and 3. From the first
// row, Next goes to 1, skips 2 for 3 and wraps to 1; Previous from 1 wraps back to 3.
TEST_F(CardManagerModelTest, PreviousAndNextPlayTheRecordedCallsWithWrap) {
  CardInfo* card = Card(kClassFriend, L"Ann");
  std::vector<uint32_t> ids;
  // Only ids are kept while the log grows; the pointers are looked up afterwards, since adding can
  // move the entries.
  for (int i = 0; i < 4; ++i) ids.push_back(Add(L"700" + std::to_wstring(i), kCallAnswered)->id);
  std::vector<CallRegister*> calls;
  for (uint32_t id : ids) {
    calls.push_back(manager_->FindRecord(id));
    calls.back()->cardId = IdOf(card);
  }
  manager_->LinkRecording(calls[0], recordings_->AddRecording(kRecordingCall));  // row 3
  manager_->LinkRecording(calls[2], recordings_->AddRecording(kRecordingCall));  // row 1
  CardManagerModel& model = Open();
  Select(kClassFriend);
  ASSERT_EQ(model.callRecords().size(), 4u);

  model.OnPlayerNotify(player_notice::kNext, 0);
  EXPECT_EQ(model.callRow(), 1);
  EXPECT_EQ(view_.callSelected, 1);
  // One press of Next moves the selection, asks for a running recording to be stopped and starts
  // the player, once each.
  EXPECT_EQ(recordingStops_, 1);
  EXPECT_EQ(player_.playStarts, 1);
  // The first argument carries a button and the second a change of state, with 0 for the one that
  // does not apply. The highlight and the playing record follow the state, not the button.
  model.OnPlayerNotify(0, player_notice::kPlayingStarted);
  EXPECT_EQ(view_.callHighlight, 1);
  EXPECT_EQ(model.playingRecord(), calls[2]);
  model.OnPlayerNotify(player_notice::kNext, 0);
  EXPECT_EQ(model.callRow(), 3);
  model.OnPlayerNotify(player_notice::kNext, 0);  // wraps
  EXPECT_EQ(model.callRow(), 1);
  model.OnPlayerNotify(player_notice::kPrevious, 0);  // wraps backwards
  EXPECT_EQ(model.callRow(), 3);
  model.OnPlayerNotify(0, player_notice::kPlayingStopped);
  EXPECT_EQ(view_.callHighlight, -1);
  EXPECT_EQ(model.playingRecord(), nullptr);
}

// The card is found in a subcategory and past the first page: index 27 at 20 cards a page is page
// 1, row 7.
TEST_F(CardManagerModelTest, ShowCardSelectsTheCategoryPageAndRowOfTheCard) {
  classes_->AppendClass([] {
    auto golf = std::make_unique<CardClassInfo>();
    golf->id = 1030;
    golf->parentId = kClassFriend;
    golf->name = L"Golf";
    return golf;
  }());
  Cards(1030, 30);
  CardManagerModel& model = Open();
  CardList golf;
  // Fetched in the order the window uses, so that index 27 here is also the card's place in the
  // shown list.
  classes_->GetCardsOfClass(1030, golf, true, false);
  const CardInfo* wanted = golf[27];
  ASSERT_TRUE(model.ShowCard(wanted->cardId));
  view_.Settle();
  EXPECT_EQ(model.currentCategory(), 1030);
  EXPECT_EQ(model.pager().currentPage(), 1u);
  EXPECT_EQ(view_.selected, std::set<int>{7});
  EXPECT_EQ(model.currentCard(), wanted);
  EXPECT_FALSE(model.ShowCard(99999));
}

TEST_F(CardManagerModelTest, ClearedLeavesNoCardAnywhere) {
  CardInfo* ann = Card(kClassFriend, L"Ann");
  ann->SetField(kFieldMobile1, std::string("13911111111"));
  CardManagerModel& model = Open();
  model.SetSearchResults({ann});
  Select(kClassSearchResult);
  ASSERT_EQ(model.currentCard(), ann);
  ASSERT_EQ(view_.details[2].value, L"13911111111");

  // Only the event is raised; the store still holds Ann. The checks that follow run before any
  // timer, so the model has to let go of its card pointers during the event itself.
  GetCardEvents().Cleared();
  EXPECT_TRUE(model.shownCards().empty());
  EXPECT_TRUE(model.searchResults().empty());
  EXPECT_TRUE(model.pageCards().empty());
  EXPECT_EQ(model.currentCard(), nullptr);
  EXPECT_TRUE(view_.cardRows.empty());
  EXPECT_EQ(view_.name, L"");
  EXPECT_EQ(view_.details[2].value, L"");
  // Any refresh still pending must not bring Ann back: the search results are the current
  // category, and their list is now empty.
  view_.Settle();
  EXPECT_EQ(model.currentCard(), nullptr);
}

TEST_F(CardManagerModelTest, ACategoryChangeRebuildsTheTreeKeepingTheCategory) {
  CardManagerModel& model = Open();
  Select(kClassFamily);
  // The event names no category, yet it must arm the rebuild, which runs later and comes back to
  // Family.
  GetCardClassEvents().Changed(nullptr);
  EXPECT_EQ(view_.armed.count(CardManagerModel::kTimerRebuildTree), 1u);
  view_.Settle();
  EXPECT_EQ(model.currentCategory(), kClassFamily);
  ASSERT_TRUE(classes_->DeleteClassTree(kClassFamily));
  // Family is gone from the new tree, so the model cannot return to it and falls back to the root.
  model.RebuildTree();
  EXPECT_EQ(model.currentCategory(), kClassRoot);

  model.OnTreeDoubleClick(kClassRoot);
  view_.Settle();
  EXPECT_EQ(view_.expanded, std::vector<int32_t>{kClassRoot});
  EXPECT_EQ(categoryEdits_, 1);
  Select(kClassVip);
  // A double-click on VIP asks for no category editing, so the count stays at the 1 left by the
  // root.
  model.OnTreeDoubleClick(kClassVip);
  view_.Settle();
  EXPECT_EQ(categoryEdits_, 1);
}

}  // namespace
}  // namespace lindro::test

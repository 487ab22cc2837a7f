// The call-history view's rules over a real call log and recordings list: pages, unseen missed
// calls, selection after deleting, searching, keywords, dialling and playing, the model signals
// and the deletion runs.
#include <gtest/gtest.h>

#include "app/language.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "tests/mainwnd/call_history_fakes.h"

namespace lindro::test {
namespace {

using P = CallHistoryPresenter;

// Pages hold 20 rows, so 45 missed calls give 20, 20 and 5. Calls numbers its entries upward from
// a base, 1000 unless one is given, so the newest missed call is 1044 and page 2 starts at 1044 -
// 20 = 1024. The two dialled calls must not show up in Missed, the category the view opens on.
TEST_F(CallHistoryTest, FortyFiveMissedCallsGiveThreePagesThatWrap) {
  Calls(45, kCallMissed);
  Calls(2, kCallDialed, 7770);
  P& p = Open();
  EXPECT_EQ(view_.tree, P::kMissed);
  EXPECT_EQ(view_.titles[1], L"Memo");
  EXPECT_TRUE(view_.pageButtons);
  std::vector<size_t> sizes;
  std::vector<std::wstring> firstNames, captions;
  // Each pass records the page before turning it, so the fourth sample shows where the third
  // NextPage led: round to page 1. The fourth NextPage then leaves the pager on page 2, which the
  // PreviousPage checks below start from.
  for (int i = 0; i < 4; ++i) {
    sizes.push_back(view_.rows.size());
    firstNames.push_back(RowName(0));
    captions.push_back(view_.caption);
    p.NextPage();
    view_.Settle();
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{20, 20, 5, 20}));
  // Newest first: the last call added heads page 1.
  EXPECT_EQ(firstNames, (std::vector<std::wstring>{L"1044", L"1024", L"1004", L"1044"}));
  EXPECT_EQ(captions[2], L"45 items, page 3/3");
  // Back from page 2 to page 1, and from page 1 round to page 3.
  p.PreviousPage();
  EXPECT_EQ(p.pager().currentPage(), 0u);
  p.PreviousPage();
  EXPECT_EQ(p.pager().currentPage(), 2u);
  // Nothing is settled after PreviousPage: turning a page has to fill the rows within the call
  // itself, unlike a change of the model, which waits for a timer.
  EXPECT_EQ(view_.rows.size(), 5u);

  // The other categories, and the title of column 1 with them.
  p.SelectCategory(P::kDialed);
  view_.Settle();
  EXPECT_EQ(view_.rows.size(), 2u);
  EXPECT_EQ(view_.titles[1], L"Record");
  // Two calls fit on one page, so the page buttons go away.
  EXPECT_FALSE(view_.pageButtons);
  // The icon index is the first type image plus the numeric call type, so the order of the image
  // list and the values of the call types have to change together.
  EXPECT_EQ(view_.rows[0].image, P::kFirstTypeImage + kCallDialed);
}

TEST_F(CallHistoryTest, UnseenMissedCallsAreBoldOnPageOneUntilSeen) {
  Calls(45, kCallMissed);
  // Unseen calls are a count, not a mark on the records: the newest three count as unseen. Rows 0
  // to 2 of page 1 are therefore bold, and row 3 is the first with the ordinary missed image.
  CallRegisterManager::UnseenMissedCount = 3;
  P& p = Open();
  std::vector<bool> bold(20, false);
  bold[0] = bold[1] = bold[2] = true;
  EXPECT_EQ(view_.Bold(), bold);
  EXPECT_EQ(view_.rows[2].image, P::kUnseenImage);
  EXPECT_EQ(view_.rows[3].image, P::kFirstTypeImage + kCallMissed);
  p.NextPage();
  // The count applies to the whole list, not to the rows of a page, so the first three rows of
  // page 2 stay plain.
  EXPECT_EQ(view_.Bold(), std::vector<bool>(20, false));
  p.PreviousPage();
  view_.Settle();

  // 3000 ms after the last selection change; not while the view is hidden.
  ASSERT_EQ(view_.timers[P::kTimerSeen], P::kSeenDelayMs);
  // The timer is fired by hand while the view is hidden. The count has to stay at 3, because calls
  // nobody could look at are not seen.
  view_.shown = false;
  p.OnTimer(P::kTimerSeen);
  EXPECT_EQ(CallRegisterManager::UnseenMissedCount, 3u);
  view_.shown = true;
  p.OnShowWindow(true);
  p.OnTimer(P::kTimerSeen);
  EXPECT_EQ(CallRegisterManager::UnseenMissedCount, 0u);
  EXPECT_TRUE(view_.Armed(P::kTimerRefresh)) << "the model's Changed is followed through timer 1";
  // Setting the count to 0 does not repaint by itself here: the refresh timer armed above has to
  // run before the bold rows are compared.
  view_.Settle();
  EXPECT_EQ(view_.Bold(), std::vector<bool>(20, false));
}

TEST_F(CallHistoryTest, DeletingTheSelectedLastRowOfAPageSelectsTheNewLastRow) {
  Calls(45, kCallMissed);
  P& p = Open();
  p.NextPage();
  p.NextPage();
  view_.Settle();
  ASSERT_EQ(view_.rows.size(), 5u);
  // Row 4 is the last of the 5 rows on page 3. Once it is deleted index 4 no longer exists, so the
  // selection and the focus both have to move back to row 3.
  view_.Click(4);
  const std::wstring deleted = RowName(4);
  boxes_->answers = {msgbox::kIdOk};
  p.OnListKeyDown(46);  // Delete
  view_.Settle();
  ASSERT_EQ(boxes_->shown.size(), 1u) << "one confirmation";
  EXPECT_EQ(view_.rows.size(), 4u);
  EXPECT_EQ(p.selectedRow(), 3);
  EXPECT_EQ(view_.focused, 3);
  EXPECT_NE(RowName(3), deleted);
  // shownRecords covers the whole category across its pages, hence 45 - 1 = 44, while rows holds
  // just the 4 of the current page.
  EXPECT_EQ(p.shownRecords().size(), 44u);
}

TEST_F(CallHistoryTest, ASearchFromMissedShowsStatisticsAndLosesDeletedRecords) {
  Calls(5, kCallMissed);
  Calls(3, kCallAnswered, 6660);
  P& p = Open();
  // With the focus in the list, a new selection would write its own number into the search bar and
  // overwrite the keyword being typed. The click further down relies on this being false.
  view_.listFocus = false;  // the user is in the search bar
  view_.type = 0;  // all types
  view_.searchField = kSearchPhone;
  view_.keyword = L"666";
  p.OnSearchBarRequest(0);
  view_.Settle();
  EXPECT_EQ(p.currentCategory(), P::kStatistics);
  EXPECT_EQ(view_.tree, P::kStatistics);
  // The keyword matches part of a number: 6660, 6661 and 6662 contain 666, while 1000 to 1004 do
  // not. The newest comes first, so row 1, clicked and deleted below, is 6661.
  ASSERT_EQ(view_.rows.size(), 3u);
  EXPECT_EQ(RowName(0), L"6662");

  // The selection in Statistics leaves the search bar alone unless the list has the focus.
  view_.Click(1);
  EXPECT_EQ(view_.keyword, L"666");

  boxes_->answers = {msgbox::kIdOk};
  p.DeleteSelected();
  // The results shrink inside the delete, before any timer runs, so they never keep a record the
  // log has dropped. The rows follow at the next Settle.
  EXPECT_EQ(p.searchResults().size(), 2u) << "Removed takes the record out of the results at once";
  view_.Settle();
  EXPECT_EQ(view_.rows.size(), 2u);
  EXPECT_EQ(RowName(0), L"6662");
  EXPECT_EQ(RowName(1), L"6660");

  // Searching again while Statistics is shown starts on page 1.
  view_.keyword = L"100";
  p.Search();
  view_.Settle();
  // The new keyword matches 1000 to 1004 and neither of the two 666 numbers left, so the new
  // results replace the old ones instead of adding to them.
  EXPECT_EQ(view_.rows.size(), 5u);
  EXPECT_EQ(view_.caption, L"5 items, page 1/1");
}

// The nation code is cut when the number starts with it and is longer than the internal length.
// For 00861, five characters, a length of 4 gives 5 > 4 and leaves 1, while a length of 5 fails
// the test and keeps the number whole.
TEST(CallHistoryKeywordTest, NumberLosesTheNationCodeOnlyAboveInternalLength) {
  struct Case {
    const char* number;
    const char* nation;
    int inside;
    const wchar_t* keyword;
  };
  const Case cases[] = {
      {"008613812345678", "0086", 4, L"13812345678"},
      {"0086", "0086", 4, L"0086"},          // not longer than the internal numbers
      {"00861", "0086", 4, L"1"},            // one character longer
      {"00861", "0086", 5, L"00861"},
      {"0044123456", "0086", 4, L"0044123456"},
      {"+86138", "+86", 4, L"138"},          // the settings' own spelling
      {"13812345678", "", 4, L"13812345678"},
      {"", "0086", 4, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(P::KeywordOfNumber(c.number, c.nation, c.inside), c.keyword) << c.number;
}

// The text is split at its last opening parenthesis: a phone search takes what is inside, a name
// search what stands before it. Text with no parenthesis is used whole, and an opening one with
// nothing after it gives an empty number.
TEST(CallHistoryKeywordTest, RowTextGivesNameOrNumberBySearchField) {
  struct Case {
    const wchar_t* text;
    int field;
    const wchar_t* keyword;
  };
  const Case cases[] = {
      {L"Li Lei(13812345678)", kSearchPhone, L"13812345678"},
      {L"Li Lei(13812345678)", kSearchFullName, L"Li Lei"},
      {L"Li Lei(13812345678)", kSearchAll, L"Li Lei"},
      {L"Li Lei(13812345678)", kSearchCompany, L"Li Lei(13812345678)"},  // no card: the whole text
      {L"A (B)(555)", kSearchPhone, L"555"},                             // the last parenthesis
      {L"A (B)(555)", kSearchFullName, L"A (B)"},
      {L"5551234", kSearchPhone, L"5551234"},
      {L"Name(", kSearchPhone, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(P::KeywordOfRowText(c.text, c.field, nullptr), c.keyword) << c.text;
}

TEST_F(CallHistoryTest, SelectionFeedsThePlayerTheSearchBarAndTheButtons) {
  CallRegister* plain = Add(L"5501", kCallAnswered);
  // Added after 5501, this call is row 0 of Answered and the plain one is row 1. The first
  // selection therefore has a recording, and the click on row 1 moves to a call that has none.
  CallRegister* recorded = Add(L"5502", kCallAnswered);
  WithRecording(recorded);
  Add(L"P", kCallMissed);  // a private caller: nothing to dial
  P& p = Open();
  EXPECT_EQ(view_.keyword, L"P");
  EXPECT_FALSE(view_.dialEnabled);
  p.SelectCategory(P::kAnswered);
  view_.Settle();
  ASSERT_FALSE(player_.sets.empty());
  // The player's title is the recording's standard file name cut at its last dot, so without the
  // extension.
  EXPECT_EQ(player_.sets.back().title, recordings_->Recordings().back()->GetStandardFileName().substr(
                                           0, recordings_->Recordings().back()->GetStandardFileName().rfind(L'.')));
  EXPECT_EQ(view_.searchField, kSearchPhone);
  EXPECT_EQ(view_.keyword, L"5502");
  EXPECT_TRUE(view_.dialEnabled);
  EXPECT_FALSE(view_.linkEnabled) << "no card dialog to link with";
  view_.Click(1);
  // A call without a recording hands the player an empty path, so the recording of the row
  // selected before does not stay loaded.
  EXPECT_EQ(player_.sets.back().path, L"");
  EXPECT_EQ(view_.keyword, L"5501");
  (void)plain;
}

// The argument of OnListDoubleClick is the column, and the row is the selected one. Column 2
// dials, while columns 1 and 3 start playback or, when the record is already playing, stop it.
TEST_F(CallHistoryTest, DoubleClickPlaysOrStopsExceptOnTheNameColumnWhichDials) {
  CallRegister* recorded = Add(L"5502", kCallAnswered);
  WithRecording(recorded);
  P& p = Open();
  p.SelectCategory(P::kAnswered);
  view_.Settle();
  p.OnListDoubleClick(3);
  EXPECT_EQ(player_.playStarts, 1);
  EXPECT_TRUE(services_.dialled.empty());
  // The test sends the player's notices itself. The highlighted row follows them: row 0 once
  // playing has started, -1 once it has stopped.
  p.OnPlayerNotify(0, player_notice::kPlayingStarted);
  EXPECT_EQ(view_.highlight, 0);
  p.OnListDoubleClick(1);
  EXPECT_EQ(services_.playbackStops, 1) << "the playing record stops";
  EXPECT_EQ(player_.playStarts, 1);
  p.OnPlayerNotify(0, player_notice::kPlayingStopped);
  EXPECT_EQ(view_.highlight, -1);

  p.OnListDoubleClick(2);
  ASSERT_EQ(services_.dialled.size(), 1u);
  EXPECT_EQ(services_.dialled[0].first, "5502");
  EXPECT_EQ(services_.dialled[0].second, recorded->cardId);
  EXPECT_EQ(services_.homeShown, 1);
  EXPECT_EQ(services_.toldNotDialled, 0);
  services_.busy = true;
  p.OnListDoubleClick(2);
  // A busy phone is caught before the dial is handed on, so the list of dials stays at 1. The
  // refused dial below does reach the services, which makes it 2, and the user is told in both
  // cases.
  EXPECT_EQ(services_.dialled.size(), 1u) << "no dialling while the phone is busy";
  EXPECT_EQ(services_.toldNotDialled, 1) << "and the user is told why";
  // A dial the main window refuses is told too.
  services_.busy = false;
  services_.dials = false;
  p.OnListDoubleClick(2);
  EXPECT_EQ(services_.dialled.size(), 2u);
  EXPECT_EQ(services_.toldNotDialled, 2);
}

// The search runs over the whole category, not the page. It begins beside the start index, in the
// direction of the flag, and wraps at either end: forward from 24 it passes 29 and comes back to
// 0.
TEST_F(CallHistoryTest, FindNextWithRecordingWraps) {
  std::vector<CallRegister*> calls = Calls(30, kCallMissed);
  P& p = Open();
  EXPECT_EQ(p.FindNextWithRecording(0, true), -1) << "no recordings";
  // Shown newest first: call i is at index 29 - i.
  WithRecording(calls[29]);  // index 0
  WithRecording(calls[5]);   // index 24
  p.Refresh();
  EXPECT_EQ(p.FindNextWithRecording(0, true), 24);
  EXPECT_EQ(p.FindNextWithRecording(24, true), 0);
  EXPECT_EQ(p.FindNextWithRecording(0, false), 24);
  EXPECT_EQ(p.FindNextWithRecording(30, true), -1) << "a start beyond the list";
  EXPECT_EQ(p.FindNextWithRecording(24, false), 0);

  // Next from row 0 of page 1 moves to page 2, row 4, and plays it.
  view_.Settle();
  p.OnPlayerNotify(player_notice::kNext, 0);
  view_.Settle();
  EXPECT_EQ(p.pager().currentPage(), 1u);
  // Index 24 with 20 rows a page is page 24 / 20 = 1, counted from 0, and row 24 - 20 = 4.
  EXPECT_EQ(p.selectedRow(), 4);
  EXPECT_EQ(player_.recordingStops, 1);
  EXPECT_EQ(player_.playStarts, 1);
  EXPECT_EQ(view_.selected, (std::set<int>{4}));
}

TEST_F(CallHistoryTest, ABurstOfChangesRebuildsOnce) {
  Calls(25, kCallMissed);
  P& p = Open();
  // Opening the view may already have rebuilt the list, so the test compares against this count
  // instead of a fixed number.
  const uint64_t before = p.rebuildCount();
  for (int i = 0; i < 1000; ++i) events_.Changed(nullptr);
  EXPECT_EQ(p.rebuildCount(), before) << "no rebuild inside a signal";
  view_.Settle();
  EXPECT_EQ(p.rebuildCount(), before + 1);
}

TEST_F(CallHistoryTest, ClearedEmptiesAtOnceAndLoadedFillsAgain) {
  Calls(25, kCallMissed);
  P& p = Open();
  view_.type = 0;
  view_.keyword = L"";
  p.Search();
  view_.Settle();
  ASSERT_EQ(p.searchResults().size(), 25u);
  // The calls are saved before the log is unloaded, since the Load further down has to bring them
  // back.
  store_.SaveAllModified();
  ASSERT_TRUE(manager_->Unload());
  // Checked before Settle on purpose: the view's lists must let go of the records while the log is
  // being cleared, not at a later timer. The player is checked after Settle.
  EXPECT_TRUE(p.shownRecords().empty());
  EXPECT_TRUE(p.searchResults().empty());
  EXPECT_TRUE(view_.rows.empty());
  view_.Settle();
  EXPECT_EQ(player_.sets.back().path, L"");
  ASSERT_TRUE(manager_->Load());
  // The search switched the view to Statistics, so Missed has to be chosen again to see the loaded
  // calls, 20 of the 25 on page 1.
  p.SelectCategory(P::kMissed);
  view_.Settle();
  EXPECT_EQ(view_.rows.size(), 20u);
}

TEST_F(CallHistoryTest, ARunSkipsRecordsGoneWhileItAsks) {
  std::vector<CallRegister*> calls = Calls(4, kCallMissed);
  P& p = Open();
  // The id is taken instead of the pointer because the log is unloaded and loaded before it is
  // used, and a pointer from before that cannot be relied on.
  const uint32_t keptId = calls[3]->id;
  store_.SaveAllModified();
  // During the confirmation the call log is dropped and loaded again without the newest entry.
  boxes_->onShow = [&](const std::wstring&) {
    boxes_->onShow = nullptr;
    manager_->DeleteRecord(manager_->FindRecord(keptId), false);
    store_.SaveAllModified();
    ASSERT_TRUE(manager_->Unload());
    ASSERT_TRUE(manager_->Load());
    // Settling here rebuilds the view while the question is still open, so the run goes on over a
    // list that has changed beneath it.
    view_.Settle();
  };
  boxes_->answers = {msgbox::kIdOk};
  p.DeleteAll();
  view_.Settle();
  // The run was started for four records and one is gone by the time OK is returned. The other
  // three still have to be deleted, although they were loaded anew in the meantime.
  EXPECT_TRUE(manager_->QueryRecords(-1, 0, 0).empty());
  EXPECT_TRUE(view_.rows.empty());
  EXPECT_EQ(boxes_->shown.size(), 1u);
}

TEST_F(CallHistoryTest, ARefusedConfirmationDeletesNothing) {
  Calls(3, kCallMissed);
  P& p = Open();
  boxes_->answers = {msgbox::kIdCancel};
  p.DeleteAll();
  view_.Settle();
  EXPECT_EQ(view_.rows.size(), 3u);
  services_.idle = false;  // the busy notice is the main window's: no question at all
  p.DeleteAll();
  // The count is still the 1 of the cancelled question: the check for an idle phone comes before
  // the confirmation.
  EXPECT_EQ(boxes_->shown.size(), 1u);
  EXPECT_EQ(manager_->QueryRecords(-1, 0, 0).size(), 3u);
}

// The log is empty, so there is no row to select. Each command has to return quietly: nothing is
// dialled, no question is asked, and the requests that give a result answer 0.
TEST_F(CallHistoryTest, CommandsWithoutASelectedRowDoNothing) {
  P& p = Open();
  EXPECT_TRUE(view_.rows.empty());
  EXPECT_EQ(view_.caption, L"0 items, page 0/0");
  p.DialSelected();
  p.LinkCard();
  p.OnListDoubleClick(2);
  EXPECT_EQ(p.OnPlayerNotify(player_notice::kNext, 0), 0);
  p.DeleteSelected();
  EXPECT_TRUE(services_.dialled.empty());
  EXPECT_TRUE(boxes_->shown.empty());
  EXPECT_EQ(p.OnSearchBarRequest(P::kKeywordFromSelection), 0);
}

}  // namespace
}  // namespace lindro::test

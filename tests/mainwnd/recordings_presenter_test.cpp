// The recordings view's rules over a recordings list and call log of their own: paging, the
// unheard memos, categories following the model, the search bar and its fields, stepping through
// the recordings with the player, renaming, linking, and delete runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/language.h"
#include "media/records/call_register.h"
#include "tests/mainwnd/recordings_fakes.h"

namespace lindro::test {
namespace {

using P = RecordingsPresenter;

TEST_F(RecordingsViewTest, FortyFiveMemosGiveThreePagesThatWrap) {
  Make(45, kRecordingMemo);
  P& p = Open();
  EXPECT_EQ(view_.tree, P::kMemo);
  EXPECT_EQ(view_.rows.size(), 20u);
  EXPECT_EQ(view_.caption, L"45 items, page 1/3");
  EXPECT_TRUE(view_.pageButtons);
  EXPECT_FALSE(view_.exportEnabled) << "no export dialog is registered";
  // Newest first: the 45th memo lasted 45 s.
  EXPECT_EQ(view_.rows[0].texts[3], L"00:45");
  EXPECT_EQ(view_.rows[0].image, P::kFirstTypeImage);
  p.NextPage();
  view_.Settle();
  EXPECT_EQ(view_.rows.size(), 20u);
  p.NextPage();
  view_.Settle();
  EXPECT_EQ(view_.rows.size(), 5u);
  EXPECT_EQ(view_.caption, L"45 items, page 3/3");
  p.NextPage();
  view_.Settle();
  EXPECT_EQ(view_.caption, L"45 items, page 1/3");
  p.PreviousPage();
  view_.Settle();
  EXPECT_EQ(view_.caption, L"45 items, page 3/3");
}

TEST_F(RecordingsViewTest, UnheardMemosAreBoldOnPageOneUntilTheCategoryWasSeen) {
  Make(25, kRecordingMemo);
  RecordingManager::UnheardMemoCount = 3;
  P& p = Open();
  EXPECT_EQ(view_.Bold(), (std::vector<bool>{true,  true,  true,  false, false, false, false, false, false, false,
                                             false, false, false, false, false, false, false, false, false, false}));
  p.NextPage();
  view_.Settle();
  EXPECT_EQ(view_.Bold(), std::vector<bool>(5, false));
  p.PreviousPage();
  view_.Settle();
  // The selection handling armed timer 0 for 3000 ms; hidden, nothing is marked.
  ASSERT_EQ(view_.timers[P::kTimerSeen], P::kSeenDelayMs);
  view_.shown = false;
  p.OnTimer(P::kTimerSeen);
  EXPECT_EQ(RecordingManager::UnheardMemoCount, 3u);
  view_.shown = true;
  p.OnShowWindow(true);
  p.OnTimer(P::kTimerSeen);
  EXPECT_EQ(RecordingManager::UnheardMemoCount, 0u);
  EXPECT_TRUE(view_.Armed(P::kTimerRefresh)) << "the model's Changed is followed through timer 1";
  view_.Settle();
  EXPECT_EQ(view_.Bold(), std::vector<bool>(20, false));
}

TEST_F(RecordingsViewTest, ANewOrFinishedRecordingBringsItsCategory) {
  Make(2, kRecordingMemo);
  P& p = Open();
  CallRecording(L"5550001");
  EXPECT_EQ(p.currentCategory(), P::kCall);
  EXPECT_EQ(view_.tree, P::kCall);
  view_.Settle();
  EXPECT_EQ(view_.rows.size(), 1u);
  // A change of another category is not followed while a category is shown...
  Recording* memo = recordings_->QueryRecordings(kRecordingMemo).front();
  recordingEvents_.Changed(memo);
  EXPECT_FALSE(view_.Armed(P::kTimerRefresh));
  // ...but a finished memo brings the memos.
  recordingEvents_.Updated(memo);
  EXPECT_EQ(p.currentCategory(), P::kMemo);
  view_.Settle();
  EXPECT_EQ(view_.rows.size(), 2u);
}

// A call recorded while it goes on: the row names the caller as soon as the line gives the number,
// as the call history does, not "Unknown Number" until the call ends. A change of a call the page
// does not show builds nothing again.
TEST_F(RecordingsViewTest, ARecordingInProgressNamesItsCallerOnceTheLineGivesTheNumber) {
  P& p = Open();
  CallRegister* call = Add(L"", kCallAnswered);
  Recording* recording = recordings_->AddRecording(kRecordingCall, static_cast<int32_t>(call->id));
  view_.Settle();
  ASSERT_EQ(view_.tree, P::kCall);
  ASSERT_EQ(view_.rows.size(), 1u);
  EXPECT_EQ(view_.rows[0].texts[P::kCallerColumn], Translate("Unknown Number"));

  call->SetNumber("01062345678", nullptr);
  events_.Changed(call);
  view_.Settle();
  EXPECT_EQ(view_.rows[0].texts[P::kCallerColumn], L"01062345678");

  const uint64_t rebuilds = p.rebuildCount();
  CallRegister* other = Add(L"01087654321", kCallMissed);
  events_.Changed(other);
  view_.Settle();
  EXPECT_EQ(p.rebuildCount(), rebuilds);
  EXPECT_EQ(recording->callRegisterId, static_cast<int32_t>(call->id));
}

TEST_F(RecordingsViewTest, ClickedColumnsGiveTheSearchBarItsKeyword) {
  AddCard(L"Li Lei", L"Lindro Ltd", {{kFieldMobile1, "13912345678"}});
  Recording* call = CallRecording(L"13912345678");
  P& p = Open();
  p.SelectCategory(P::kCall);
  view_.Settle();
  ASSERT_EQ(view_.rows.size(), 1u);
  EXPECT_EQ(view_.rows[0].texts[1], L"Li Lei(13912345678)");
  const std::wstring name = recordings_->GetRecordingFilePath(*call).BaseName();
  EXPECT_EQ(view_.rows[0].texts[0], name);
  // The selection alone: the recording's name.
  EXPECT_EQ(view_.searchField, kRecordingSearchName);
  EXPECT_EQ(view_.keyword, name);
  p.OnListClick(1);
  view_.Settle();
  EXPECT_EQ(view_.searchField, kRecordingSearchPhone);
  EXPECT_EQ(view_.keyword, L"13912345678");
  p.OnListClick(2);
  view_.Settle();
  EXPECT_EQ(view_.searchField, kRecordingSearchName);
  EXPECT_EQ(view_.keyword, name);
  // Request 2 by the chosen field: the company of the card, the name before the number.
  view_.searchField = kRecordingSearchCompany;
  p.OnSearchBarRequest(P::kKeywordFromSelection);
  EXPECT_EQ(view_.keyword, L"Lindro Ltd");
  view_.searchField = kRecordingSearchFullName;
  p.OnSearchBarRequest(P::kKeywordFromSelection);
  EXPECT_EQ(view_.keyword, L"Li Lei");
}

TEST_F(RecordingsViewTest, SelfRecordingAsTypeLeavesTwoFieldsAndRequestTwoTakesTheName) {
  Recording* self = Make(1, kRecordingSelf).front();
  P& p = Open();
  p.SelectCategory(P::kSelf);
  view_.Settle();
  ASSERT_EQ(view_.rows.size(), 1u);
  EXPECT_EQ(view_.rows[0].texts[1], Translate("Self Recording"));
  view_.type = P::kSelfTypeIndex;
  p.OnSearchBarRequest(P::kTypeChanged);
  EXPECT_EQ(view_.FieldNumbers(), (std::vector<int>{kRecordingSearchAll, kRecordingSearchName}));
  // The user picks the second entry, "Recording Name".
  view_.searchField = view_.fields[1].second;
  view_.keyword.clear();
  p.OnSearchBarRequest(P::kKeywordFromSelection);
  EXPECT_EQ(view_.keyword, recordings_->GetRecordingFilePath(*self).BaseName());
  // Searching with it finds the recording by name.
  view_.from = 0;
  view_.to = 100000;
  p.OnSearchBarRequest(0);
  view_.Settle();
  EXPECT_EQ(p.currentCategory(), P::kStatistics);
  ASSERT_EQ(p.searchResults().size(), 1u);
  EXPECT_EQ(p.searchResults()[0], self);
  view_.type = 0;
  p.OnSearchBarRequest(P::kTypeChanged);
  EXPECT_EQ(view_.FieldNumbers(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(RecordingsViewTest, ThePlayerStepsAcrossPagesAndWraps) {
  std::vector<Recording*> memos = Make(25, kRecordingMemo);
  P& p = Open();
  p.NextPage();
  view_.Settle();
  view_.Click(4);  // the oldest memo, the last of the list
  ASSERT_EQ(p.pageRecords()[4], memos[0]);
  player_.playStarts = 0;
  EXPECT_EQ(p.OnPlayerNotify(player_notice::kNext, 0), 0);
  view_.Settle();
  EXPECT_EQ(p.pager().currentPage(), 0u);
  EXPECT_EQ(p.selectedRow(), 0);
  EXPECT_EQ(player_.playStarts, 1);
  EXPECT_EQ(player_.recordingStops, 1);
  EXPECT_EQ(player_.sets.back().path, recordings_->GetRecordingFilePath(*memos[24]).ToWString());
  p.OnPlayerNotify(player_notice::kPrevious, 0);
  view_.Settle();
  EXPECT_EQ(p.pager().currentPage(), 1u);
  EXPECT_EQ(p.selectedRow(), 4);
  // Playing began and ended: the highlight follows.
  p.OnPlayerNotify(0, player_notice::kPlayingStarted);
  EXPECT_EQ(view_.highlight, 4);
  EXPECT_EQ(p.playingRecord(), memos[0]);
  // A double click on the playing recording stops it; on another one plays it.
  p.OnListDoubleClick(0);
  EXPECT_EQ(services_.playbackStops, 1);
  view_.Click(3);
  p.OnListDoubleClick(0);
  EXPECT_EQ(player_.playStarts, 3);
  p.OnPlayerNotify(0, player_notice::kPlayingStopped);
  EXPECT_EQ(view_.highlight, -1);
  EXPECT_EQ(p.playingRecord(), nullptr);
  p.OnPlayerNotify(0, player_notice::kRecordingStarted);
  EXPECT_EQ(services_.modulesShown, 1);
}

TEST_F(RecordingsViewTest, LinkingACardOnlyForCallableCallRecordings) {
  Recording* call = CallRecording(L"13912345678");
  P& p = Open();
  p.SelectCategory(P::kCall);
  view_.Settle();
  EXPECT_FALSE(view_.linkEnabled) << "no card dialog yet";
  EXPECT_TRUE(view_.renameEnabled);
  p.LinkCard();
  EXPECT_TRUE(services_.linked.empty());
  // Once the card dialog exists, a newly selected callable call recording links.
  services_.canLink = true;
  p.SelectCategory(P::kMemo);
  view_.Settle();
  p.SelectCategory(P::kCall);
  view_.Settle();
  EXPECT_TRUE(view_.linkEnabled);
  p.OnListDoubleClick(1);
  ASSERT_EQ(services_.linked.size(), 1u);
  EXPECT_EQ(services_.linked[0], manager_->FindRecord(static_cast<uint32_t>(call->callRegisterId)));
  EXPECT_EQ(player_.playStarts, 0);
}

TEST_F(RecordingsViewTest, RenamingShowsTheNewNameAndAsksForASelection) {
  Recording* memo = Make(1, kRecordingMemo).front();
  P& p = Open();
  const std::wstring shown = view_.rows[0].texts[0];
  services_.names = {std::wstring(L"greeting.b")};
  p.RenameRecording();
  EXPECT_EQ(services_.askedNames, std::vector<std::wstring>{shown});
  EXPECT_EQ(view_.rows[0].texts[0], L"greeting");
  EXPECT_EQ(recordings_->GetRecordingFilePath(*memo).FileName(), L"greeting.mp3");
  EXPECT_EQ(view_.keyword, L"greeting");
  EXPECT_EQ(services_.modal, (std::vector<bool>{true, false}));
  // A busy phone: the main window's notice only.
  services_.idle = false;
  p.RenameRecording();
  EXPECT_EQ(services_.askedNames.size(), 1u);
  // The recording deleted while the dialog is open: nothing is renamed.
  services_.idle = true;
  services_.names = {std::wstring(L"other")};
  services_.onAsk = [&] { recordings_->DeleteRecording(memo); };
  p.RenameRecording();
  EXPECT_TRUE(Ids().empty());
  EXPECT_FALSE(std::filesystem::exists(Folder() / "other.mp3"));
  services_.onAsk = nullptr;
  view_.Settle();
  p.RenameRecording();
  EXPECT_EQ(Boxes(), std::vector<std::wstring>{Translate("No recording file selected")});
}

TEST_F(RecordingsViewTest, ARunSkipsRecordingsGoneWhileItAsks) {
  std::vector<Recording*> memos = Make(4, kRecordingMemo);
  P& p = Open();
  const uint32_t goneId = memos[2]->id;
  // The selection: rows 1 and 2 (the third and second memo), taken from the last; the third goes
  // while the question about the second is open.
  view_.selected = {1, 2};
  boxes_->onShow = [&](const std::wstring&) {
    boxes_->onShow = nullptr;
    recordings_->DeleteRecording(recordings_->FindRecording(static_cast<int32_t>(goneId)));
    view_.Settle();
  };
  p.DeleteSelected();
  view_.Settle();
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{memos[0]->id, memos[3]->id}));
  EXPECT_EQ(view_.rows.size(), 2u);
  EXPECT_EQ(boxes_->shown.size(), 1u);
  boxes_->answers = {msgbox::kIdCancel};
  p.DeleteAll();
  EXPECT_EQ(Ids().size(), 2u) << "a refused question deletes nothing";
  p.DeleteAll();
  view_.Settle();
  EXPECT_TRUE(Ids().empty());
  EXPECT_TRUE(view_.rows.empty());
  EXPECT_EQ(player_.sets.back().path, L"");
}

TEST_F(RecordingsViewTest, ClearedEmptiesAtOnceAndTheExportSeesTheView) {
  Make(3, kRecordingMemo);
  P& p = Open();
  view_.selected = {0, 1};
  p.OnSelectionChanged();
  EXPECT_EQ(p.selectedRecordings().size(), 2u);
  services_.canExport = true;
  p.OpenExportDialog();
  EXPECT_EQ(services_.exports, std::vector<int32_t>{P::kMemo});
  recordingEvents_.Cleared();
  EXPECT_TRUE(p.selectedRecordings().empty());
  EXPECT_TRUE(p.shownRecords().empty());
  EXPECT_TRUE(view_.rows.empty());
}

}  // namespace
}  // namespace lindro::test

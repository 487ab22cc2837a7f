/*
 * Covers the rules a batch dial task applies to its targets, and the tables that turn its states
 * into names and texts. Neighbouring targets of one card form a group, and a group counts as done
 * once one of its numbers has succeeded; completion, reordering and the choice of a representative
 * all build on that. The tests build tasks from pairs of card and status under a fixed clock, then
 * follow the target ids to see what was moved, erased or reset.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "app/language.h"
#include "batch/batch_dial_task.h"
#include "support/test_support.h"

namespace {

// A constant clock lets end times be compared exactly.
std::time_t FixedNow() { return 1'800'000'000; }

class BatchDialTaskTest : public ::testing::Test {
 protected:
  // SetWallClock returns the clock it replaces, which TearDown needs to restore it for later
  // tests.
  void SetUp() override { oldClock_ = SetWallClock(&FixedNow); }
  void TearDown() override { SetWallClock(oldClock_); }

  // Targets appended as they stand: card id and status.
  static BatchDialTaskInfo Task(std::initializer_list<std::pair<int32_t, BatchDialTargetStatus>> targets) {
    // Ids run from 1 in the order given, and the number ends in the same digit: the second target
    // has id 2 and number "10000002". AppendTarget keeps the id it finds, so an id still tells a
    // target's original place after a reorder.
    BatchDialTaskInfo task(L"t", L"");
    uint32_t id = 1;
    for (const auto& [card, status] : targets) {
      BatchDialTargetInfo target(card, L"n", "1000000" + std::to_string(id));
      target.numberid = id++;
      target.n_status = status;
      task.AppendTarget(target);
    }
    return task;
  }
  static std::vector<uint32_t> Ids(const BatchDialTaskInfo& task) {
    std::vector<uint32_t> ids;
    for (const auto& target : task.targets) ids.push_back(target.numberid);
    return ids;
  }

 private:
  WallClockFunction oldClock_ = nullptr;
};

constexpr auto U = kTargetUndialed;
constexpr auto F = kTargetDialFailed;
constexpr auto S = kTargetDialSucceeded;

// Card 0 means no card. {7, 0, 7} gives 3 groups because the cardless number splits the run, and
// {0, 0} gives 2 because cardless numbers never join.
TEST_F(BatchDialTaskTest, GroupsAreRunsOfOneCardAndEveryCardlessNumberAlone) {
  struct Case {
    std::vector<int32_t> cards;
    int32_t groups;
  } cases[] = {
      {{}, 0}, {{0, 0}, 2}, {{7, 0, 7}, 3}, {{7, 7, 3}, 2}, {{7, 7, 7}, 1}, {{0}, 1},
  };
  for (const Case& c : cases) {
    BatchDialTaskInfo task(L"t", L"");
    for (int32_t card : c.cards) task.AppendTarget(BatchDialTargetInfo(card, L"", "123456"));
    EXPECT_EQ(task.GroupCount(), c.groups) << testing::PrintToString(c.cards);
  }
  BatchDialTaskInfo task = Task({{0, U}, {7, U}, {7, U}, {7, U}, {0, U}});
  // Index 2 lies inside the run of card 7 at indexes 1 to 3. The group is a half-open range, so it
  // begins at 1 and ends at 4, one past its last target.
  auto middle = task.Begin() + 2;
  EXPECT_EQ(task.GroupBegin(middle), task.Begin() + 1);
  EXPECT_EQ(task.GroupEnd(middle), task.Begin() + 4);
  EXPECT_EQ(task.GroupBegin(task.Begin() + 4), task.Begin() + 4);
  EXPECT_EQ(task.GroupEnd(task.Begin()), task.Begin() + 1);
}

TEST_F(BatchDialTaskTest, AddTargetKeepsACardsNumbersTogetherAndCardlessNumbersInOrder) {
  BatchDialTaskInfo task(L"t", L"");
  task.AddTarget(BatchDialTargetInfo(7, L"seven", "A"));
  task.AddTarget(BatchDialTargetInfo(3, L"three", "B"));
  // The new number goes in behind the last one of its card instead of at the end, giving A, NEW,
  // B. Otherwise card 7 would be split into two groups.
  const uint32_t added = task.AddTarget(BatchDialTargetInfo(7, L"seven", "NEW"));
  ASSERT_EQ(task.TargetCount(), 3u);
  EXPECT_EQ(task.targets[0].n_number, "A");
  EXPECT_EQ(task.targets[1].n_number, "NEW");
  EXPECT_EQ(task.targets[1].numberid, added);
  EXPECT_EQ(task.targets[2].n_number, "B");

  // Typed numbers without a card are dialled in the order they were added.
  BatchDialTaskInfo typed(L"t", L"");
  for (const char* number : {"a", "b", "c"}) typed.AddTarget(BatchDialTargetInfo(0, L"", number));
  EXPECT_EQ(typed.targets[0].n_number, "a");
  EXPECT_EQ(typed.targets[1].n_number, "b");
  EXPECT_EQ(typed.targets[2].n_number, "c");
  EXPECT_EQ(Ids(typed), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(BatchDialTaskTest, NewTargetIdsSkipTheIdsInUse) {
  BatchDialTaskInfo task(L"t", L"");
  // Ids set by hand with a gap: new targets get 3 and 4, then 5 is taken, so the third gets 6.
  for (uint32_t id : {1u, 2u, 5u}) {
    BatchDialTargetInfo target(0, L"", "12345");
    target.numberid = id;
    task.AppendTarget(target);
  }
  std::vector<uint32_t> given;
  for (int i = 0; i < 3; ++i) given.push_back(task.AddTarget(BatchDialTargetInfo(0, L"", "678")));
  EXPECT_EQ(given, (std::vector<uint32_t>{3, 4, 6}));
}

TEST_F(BatchDialTaskTest, FindEraseAndSelect) {
  BatchDialTaskInfo task = Task({{7, U}, {7, U}, {3, U}});
  task.targets[1].n_name = L"x";
  EXPECT_EQ(task.FindTarget(3), task.Begin() + 2);
  EXPECT_EQ(task.FindTarget(9), task.End());
  EXPECT_EQ(task.FindTargetByNameAndNumber(L"x", "10000002"), task.Begin() + 1);
  // Name and number must both match; this number belongs to the first target, whose name is
  // different.
  EXPECT_EQ(task.FindTargetByNameAndNumber(L"x", "10000001"), task.End());

  task.SelectOnlyInGroup(task.Begin() + 1);
  EXPECT_FALSE(task.targets[0].n_selected);
  EXPECT_TRUE(task.targets[1].n_selected);
  EXPECT_TRUE(task.targets[2].n_selected);  // another group
  // With no success in the group, the selected target represents it, whichever member the search
  // starts from.
  EXPECT_EQ(task.GroupRepresentative(task.Begin()), task.Begin() + 1);
  task.targets[0].n_status = S;
  // A succeeded target takes precedence over the selected one.
  EXPECT_EQ(task.GroupRepresentative(task.Begin() + 1), task.Begin());
  EXPECT_EQ(task.FindSucceededInGroup(task.Begin() + 1), task.Begin());
  // The search stays within the group of the iterator given, so the success on card 7 is not found
  // from card 3.
  EXPECT_EQ(task.FindSucceededInGroup(task.Begin() + 2), task.End());

  // Erasing returns the position of the target that followed, here id 2. The range form below
  // excludes its end, so it removes just that one and leaves id 3.
  auto next = task.EraseTarget(task.Begin());
  EXPECT_EQ(next->numberid, 2u);
  task.EraseTargets(task.Begin(), task.Begin() + 1);
  EXPECT_EQ(Ids(task), std::vector<uint32_t>{3});
  task.ClearTargets();
  EXPECT_EQ(task.TargetCount(), 0u);
}

TEST_F(BatchDialTaskTest, UpdateCompletionFollowsTheGroups) {
  // A task without targets has no group left to dial and so counts as finished at once.
  BatchDialTaskInfo empty(L"t", L"");
  empty.UpdateCompletion();
  EXPECT_EQ(empty.t_state, kTaskDialFinished);
  EXPECT_EQ(empty.t_endtime, FixedNow());
  empty.t_endtime = 5;
  empty.UpdateCompletion();
  EXPECT_EQ(empty.t_endtime, 5);  // set once

  // With no attempt made the task stays undialed. Any attempt makes it unfinished until every
  // group has a success. In the last case the failure on card 7 does not count, because the other
  // number of that card succeeded.
  struct Case {
    BatchDialTaskInfo task;
    BatchDialTaskState state;
    int64_t endTime;
  } cases[] = {
      {Task({{7, U}, {0, U}}), kTaskUndialed, 0},
      {Task({{7, F}, {0, U}}), kTaskDialUnfinished, 0},
      {Task({{7, S}, {0, U}}), kTaskDialUnfinished, 0},
      {Task({{7, F}, {7, S}, {0, S}}), kTaskDialFinished, FixedNow()},
  };
  for (Case& c : cases) {
    // A stale end time shows that an unfinished task has it cleared to 0. The finished case has to
    // start from 0 instead, because an end time already set is kept.
    c.task.t_endtime = 99;
    if (c.state == kTaskDialFinished) c.task.t_endtime = 0;
    c.task.UpdateCompletion();
    EXPECT_EQ(c.task.t_state, c.state);
    EXPECT_EQ(c.task.t_endtime, c.endTime);
  }
}

TEST_F(BatchDialTaskTest, FinishedGroupsMoveLastInTheirOrder) {
  // Ids 1 and 2 form a finished group although 1 itself failed, and id 6 is finished alone. The
  // open targets 3, 4, 5 and 7 come first, then 1, 2 and 6, both parts in their former order.
  BatchDialTaskInfo task = Task({{7, F}, {7, S}, {0, U}, {3, U}, {3, U}, {0, S}, {5, F}});
  task.MoveFinishedGroupsLast();
  EXPECT_EQ(Ids(task), (std::vector<uint32_t>{3, 4, 5, 7, 1, 2, 6}));
}

TEST_F(BatchDialTaskTest, ResetsClearResultsAndPosition) {
  BatchDialTaskInfo task = Task({{7, S}, {0, F}});
  for (auto& target : task.targets) target.n_callregisterid = target.n_recordingid = 9;
  task.t_position = 1;
  // A copy, so that both kinds of reset start from the same results.
  BatchDialTaskInfo unfinished = task;
  unfinished.ResetUnfinishedResults();
  EXPECT_EQ(unfinished.targets[0].n_status, S);
  EXPECT_EQ(unfinished.targets[0].n_callregisterid, 9);
  EXPECT_EQ(unfinished.targets[1].n_status, U);
  EXPECT_EQ(unfinished.targets[1].n_recordingid, 0);
  // The position goes back to -1 even though one of the results was kept.
  EXPECT_EQ(unfinished.t_position, -1);
  task.ResetAllResults();
  EXPECT_EQ(task.targets[0].n_status, U);
  EXPECT_EQ(task.targets[0].n_callregisterid, 0);
  EXPECT_EQ(task.t_position, -1);
}

// NameOf gives a null pointer for a value without a name, and Parse gives an empty optional for
// text that is neither a full name nor the number of a named value. Callers have to check before
// they dereference.
TEST(BatchDialEnumNames, NamesTextsAndDecimalValues) {
  const BatchDialEnumNames& state = BatchDialTaskStateNames();
  EXPECT_EQ(*state.NameOf(kTaskDialUnfinished), L"dialunfinished");
  EXPECT_EQ(state.NameOf(7), nullptr);
  EXPECT_EQ(state.Parse(L"dialfinished"), kTaskDialFinished);
  EXPECT_EQ(state.Parse(L"2"), kTaskDialUnfinished);
  EXPECT_EQ(state.Parse(L"7"), std::nullopt);
  EXPECT_EQ(state.Parse(L"finished"), std::nullopt);
  EXPECT_EQ(state.Parse(L"-1"), std::nullopt);
  EXPECT_EQ(state.DisplayText(kTaskDialUnfinished), L"Partial");
  // The undialed state has an empty text, so a task not yet dialled shows a blank status.
  EXPECT_EQ(state.DisplayText(kTaskUndialed), L"");
  EXPECT_EQ(*BatchDialTargetStatusNames().NameOf(kTargetDialSucceeded), L"dialsucceeded");
  EXPECT_EQ(BatchDialTargetStatusNames().DisplayText(kTargetDialSucceeded), L"Dial Succeed");
  EXPECT_EQ(*BatchDialTaskStatusNames().NameOf(kTaskPlaying), L"playing");
}

// The texts are translated as they are shown: names made before the language was chosen (or in
// another language) still speak the window's.
TEST(BatchDialEnumNames, TextsSpeakTheLanguageOfTheCatalogWhenShown) {
  // Set before the language manager is reset and fetched again, so that the catalogs come from the
  // distribution folder.
  lindro::test::ScopedEnv program("LINDRO_APP_DIR", lindro::test::DistDir().string());
  ResetLanguageManager();
  const BatchDialEnumNames& target = BatchDialTargetStatusNames();
  EXPECT_EQ(target.DisplayText(kTargetDialing), L"Dialing");
  GetLanguageManager();
  SetCatalogLanguage("zh_CN");
  // The same reference as before the language change now gives the translated text, so the table
  // does not hold on to an earlier translation.
  EXPECT_EQ(target.DisplayText(kTargetDialing), L"正在拨号");
  // Keeps the chosen language from leaking into later tests that expect the English texts.
  ResetLanguageManager();
}

}  // namespace

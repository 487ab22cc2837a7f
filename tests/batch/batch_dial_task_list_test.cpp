/*
 * Drives the task list controller without a window. A fake view keeps rows, focus and selection in
 * plain vectors, a callback plays the run dialog that edits a task, and message box answers are
 * queued in the settings sandbox. The tests set the view's state, call a controller command, then
 * compare the view's rows with the manager's tasks and the store's modified mark, since a
 * cancelled command must leave all of them alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/data_store.h"
#include "app/message_box.h"
#include "app/paths.h"
#include "batch/batch_dial_task_list.h"
#include "support/test_support.h"
#include "tests/batch/batch_dial_manager_access.h"
#include "tests/mainwnd/settings_sandbox.h"

namespace {

using namespace lindro::test;

// Stands in for the list control. Row arguments are not range checked, so the controller must pass
// indexes of existing rows.
class FakeTaskListView : public IBatchDialTaskListView {
 public:
  int RowCount() override { return static_cast<int>(rows.size()); }
  // The new row stays blank until WriteRow fills it, including the task id that RowTaskId later
  // reads back.
  int AppendRow() override {
    rows.emplace_back();
    return RowCount() - 1;
  }
  void WriteRow(int row, const BatchDialTaskRow& texts) override { rows[static_cast<std::size_t>(row)] = texts; }
  uint32_t RowTaskId(int row) override { return rows[static_cast<std::size_t>(row)].taskId; }
  // Later rows move up by one, while selected and focused keep their old indexes. With rows 0 and
  // 2 to delete, taking 0 first would leave the other at index 1.
  void DeleteRow(int row) override { rows.erase(rows.begin() + row); }
  int FocusedRow() override { return focused; }
  std::vector<int> SelectedRows() override { return selected; }
  void DeselectAll() override { selected.clear(); }
  void SelectRow(int row) override { selected.push_back(row); }
  void ShowList(bool show) override { shown.push_back(show); }

  std::vector<BatchDialTaskRow> rows;
  int focused = -1;
  std::vector<int> selected;
  std::vector<bool> shown;
};

// settings and tz_ are declared ahead of store and manager, so they are constructed before them
// and destroyed after them.
class BatchDialTaskListTest : public ::testing::Test {
 protected:
  BatchDialTaskListTest() : tz_("TZ", "UTC0") {
    // Makes the C library take up the TZ value just set, so the time texts expected below hold on
    // any host.
    tzset();
    std::filesystem::create_directories(DataDirectory().Native());
    store = std::make_unique<DataStore>();
    manager = BatchDialManagerTestAccess::Create(*store);
    store->RegisterSection(kBatchDialSectionName, kBatchDialSectionVersion, &ServeBatchDialTaskSection, true);
  }
  ~BatchDialTaskListTest() override {
    // The run dialog handler is static and would outlive the test, while a handler set by a test
    // captures that test's locals by reference.
    BatchDialManager::SetRunDialog(nullptr);
    manager.reset();
    store.reset();
  }
  void SetUp() override { tzset(); }
  void TearDown() override { tzset(); }

  // Returns the task inside the manager's list, not the local copy, so a test can set states and
  // times directly. Treat the reference as good only until the list changes again.
  BatchDialTaskInfo& Add(const std::wstring& name, std::vector<std::pair<std::wstring, std::string>> targets = {}) {
    BatchDialTaskInfo task(name, L"");
    for (auto& [targetName, number] : targets) task.AddTarget(BatchDialTargetInfo(0, targetName, number));
    manager->AddTask(task);
    return *manager->FindTask(task.taskid);
  }
  BatchDialTaskListController Controller() {
    // Changes the copy on both answers. On cancel (editAnswer false) none of these changes may
    // reach the manager, and that is what makes the cancel test meaningful.
    return BatchDialTaskListController(*manager, view, [this](BatchDialTaskInfo& copy) {
      edited.push_back(copy.taskid);
      // Whatever the run dialog does happens on the copy.
      copy.t_name = L"edited";
      copy.t_begintime = 60;
      for (auto& target : copy.targets) target.n_status = kTargetDialSucceeded;
      return editAnswer;
    });
  }
  bool Marked() const { return store->IsModified(kBatchDialSectionName); }

  SettingsSandbox settings;
  ScopedEnv tz_;
  std::unique_ptr<DataStore> store;
  std::unique_ptr<BatchDialManager> manager;
  FakeTaskListView view;
  std::vector<uint32_t> edited;
  bool editAnswer = false;
};

TEST_F(BatchDialTaskListTest, RowsShowNameStateTimesAndTargets) {
  const uint32_t never = Add(L"never").taskid;
  BatchDialTaskInfo& run = Add(L"run", {{L"Ann", "100"}, {L"", "200"}});
  run.t_state = kTaskDialUnfinished;
  // One day plus 1 hour, 1 minute and 1 second after the epoch, which in UTC reads 1970-01-02
  // 01:01:01. An end time of 0 is shown as empty text.
  run.t_begintime = 86400 + 3661;
  run.t_endtime = 0;
  BatchDialTaskListController list = Controller();
  list.Fill();
  ASSERT_EQ(view.rows.size(), 2u);
  EXPECT_EQ(view.selected, std::vector<int>{0});
  const BatchDialTaskRow& first = view.rows[0];
  EXPECT_EQ(first.taskId, never);
  EXPECT_EQ(first.status + first.begin + first.end + first.targets, L"");
  const BatchDialTaskRow& second = view.rows[1];
  EXPECT_EQ(second.name, L"run");
  EXPECT_EQ(second.status, L"Partial");
  EXPECT_EQ(second.begin, L"1970-01-02 01:01:01");
  EXPECT_EQ(second.end, L"");
  EXPECT_EQ(second.targets, L"Ann(100);(200);");

  // The state and time columns are fixed: 80 + 95 + 95 = 270. The name gets what is left up to
  // 200, here 400 - 270 = 130, and the targets get the rest. At 900 the name reaches 200 and the
  // targets get 900 - 470 = 430.
  const std::array<int, 5> narrow = BatchDialTaskColumnWidths(400);
  EXPECT_EQ(narrow, (std::array<int, 5>{130, 80, 95, 95, 0}));
  const std::array<int, 5> wide = BatchDialTaskColumnWidths(900);
  EXPECT_EQ(wide, (std::array<int, 5>{200, 80, 95, 95, 430}));
  // A font that needs more for a time widens both time columns.
  EXPECT_EQ(BatchDialTaskColumnWidths(900, 130), (std::array<int, 5>{200, 80, 130, 130, 360}));
}

TEST_F(BatchDialTaskListTest, EditingTakesTheFocusedRowAndKeepsTheStoreOnCancel) {
  Add(L"a", {{L"A", "1"}});
  Add(L"b", {{L"B", "2"}});
  BatchDialTaskListController list = Controller();
  list.Fill();
  // Both rows are selected, yet editing goes by the focused row, so just task 2 is opened.
  view.selected = {0, 1};
  view.focused = 1;
  const BatchDialTaskInfo before = manager->TaskList()[1];
  // Saving clears the mark left by Add, so a later mark can come from the edit alone.
  ASSERT_TRUE(store->Save(kBatchDialSectionName));
  ASSERT_FALSE(Marked());
  list.OnEditTask();
  EXPECT_EQ(edited, std::vector<uint32_t>{2});
  // The list is hidden while the dialog runs and shown again afterwards, on cancel too.
  EXPECT_EQ(view.shown, (std::vector<bool>{false, true}));
  EXPECT_EQ(manager->TaskList()[1].t_name, before.t_name);
  EXPECT_EQ(manager->TaskList()[1].targets, before.targets);
  EXPECT_EQ(manager->TaskList()[1].t_begintime, 0);
  EXPECT_EQ(view.rows[1].name, L"b");
  EXPECT_FALSE(Marked());

  editAnswer = true;
  list.OnEditTask();
  EXPECT_EQ(manager->TaskList()[1].t_name, L"edited");
  EXPECT_EQ(view.rows[1].name, L"edited");
  EXPECT_EQ(view.rows[0].name, L"a");
  EXPECT_TRUE(Marked());

  // No focused row, or a row without a task: nothing.
  view.focused = -1;
  list.OnEditTask();
  view.rows.push_back({});
  view.focused = 2;
  list.OnEditTask();
  // Still the two calls from the cancelled and the accepted edit; neither of the last two attempts
  // opened the dialog.
  EXPECT_EQ(edited.size(), 2u);
}

TEST_F(BatchDialTaskListTest, DeletingTakesEverySelectedRowAfterOneQuestion) {
  Add(L"a");
  Add(L"b");
  Add(L"c");
  BatchDialTaskListController list = Controller();
  list.Fill();
  view.selected = {0, 2};
  settings.boxes->answers = {msgbox::kIdCancel};
  list.OnDeleteTasks();
  EXPECT_EQ(manager->TaskList().size(), 3u);
  settings.boxes->answers = {msgbox::kIdOk};
  list.OnDeleteTasks();
  // One box for each call, although two rows were selected. The cancelled call left the selection
  // as it was, so the second call deletes the same rows.
  ASSERT_EQ(settings.boxes->shown.size(), 2u);
  EXPECT_EQ(settings.boxes->shown[1].text, L"Are you sure to delete selected task?");
  ASSERT_EQ(manager->TaskList().size(), 1u);
  EXPECT_EQ(manager->TaskList()[0].t_name, L"b");
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].name, L"b");
}

TEST_F(BatchDialTaskListTest, ANewTaskIsStoredOnlyWhenTheRunDialogEndsWithOk) {
  BatchDialTaskListController list = Controller();
  list.Fill();
  bool answer = false;
  std::vector<std::wstring> opened;
  BatchDialManager::SetRunDialog([&](BatchDialTaskInfo& task, void* parent) {
    EXPECT_EQ(parent, nullptr);
    opened.push_back(task.t_name);
    task.AddTarget(BatchDialTargetInfo(0, L"N", "123"));
    return answer;
  });
  list.OnNewTask();
  EXPECT_TRUE(manager->TaskList().empty());
  EXPECT_TRUE(view.rows.empty());
  EXPECT_FALSE(Marked());
  answer = true;
  // A leftover selection must be dropped before the new row is selected, or 5 would still be in
  // the list below.
  view.selected = {5};
  list.OnNewTask();
  EXPECT_EQ(opened, (std::vector<std::wstring>{L"Untitled task", L"Untitled task"}));
  ASSERT_EQ(manager->TaskList().size(), 1u);
  // The cancelled attempt used up no id.
  EXPECT_EQ(manager->TaskList()[0].taskid, 1u);
  ASSERT_EQ(view.rows.size(), 1u);
  EXPECT_EQ(view.rows[0].targets, L"N(123);");
  EXPECT_EQ(view.selected, std::vector<int>{0});
  EXPECT_TRUE(Marked());

  // With no dialog set, RunNewTask reports failure and leaves the id at 0, so nothing was stored.
  BatchDialManager::SetRunDialog(nullptr);
  BatchDialTaskInfo task(L"x", L"");
  EXPECT_FALSE(manager->RunNewTask(task));
  EXPECT_EQ(task.taskid, 0u);
}

}  // namespace

/*
 * Turns stored tasks into list rows and carries new, edit and delete through both the task store
 * and the view. Rows and tasks are matched by task id rather than by index, so the two may be
 * ordered differently. Tasks are looked up again after a dialog has run, because positions taken
 * earlier may no longer hold.
 */
#include "batch/batch_dial_task_list.h"

#include <algorithm>
#include <ctime>

#include "app/common_helpers.h"
#include "app/language.h"
#include "app/text.h"

using namespace batchdiallist;

std::wstring BatchDialTaskTime(int64_t time) {
  if (time == 0) return {};
  const std::time_t value = static_cast<std::time_t>(time);
  std::tm local{};
  if (!localtime_r(&value, &local)) return {};
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return std::wstring(text, text + length);
}

// The status column comes from t_state, not t_status, so an undialed task shows none. Targets read
// like "Ann(123);Bob(456);", with a semicolon after the last one too.
BatchDialTaskRow BatchDialTaskRowOf(const BatchDialTaskInfo& task) {
  BatchDialTaskRow row;
  row.taskId = task.taskid;
  row.name = task.t_name;
  row.status = BatchDialTaskStateNames().DisplayText(task.t_state);
  row.begin = BatchDialTaskTime(task.t_begintime);
  row.end = BatchDialTaskTime(task.t_endtime);
  for (const BatchDialTargetInfo& target : task.targets)
    row.targets += target.n_name + L"(" + AnsiToWide(target.n_number) + L");";
  return row;
}

// The three middle columns are served first, asking for 80 + 95 + 95 = 270 pixels at the least
// time width; the first and last columns divide what remains.
std::array<int, 5> BatchDialTaskColumnWidths(uint32_t clientWidth, uint32_t timeWidth) {
  WidthAllotment fixed(clientWidth);
  std::array<int, 5> widths{};
  timeWidth = std::max<uint32_t>(timeWidth, 95);
  widths[1] = static_cast<int>(fixed.Take(80));
  widths[2] = static_cast<int>(fixed.Take(timeWidth));
  widths[3] = static_cast<int>(fixed.Take(timeWidth));
  WidthAllotment rest(fixed.remaining());
  widths[0] = static_cast<int>(rest.TakeShare(40, 100, 130, 200));
  widths[4] = static_cast<int>(rest.TakeRest());
  return widths;
}

BatchDialTaskListController::BatchDialTaskListController(BatchDialManager& manager, IBatchDialTaskListView& view,
                                                         EditDialog edit)
    : manager_(manager), view_(view), edit_(std::move(edit)) {}

// Expects an empty view, since existing rows are not cleared.
void BatchDialTaskListController::Fill() {
  for (const BatchDialTaskInfo& task : manager_.TaskList()) AppendRow(task);
  if (view_.RowCount() > 0) view_.SelectRow(0);
}

int BatchDialTaskListController::AppendRow(const BatchDialTaskInfo& task) {
  const int row = view_.AppendRow();
  FillRow(task, row);
  return row;
}

void BatchDialTaskListController::FillRow(const BatchDialTaskInfo& task, int row) {
  if (row == -1) {
    for (int i = 0, count = view_.RowCount(); i < count; ++i)
      if (view_.RowTaskId(i) == task.taskid) {
        row = i;
        break;
      }
    if (row == -1) return;
  }
  view_.WriteRow(row, BatchDialTaskRowOf(task));
}

void BatchDialTaskListController::OnNewTask() {
  BatchDialTaskInfo task(Translate("Untitled task"), L"");
  if (!manager_.RunNewTask(task)) return;
  view_.DeselectAll();
  // The row shows the store's entry, not the local task.
  BatchDialManager::Position stored = manager_.FindTask(task.taskid);
  if (stored == manager_.End()) return;
  view_.SelectRow(AppendRow(*stored));
}

void BatchDialTaskListController::OnEditTask() {
  const int row = view_.FocusedRow();
  if (row < 0) return;
  const uint32_t id = view_.RowTaskId(row);
  if (id == 0) return;
  BatchDialManager::Position stored = manager_.FindTask(id);
  // An empty edit function would throw when called, so it is checked before the list is hidden.
  if (stored == manager_.End() || !edit_) return;
  // Editing a copy leaves the stored task untouched on cancel.
  BatchDialTaskInfo copy = *stored;
  view_.ShowList(false);
  const bool ok = edit_(copy);
  // The run may have changed the store's list under the dialog.
  stored = manager_.FindTask(id);
  if (ok && stored != manager_.End()) {
    *stored = copy;
    FillRow(*stored, -1);
    manager_.MarkModified();
  }
  view_.ShowList(true);
}

void BatchDialTaskListController::OnDeleteTasks() {
  if (ShowMessageBox(nullptr, Translate("Are you sure to delete selected task?"), Translate("Confirm"),
                     msgbox::kOkCancel | msgbox::kIconQuestion) != msgbox::kIdOk)
    return;
  std::vector<int> rows = view_.SelectedRows();
  // Highest row first, because a deletion moves later rows up: with rows 1 and 3, deleting 1 first
  // would make 3 point at the former row 4.
  std::sort(rows.rbegin(), rows.rend());
  for (int row : rows) {
    // The id must be read while the row still exists.
    manager_.RemoveTask(view_.RowTaskId(row));
    view_.DeleteRow(row);
  }
}

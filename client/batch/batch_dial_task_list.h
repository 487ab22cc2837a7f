#pragma once
// The rules of the batch-dial task list without a window: the rows' texts, the columns' widths,
// and new, edit and delete over the task store. The list dialog is a thin view over this; the run
// dialog comes in as a function. GUI thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "batch/batch_dial_manager.h"

namespace batchdiallist {
// Control ids of the list dialog.
inline constexpr int kNewButton = 1391, kTaskList = 1392, kEditButton = 3001, kDeleteButton = 3002;
// The window timer of the button states.
inline constexpr int kButtonTimer = 0;
}  // namespace batchdiallist

// "%Y-%m-%d %H:%M:%S" in local time; empty for 0.
std::wstring BatchDialTaskTime(int64_t time);

struct BatchDialTaskRow {
  uint32_t taskId = 0;
  std::wstring name, status, begin, end, targets;
};
BatchDialTaskRow BatchDialTaskRowOf(const BatchDialTaskInfo& task);

// The widths of the five columns over the list's client width; the two time columns take 95
// pixels, or what a time needs in the list's font when that is more.
std::array<int, 5> BatchDialTaskColumnWidths(uint32_t clientWidth, uint32_t timeWidth = 95);

class IBatchDialTaskListView {
 public:
  virtual ~IBatchDialTaskListView() = default;
  virtual int RowCount() = 0;
  virtual int AppendRow() = 0;
  virtual void WriteRow(int row, const BatchDialTaskRow& texts) = 0;
  virtual uint32_t RowTaskId(int row) = 0;
  virtual void DeleteRow(int row) = 0;
  // -1 when no row has the focus.
  virtual int FocusedRow() = 0;
  virtual std::vector<int> SelectedRows() = 0;
  virtual void DeselectAll() = 0;
  // Selects the row without scrolling to it.
  virtual void SelectRow(int row) = 0;
  // The list hides while the run dialog edits one of its tasks.
  virtual void ShowList(bool show) = 0;
};

class BatchDialTaskListController {
 public:
  // The run dialog over a copy of a stored task; true with OK.
  using EditDialog = std::function<bool(BatchDialTaskInfo& copy)>;

  BatchDialTaskListController(BatchDialManager& manager, IBatchDialTaskListView& view, EditDialog edit);

  // The opening: a row per task, the first selected.
  void Fill();
  int AppendRow(const BatchDialTaskInfo& task);
  // Row -1: the row of the task's id, none when there is no such row.
  void FillRow(const BatchDialTaskInfo& task, int row);
  void OnNewTask();
  void OnEditTask();
  void OnDeleteTasks();
  // Button 3001 needs a focused row, 3002 a selected one.
  bool CanEdit() { return view_.FocusedRow() >= 0; }
  bool CanDelete() { return !view_.SelectedRows().empty(); }

 private:
  BatchDialManager& manager_;
  IBatchDialTaskListView& view_;
  EditDialog edit_;
};

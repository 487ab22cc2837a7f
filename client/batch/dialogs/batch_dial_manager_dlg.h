#pragma once
// The batch-dial task list (template 3090): the stored tasks with their state, times and numbers;
// new, edit (and run) and delete. The rules are BatchDialTaskListController's; editing runs the
// run dialog on a copy of the task while the list is hidden.
#include <QTimer>

#include <functional>
#include <memory>

#include "batch/batch_dial_task_list.h"
#include "ui/skinned_dialog.h"

class CEnhancedListCtrl;

class BatchDialManagerDlg : public SkinnedDialog, private IBatchDialTaskListView {
 public:
  static constexpr int kTemplateId = 3090;
  // The run dialog, modal over parent (null: none); true with OK. Registered as the list's modal
  // child while it runs.
  using RunDialog = std::function<bool(BatchDialTaskInfo& task, QWidget* parent, SkinnedDialog& owner)>;

  BatchDialManagerDlg(BatchDialManager& manager, RunDialog runDialog);
  ~BatchDialManagerDlg() override;

  int DoModal() { return exec(); }
  CEnhancedListCtrl* taskList() const { return list_; }
  BatchDialTaskListController& controller() { return controller_; }
  SkinnedButton* button(int id) const;

  void OnNewTask() { controller_.OnNewTask(); }
  void OnEditTask() { controller_.OnEditTask(); }
  void OnDeleteTasks() { controller_.OnDeleteTasks(); }

  void done(int result) override;

 protected:
  void OnInitDialog() override;

 private:
  // IBatchDialTaskListView.
  int RowCount() override;
  int AppendRow() override;
  void WriteRow(int row, const BatchDialTaskRow& texts) override;
  uint32_t RowTaskId(int row) override;
  void DeleteRow(int row) override;
  int FocusedRow() override;
  std::vector<int> SelectedRows() override;
  void DeselectAll() override;
  void SelectRow(int row) override;
  void ShowList(bool show) override;

  void UpdateButtons();

  RunDialog runDialog_;
  BatchDialTaskListController controller_;
  CEnhancedListCtrl* list_ = nullptr;
  QTimer* buttonTimer_ = nullptr;
  bool fontRegistered_ = false;
};

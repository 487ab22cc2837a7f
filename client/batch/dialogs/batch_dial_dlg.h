#pragma once
// The batch-dial run dialog (template 3091): one task's name, audio file and numbers, dialled one
// after the other with a result for each. The rules are BatchDialRunController's; the window
// shows its rows and control states and passes the user's actions in. While it is open the main
// window knows it as the running batch dial, for the end of a playback.
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "batch/batch_dial_run.h"
#include "shell/main_window_port.h"
#include "ui/skinned_dialog.h"

class CEnhancedListCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// What the dialog reaches beyond its window.
struct BatchDialDlgServices {
  IBatchDialMainWindow* window = nullptr;
  IBatchDialDevice* device = nullptr;
  IBatchDialRecordings* recordings = nullptr;
  CallRegisterEvents* callLogEvents = nullptr;
  RecordingEvents* recordingEvents = nullptr;
  BatchDialSwitches switches;
  int nextCallPauseMs = batchdial::kNextCallPauseMs;
  // The number picker, modal over the dialog; nothing when cancelled.
  std::function<std::optional<std::vector<BatchDialPickedNumber>>(QWidget* parent)> pickNumbers;
};

class BatchDialDlg : public SkinnedDialog, private IBatchDialView, public IBatchDialPlayEnd {
 public:
  static constexpr int kTemplateId = 3091;

  BatchDialDlg(BatchDialTaskInfo* task, QWidget* parent, BatchDialDlgServices services);
  ~BatchDialDlg() override;

  // msgbox::kIdOk or msgbox::kIdCancel.
  int DoModal();

  BatchDialRunController& controller() { return *controller_; }
  CEnhancedListCtrl* targetList() const { return list_; }
  QWidget* control(int id) const;

  // IBatchDialPlayEnd, for the main window's play end.
  int32_t RunState() const override { return controller_->RunState(); }
  void ConfirmDialResult(int32_t result) override { controller_->ConfirmDialResult(result); }

  void done(int result) override;
  void accept() override { controller_->OnOK(); }
  void reject() override { controller_->OnCancel(); }

 protected:
  void OnInitDialog() override;

 private:
  // IBatchDialView.
  PromptParent Parent() override { return static_cast<QWidget*>(this); }
  void SetRowCount(int count) override;
  void WriteRow(int row, const BatchDialRow& texts) override;
  void SelectOnlyRow(int row) override;
  std::vector<int> SelectedRows() override;
  void ApplyControls(const BatchDialControlStates& states) override;
  void SetAudioButtonText(const std::wstring& text) override;
  std::wstring NameText() override;
  std::wstring AudioPathText() override;
  void SetAudioPathText(const std::wstring& text) override;
  bool RecordCallsChecked() override;
  void SetRecordCallsChecked(bool on) override;
  void StartTimer(int id, int milliseconds) override;
  void KillTimer(int id) override;
  std::optional<std::vector<BatchDialPickedNumber>> PickNumbers() override;
  void EndDialog(int result) override { done(result); }

  void HideAudioRow();
  // Widens the audio button leftwards until the text shows whole; the path edit gives the room.
  void FitAudioButton(const QString& text);
  void SetColumns();
  void OnListClick(int row, int column);
  void Close();

  BatchDialTaskInfo& task_;
  BatchDialDlgServices services_;
  std::unique_ptr<BatchDialRunController> controller_;
  CEnhancedListCtrl* list_ = nullptr;
  QComboBox* numbers_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* audio_ = nullptr;
  QCheckBox* recordCalls_ = nullptr;
  std::map<int, SkinnedButton*> buttons_;
  std::map<int, QTimer*> timers_;
  boost::signals2::scoped_connection selfUsing_;
  // Set while the dialog selects rows itself: that is no choice of the user's.
  bool selecting_ = false;
  bool closed_ = false;
};

#pragma once
// The rules of the batch-dial run dialog, without a window: the run's transition table, the
// dialing of one target after another through the main window, the end of each call and its
// result, the rows of the target list, adding, deleting and sorting targets, and the states of the
// dialog's controls. The dialog is a thin view over this; the main window, the device, the
// recordings and the view come in through the small interfaces below. GUI thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "app/message_box.h"
#include "batch/batch_dial_task.h"
#include "logic/driver/device_link.h"

class CallRegister;
class Recording;
struct CallRegisterEvents;
struct RecordingEvents;

namespace Logic::Phone::Driver {
struct Event;
}

namespace batchdial {
// Control ids of the run dialog.
inline constexpr int kDialButton = 1393, kNameEdit = 1394, kAudioEdit = 1395, kBrowseButton = 1396, kTargetList = 1397,
                     kAddButton = 1398, kDeleteButton = 1399, kAudioButton = 1400, kResetButton = 1401,
                     kAudioLabel = 1407, kNumberCombo = 3096, kButtonRow = 3098, kRecordingButton = 3099,
                     kRecordCallsCheck = 3100;
// Window timers: the end of a call, the audio into the line, and the pause before the next call.
inline constexpr int kEndCallTimer = 0, kAudioTimer = 1, kNextCallTimer = 2;
// The line rests on hook this long between two calls of a run: a shorter release is a hook flash
// to the exchange, and the next number would go into the old call.
inline constexpr int kNextCallPauseMs = 2000;
// Run events.
inline constexpr int kEventReset = 0, kEventStart = 1, kEventAbort = 2, kEventPlayAudio = 3, kEventStopAudio = 4;
// The result code of a playback that reached its end.
inline constexpr int32_t kResultPlayEnded = 4;
// Device events that end a call: the handset and the line released.
inline constexpr int32_t kHandsetReleased = 5, kLineReleased = 7;
// The protected operation "Play record".
inline constexpr int32_t kPlayRecordOperation = 8;
}  // namespace batchdial

// What the run asks of the main window.
class IBatchDialMainWindow {
 public:
  virtual ~IBatchDialMainWindow() = default;
  // Dials as the dial bar does; the card (0: none) goes with the number into the call record.
  // False when refused.
  virtual bool DialNumber(const std::string& number, int32_t cardId) = 0;
  virtual void ReloadPhoneLogicParameters() = 0;
  virtual bool PlayFileIntoLine(const std::wstring& path) = 0;
  virtual void PostWantPlayStart() = 0;
  virtual void PostWantPlayStop() = 0;
  // The program's own hook flash is on its way: a dial on a line in use lets go of the line and
  // takes it again.
  virtual bool IsFlashing() = 0;
  // The adapter's speaker holds the line (alone or beside the handset): the handset going down
  // leaves the call on it.
  virtual bool SpeakerHoldsLine() = 0;
  // How many dials the window has accepted so far: one accepted after the run's own has the line.
  virtual uint32_t AcceptedDials() = 0;
  // The run gives its dial up: a number still waiting for the program's own flash is not dialled
  // after it.
  virtual void GiveUpFlashDial() = 0;
  // A dial accepted waits for the line to be free: the release before it is not its call's end.
  virtual bool DialWaitsForLine() = 0;
  // A dial accepted on the line in use waits for the dialler behind the flash that ends the call
  // on the line: an entry made meanwhile is that call's.
  virtual bool DialWaitsBehindFlash() = 0;
  // The data-protection gate of an operation; true when it may go ahead.
  virtual bool CheckModuleAccess(PromptParent parent, int32_t operation) = 0;
};

// The current device and its events.
class IBatchDialDevice {
 public:
  using EventSlot = std::function<bool(const Logic::Phone::Driver::Event&)>;
  virtual ~IBatchDialDevice() = default;
  virtual Logic::DeviceEventConnection ConnectEvents(EventSlot slot) = 0;
  virtual void HangUp() = 0;
};

// The recordings and the audio centre that plays them.
class IBatchDialRecordings {
 public:
  virtual ~IBatchDialRecordings() = default;
  virtual bool Knows(int32_t recordingId) = 0;
  // The recording's file; empty when the id is unknown.
  virtual std::wstring FilePath(int32_t recordingId) = 0;
  virtual bool FileExists(const std::wstring& path) = 0;
  // The audio centre: the length in milliseconds or -1; the player is the adapter's when
  // onDevice is true, else the sound card's.
  virtual int PlayFile(bool onDevice, const std::wstring& path) = 0;
  virtual void StopPlaying() = 0;
  // The current player as the value a taker of a handset request answers with (never 0 with a player).
  virtual unsigned long CurrentPlayer() = 0;
  // A sound file's length in seconds; 0 or less when it cannot be read.
  virtual int SoundLengthSeconds(const std::wstring& path) = 0;
};

// One number the picker gave.
struct BatchDialPickedNumber {
  int32_t cardId = 0;
  std::wstring name;
  std::wstring number;
};

// One row of the target list as the view shows it.
struct BatchDialRow {
  uint32_t numberId = 0;
  std::wstring serial, name, number, status, recorded;
};

// The states of the dialog's controls.
struct BatchDialControlStates {
  bool add = false, remove = false, reset = false, resetVisible = false, audio = false, dial = false,
       recordCalls = false, recording = false;
  std::wstring audioText, dialText, recordingText;
  bool operator==(const BatchDialControlStates&) const = default;
};

// The dialog as the rules see it.
class IBatchDialView {
 public:
  virtual ~IBatchDialView() = default;
  virtual PromptParent Parent() = 0;
  // Appends empty rows or deletes rows from the end.
  virtual void SetRowCount(int count) = 0;
  virtual void WriteRow(int row, const BatchDialRow& texts) = 0;
  // Deselects every row, then selects (and scrolls to) the row; -1 selects none.
  virtual void SelectOnlyRow(int row) = 0;
  virtual std::vector<int> SelectedRows() = 0;
  virtual void ApplyControls(const BatchDialControlStates& states) = 0;
  virtual void SetAudioButtonText(const std::wstring& text) = 0;
  virtual std::wstring NameText() = 0;
  virtual std::wstring AudioPathText() = 0;
  virtual void SetAudioPathText(const std::wstring& text) = 0;
  virtual bool RecordCallsChecked() = 0;
  virtual void SetRecordCallsChecked(bool on) = 0;
  virtual void StartTimer(int id, int milliseconds) = 0;
  virtual void KillTimer(int id) = 0;
  // The number picker, modal; nothing when cancelled.
  virtual std::optional<std::vector<BatchDialPickedNumber>> PickNumbers() = 0;
  // Ends the dialog with msgbox::kIdOk or msgbox::kIdCancel.
  virtual void EndDialog(int result) = 0;
};

// Handset arbitration as the main window announces it.
struct BatchDialSelfUsing {
  int kind = 0;  // 0 handset capture, 1 handset playback
  bool capable = false;
  int state = 0;  // 0 unavailable, 1 available, 2 active
};

// [Functions] switches of the run.
struct BatchDialSwitches {
  bool collapsedGroup = false;
  bool insertAudio = true;
  bool persistent = false;
  bool autoNext = true;
  static BatchDialSwitches FromFuncCfg();
};

// The audio button's text while a sound plays: the seconds played and the sound's length.
std::wstring AudioProgressText(uint32_t elapsed, uint32_t total);

class BatchDialRunController {
 public:
  enum RecordUpdateAction { kAdded = 0, kUpdated = 1, kRemoved = 2 };

  struct Services {
    IBatchDialMainWindow& window;
    IBatchDialDevice& device;
    IBatchDialRecordings& recordings;
    CallRegisterEvents& callLogEvents;
    RecordingEvents& recordingEvents;
    BatchDialSwitches switches;
    int nextCallPauseMs = batchdial::kNextCallPauseMs;
  };

  // Connects the slots and fills the transition table; the view comes with Attach.
  BatchDialRunController(BatchDialTaskInfo& task, Services services);
  ~BatchDialRunController();
  BatchDialRunController(const BatchDialRunController&) = delete;
  BatchDialRunController& operator=(const BatchDialRunController&) = delete;

  // The dialog's opening: rows, selection, controls, texts, the record-calls value.
  void Attach(IBatchDialView& view);
  // The dialog's closing: stops what runs and hangs up; the view goes.
  void Detach();

  BatchDialTaskInfo& task() { return task_; }
  const BatchDialSwitches& switches() const { return switches_; }
  bool modified() const { return modified_; }
  int32_t RunState() const { return task_.t_status; }
  uint32_t currentCallRegisterId() const { return callRegisterId_; }
  uint32_t currentRecordingId() const { return recordingId_; }
  bool recordingPlaying() const { return recordingPlaying_; }
  // The run goes on with the next target once the line has rested.
  bool nextCallPending() const { return nextCallPending_; }
  const std::vector<uint32_t>& rowIds() const { return rowIds_; }

  // The run.
  void Fire(int event);
  void OnDialOrAbort();
  void StartFromCurrent();
  void ConfirmDialResult(int32_t code);
  bool AdvanceToNext();
  void OnReset() { Fire(batchdial::kEventReset); }
  void OnAudioPlayStop();
  void OnTimer(int id);
  void BrowseAudio();

  // Slots.
  bool OnDeviceEvent(const Logic::Phone::Driver::Event& event);
  void OnCallRegisterUpdate(const CallRegister* record, RecordUpdateAction action);
  void OnRecordingUpdate(const Recording* recording, RecordUpdateAction action);
  unsigned long OnSelfUsingStatus(const BatchDialSelfUsing& status);

  // The target's recording through the handset.
  void OnRecordingPlayStop();

  // Rows and targets.
  void RefreshRows(int64_t key);
  void SelectCurrentRow();
  void AddTargets();
  int DeleteSelectedTargets(bool doDelete);
  void OnHeaderClick(int column);
  void OnRowSelected();
  // Collapsed mode: the numbers of the clicked row's group (empty when it cannot be chosen), and
  // the choice of one of them.
  std::vector<std::pair<uint32_t, std::wstring>> GroupNumbersForRow(int row);
  void ChooseGroupNumber(uint32_t numberId);
  void UpdateControls();
  BatchDialControlStates ControlStates();

  // OK and Cancel.
  void OnOK();
  void OnCancel();

  // The recording policy of the settings: record, do not record, or none.
  static std::optional<bool> RecordingPolicy();

 private:
  struct Transition {
    int next;
    void (BatchDialRunController::*action)();
  };

  BatchDialTaskInfo::Position Current();
  void DialCurrent();
  void AbortDial();
  void AbortPlaying();
  void EndCurrentCall();
  // WantPlayStop from the run: the play end it causes is no result.
  void StopLinePlayback();
  void CancelNextCall();
  void ResetTask();
  void StartAudio();
  void StopAudio();
  void ArmEndOfCall();
  // Between two calls of the run: the speaker took the line as the last call was let go and
  // carries that call on, so the run waits for its end before the next dial.
  bool ResumeCarriedCall(uint32_t recordId);
  // The run's own dial was accepted and still waits for the line to be free.
  bool OwnDialWaits();
  void RequestRecordingPlayback();
  unsigned long PlayTargetRecording(bool capable, bool start);
  BatchDialRow RowOf(int serial, BatchDialTargetInfo& target);
  void TakeTexts();

  BatchDialTaskInfo& task_;
  IBatchDialMainWindow& window_;
  IBatchDialDevice& device_;
  IBatchDialRecordings& recordings_;
  BatchDialSwitches switches_;
  IBatchDialView* view_ = nullptr;
  int audioTotal_ = 0;
  int audioElapsed_ = 0;
  int recordingRequests_ = 0;
  bool recordingPlaying_ = false;
  bool modified_ = false;
  uint32_t callRegisterId_ = 0;
  uint32_t recordingId_ = 0;
  // A dial the main window refused in the action running now.
  bool dialRefused_ = false;
  // The call ends while the program flashes for another dial: the line is that dial's.
  bool keepLine_ = false;
  bool endedByFlash_ = false;
  // The window's count of accepted dials once the run's own dial was accepted.
  uint32_t ownDial_ = 0;
  // The next play end follows the run's own stop of a playback: it is not a result.
  bool ignorePlayEnd_ = false;
  bool recordCalls_ = false;
  int nextCallPauseMs_ = batchdial::kNextCallPauseMs;
  bool nextCallPending_ = false;
  std::map<int, std::map<int, Transition>> table_;
  // The item data of the view's rows.
  std::vector<uint32_t> rowIds_;
  Logic::DeviceEventConnection deviceEvents_;
  std::vector<boost::signals2::scoped_connection> connections_;
};

#include "batch/batch_dial_run.h"

#include <algorithm>

#include "app/datetime.h"
#include "app/file_picker.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "app/phone_text.h"
#include "app/settings.h"
#include "app/signals.h"
#include "app/text.h"
#include "logic/driver/event.h"
#include "media/records/call_register.h"
#include "media/records/recording.h"
#include "ui/layout/list_pager.h"

using namespace batchdial;

namespace {

constexpr std::size_t kMaxEditText = 260;

bool Running(int32_t status) { return status == kTaskDialing || status == kTaskPlaying; }

// The order of the names' UTF-16 code units: a character beyond the basic plane sorts by its high
// surrogate, which lies below the private-use characters.
bool Utf16Less(const std::wstring& a, const std::wstring& b) {
  auto unit = [](wchar_t c) -> uint32_t {
    const auto code = static_cast<uint32_t>(c);
    return code < 0x10000 ? code : 0xD800 + ((code - 0x10000) >> 10);
  };
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    const uint32_t ua = unit(a[i]), ub = unit(b[i]);
    if (ua != ub) return ua < ub;
    return static_cast<uint32_t>(a[i]) < static_cast<uint32_t>(b[i]);
  }
  return a.size() < b.size();
}

}  // namespace

BatchDialSwitches BatchDialSwitches::FromFuncCfg() {
  const FuncCfgFile& cfg = GetFuncCfg();
  return {cfg.BatchDialCollapsedGroup(), cfg.BatchDialInsertAudio(), cfg.BatchDialPersistent(),
          cfg.BatchDialAutoNext()};
}

std::wstring AudioProgressText(uint32_t elapsed, uint32_t total) {
  return FillFormat(Translate("Sto&p[%s/%s]"), {}, {FormatDuration(elapsed), FormatDuration(total)});
}

BatchDialRunController::BatchDialRunController(BatchDialTaskInfo& task, Services services)
    : task_(task),
      window_(services.window),
      device_(services.device),
      recordings_(services.recordings),
      switches_(services.switches),
      nextCallPauseMs_(services.nextCallPauseMs) {
  deviceEvents_ = device_.ConnectEvents([this](const Logic::Phone::Driver::Event& e) { return OnDeviceEvent(e); });
  connections_.emplace_back(
      services.callLogEvents.Added.connect([this](const CallRegister* r) { OnCallRegisterUpdate(r, kAdded); }));
  connections_.emplace_back(
      services.callLogEvents.Updated.connect([this](const CallRegister* r) { OnCallRegisterUpdate(r, kUpdated); }));
  connections_.emplace_back(
      services.recordingEvents.Added.connect([this](const Recording* r) { OnRecordingUpdate(r, kAdded); }));
  connections_.emplace_back(
      services.recordingEvents.Updated.connect([this](const Recording* r) { OnRecordingUpdate(r, kUpdated); }));
  connections_.emplace_back(
      services.recordingEvents.Removed.connect([this](const Recording* r) { OnRecordingUpdate(r, kRemoved); }));

  using C = BatchDialRunController;
  table_[kTaskStopped][kEventReset] = {kTaskStopped, &C::ResetTask};
  table_[kTaskStopped][kEventStart] = {kTaskDialing, &C::DialCurrent};
  table_[kTaskDialing][kEventAbort] = {kTaskStopped, &C::AbortDial};
  table_[kTaskPlaying][kEventAbort] = {kTaskStopped, &C::AbortPlaying};
  table_[kTaskDialing][kEventPlayAudio] = {kTaskPlaying, &C::StartAudio};
  table_[kTaskPlaying][kEventStopAudio] = {kTaskDialing, &C::StopAudio};
}

BatchDialRunController::~BatchDialRunController() = default;

std::optional<bool> BatchDialRunController::RecordingPolicy() {
  const SettingsRecord& settings = CurrentSettings();
  if (settings.sp_forcerecord) return true;
  if (settings.sp_disablerecord) return false;
  return std::nullopt;
}

BatchDialTaskInfo::Position BatchDialRunController::Current() {
  if (static_cast<uint32_t>(task_.t_position) >= task_.targets.size()) return task_.End();
  return task_.Begin() + task_.t_position;
}

// ---- opening and closing ----

void BatchDialRunController::Attach(IBatchDialView& view) {
  view_ = &view;
  RefreshRows(0);
  SelectCurrentRow();
  UpdateControls();
  const std::optional<bool> policy = RecordingPolicy();
  recordCalls_ = policy ? *policy : CurrentSettings().sp_autorecord;
  view.SetRecordCallsChecked(recordCalls_);
}

void BatchDialRunController::Detach() {
  CancelNextCall();
  if (recordingRequests_ != 0) StopLinePlayback();
  if (Running(task_.t_status)) Fire(kEventAbort);
  task_.UpdateCompletion();
  if (view_) {
    view_->KillTimer(kEndCallTimer);
    view_->KillTimer(kAudioTimer);
    view_->KillTimer(kNextCallTimer);
  }
  view_ = nullptr;
}

// ---- the run ----

void BatchDialRunController::Fire(int event) {
  auto state = table_.find(task_.t_status);
  if (state == table_.end()) return;
  auto entry = state->second.find(event);
  if (entry == state->second.end()) return;
  dialRefused_ = false;
  (this->*entry->second.action)();
  // A refused dial leaves the run stopped.
  if (!std::exchange(dialRefused_, false)) task_.t_status = static_cast<BatchDialTaskStatus>(entry->second.next);
  UpdateControls();
}

void BatchDialRunController::CancelNextCall() {
  nextCallPending_ = false;
  if (view_) view_->KillTimer(kNextCallTimer);
}

void BatchDialRunController::StopLinePlayback() {
  ignorePlayEnd_ = true;
  window_.PostWantPlayStop();
}

void BatchDialRunController::OnDialOrAbort() {
  StopLinePlayback();
  if (nextCallPending_) {
    // The run waits between two calls: abort.
    CancelNextCall();
    UpdateControls();
    return;
  }
  if (Running(task_.t_status)) {
    Fire(kEventAbort);
    return;
  }
  if (task_.t_status != kTaskStopped) return;
  task_.UpdateCompletion();
  if (task_.t_state != kTaskDialFinished) StartFromCurrent();
}

void BatchDialRunController::StartFromCurrent() {
  BatchDialTaskInfo::Position position = Current();
  while (position != task_.End() && task_.FindSucceededInGroup(position) != task_.End())
    position = task_.GroupEnd(position);
  if (position == task_.End()) return;
  if (switches_.collapsedGroup) position = task_.GroupRepresentative(position);
  task_.t_position = static_cast<int32_t>(position - task_.Begin());
  SelectCurrentRow();
  task_.t_endtime = 0;
  Fire(kEventStart);
}

void BatchDialRunController::DialCurrent() {
  if (view_) recordCalls_ = view_->RecordCallsChecked();
  callRegisterId_ = 0;
  recordingId_ = 0;
  ignorePlayEnd_ = false;
  endedByFlash_ = false;
  if (task_.t_begintime == 0) task_.t_begintime = static_cast<int64_t>(WallClockNow());
  BatchDialTaskInfo::Position target = Current();
  if (target == task_.End()) {
    dialRefused_ = true;
    return;
  }
  target->n_status = kTargetDialing;
  const std::optional<bool> policy = RecordingPolicy();
  if (!policy) {
    // The logic takes this call's recording from the parameters; the settings keep their own value.
    SettingsRecord& settings = CurrentSettings();
    const bool saved = settings.sp_autorecord;
    settings.sp_autorecord = recordCalls_;
    window_.ReloadPhoneLogicParameters();
    settings.sp_autorecord = saved;
  }
  const uint32_t numberId = target->numberid;
  const bool dialled = window_.DialNumber(target->n_number, target->n_cardid);
  if (dialled) ownDial_ = window_.AcceptedDials();
  target = task_.FindTarget(numberId);
  if (!dialled) {
    // Nothing is dialled: the target is unfinished and the run stops.
    dialRefused_ = true;
    if (target != task_.End()) target->n_status = kTargetUndialed;
    if (!policy) window_.ReloadPhoneLogicParameters();
  }
  if (target != task_.End()) RefreshRows(target->numberid);
}

void BatchDialRunController::AbortDial() {
  BatchDialTaskInfo::Position target = Current();
  if (target != task_.End() && target->n_status == kTargetDialing) {
    target->n_status = kTargetUndialed;
    RefreshRows(target->numberid);
  }
  if (!keepLine_) {
    // Aborted during the flash before its number: the number must not go out on the line the
    // flash gives back (a dial accepted after the run's own is not the run's to give up).
    if (window_.AcceptedDials() == ownDial_) window_.GiveUpFlashDial();
    device_.HangUp();
  }
  if (!RecordingPolicy()) window_.ReloadPhoneLogicParameters();
}

void BatchDialRunController::AbortPlaying() {
  StopAudio();
  AbortDial();
}

void BatchDialRunController::EndCurrentCall() {
  if (task_.t_status == kTaskPlaying) Fire(kEventStopAudio);
  if (task_.t_status == kTaskDialing) Fire(kEventAbort);
}

void BatchDialRunController::ArmEndOfCall() {
  if (!view_) return;
  view_->KillTimer(kEndCallTimer);
  view_->StartTimer(kEndCallTimer, 1);
}

bool BatchDialRunController::OnDeviceEvent(const Logic::Phone::Driver::Event& event) {
  if (event.code != kHandsetReleased && event.code != kLineReleased) return false;
  // The handset put down beside the speaker leaves the call on the speaker: it ends later, with
  // the line's release or its entry's end.
  if (event.code == kHandsetReleased && window_.SpeakerHoldsLine()) return true;
  // The release the program's own flash makes, for a dial on a line in use, is not the call's end;
  // nor is the release of the line before the run's own dial, which waits for it to go out.
  if (Running(task_.t_status) && callRegisterId_ == 0 && !window_.IsFlashing() && !OwnDialWaits()) ArmEndOfCall();
  return true;
}

bool BatchDialRunController::OwnDialWaits() {
  return window_.AcceptedDials() == ownDial_ && window_.DialWaitsForLine();
}

void BatchDialRunController::OnCallRegisterUpdate(const CallRegister* record, RecordUpdateAction action) {
  if (!record) return;
  if (action == kAdded && nextCallPending_ && ResumeCarriedCall(record->id)) return;
  if (!Running(task_.t_status)) return;
  if (action == kAdded) {
    // The entry of the call that holds the line the run's dial waits for is that call's, not the run's;
    // so is that of the call the flash before the run's number is still to end.
    if (OwnDialWaits() || (window_.AcceptedDials() == ownDial_ && window_.DialWaitsBehindFlash())) return;
    callRegisterId_ = record->id;
  } else if (action == kUpdated) {
    // Only the end of the entry made since this dial is the end of its call: dialled on a line in
    // use, the call before the flash ends after the dial.
    if (record->id != callRegisterId_) return;
    // (The flash may be over by the time the end is confirmed.)
    endedByFlash_ = window_.IsFlashing();
    ArmEndOfCall();
  }
}

void BatchDialRunController::OnRecordingUpdate(const Recording* recording, RecordUpdateAction action) {
  if (!recording || !Running(task_.t_status)) return;
  if (action == kRemoved) {
    if (recordingId_ == recording->id) recordingId_ = 0;
  } else {
    recordingId_ = recording->id;
  }
}

void BatchDialRunController::OnTimer(int id) {
  if (id == kEndCallTimer) {
    if (view_) view_->KillTimer(kEndCallTimer);
    ConfirmDialResult(1);
    return;
  }
  if (id == kNextCallTimer) {
    if (nextCallPending_ && ResumeCarriedCall(0)) return;
    const bool pending = nextCallPending_;
    CancelNextCall();
    if (pending && task_.t_status == kTaskStopped) AdvanceToNext();
    UpdateControls();
    return;
  }
  if (id != kAudioTimer) return;
  // A file whose length is unknown counts as played after the first second; a known one runs
  // until it ends, or a little longer when its end was never announced.
  if (audioTotal_ <= 0 || audioElapsed_ > audioTotal_ + 2) {
    if (task_.t_status == kTaskPlaying) Fire(kEventStopAudio);
    return;
  }
  if (view_)
    view_->SetAudioButtonText(
        AudioProgressText(static_cast<uint32_t>(audioElapsed_), static_cast<uint32_t>(audioTotal_)));
  ++audioElapsed_;
}

void BatchDialRunController::ConfirmDialResult(int32_t code) {
  if (code == kResultPlayEnded && std::exchange(ignorePlayEnd_, false)) return;
  // A call the program's own flash ended (another dial on the line) leaves the line to that dial,
  // and so does a call after whose end another dial took the line.
  keepLine_ = std::exchange(endedByFlash_, false) || window_.IsFlashing() || window_.AcceptedDials() != ownDial_;
  EndCurrentCall();
  keepLine_ = false;
  BatchDialTaskInfo::Position target = Current();
  if (target != task_.End()) {
    if (code == kResultPlayEnded) {
      target->n_status = kTargetDialSucceeded;
    } else if (callRegisterId_ != 0) {
      const std::wstring text = FillFormat(Translate("Did you succeeded dialing to %s(%s)?"), {},
                                           {target->n_name, AnsiToWide(target->n_number)});
      const int answer =
          ShowMessageBox(view_ ? view_->Parent() : nullptr, text, Translate("Batch dial result confirmation"),
                         msgbox::kYesNo | msgbox::kIconQuestion);
      target = Current();
      if (target == task_.End()) return;
      if (answer == msgbox::kIdNo) {
        target->n_status = kTargetDialFailed;
        target->n_callregisterid = 0;
        target->n_recordingid = 0;
      } else {
        target->n_callregisterid = static_cast<int32_t>(callRegisterId_);
        target->n_recordingid = static_cast<int32_t>(recordingId_);
        target->n_status = kTargetDialSucceeded;
      }
      modified_ = true;
    } else {
      target->n_status = kTargetUndialed;
    }
    RefreshRows(target->numberid);
  }
  if (switches_.autoNext && static_cast<int64_t>(task_.t_position) + 1 < static_cast<int64_t>(task_.targets.size())) {
    if (view_ && nextCallPauseMs_ > 0) {
      nextCallPending_ = true;
      view_->KillTimer(kNextCallTimer);
      view_->StartTimer(kNextCallTimer, nextCallPauseMs_);
    } else if (AdvanceToNext() && Running(task_.t_status)) {
      return;
    }
  }
  UpdateControls();
  task_.UpdateCompletion();
}

bool BatchDialRunController::ResumeCarriedCall(uint32_t recordId) {
  BatchDialTaskInfo::Position target = Current();
  if (task_.t_status != kTaskStopped || target == task_.End() || target->n_status != kTargetUndialed ||
      !window_.SpeakerHoldsLine())
    return false;
  CancelNextCall();
  target->n_status = kTargetDialing;
  task_.t_status = kTaskDialing;
  callRegisterId_ = recordId;
  RefreshRows(target->numberid);
  UpdateControls();
  return true;
}

bool BatchDialRunController::AdvanceToNext() {
  if (static_cast<int64_t>(task_.t_position) + 1 >= static_cast<int64_t>(task_.targets.size())) return false;
  ++task_.t_position;
  SelectCurrentRow();
  StartFromCurrent();
  return true;
}

void BatchDialRunController::ResetTask() {
  if (switches_.persistent) {
    task_.ResetUnfinishedResults();
  } else {
    task_.t_begintime = 0;
    task_.ResetAllResults();
  }
  task_.UpdateCompletion();
  if (task_.t_state != kTaskDialFinished) {
    task_.t_position = 0;
    SelectCurrentRow();
  }
  RefreshRows(-1);
}

// ---- audio into the line ----

void BatchDialRunController::OnAudioPlayStop() {
  if (task_.t_status == kTaskDialing)
    Fire(kEventPlayAudio);
  else if (task_.t_status == kTaskPlaying)
    Fire(kEventStopAudio);
}

void BatchDialRunController::StartAudio() {
  if (view_) {
    const std::wstring text = view_->AudioPathText().substr(0, kMaxEditText);
    if (text != task_.t_recording) task_.t_recording = text;
  }
  // A file that cannot be played ends at once: that is no result.
  ignorePlayEnd_ = true;
  window_.PlayFileIntoLine(task_.t_recording);
  ignorePlayEnd_ = false;
  audioTotal_ = std::max(0, recordings_.SoundLengthSeconds(task_.t_recording));
  audioElapsed_ = 1;
  if (view_) {
    view_->KillTimer(kAudioTimer);
    view_->StartTimer(kAudioTimer, 1000);
  }
}

void BatchDialRunController::StopAudio() {
  StopLinePlayback();
  if (view_) view_->KillTimer(kAudioTimer);
  audioElapsed_ = 0;
}

void BatchDialRunController::BrowseAudio() {
  CEnFileDialog dialog(true, L"mp3", L"", ofn::kFileMustExist, Translate("Media files (*.mp3,*.wav)|*.mp3;*.wav||"),
                       view_ ? view_->Parent() : nullptr);
  if (dialog.DoModal() != msgbox::kIdOk || !view_) return;
  view_->SetAudioPathText(dialog.GetPathName());
}

// ---- the target's recording through the handset ----

void BatchDialRunController::OnRecordingPlayStop() {
  if (recordingPlaying_) {
    StopLinePlayback();
    return;
  }
  RequestRecordingPlayback();
}

void BatchDialRunController::RequestRecordingPlayback() {
  if (!window_.CheckModuleAccess(nullptr, kPlayRecordOperation)) return;
  StopLinePlayback();
  recordingRequests_ = 1;
  // The answer comes back inside the post, through OnSelfUsingStatus.
  window_.PostWantPlayStart();
  if (recordingRequests_ <= 1) recordingRequests_ = 0;
}

unsigned long BatchDialRunController::OnSelfUsingStatus(const BatchDialSelfUsing& status) {
  if (status.kind != 1) return 0;
  UpdateControls();
  if (status.state == 2) return PlayTargetRecording(status.capable, true);
  if (status.state == 0 || status.state == 1) return PlayTargetRecording(status.capable, false);
  return 0;
}

unsigned long BatchDialRunController::PlayTargetRecording(bool capable, bool start) {
  if (recordingRequests_ == 0) return 0;
  if (!start) {
    if (!recordingPlaying_) return 0;
    recordings_.StopPlaying();
    recordingPlaying_ = false;
    recordingRequests_ = 0;
    UpdateControls();
    return recordings_.CurrentPlayer();
  }
  if (recordingPlaying_) return 0;
  BatchDialTaskInfo::Position target = Current();
  const std::wstring path = target == task_.End() ? std::wstring() : recordings_.FilePath(target->n_recordingid);
  PromptParent parent = view_ ? view_->Parent() : nullptr;
  if (path.empty() || !recordings_.FileExists(path)) {
    ShowMessageBox(parent, Translate("Unable to play recording: File not found"), Translate("Notice"),
                   msgbox::kOk | msgbox::kIconError);
    StopLinePlayback();
    return 0;
  }
  ++recordingRequests_;
  if (recordings_.PlayFile(capable, path) == -1) {
    --recordingRequests_;
    ShowMessageBox(parent, Translate("Unable to play recording: Corrupted file or missing codec"), Translate("Notice"),
                   msgbox::kOk | msgbox::kIconError);
    StopLinePlayback();
    return 0;
  }
  recordingPlaying_ = true;
  UpdateControls();
  return recordings_.CurrentPlayer();
}

// ---- rows and targets ----

BatchDialRow BatchDialRunController::RowOf(int serial, BatchDialTargetInfo& target) {
  BatchDialRow row;
  row.numberId = target.numberid;
  row.serial = FormatUInt(static_cast<uint32_t>(serial));
  row.name = target.n_name;
  row.number = AnsiToWide(target.n_number);
  row.status = BatchDialTargetStatusNames().DisplayText(target.n_status);
  const bool known = target.n_recordingid != 0 && recordings_.Knows(target.n_recordingid);
  if (!known) target.n_recordingid = 0;
  row.recorded = known ? Translate("Y") : Translate("N");
  return row;
}

void BatchDialRunController::RefreshRows(int64_t key) {
  if (!view_) return;
  const int count = switches_.collapsedGroup ? task_.GroupCount() : static_cast<int>(task_.TargetCount());
  view_->SetRowCount(count);
  rowIds_.resize(static_cast<std::size_t>(count), 0);
  int serial = 0;
  int row = 0;
  int32_t previousCard = 0;
  bool first = true;
  for (BatchDialTaskInfo::Position p = task_.Begin(); p != task_.End() && row < count;) {
    BatchDialTaskInfo::Position shown = switches_.collapsedGroup ? task_.GroupRepresentative(p) : p;
    if (first || shown->n_cardid == 0 || shown->n_cardid != previousCard) ++serial;
    first = false;
    previousCard = shown->n_cardid;
    uint32_t& id = rowIds_[static_cast<std::size_t>(row)];
    const bool rewrite =
        key == -1 || (key == 0 && id != shown->numberid) ||
        (key != 0 && (id == static_cast<uint32_t>(key) || shown->numberid == static_cast<uint32_t>(key)));
    if (rewrite) {
      id = shown->numberid;
      view_->WriteRow(row, RowOf(serial, *shown));
    }
    ++row;
    p = switches_.collapsedGroup ? task_.GroupEnd(p) : std::next(p);
  }
}

void BatchDialRunController::SelectCurrentRow() {
  if (!view_) return;
  BatchDialTaskInfo::Position target = Current();
  if (target == task_.End() || rowIds_.empty()) {
    view_->SelectOnlyRow(-1);
    return;
  }
  int row = std::min(task_.t_position, static_cast<int32_t>(rowIds_.size()) - 1);
  for (; row >= 0; --row)
    if (rowIds_[static_cast<std::size_t>(row)] == target->numberid) break;
  view_->SelectOnlyRow(row);
}

void BatchDialRunController::AddTargets() {
  if (!view_) return;
  const std::optional<std::vector<BatchDialPickedNumber>> picked = view_->PickNumbers();
  if (!picked) return;
  for (const BatchDialPickedNumber& entry : *picked) {
    std::string number;
    AssignUpperAnsi(number, entry.number);
    if (task_.FindTargetByNameAndNumber(entry.name, number) != task_.End()) continue;
    task_.AddTarget(BatchDialTargetInfo(entry.cardId, entry.name, number));
    modified_ = true;
  }
  RefreshRows(0);
  UpdateControls();
}

int BatchDialRunController::DeleteSelectedTargets(bool doDelete) {
  if (!view_) return 0;
  std::vector<int> rows = view_->SelectedRows();
  std::sort(rows.begin(), rows.end());
  int deletable = 0;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (*row < 0 || static_cast<std::size_t>(*row) >= rowIds_.size()) continue;
    BatchDialTaskInfo::Position target = task_.FindTarget(rowIds_[static_cast<std::size_t>(*row)]);
    if (target == task_.End() || task_.FindSucceededInGroup(target) != task_.End()) continue;
    ++deletable;
    if (!doDelete) continue;
    if (switches_.collapsedGroup)
      task_.EraseTargets(task_.GroupBegin(target), task_.GroupEnd(target));
    else
      task_.EraseTarget(target);
    modified_ = true;
  }
  if (doDelete) {
    RefreshRows(0);
    if (static_cast<uint32_t>(task_.t_position) >= task_.TargetCount())
      task_.t_position = static_cast<int32_t>(task_.TargetCount()) - 1;
    SelectCurrentRow();
    UpdateControls();
  }
  return deletable;
}

void BatchDialRunController::OnHeaderClick(int column) {
  // Sorting under a running call would move another target under its position.
  if (task_.t_status != kTaskStopped || nextCallPending_) return;
  if (column == 1) {
    std::stable_sort(
        task_.targets.begin(), task_.targets.end(),
        [](const BatchDialTargetInfo& a, const BatchDialTargetInfo& b) { return Utf16Less(a.n_name, b.n_name); });
  } else if (column == 2) {
    task_.MoveFinishedGroupsLast();
  } else {
    return;
  }
  RefreshRows(0);
}

void BatchDialRunController::OnRowSelected() {
  if (!view_ || Running(task_.t_status) || nextCallPending_) return;
  std::vector<int> rows = view_->SelectedRows();
  if (rows.empty()) return;
  const int row = *std::min_element(rows.begin(), rows.end());
  if (row < 0 || static_cast<std::size_t>(row) >= rowIds_.size()) return;
  BatchDialTaskInfo::Position target = task_.FindTarget(rowIds_[static_cast<std::size_t>(row)]);
  if (target == task_.End()) return;
  task_.t_position = static_cast<int32_t>(target - task_.Begin());
  UpdateControls();
}

std::vector<std::pair<uint32_t, std::wstring>> BatchDialRunController::GroupNumbersForRow(int row) {
  std::vector<std::pair<uint32_t, std::wstring>> numbers;
  if (!switches_.collapsedGroup || Running(task_.t_status) || nextCallPending_ || row < 0 ||
      static_cast<std::size_t>(row) >= rowIds_.size())
    return numbers;
  BatchDialTaskInfo::Position target = task_.FindTarget(rowIds_[static_cast<std::size_t>(row)]);
  if (target == task_.End() || task_.FindSucceededInGroup(target) != task_.End()) return numbers;
  for (auto p = task_.GroupBegin(target), last = task_.GroupEnd(target); p != last; ++p)
    numbers.emplace_back(p->numberid, AnsiToWide(p->n_number));
  return numbers;
}

void BatchDialRunController::ChooseGroupNumber(uint32_t numberId) {
  BatchDialTaskInfo::Position target = task_.FindTarget(numberId);
  if (target == task_.End()) return;
  task_.SelectOnlyInGroup(target);
  RefreshRows(numberId);
}

BatchDialControlStates BatchDialRunController::ControlStates() {
  task_.UpdateCompletion();
  const bool running = Running(task_.t_status) || nextCallPending_;
  const bool busy = running || recordingPlaying_;
  const bool hasTargets = !task_.targets.empty();
  BatchDialControlStates states;
  states.add = !busy;
  states.remove = !busy && DeleteSelectedTargets(false) > 0;
  states.reset = !busy && hasTargets;
  states.resetVisible = switches_.autoNext;
  states.audio = Running(task_.t_status);
  states.audioText = task_.t_status == kTaskPlaying ? Translate("Sto&p") : Translate("&Play");
  states.dial = !recordingPlaying_ && hasTargets && task_.t_state != kTaskDialFinished;
  states.dialText = running ? Translate("Abort") : Translate("&Dial");
  states.recordCalls = !running && !RecordingPolicy();
  BatchDialTaskInfo::Position target = Current();
  states.recording =
      !running && target != task_.End() && target->n_recordingid != 0 && recordings_.Knows(target->n_recordingid);
  states.recordingText = recordingPlaying_ ? Translate("Sto&p") : Translate("&Play");
  return states;
}

void BatchDialRunController::UpdateControls() {
  if (view_) view_->ApplyControls(ControlStates());
}

// ---- OK and Cancel ----

void BatchDialRunController::TakeTexts() {
  if (!view_) return;
  task_.t_name = view_->NameText().substr(0, kMaxEditText);
  task_.t_recording = view_->AudioPathText().substr(0, kMaxEditText);
}

void BatchDialRunController::OnOK() {
  if (!view_) return;
  TakeTexts();
  view_->EndDialog(msgbox::kIdOk);
}

void BatchDialRunController::OnCancel() {
  if (!view_) return;
  if (!modified_) {
    view_->EndDialog(msgbox::kIdCancel);
    return;
  }
  const int answer =
      ShowMessageBox(view_->Parent(), Translate("Batch dial mission has changed.\n\nDo you want to save?"),
                     Translate("Warning"), msgbox::kYesNoCancel | msgbox::kIconWarning);
  if (answer == msgbox::kIdCancel) return;
  if (answer == msgbox::kIdYes) {
    // Saving keeps what the user typed, as OK does.
    TakeTexts();
    view_->EndDialog(msgbox::kIdOk);
    return;
  }
  view_->EndDialog(msgbox::kIdCancel);
}

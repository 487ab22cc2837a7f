/*
 * Plays the selected recording and makes new ones from a small embedded panel. A click first asks
 * the phone logic through the MiniPlayerServices callbacks; the logic's answer comes back to
 * OnSelfUsingStatus, which starts or stops the sound in PlayRecording or SwitchRecording.
 * playRequest_ marks whether this player asked to play, recording_ points at the entry being made,
 * and the selected path and title are kept apart from the shown ones so that a new selection
 * leaves a running sound alone. While something runs, UpdateStatus keeps itself going by a timer
 * and refreshes the texts and the progress knob.
 */
#include "mainwnd/mini_player_dlg.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <utility>

#include "app/datetime.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/password_gates.h"
#include "app/paths.h"
#include "app/settings.h"
#include "app/signals.h"
#include "logic/driver/device_registry.h"
#include "mainwnd/call_controls.h"
#include "mainwnd/lindro_dlg.h"
#include "media/lindro_center.h"
#include "media/records/recording.h"
#include "media/records/recording_manager.h"
#include "ui/dialog_layout.h"
#include "ui/label.h"
#include "ui/skinned_button.h"
#include "ui/slider.h"

using namespace miniplayerid;

namespace {

// The timer ids are also indexes into timers_ and intervals_, so they must stay below the size of
// those arrays.
constexpr int kStatusTimer = 0, kErrorTimer = 1;
constexpr int kStatusMs = 100, kAfterSeekMs = 400;
constexpr int kButtonSize = 30;
// This order is shared with kButtonNames and buttons_, and it is the order of the buttons from
// left to right. A change here needs the same change in the names.
constexpr int kButtonIds[] = {kPlay, kStop, kRecord, kPrevious, kNext};
// The untranslated names also end the skin keys built in OnInitDialog, so rewording one changes
// which skin entry its button asks for.
constexpr TextId kButtonNames[] = {MessageId("Play"), MessageId("Stop"), MessageId("Record"), MessageId("Previous"),
                                   MessageId("Next")};
constexpr int kIdOk = 1, kIdCancel = 2;

// Puts first in place of the first "%s" and second in place of any later one: "[%s/%s]" with "a"
// and "b" gives "[a/b]". Inserted text is not searched again, so a title that itself holds "%s"
// comes through unchanged.
std::wstring Fill(const std::wstring& format, const std::wstring& first, const std::wstring& second) {
  std::wstring text;
  size_t from = 0, field = 0;
  for (size_t at = format.find(L"%s"); at != std::wstring::npos; at = format.find(L"%s", from)) {
    text.append(format, from, at - from);
    text += field++ == 0 ? first : second;
    from = at + 2;
  }
  text.append(format, from, std::wstring::npos);
  return text;
}

}  // namespace

// The callbacks look up the main dialog, the device and the settings at the time of the call, so a
// change of device or setting shows at the next call. The two recording requests return false when
// there is no main dialog.
MiniPlayerServices ProgramMiniPlayerServices() {
  MiniPlayerServices services;
  services.wantPlayStart = [] { return PostWantPlayStart(); };
  services.wantRecordingStart = [] { return MainDialog() && MainDialog()->PostWantRecordingStart(); };
  services.wantRecordingStop = [] { return MainDialog() && MainDialog()->PostWantRecordingStop(); };
  services.stopPlayback = [] { PostWantPlayStop(); };
  services.playAccess = [](PromptParent parent) { return CheckModuleAccess(parent, kOperationPlayRecord, L""); };
  services.connectStatus = [](const SelfUsingStatusSlot& slot) { return ConnectSelfUsingStatus(slot); };
  services.hasHandset = [] { return Logic::Phone::Driver::GetCurrentDevice().GetCapability().hasHandset; };
  services.selfPlayback = [] { return Logic::Phone::Driver::GetCurrentDevice().GetCapability().hasSelfPlayback; };
  services.minRecordSeconds = [] { return CurrentSettings().sp_dwminrec; };
  services.monotonicMs = [] {
    return static_cast<int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
  };
  return services;
}

// Builds the controls and connects the signals; positions, skins and the logic's status connection
// wait for OnInitDialog.
CMiniPlayerDlg::CMiniPlayerDlg(LindroCenter& center, RecordingManager& recordings, RecordingEvents& events,
                               MiniPlayerServices services, bool allowRecording, int style,
                               PlayerNoticeHandler notices, QWidget* parent)
    : SkinnedDialog(kTemplateId, parent),
      center_(center),
      recordings_(recordings),
      events_(events),
      services_(std::move(services)),
      notices_(std::move(notices)),
      style_(style),
      allowRecording_(allowRecording) {
  SetChildPage();
  mixerConnection_ = MixerChangedRelay().connect([this](IMixer& mixer, uint32_t value) { OnMixerChanged(mixer, value); });
  removedConnection_ = events_.Removed.connect([this](const Recording* removed) {
    // A null pointer in the signal counts as a match for the recording in progress; the removal of
    // some other recording is ignored.
    if (!recording_ || (removed && removed != recording_)) return;
    // The recording being made was deleted under it: the recorder stops and the handset goes back.
    recording_ = nullptr;
    // recording_ and the mode are cleared before the stop is requested, so the logic's "stopped"
    // answer finds nothing to finish in SwitchRecording and the deleted entry is not touched.
    recordingMode_ = 0;
    center_.StopRecording();
    RequestRecordingStop();
    UpdateButtons();
    UpdateStatus();
  });
  SetBackgroundKey(style_ == kCompact ? L"player/compact/background" : L"player/full/background");
  resize(style_ == kCompact ? 274 : 195, style_ == kCompact ? 56 : 114);

  // The template: the two sliders, the labels, the five buttons and the hidden control.
  progress_ = new CSpSilderCtrl(this);
  SetControlId(progress_, kProgress);
  volume_ = new CSpSilderCtrl(this);
  SetControlId(volume_, kVolume);
  title_ = new CLabel(this);
  SetControlId(title_, kTitle);
  status_ = new CLabel(this);
  SetControlId(status_, kStatus);
  for (size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i] = new SkinnedButton(L"button", this);
    SetControlId(buttons_[i], kButtonIds[i]);
    // A click must not move the keyboard focus into the embedded player.
    buttons_[i]->setFocusPolicy(Qt::NoFocus);
    const int id = kButtonIds[i];
    connect(buttons_[i], &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
  }
  auto* hidden = new QWidget(this);
  SetControlId(hidden, kHidden);
  hidden->hide();
  // The signal's value is dropped because OnHScroll reads the position from the slider itself.
  connect(progress_, &CSpSilderCtrl::HorizontalScroll, this, [this](qint64) { OnHScroll(kProgress); });
  connect(volume_, &CSpSilderCtrl::HorizontalScroll, this, [this](qint64) { OnHScroll(kVolume); });
}

// The status and mixer slots capture this, so they are cut before the members they use are
// destroyed.
CMiniPlayerDlg::~CMiniPlayerDlg() {
  statusConnection_.disconnect();
  mixerConnection_.disconnect();
  for (QBasicTimer& timer : timers_) timer.stop();
}

// Gives null for an id outside kButtonIds; UpdateButtons uses the result unchecked, so its ids
// must be in that array.
SkinnedButton* CMiniPlayerDlg::button(int id) const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (kButtonIds[i] == id) return buttons_[i];
  return nullptr;
}

void CMiniPlayerDlg::OnInitDialog() {
  ScaleDialogLayout(this, 1);
  SkinnedDialog::OnInitDialog();
  const bool compact = style_ == kCompact;
  const std::wstring prefix = compact ? L"player/compact/" : L"player/full/";

  // In the full style the fifth button starts at 6 + 4 * 38 = 158 and ends at 188, inside the
  // width of 195. In the compact style it ends at 6 + 4 * 34 + 30 = 172, left of the volume slider
  // at 200.
  const int step = compact ? 34 : 38, y = compact ? 24 : 76;
  for (size_t i = 0; i < buttons_.size(); ++i) {
    UnskinButton(kButtonIds[i]);
    buttons_[i]->SetSkinned(true);
    buttons_[i]->setGeometry(6 + static_cast<int>(i) * step, y, kButtonSize, kButtonSize);
    buttons_[i]->setToolTip(QString::fromStdWString(Translate(kButtonNames[i])));
    std::wstring key = prefix;
    // The name is widened character by character, which holds for plain ASCII names:
    // "player/full/" and "Play" give "player/full/Play".
    for (const char* c = kButtonNames[i].c_str(); *c; ++c) key += static_cast<wchar_t>(*c);
    buttons_[i]->SetSkinKey(key);
  }

  title_->SetText(L"");
  title_->SetBackgroundSkin(L"bar.recordplayer", QPoint(0, 0));
  title_->setGeometry(0, 0, width(), 30);
  title_->hide();

  status_->SetLeftAlign(true);
  status_->SetFontSize(9, 96);
  status_->SetTextColor(0x0000FF00);
  // Over the player's own background, not the label's default colour.
  status_->SetBackgroundMode(CLabel::kTransparent);

  if (compact) {
    volume_->setGeometry(200, 30, 68, 20);
    progress_->setGeometry(8, 0, 258, 20);
    // Only the label is hidden; UpdateStatus still composes the text, and StatusText returns it in
    // this style too.
    status_->hide();
  } else {
    volume_->setGeometry(39, 8, 142, 20);
    progress_->setGeometry(8, 46, 180, 20);
    status_->setGeometry(8, 32, 180, 12);
  }

  volume_->SetBitmaps(prefix + L"volumeTrackerBar", prefix + L"volumeTrackerSlider");
  ShowVolume(services_.selfPlayback && services_.selfPlayback());
  progress_->SetBitmaps(prefix + L"progressTrackerBar", prefix + L"progressTrackerSlider");
  progress_->setEnabled(false);

  if (services_.connectStatus)
    statusConnection_ = services_.connectStatus([this](const SelfUsingStatus& status) { return OnSelfUsingStatus(status); });

  // Passing the stored values through the setters applies their rules. Without a handset,
  // playAvailable_ starts as false and becomes true here, so playing does not wait for a first
  // status from the logic.
  SetRecordAvailable(recordAvailable_);
  SetPlayAvailable(playAvailable_);
  UpdateStatus();
}

// The flag is stored even during a drag, because OnHScroll needs it to pick the device while a
// sound plays. The range is set before the position, since the devices may differ in their
// maximum.
void CMiniPlayerDlg::ShowVolume(bool flag) {
  volumeFlag_ = flag;
  if (volume_->IsDragging()) return;
  volume_->SetRange(0, center_.GetMaxVolume());
  volume_->SetPos(center_.GetVolume(flag));
}

void CMiniPlayerDlg::showEvent(QShowEvent* event) {
  SkinnedDialog::showEvent(event);
  // The devices may have been made anew, or the volume set elsewhere, since the knob was set.
  if (!playing_) ShowVolume(services_.selfPlayback && services_.selfPlayback());
}

// During playback only the selection changes; the shown values follow when PlayRecording stops the
// sound. Durations are held in milliseconds here, so 12 seconds become 12000.
void CMiniPlayerDlg::SetRecording(const std::wstring& path, const std::wstring& title, uint32_t seconds) {
  selectedPath_ = path;
  selectedTitle_ = title;
  selectedDuration_ = static_cast<int>(seconds * 1000);
  if (!playing_) {
    shownPath_ = path;
    shownTitle_ = title;
    shownDuration_ = selectedDuration_;
  }
  UpdateButtons();
}

// Returns true only if playing was granted. playRequest_ goes to 1 for the question and to 2 when
// PlayRecording starts the file. The answer has to come within the wantPlayStart call: afterwards
// an unanswered request is back at 0 and PlayRecording ignores what arrives.
bool CMiniPlayerDlg::RequestPlayStart() {
  if (services_.playAccess && !services_.playAccess(this)) return false;
  // The old sound is stopped before the new request is marked, because the stop branch of
  // PlayRecording sets playRequest_ to 0 and would wipe it out.
  if (services_.stopPlayback) services_.stopPlayback();
  playRequest_ = 1;
  if (services_.wantPlayStart) services_.wantPlayStart();
  // A grant raised the request to 2 while the logic answered.
  if (playRequest_ <= 1) playRequest_ = 0;
  return playRequest_ != 0;
}

void CMiniPlayerDlg::RequestRecordingStop() {
  if (services_.wantRecordingStop) services_.wantRecordingStop();
}

// A result of 1 means that the request was taken, not that recording runs; that begins in
// SwitchRecording on the logic's answer.
uint32_t CMiniPlayerDlg::RequestRecordingStart() {
  if (!recordAvailable_) return 0;
  return services_.wantRecordingStart && services_.wantRecordingStart() ? 1 : 0;
}

// Kind 0 is about recording and kind 1 about playing. State 2 starts, states 0 and 1 stop, and
// only state 1 reports the device as available; another state just marks it unavailable. The
// result is the player id from the branch that acted, or 0.
uint32_t CMiniPlayerDlg::OnSelfUsingStatus(const SelfUsingStatus& status) {
  if (status.kind == 0) {
    SetRecordAvailable(status.state == 1);
    if (status.state == 0 || status.state == 1) return SwitchRecording(status.capable, false);
    if (status.state == 2) return SwitchRecording(status.capable, true);
  } else if (status.kind == 1) {
    SetPlayAvailable(status.state == 1);
    if (status.state == 0 || status.state == 1) return PlayRecording(status.capable, false);
    if (status.state == 2) return PlayRecording(status.capable, true);
  }
  return 0;
}

void CMiniPlayerDlg::OnMixerChanged(IMixer&, uint32_t value) {
  // A change reported during a drag would pull the knob from under the user's hand.
  if (!volume_->IsDragging()) volume_->SetPos(value);
}

void CMiniPlayerDlg::SetRecordAvailable(bool available) {
  // Where the view does not allow recording, this stays false whatever the logic reports.
  recordAvailable_ = available && allowRecording_;
  UpdateButtons();
}

void CMiniPlayerDlg::SetPlayAvailable(bool available) {
  const bool handset = services_.hasHandset && services_.hasHandset();
  // Without a handset, playing does not depend on the logic's report and counts as available.
  playAvailable_ = handset ? available : true;
  UpdateButtons();
}

// Starts or stops the shown file on the logic's answer. A start while already playing leaves the
// sound alone and just refreshes the controls; a file that is missing or cannot be played gives
// the device back and returns 0.
uint32_t CMiniPlayerDlg::PlayRecording(bool flag, bool start) {
  // Only the player that asked acts on the answer.
  if (playRequest_ == 0) return 0;
  progress_->SetPos(0);
  if (start) {
    if (!playing_) {
      // A path without a dot gets the extension: "rec1" becomes "rec1.mp3".
      if (shownPath_.empty() || shownPath_.find(L'.') == std::wstring::npos) shownPath_ += Translate(".mp3");
      PathBuffer file;
      if (!file.AssignString(shownPath_) || !file.Exists()) {
        Box(MessageId("Unable to play recording: File not found"), msgbox::kIconError);
        // playRequest_ is still 1 here, so RequestPlayStart puts it back to 0 and reports failure.
        if (services_.stopPlayback) services_.stopPlayback();
        return 0;
      }
      // Raised before the file is opened and lowered again if PlayFile returns -1, so that
      // RequestPlayStart sees 2 only for a sound that really started.
      ++playRequest_;
      shownDuration_ = center_.PlayFile(flag, shownPath_);
      if (shownDuration_ == -1) {
        --playRequest_;
        Box(MessageId("Unable to play recording: Corrupted file or missing codec"), msgbox::kIconError);
        if (services_.stopPlayback) services_.stopPlayback();
        return 0;
      }
      playing_ = true;
      // The volume this sound is played at: its path's device's, read as it starts.
      ShowVolume(flag);
      Notify(0, player_notice::kPlayingStarted);
    }
  } else if (playing_) {
    center_.StopPlaying();
    playing_ = false;
    playRequest_ = 0;
    Notify(0, player_notice::kPlayingStopped);
    // A selection made during playback takes effect now, so the next Play uses it.
    shownTitle_ = selectedTitle_;
    shownDuration_ = selectedDuration_;
    shownPath_ = selectedPath_;
  }
  // A duration of 0 still gives the slider the range 0 to 1 instead of an empty one.
  progress_->SetRange(0, std::max(shownDuration_, 1));
  progress_->setEnabled(playing_);
  progress_->SetPos(0);
  progress_->update();
  UpdateButtons();
  UpdateStatus();
  return LindroCenter::PlayerIdOf(center_.GetPlayer());
}

// Whole seconds since startTime_, rounded down: 2999 ms count as 2. A clock value before the start
// gives 0, as does a missing clock service if startTime_ is 0.
uint32_t CMiniPlayerDlg::Elapsed() const {
  const int64_t now = services_.monotonicMs ? services_.monotonicMs() : 0;
  return static_cast<uint32_t>(std::max<int64_t>(now - startTime_, 0) / 1000);
}

// Starts or finishes a recording on the logic's answer. It returns 0 when there is nothing to do
// or the start fails, such as a second start during a recording or a stop without one.
uint32_t CMiniPlayerDlg::SwitchRecording(bool flag, bool start) {
  if (start) {
    if (!allowRecording_ || recording_) return 0;
    recordingMode_ = 2;
    // The entry is added first because the file's path is derived from it; if the recorder then
    // fails to start, the entry is deleted again.
    recording_ = recordings_.AddRecording(kRecordingSelf);
    if (!recording_) {
      recordingMode_ = 0;
      return 0;
    }
    const PathBuffer path = recordings_.GetRecordingFilePath(*recording_);
    shownTitle_ = path.BaseName();
    if (!center_.StartRecording(flag, path.ToWString())) {
      errorCode_ = center_.GetRecordError();
      recordingMode_ = 0;
      // By identity: a recording added meanwhile must stay.
      recordings_.DeleteRecording(std::exchange(recording_, nullptr));
      // The error box waits for a timer, so this call can return its answer to the logic before
      // the user has to close anything.
      SetTimer(kErrorTimer, 1);
      RequestRecordingStop();
      return 0;
    }
    Notify(0, player_notice::kRecordingStarted);
  } else {
    if (!recording_ || recordingMode_ == 0) return 0;
    recordingMode_ = 0;
    recording_->duration = Elapsed();
    // A recording of under a second is stored as 1 second, not 0.
    if (recording_->duration == 0) recording_->duration = 1;
    center_.StopRecording();
    const uint32_t minimum = services_.minRecordSeconds ? services_.minRecordSeconds() : 0;
    Recording* done = recording_;
    // Cleared before the deletion below, so the Removed handler does not take it for a recording
    // deleted while in progress. With a minimum of 3, a recording of 2.9 seconds counts as 2 and
    // is deleted, while one of exactly 3 is kept.
    recording_ = nullptr;
    if (done->duration < minimum)
      recordings_.DeleteRecording(done);
    else
      events_.Updated(done);
    recordings_.MarkModified();
  }
  // Must come before UpdateStatus, which computes the new recording's elapsed time from it.
  startTime_ = services_.monotonicMs ? services_.monotonicMs() : 0;
  UpdateButtons();
  UpdateStatus();
  return LindroCenter::PlayerIdOf(center_.GetPlayer());
}

// Rebuilds the status text and moves the progress knob, then sets the timer for its own next run
// as long as something plays or records.
void CMiniPlayerDlg::UpdateStatus() {
  if (recording_) {
    const uint32_t elapsed = Elapsed();
    recordingLine_ = Fill(Translate("Recording\t[%s]\n%s\n"), FormatDuration(elapsed), shownTitle_);
    recording_->duration = elapsed;
  } else {
    recordingLine_.clear();
  }
  if (playing_) {
    const int position = center_.GetPosition();
    // A position of -1 leaves the knob and the playing line as they were.
    if (position != -1) {
      progress_->SetPos(position);
      playingLine_ = Fill(Translate("Playing\t[%s/%s]"), FormatDuration(static_cast<uint32_t>(position) / 1000),
                          FormatDuration(static_cast<uint32_t>(shownDuration_) / 1000));
      // A sound is asked to stop once its position is more than a second past its duration: at
      // 10000 ms, from 11001 on. If the stop is handled inside this call, playing_ and
      // playingLine_ are already reset when the text is joined and the timer chosen below.
      if (static_cast<uint32_t>(position) > static_cast<uint32_t>(shownDuration_) + 1000 && services_.stopPlayback)
        services_.stopPlayback();
    }
  } else {
    playingLine_.clear();
  }
  statusText_ = recordingLine_ + playingLine_;
  status_->SetText(statusText_);
  // Restarting at the normal interval also ends the longer wait that follows a seek.
  StopTimer(kStatusTimer);
  if (recording_ || playing_) SetTimer(kStatusTimer, kStatusMs);
}

void CMiniPlayerDlg::OnTimer(int id) {
  if (id == kStatusTimer) {
    UpdateStatus();
  } else if (id == kErrorTimer) {
    // The timer repeats, so it is stopped before the error is shown; otherwise the error would
    // come up again and again.
    StopTimer(kErrorTimer);
    ShowRecordingError(errorCode_);
  }
}

void CMiniPlayerDlg::OnHScroll(int controlId) {
  if (controlId == kVolume) {
    // The device whose volume the knob shows: the playing sound's.
    const bool flag = playing_ ? volumeFlag_ : services_.selfPlayback && services_.selfPlayback();
    center_.SetVolume(flag, static_cast<uint32_t>(volume_->GetPos()));
    // The volume is read back so the knob shows what the audio centre actually holds.
    volume_->SetPos(center_.GetVolume(flag));
  } else if (controlId == kProgress && playRequest_ != 0) {
    // While this player's request is open but no sound runs yet, the seek goes to the start.
    center_.Seek(playing_ ? static_cast<int>(progress_->GetPos()) : 0);
    StopTimer(kStatusTimer);
    // The status refreshes once the seek has settled.
    SetTimer(kStatusTimer, kAfterSeekMs);
  }
}

void CMiniPlayerDlg::UpdateButtons() {
  // The Removed signal is connected before the buttons are made, so this can be reached without
  // them.
  if (!buttons_[0]) return;
  const bool recording = recording_ != nullptr;
  const bool selected = !selectedPath_.empty();
  button(kPlay)->setEnabled(playAvailable_ && !playing_ && selected);
  button(kPlay)->SetCheck(playing_ ? 1 : 0);
  button(kStop)->setEnabled(recording || playing_);
  // Record stays enabled during a recording even when the device is reported as taken, because a
  // second click stops it.
  button(kRecord)->setEnabled(recordAvailable_ || recording);
  button(kRecord)->SetCheck(recording ? 1 : 0);
  // The step buttons stay usable during playback, when the device is no longer available, since
  // OnCommand stops the sound first.
  const bool step = (playAvailable_ || playing_) && selected;
  button(kPrevious)->setEnabled(step);
  button(kNext)->setEnabled(step);
}

bool CMiniPlayerDlg::CheckIdle() {
  if (!playing_ && !recording_) return true;
  Box(MessageId("Playing or recording already..."), msgbox::kIconError);
  return false;
}

// Turns a click into a request to the logic. Playing and recording flags change later, when the
// answer arrives, and a click that cannot be met shows a box with the reason.
void CMiniPlayerDlg::OnCommand(int id) {
  switch (id) {
    case kIdOk:
    case kIdCancel:
      // Enter and Escape never close the embedded player.
      return;
    case kPlay:
      if (playing_) {
        if (services_.stopPlayback) services_.stopPlayback();
      } else if (CheckIdle()) {
        if (!playAvailable_)
          Box(MessageId("Device is in use"), msgbox::kIconError);
        else if (shownPath_.empty())
          Box(MessageId("No recording file"), msgbox::kIconError);
        else
          RequestPlayStart();
      }
      return;
    case kStop:
      // Both stops are sent without checking which one runs; for this player, SwitchRecording and
      // PlayRecording ignore a stop that has nothing to end.
      RequestRecordingStop();
      if (services_.stopPlayback) services_.stopPlayback();
      return;
    case kRecord:
      if (recording_) {
        RequestRecordingStop();
      } else if (CheckIdle()) {
        if (recordAvailable_)
          RequestRecordingStart();
        else
          Box(MessageId("Device is in use"), msgbox::kIconError);
      }
      return;
    case kPrevious:
    case kNext:
      if (recording_) {
        Box(MessageId("Device is busy recording"), msgbox::kIconWarning);
      } else if (playAvailable_ || playing_) {
        if (services_.stopPlayback) services_.stopPlayback();
        // The stop is requested before the view is told to step. The notice is queued, so the view
        // chooses the neighbouring recording after this handler has returned.
        Notify(id == kPrevious ? player_notice::kPrevious : player_notice::kNext, 0);
      } else {
        Box(MessageId("Device is in use"), msgbox::kIconError);
      }
      return;
    default:
      return;
  }
}

void CMiniPlayerDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      // Accepting the keys keeps them from the base dialog and from the window around the player.
      event->accept();
      return;
    default:
      SkinnedDialog::keyPressEvent(event);
  }
}

// Steps to another recording travel in wParam and changes of state in lParam, with the other value
// 0. The guarded pointer drops the notice if the player is deleted before the event loop delivers
// it.
void CMiniPlayerDlg::Notify(uint32_t wParam, uint32_t lParam) {
  if (!notices_) return;
  // Posted: the view hears of it after the player's own handling.
  QPointer<CMiniPlayerDlg> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, wParam, lParam] {
        if (self && self->notices_) self->notices_(wParam, lParam);
      },
      Qt::QueuedConnection);
}

void CMiniPlayerDlg::Box(TextId text, uint32_t style) {
  ShowMessageBox(this, Translate(text), Translate("Notice"), msgbox::kOk | style);
}

void CMiniPlayerDlg::SetTimer(int id, int ms) {
  const auto index = static_cast<size_t>(id);
  timers_[index].start(ms, this);
  // QBasicTimer does not report its interval, so it is kept here for TimerInterval.
  intervals_[index] = ms;
}

void CMiniPlayerDlg::StopTimer(int id) {
  const auto index = static_cast<size_t>(id);
  timers_[index].stop();
  intervals_[index] = 0;
}

// An id outside the array gives 0, the same as a stopped timer.
int CMiniPlayerDlg::TimerInterval(int id) const {
  if (id < 0 || static_cast<size_t>(id) >= timers_.size()) return 0;
  return timers_[static_cast<size_t>(id)].isActive() ? intervals_[static_cast<size_t>(id)] : 0;
}

// Finds which of the player's timers fired by comparing Qt's timer id; events of other timers go
// on to the base class.
void CMiniPlayerDlg::timerEvent(QTimerEvent* event) {
  for (size_t id = 0; id < timers_.size(); ++id) {
    if (event->timerId() == timers_[id].timerId()) {
      OnTimer(static_cast<int>(id));
      return;
    }
  }
  SkinnedDialog::timerEvent(event);
}

// The caller owns the returned player. It keeps references to the audio centre, the recordings and
// their events, so these must outlive it.
std::unique_ptr<IMiniPlayerFace> MakeProgramMiniPlayer(QWidget* parent, bool allowRecording, int style,
                                                       PlayerNoticeHandler notices) {
  auto player = std::make_unique<CMiniPlayerDlg>(GetLindroCenter(), RecordingManager::Instance(), GetRecordingEvents(),
                                                 ProgramMiniPlayerServices(), allowRecording, style, std::move(notices));
  player->CreateModeless(parent);
  return player;
}

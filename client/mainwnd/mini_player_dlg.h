#pragma once
// The small player the module views embed: plays the view's selected recording, records a new one
// from the handset where the view allows it, and shows progress, elapsed time and volume. It asks
// the phone logic for the handset and acts on the logic's answer (a SelfUsingStatus); the sound
// goes through the audio centre.
#include <QBasicTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/signals2/connection.hpp>

#include "app/language.h"
#include "app/message_box.h"
#include "shell/main_dialog_face.h"
#include "shell/mini_player_face.h"
#include "ui/skinned_dialog.h"

class CLabel;
class CSpSilderCtrl;
class IMixer;
class LindroCenter;
class Recording;
class RecordingManager;
struct RecordingEvents;
class SkinnedButton;

// What the player asks of the rest of the program.
struct MiniPlayerServices {
  std::function<bool()> wantPlayStart;       // asks the phone logic to play (CommandWantPlayStart)
  std::function<bool()> wantRecordingStart;  // ... to record (CommandWantRecordingStart)
  std::function<bool()> wantRecordingStop;   // ... to stop recording (CommandWantRecordingStop)
  std::function<void()> stopPlayback;        // ... to stop playing (CommandWantPlayStop)
  // The play-record protection of the data-access password.
  std::function<bool(PromptParent)> playAccess;
  std::function<boost::signals2::connection(const SelfUsingStatusSlot&)> connectStatus;
  // The current device's hasHandset and hasSelfPlayback.
  std::function<bool()> hasHandset;
  std::function<bool()> selfPlayback;
  // sp_dwminrec.
  std::function<uint32_t()> minRecordSeconds;
  // A clock that never goes back, for a recording's elapsed time.
  std::function<int64_t()> monotonicMs;
};

// The main dialog's commands, the program's settings and the current device.
MiniPlayerServices ProgramMiniPlayerServices();

namespace miniplayerid {
inline constexpr int kProgress = 1348, kVolume = 1329, kTitle = 1349, kStatus = 1350;
inline constexpr int kPlay = 1035, kStop = 3009, kRecord = 3008, kPrevious = 3007, kNext = 3006;
inline constexpr int kHidden = 3094;
}  // namespace miniplayerid

class CMiniPlayerDlg : public SkinnedDialog, public IMiniPlayerFace {
 public:
  static constexpr int kTemplateId = 127;
  static constexpr int kCompact = player_style::kCompact;

  CMiniPlayerDlg(LindroCenter& center, RecordingManager& recordings, RecordingEvents& events,
                 MiniPlayerServices services, bool allowRecording, int style, PlayerNoticeHandler notices,
                 QWidget* parent = nullptr);
  ~CMiniPlayerDlg() override;

  // IMiniPlayerFace
  void SetRecording(const std::wstring& path, const std::wstring& title, uint32_t seconds) override;
  bool RequestPlayStart() override;
  void RequestRecordingStop() override;
  bool HasPlayable() const override { return !selectedPath_.empty(); }
  QWidget* Widget() override { return this; }

  uint32_t RequestRecordingStart();
  uint32_t OnSelfUsingStatus(const SelfUsingStatus& status);
  void OnMixerChanged(IMixer& mixer, uint32_t value);
  void SetRecordAvailable(bool available);
  void SetPlayAvailable(bool available);
  bool CheckIdle();
  void UpdateStatus();
  void UpdateButtons();
  void OnTimer(int id);
  // The slider moved by the user.
  void OnHScroll(int controlId);
  // Button clicks; Enter and Escape (IDOK, IDCANCEL) do nothing.
  void OnCommand(int id);

  bool IsPlaying() const { return playing_; }
  bool IsRecording() const { return recording_ != nullptr; }
  int PlayRequest() const { return playRequest_; }
  const std::wstring& StatusText() const { return statusText_; }
  const std::wstring& ShownPath() const { return shownPath_; }
  const std::wstring& ShownTitle() const { return shownTitle_; }
  int ShownDuration() const { return shownDuration_; }
  // The interval a window timer runs at, 0 when it is stopped.
  int TimerInterval(int id) const;
  CSpSilderCtrl* progress() const { return progress_; }
  CSpSilderCtrl* volume() const { return volume_; }
  CLabel* statusLabel() const { return status_; }
  SkinnedButton* button(int id) const;

 protected:
  void OnInitDialog() override;
  void showEvent(QShowEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override {}

 private:
  uint32_t PlayRecording(bool flag, bool start);
  uint32_t SwitchRecording(bool flag, bool start);
  // The knob at the volume of the path's device, in that device's range, unless it is dragged.
  void ShowVolume(bool flag);
  void Notify(uint32_t wParam, uint32_t lParam);
  void Box(TextId text, uint32_t style);
  void SetTimer(int id, int ms);
  void StopTimer(int id);
  uint32_t Elapsed() const;

  LindroCenter& center_;
  RecordingManager& recordings_;
  RecordingEvents& events_;
  MiniPlayerServices services_;
  PlayerNoticeHandler notices_;

  CSpSilderCtrl* progress_;
  CSpSilderCtrl* volume_;
  std::wstring statusText_;
  CLabel* status_;
  CLabel* title_;
  std::array<SkinnedButton*, 5> buttons_{};
  std::wstring recordingLine_;
  int errorCode_ = 0;
  std::wstring playingLine_;
  int style_;
  int recordingMode_ = 0;
  int playRequest_ = 0;
  bool recordAvailable_ = false;
  bool playAvailable_ = false;
  bool allowRecording_;
  bool playing_ = false;
  // The audio path whose volume the knob shows.
  bool volumeFlag_ = true;
  Recording* recording_ = nullptr;
  boost::signals2::scoped_connection mixerConnection_;
  boost::signals2::scoped_connection statusConnection_;
  boost::signals2::scoped_connection removedConnection_;
  int shownDuration_ = 0;
  int selectedDuration_ = 0;
  int64_t startTime_ = 0;
  std::wstring shownPath_, selectedTitle_, selectedPath_, shownTitle_;
  std::array<QBasicTimer, 2> timers_;
  std::array<int, 2> intervals_{};
};

// The program's player for a view, a modeless child of parent: a MiniPlayerMaker.
std::unique_ptr<IMiniPlayerFace> MakeProgramMiniPlayer(QWidget* parent, bool allowRecording, int style,
                                                       PlayerNoticeHandler notices);

#pragma once
// What the phone-logic observer needs of the main dialog. CLindroDlg implements it in the program;
// tests implement it with a recording fake. Qt-free, so that the observer is.
#include <boost/signals2.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/signals.h"

class ICallerDisplay;

// Control ids of the main dialog that the observer and the call controls reach.
namespace facectl {
inline constexpr int kCallButton = 1022;
inline constexpr int kRecordButton = 1063;
inline constexpr int kLineIndicator = 1056;
inline constexpr int kSpeakerIndicator = 1110;
inline constexpr int kDeviceLabel = 1355;
inline constexpr int kDialBar = 1235;
inline constexpr int kMeetingButton = 3000;
inline constexpr int kBatchDialButton = 3001;
inline constexpr int kInternalDialButton = 3002;
inline constexpr int kRedialButton = 3003;
}  // namespace facectl

// Timer ids of the main dialog that the observer arms or handles.
namespace facetimer {
inline constexpr uintptr_t kStatusTexts = 0;
inline constexpr uintptr_t kRecordingError = 3;
inline constexpr uintptr_t kModuleSwitch = 10;
inline constexpr uintptr_t kHandsetSelfRecording = 15;
inline constexpr uintptr_t kHandsetSoundCardMode = 16;
inline constexpr uintptr_t kRecordingOn = 17;
inline constexpr uintptr_t kRecordingOff = 18;
inline constexpr uintptr_t kSaveData = 19;
inline constexpr uintptr_t kShowCallerCard = 20;
// A dial from the PC that waits for the exchange to let go of the line just ended.
inline constexpr uintptr_t kPendingDial = 125;
// Logic timer n runs as window timer n + kFirstLogicTimer.
inline constexpr uintptr_t kFirstLogicTimer = 24;
inline constexpr uintptr_t kLogicTimerCount = 100;
}  // namespace facetimer

// Handset and line arbitration: the status of the program's own use of the handset.
struct SelfUsingStatus {
  int32_t kind = 0;      // 0 self capture, 1 self playback
  bool capable = false;  // the adapter's own sound device can do it (else the sound card)
  int32_t state = 0;     // 0 not available, 1 available, 2 active

  bool operator==(const SelfUsingStatus&) const = default;
};
// Every taker is called, in connection order; the answer is the first non-zero one (none when
// every taker answered 0). A taker answers non-zero only when it took the use.
using SelfUsingStatusSignal =
    boost::signals2::signal<uint32_t(const SelfUsingStatus&), DistributeRequestToAll<uint32_t>>;
using SelfUsingStatusSlot = SelfUsingStatusSignal::slot_type;

// A modal box on screen that someone else may end.
class IOpenBox {
 public:
  virtual void End(int result) = 0;

 protected:
  ~IOpenBox() = default;
};

// A modal box of the main dialog.
struct FaceBoxRequest {
  std::wstring text;     // translated
  std::wstring caption;  // translated
  uint32_t style = 0;    // message-box style flags (app/message_box.h)
  // When timeoutSeconds > 0 the box's countdown presses the button whose id is timeoutResult
  // (the first button when no button has that id).
  int timeoutResult = 0;
  int64_t timeoutSeconds = 0;
  // Results of the box's buttons, left to right; empty: the buttons' own ids. A box ended through
  // IOpenBox::End returns the result given there, unmapped.
  std::vector<int> buttonResults;
};

class IMainDialogFace {
 public:
  // Buttons and other controls by control id. A control the dialog did not create is skipped:
  // HasControl is false and the rest do nothing.
  virtual bool HasControl(int id) const = 0;
  virtual void SetSkinKey(int id, const std::wstring& key) = 0;
  virtual void SetTooltip(int id, const std::wstring& text) = 0;
  virtual void EnableControl(int id, bool enabled) = 0;
  virtual void SetPressed(int id, bool pressed) = 0;
  virtual void ShowControl(int id, bool shown) = 0;
  // Invalidate, erase and update at once.
  virtual void RedrawControl(int id) = 0;
  // The skin has a redial button of its own (the record button then never redials).
  virtual bool HasSeparateRedialButton() const = 0;
  // A meeting call that the meeting button started is running.
  virtual bool MeetingCallRunning() const = 0;

  // The dial bar: the control's text read into the dialog, written back, append-only, caret.
  virtual std::wstring ReadDialText() = 0;
  virtual void WriteDialText(const std::wstring& text) = 0;
  virtual void SetDialAppendOnly(bool appendOnly) = 0;
  virtual void MoveDialCaretToEnd() = 0;
  // Label 1355, the device status line.
  virtual void SetDeviceLabel(const std::wstring& text) = 0;

  // The window.
  virtual void BringToFront() = 0;
  virtual void FlashTaskbar() = 0;
  virtual void ShowModule(int index) = 0;
  virtual void SetSpeakerIndicator(bool on) = 0;

  // The dialog's window timers. RunTimerNow delivers one tick at once.
  virtual void SetTimer(uintptr_t id, uint32_t milliseconds) = 0;
  virtual void KillTimer(uintptr_t id) = 0;
  virtual void RunTimerNow(uintptr_t id) = 0;
  // Arms the module-switch timer when a module switch waits.
  virtual void ArmPendingModuleSwitch() = 0;

  // Feature sounds: the music id of the sound started, 0 when nothing was played.
  virtual int32_t PlayFeatureSound(int32_t kind) = 0;
  virtual void StopFeatureSound(int32_t kind) = 0;

  // What the device state brings about beyond the observer.
  virtual void RefreshStatusTexts() = 0;
  virtual void SendUnheardMemoSwitch() = 0;
  virtual void OnRecordingChanged() = 0;
  virtual void CreateDevices() = 0;
  virtual void ApplyDeviceVolumes() = 0;
  virtual void SelectDefaultDevices(bool musicMode) = 0;

  // The caller displays: the incoming-call popup and the four module-view panel slots. Null
  // when there is none (yet). ShowCallerPanel shows a slot's caller panel and hides its logo
  // panel, or the opposite.
  static constexpr int kCallerPanelSlots = 4;
  virtual ICallerDisplay* CallerPopup() = 0;
  virtual ICallerDisplay* CallerPanel(int slot) = 0;
  virtual void ShowCallerPanel(int slot, bool shown) = 0;
  // The phone is no longer busy (no incoming call handled, the line not the program's): the home
  // panel shows its logo again, which it hides when it shows during a call, while Home is shown.
  virtual void PhoneIdle() = 0;

  // A modal box over the dialog; `track` gets the open box once it is on screen and null once
  // it closed. The result of the box.
  virtual int RunBox(const FaceBoxRequest& request, const std::function<void(IOpenBox*)>& track) = 0;
  // The data-access password, when one is set; true when it was given (or none is set).
  virtual bool AskDataAccessPassword(const std::wstring& title) = 0;

  // Handset and line arbitration: the dialog's signal.
  virtual SelfUsingStatusSignal& OnSelfUsingStatus() = 0;

  // The line state the logic reported, as soon as the observer has stored it (before the
  // effects of the new state).
  virtual void LineStateChanged(int32_t state) = 0;

 protected:
  ~IMainDialogFace() = default;
};

#pragma once
// The call controls of the main window: the dial bar's button row, the call and record buttons,
// the dialing entries the whole program uses, redial, and the checks other windows run before
// they use the line. The decisions here are Qt-free; the main dialog supplies the widgets
// (call_controls_dlg.cpp) and the tests a recording face and a fake logic.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/language.h"
#include "logic/driver/device.h"

class IMainDialogFace;
class LindroLogicObserver;

// Control ids of the dial-bar row.
namespace dialbar {
inline constexpr int kAntiDisturbButton = 1045;
inline constexpr int kCallButton = 1022;
inline constexpr int kRecordButton = 1063;
inline constexpr int kMeetingButton = 3000;
inline constexpr int kBatchDialButton = 3001;
inline constexpr int kInternalDialButton = 3002;
inline constexpr int kRedialButton = 3003;
inline constexpr int kDialBar = 1235;

// The row: buttons of 46 x 46 at y 548, 54 apart, from x 14 rightward and, after the dial bar's
// item, from x 738 leftward.
inline constexpr int kTop = 548;
inline constexpr int kButtonSize = 46;
inline constexpr int kStep = 54;
inline constexpr int kLeftStart = 14;
inline constexpr int kRightStart = 738;
inline constexpr int kBarGap = 8;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct PlacedButton {
  int id = 0;
  Rect rect;
  bool operator==(const PlacedButton&) const = default;
};

struct Layout {
  // The buttons shown, in the order they were placed.
  std::vector<PlacedButton> buttons;
  Rect dialBar;
  // The record button is shown (also when it doubles as the redial button).
  bool recordButton = false;
  // Buttons made on demand that may stay; the others are destroyed.
  bool keepMeeting = false;
  bool keepBatchDial = false;
  bool keepInternalDial = false;
  bool keepRedial = false;
};

// The row for the [Functions] MainButtons items (empty items kept, unknown ones ignored). After
// the first "number" item the rest is placed from the last item back, up to a second "number".
Layout LayoutDialBar(const std::vector<std::wstring>& items, bool showBatchDial, bool showInternalDial,
                     bool hasLineCapture);

// A button made by the layout: its caption (never shown, the skin paints it), skin key, tooltip
// message id and whether it starts enabled.
struct CreatedButton {
  int id;
  const wchar_t* caption;
  const wchar_t* skinKey;
  TextId tooltip;
  bool enabled;
};
const CreatedButton* FindCreatedButton(int id);

}  // namespace dialbar

// What the call controls need of the main dialog beyond its face.
class ICallControlsHost {
 public:
  // Null before the user-interface step and when the phone logic could not start.
  virtual LindroLogicObserver* Observer() = 0;
  virtual IMainDialogFace& Face() = 0;
  // The current device's capability, read afresh.
  virtual Logic::Phone::Driver::DeviceCapability Capability() = 0;
  // The first enabled module.
  virtual void ShowHomeModule() = 0;
  virtual void FocusDialBar() = 0;
  // The call log's last dialled number; empty when there is none.
  virtual std::wstring LastDialedNumber() = 0;
  // [ExtParam] AirMeetingNumber.
  virtual std::wstring MeetingNumber() = 0;
  // The main dialog's meeting flag: the meeting number was dialled and the line has not been idle
  // since.
  virtual bool& MeetingActive() = 0;
  // The modal dialogs behind the batch-dial and internal-dial buttons; false when none is there.
  virtual bool RunBatchDialManager() = 0;
  virtual bool RunInternalDial() = 0;

 protected:
  ~ICallControlsHost() = default;
};

class CallControls {
 public:
  // The "Waiting For Line Using" box gives up after this long.
  static constexpr int64_t kLineWaitSeconds = 8;
  static constexpr int kLineWaitGivenUp = 3;
  static constexpr int kLineWaitLineTaken = 1;

  explicit CallControls(ICallControlsHost& host) : host_(host) {}

  // Dialing entries; false when refused (nothing dialled). An empty number dials nothing and is
  // true. A non-zero tag is the id of the card the number was chosen from.
  bool DialNumber(const std::string& number, int32_t tag);
  bool DialListNumber(const std::string& number, int32_t tag);
  bool DialExtensionNumber(const std::string& number);
  bool PreDialNumber(const std::string& number);
  void Redial();

  // The buttons and the dial bar.
  void OnMainCallButton();
  void OnRecordButton();
  // The meeting, batch dial, internal dial and redial buttons (3000 to 3003).
  void OnRowCommand(int id);
  // The dial text after the control's text changed from `previous` to `current`: one character
  // typed while the program uses the line goes out as digits and the previous text stays.
  std::wstring OnDialBarChange(const std::wstring& previous, const std::wstring& current);

  // Checks for other windows.
  bool IsPhoneBusy();
  bool IsLineIdle();
  // False, after the box "System busy", while a call is under way.
  bool EnsurePhoneIdle();
  // False, after a box that says why, when nothing can be dialled now.
  bool EnsureCanDial();
  // The message id EnsureCanDial shows; empty when dialing is possible.
  TextId CannotDialReason();
  // Why a dial the user made now went nowhere, in the user's words: the line in use, a call coming
  // in (or rung out less than the ring time-out ago), no device. Empty when a dial could go.
  std::wstring NotDialledText();
  // Tells it in a box, when there is something to tell.
  void TellWhyNotDialled();

  // A phone-logic command (the recording and playing requests, RecordingOn/Off); false without
  // a logic.
  bool PostCommand(int32_t code);

  // A dial made while the line was just let go waits until the exchange has let it go too (taken
  // at once, the line would carry on the last call and the digits would go into it): the phone
  // logic says when, and after kPendingDialLimitMs the dial goes whatever the line does. The
  // number waiting, empty when none; a later dial replaces it.
  static constexpr uint32_t kPendingDialLimitMs = 3000;
  const std::string& PendingDialNumber() const { return pendingNumber_; }
  // The phone logic's word (through its observer) that the line it let go is free for a new call.
  void OnLineReleased();
  // The main dialog's timer facetimer::kPendingDial.
  void OnPendingDialTimer();
  // How many dials were accepted so far, one that waits for the line once: a dial accepted after
  // another's takes the line over from it.
  uint32_t AcceptedDials() const { return acceptedDials_; }
  // A dial accepted has not gone out and will once the line is free (it waits for the line's
  // release, or was dropped by the line let go before it began).
  bool DialWaitsForLine();

 private:
  bool Refused(LindroLogicObserver& observer);
  // The dial on the line as it is now: taken from on hook, or behind a flash on the line in use.
  bool PutThrough(LindroLogicObserver* observer, const std::string& number, int32_t tag);
  bool DialSinglePart(const std::string& number, int32_t kind);
  void ShowBox(TextId text, TextId caption, uint32_t style);

  void WaitForLineRelease(const std::string& number, int32_t tag);
  void ArmPendingDial(uint32_t milliseconds, bool limit);
  void EndPendingDial();

  ICallControlsHost& host_;
  std::string pendingNumber_;
  int32_t pendingTag_ = 0;
  bool pendingAtLimit_ = false;  // the timer armed is the limit, not the word of the release
  // A waiting dial put through on the line taken again within its release, until the next
  // release ends: let go again before it began, it waits for the line once more.
  std::string handedNumber_;
  int32_t handedTag_ = 0;
  uint32_t acceptedDials_ = 0;
};

// The process's call controls (the main dialog's), or null. The entries below refuse (false)
// without them.
CallControls* GetCallControls();
void SetCallControls(CallControls* controls);

bool DialListNumber(const std::string& number, int32_t tag);
bool DialExtensionNumber(const std::string& number);
bool PreDialNumber(const std::string& number);
bool EnsurePhoneIdle();
bool EnsureCanDial();
bool PostWantPlayStart();
bool PostWantPlayStop();
bool PostRecordingOn();
bool PostRecordingOff();

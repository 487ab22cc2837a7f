#pragma once
// Screen number capture of the main window, without its windows: switching the capture with the
// settings, taking a capture, and the number picker's leave states, menu and commands. The main
// dialog and the picker supply the hosts; the tests supply recording ones, a fake capture, a fake
// clock and a fake cursor.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mainwnd/rules/window_behaviour.h"
#include "platform/textcapture/text_capture.h"
#include "ui/layout/placement.h"

inline constexpr int32_t kCommandScreenCapture = 3004;
// Ctrl+Alt+U.
inline constexpr uint32_t kCaptureHotKeyModifiers = platform::textcapture::kModControl | platform::textcapture::kModAlt;
inline constexpr uint32_t kCaptureHotKey = 'U';
// The square round the point beside which the picker is placed.
inline constexpr int kCaptureAnchorSize = 32;

// [Functions] EnableTextCapture and the three capture settings.
struct ScreenCaptureSwitches {
  bool enabled = true;
  bool mouse = true;
  bool mouseCtrl = false;
  bool hotKey = false;
};
// Capture runs when it is enabled, asked for, and one of its routes is on.
bool ScreenCaptureWanted(bool asked, const ScreenCaptureSwitches& switches);
// The capture button's tooltip (translated) and flag image.
FlagLook ScreenCaptureLook(bool on);

class IScreenCaptureHost {
 public:
  virtual ~IScreenCaptureHost() = default;
  virtual ScreenCaptureSwitches Switches() = 0;
  virtual std::unique_ptr<platform::textcapture::ITextCapture> MakeTextCapture() = 0;
  // The capture button's look, where the window has the button.
  virtual void ShowCaptureLook(const FlagLook& look) = 0;
  virtual bool CtrlDown() = 0;
  virtual LayoutPoint CursorPos() = 0;
  // The open picker's leave state; -1 without a picker.
  virtual int PickerLeaveState() = 0;
  // A new picker for the numbers beside the square round the point (any old one is gone first).
  virtual void ShowPicker(const std::vector<std::string>& numbers, LayoutPoint point) = 0;
  virtual void ClosePicker() = 0;
  // The numbers around the position of the text; cut: the text is the start of a longer one.
  virtual std::vector<std::string> FindNumbers(const std::wstring& text, int64_t position, bool cut) = 0;
};

class ScreenNumberCapture {
 public:
  explicit ScreenNumberCapture(IScreenCaptureHost& host) : host_(host) {}
  ~ScreenNumberCapture();
  ScreenNumberCapture(const ScreenNumberCapture&) = delete;
  ScreenNumberCapture& operator=(const ScreenNumberCapture&) = delete;

  void SetScreenCapture(bool on);
  // The capture switch's button (3004).
  void OnToggleScreenCapture();
  // A capture by the selection route; with the Ctrl option only while Ctrl is held.
  void OnTextCaptured();
  // The hot key's notice (id 1000).
  void OnHotKey(int id);
  void CaptureAtCursor();
  // False when the point was refused: the user works with the picker, or the text is this
  // program's own.
  bool CaptureAtPoint(LayoutPoint point);

  bool on() const { return on_; }
  platform::textcapture::ITextCapture* control() const { return control_.get(); }

 private:
  IScreenCaptureHost& host_;
  std::unique_ptr<platform::textcapture::ITextCapture> control_;
  bool on_ = false;
};

// The number picker: one label per number, a menu per number, and its closing rules.
namespace capturepicker {

inline constexpr int kTemplateId = 106;
inline constexpr uintptr_t kTimerClose = 0;
inline constexpr uintptr_t kTimerCursor = 1;
inline constexpr uint32_t kShowTimeMs = 4000;
inline constexpr uint32_t kLeaveTimeMs = 2000;
inline constexpr uint32_t kCursorPollMs = 100;
inline constexpr int kMargin = 40;
inline constexpr int kFirstId = 8192;
inline constexpr int kIdsPerNumber = 5;
// Labels: 4 pixels from the edges and between them.
inline constexpr int kSpacing = 4;

enum LeaveState : int { kWorking = 0, kLeaving = 1, kGone = 2 };

// The label of number i; the menu's commands are that id plus 1 to 4.
inline int LabelId(size_t index) { return kFirstId + kIdsPerNumber * static_cast<int>(index); }

class IPickerTimers {
 public:
  virtual ~IPickerTimers() = default;
  virtual void ArmTimer(uintptr_t id, uint32_t milliseconds) = 0;
  virtual void KillTimer(uintptr_t id) = 0;
  // Destroys the picker (after the current call returns).
  virtual void Close() = 0;
};

// When the picker goes: 4 s after it appeared unless the mouse touched it, 2 s after the mouse
// left it for somewhere near, at once when the mouse is farther than the margin.
class LeaveRules {
 public:
  explicit LeaveRules(IPickerTimers& timers) : timers_(timers) {}
  void OnCreate();
  // The close timer closes; the cursor timer follows the cursor (screen coordinates, the picker's
  // client area).
  void OnTimer(uintptr_t id, LayoutPoint cursor, const LayoutRect& client);
  void OnMouseMove() { SetLeaveState(kWorking); }
  // The menu stops both timers while it is open; the cursor is followed again after it.
  void BeforeMenu();
  void AfterMenu();
  void OnDestroy();
  void SetLeaveState(int state);
  int leaveState() const { return state_; }

 private:
  IPickerTimers& timers_;
  int state_ = kLeaving;
  bool gone_ = false;
};

struct MenuItem {
  int id = 0;  // 0 for the separator and the title
  std::wstring text;
  bool enabled = true;
  bool isDefault = false;
  bool separator = false;
};
// "Number: <number>" (disabled), a separator, "&Dial" (the default, while dialing is possible),
// "&Pre-dial" (while the line is idle or inactive) and "Ca&rd".
std::vector<MenuItem> NumberMenu(size_t index, const std::string& number, bool canDial, bool lineFree);

struct Command {
  size_t index = 0;
  int k = 0;
};
// A command of a number that exists.
std::optional<Command> DecodeCommand(int id, size_t numberCount);

class IPickerActions {
 public:
  virtual ~IPickerActions() = default;
  virtual void ShowMenuBelowLabel(size_t index) = 0;
  virtual bool DialNumber(const std::string& number) = 0;
  virtual bool PreDialNumber(const std::string& number) = 0;
  virtual void CopyNumber(const std::string& number) = 0;
  virtual void OpenCard(const std::string& number) = 0;
  virtual void Close() = 0;
};
// Runs the command for the number; unknown ids do nothing.
void RunCommand(int id, const std::vector<std::string>& numbers, IPickerActions& actions);

}  // namespace capturepicker

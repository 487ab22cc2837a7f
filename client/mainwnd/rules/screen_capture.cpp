/*
 * Turns screen number capture on and off and holds the rules of the picker that offers the numbers
 * found. A captured selection or the hot key leads to CaptureAtPoint, which reads the word under
 * the cursor, has the host search it and shows or closes the picker. LeaveRules decides with two
 * timers when the picker goes, and stops both while a menu is open. A menu choice comes back as
 * one id, which DecodeCommand splits into number and action for RunCommand.
 */
#include "mainwnd/rules/screen_capture.h"

#include "app/language.h"
#include "app/text.h"
#include "ui/layout/list_pager.h"

namespace tc = platform::textcapture;

bool ScreenCaptureWanted(bool asked, const ScreenCaptureSwitches& switches) {
  return switches.enabled && asked && (switches.mouse || switches.hotKey);
}

FlagLook ScreenCaptureLook(bool on) {
  return {on ? Translate("Disable screen number capture") : Translate("Enable screen number capture"),
          on ? L"Flag.Green" : L"Flag.Gray"};
}

ScreenNumberCapture::~ScreenNumberCapture() {
  // The capture may outlive nothing it reports to.
  if (control_) {
    control_->captured = nullptr;
    control_->hotKey = nullptr;
  }
}

void ScreenNumberCapture::SetScreenCapture(bool on) {
  const ScreenCaptureSwitches switches = host_.Switches();
  const bool want = ScreenCaptureWanted(on, switches);
  if (control_ && control_->Created()) {
    // Routes no longer wanted are dropped even when capture stays on: with the hot key switched
    // off and the mouse still on, only the key is released here.
    if (!(want && switches.hotKey)) control_->EnableHotKey(false, 0, 0);
    if (!(want && switches.mouse)) control_->EnableMouseCapture(false);
    control_->ResetOption(false);
    if (!want) control_->StopCapture();
  }
  if (want) {
    if (!control_) {
      control_ = host_.MakeTextCapture();
      if (!control_) return;
      control_->captured = [this] { OnTextCaptured(); };
      control_->hotKey = [this](int id) { OnHotKey(id); };
    }
    if (!control_->Created() && !control_->Create()) {
      // Capture stays as it was: nothing is shown.
      control_.reset();
      return;
    }
    if (switches.mouse) control_->EnableMouseCapture(true);
    // Where no key can be taken only the selection route works.
    if (switches.hotKey) control_->EnableHotKey(true, kCaptureHotKeyModifiers, kCaptureHotKey);
    control_->ResetOption(false);
    control_->StartCapture();
  }
  // on_ takes want, not on: a request with both routes switched off ends as off, with the gray
  // flag.
  on_ = want;
  host_.ShowCaptureLook(ScreenCaptureLook(on_));
}

void ScreenNumberCapture::OnToggleScreenCapture() { SetScreenCapture(!on_); }

void ScreenNumberCapture::OnTextCaptured() {
  if (!on_) return;
  // Ctrl is needed only while the mouseCtrl switch is set, which is read afresh for each
  // selection.
  if (!host_.Switches().mouseCtrl || host_.CtrlDown()) CaptureAtCursor();
}

void ScreenNumberCapture::OnHotKey(int id) {
  if (on_ && id == tc::kHotKeyId) CaptureAtCursor();
}

void ScreenNumberCapture::CaptureAtCursor() { CaptureAtPoint(host_.CursorPos()); }

bool ScreenNumberCapture::CaptureAtPoint(LayoutPoint point) {
  if (!control_) return false;
  if (host_.PickerLeaveState() == capturepicker::kWorking || control_->OverOwnWindows()) return false;
  std::wstring text;
  int32_t position = -1;
  bool cut = false;
  if (control_->GetWordAtPoint(point.x, point.y, text, position, cut) && position != -1) {
    // The text is released whatever the search does.
    struct Release {
      tc::ITextCapture& control;
      std::wstring& text;
      ~Release() { control.FreeText(text); }
    } release{*control_, text};
    const std::vector<std::string> numbers = host_.FindNumbers(text, position, cut);
    if (numbers.empty())
      host_.ClosePicker();
    else
      host_.ShowPicker(numbers, point);
  }
  // True says that the point was examined, even if no word or number was found there.
  return true;
}

namespace capturepicker {

void LeaveRules::OnCreate() {
  state_ = kLeaving;
  // The first wait has its own length; later ones started by SetLeaveState use kLeaveTimeMs.
  timers_.ArmTimer(kTimerClose, kShowTimeMs);
  timers_.ArmTimer(kTimerCursor, kCursorPollMs);
}

void LeaveRules::OnTimer(uintptr_t id, LayoutPoint cursor, const LayoutRect& client) {
  if (gone_) return;
  if (id == kTimerClose) {
    SetLeaveState(kGone);
    return;
  }
  if (id != kTimerCursor) return;
  auto inside = [&cursor](const LayoutRect& r) {
    return cursor.x >= r.left && cursor.x < r.right && cursor.y >= r.top && cursor.y < r.bottom;
  };
  if (inside(client)) return;
  const LayoutRect near{client.left - kMargin, client.top - kMargin, client.right + kMargin, client.bottom + kMargin};
  // In the margin a picker already in kLeaving keeps its running close timer, since SetLeaveState
  // ignores an unchanged state. Beyond the margin it closes at once.
  SetLeaveState(inside(near) ? kLeaving : kGone);
}

void LeaveRules::BeforeMenu() {
  timers_.KillTimer(kTimerClose);
  timers_.KillTimer(kTimerCursor);
  state_ = kWorking;
}

void LeaveRules::AfterMenu() {
  // Only the cursor poll returns. The state stays kWorking until a poll finds the cursor off the
  // picker, which then starts the close timer or closes it.
  if (!gone_) timers_.ArmTimer(kTimerCursor, kCursorPollMs);
}

void LeaveRules::OnDestroy() {
  gone_ = true;
  timers_.KillTimer(kTimerClose);
  timers_.KillTimer(kTimerCursor);
}

void LeaveRules::SetLeaveState(int state) {
  if (gone_ || state == state_) return;
  state_ = state;
  if (state == kWorking) {
    timers_.KillTimer(kTimerClose);
  } else if (state == kLeaving) {
    timers_.ArmTimer(kTimerClose, kLeaveTimeMs);
  } else {
    // gone_ is set and the timers are stopped before Close, so a tick that still arrives during
    // closing changes nothing.
    OnDestroy();
    timers_.Close();
  }
}

std::vector<MenuItem> NumberMenu(size_t index, const std::string& number, bool canDial, bool lineFree) {
  const int base = LabelId(index);
  // Offsets 1 to 4 match the cases in RunCommand and must change together with them.
  std::vector<MenuItem> menu;
  menu.push_back({0, FillFormat(Translate("Number: %s"), {}, {AnsiToWide(number)}), false, false, false});
  menu.push_back({0, L"", false, false, true});
  menu.push_back({base + 1, Translate("&Dial"), canDial, true, false});
  menu.push_back({base + 2, Translate("&Pre-dial"), lineFree, false, false});
  menu.push_back({base + 3, Translate("Copy"), true, false, false});
  menu.push_back({base + 4, Translate("Ca&rd"), true, false, false});
  return menu;
}

std::optional<Command> DecodeCommand(int id, size_t numberCount) {
  // Tested before dividing: kFirstId - 1 would round to index 0 and pass as the first number.
  if (id < kFirstId) return std::nullopt;
  const size_t index = static_cast<size_t>((id - kFirstId) / kIdsPerNumber);
  if (index >= numberCount) return std::nullopt;
  // RunCommand handles remainders 0 to 4, so kIdsPerNumber must be at least 5.
  return Command{index, (id - kFirstId) % kIdsPerNumber};
}

void RunCommand(int id, const std::vector<std::string>& numbers, IPickerActions& actions) {
  const std::optional<Command> command = DecodeCommand(id, numbers.size());
  if (!command) return;
  // A copy: closing takes the picker's list with it.
  const std::string number = numbers[command->index];
  switch (command->k) {
    case 0:
      actions.ShowMenuBelowLabel(command->index);
      break;
    case 1:
      // A dial that does not succeed leaves the picker open for another choice.
      if (actions.DialNumber(number)) actions.Close();
      break;
    case 2:
      if (actions.PreDialNumber(number)) actions.Close();
      break;
    case 3:
      actions.Close();
      actions.CopyNumber(number);
      break;
    case 4:
      actions.Close();
      actions.OpenCard(number);
      break;
  }
}

}  // namespace capturepicker

#pragma once
// The rules of the program's message box that need no window system: the buttons and icon of a
// style flag word, the default button, the answer to Esc, the text's line ends, the layout and
// the countdown that answers for the user.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/language.h"

namespace msgbox_rules {

// Button ids beyond the standard results.
inline constexpr int kIdExit = 8;
inline constexpr int kIdHelp = 9;
inline constexpr int kIdYesToAll = 10;
inline constexpr int kIdNoToAll = 11;

// The buttons of a style, left to right (none for button bits 9 to 15).
std::vector<int> ButtonIds(uint32_t style);
// The message id of a button's caption; none for an id without one.
TextId ButtonCaption(int id);

enum class Icon { Hand, Question, Exclamation, Asterisk, Application, WinLogo };
Icon IconOf(uint32_t style);

// The index of the default button: the one with defaultId when set and present, else the index
// in bits 8-11 when it exists, else the first; -1 for a box without buttons.
int DefaultButtonIndex(const std::vector<int>& buttons, uint32_t style, int defaultId);
// The answer to Enter or Space: the focused button's id. On any other control (the text) a box
// with buttons answers with its default button, so that a caller never gets an id that is not
// one of its buttons; a box without buttons answers with the focused control's id.
int EnterAnswer(const std::vector<int>& buttons, int focusedId, uint32_t style, int defaultId);
// The answer to Esc or closing: the first of Exit, Cancel, Abort, No, No to all, OK the box has.
std::optional<int> CancelAnswer(const std::vector<int>& buttons);

// The text as the box shows it: line ends made LF, trailing line ends removed.
std::wstring NormaliseText(const std::wstring& text);

struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};
struct Box {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const Box&) const = default;
};

// The room the text is measured in: (work width - icon width - 40) x (work height - 75).
Size TextMeasureBounds(Size workArea, Size icon);

struct Layout {
  Box text;
  Size dialog;
  std::vector<Box> buttons;
};
inline constexpr int kButtonWidth = 80;
inline constexpr int kButtonHeight = 25;
inline constexpr int kButtonGap = 4;
// The text control right of the icon, cut to the work area; the dialog around it; the buttons
// centred 20 px below the text.
Layout ComputeLayout(Size measuredText, Size icon, Size workArea, int buttonCount, int captionWidth);

// A button's caption while the countdown runs: "&OK" with seven seconds left is "&OK[7]".
std::wstring CountdownCaption(const std::wstring& caption, int64_t remaining);

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
SteadyClock RealSteadyClock();

// The countdown: on a steady clock, so a change of the calendar clock neither ends a box early
// nor keeps it open.
class Countdown {
 public:
  explicit Countdown(SteadyClock clock = RealSteadyClock());

  // Arms the countdown (deadline counted from now); false and nothing changes for the id 0.
  bool Arm(int buttonId, int64_t seconds);
  // Counts the deadline from now again, for a countdown armed before its box was shown.
  void Restart();
  bool Armed() const { return buttonId_ != 0; }
  int ButtonId() const { return buttonId_; }
  int64_t Seconds() const { return seconds_; }

  // Whole seconds left, rounded to the nearest second (the ticks come a few milliseconds late);
  // 0 or less: expired.
  int64_t Remaining() const;

  // The caption of the countdown's button, saved at the first tick.
  std::optional<std::wstring> savedCaption;

 private:
  SteadyClock clock_;
  int buttonId_ = 0;
  int64_t seconds_ = 0;
  std::chrono::steady_clock::time_point deadline_{};
};

}  // namespace msgbox_rules

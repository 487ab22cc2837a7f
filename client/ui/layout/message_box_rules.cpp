#include "ui/layout/message_box_rules.h"

#include <algorithm>

#include "app/message_box.h"

namespace msgbox_rules {

std::vector<int> ButtonIds(uint32_t style) {
  using namespace msgbox;
  switch (style & kButtonMask) {
    case 0: return {kIdOk};
    case 1: return {kIdOk, kIdCancel};
    case 2: return {kIdAbort, kIdRetry, kIdIgnore};
    case 3: return {kIdYes, kIdNo, kIdCancel};
    case 4: return {kIdYes, kIdNo};
    case 5: return {kIdRetry, kIdCancel};
    case 6: return {kIdYes, kIdYesToAll, kIdNo, kIdNoToAll};
    case 7: return {kIdYes, kIdYesToAll, kIdNo, kIdNoToAll, kIdCancel};
    case 8: return {kIdAbort};
    default: return {};
  }
}

TextId ButtonCaption(int id) {
  switch (id) {
    case msgbox::kIdOk:
      return MessageId("&OK");
    case msgbox::kIdCancel:
      return MessageId("Cancel");
    case msgbox::kIdAbort:
      return MessageId("&Abort");
    case msgbox::kIdRetry:
      return MessageId("&Retry");
    case msgbox::kIdIgnore:
      return MessageId("&Ignore");
    case msgbox::kIdYes:
      return MessageId("&Yes");
    case msgbox::kIdNo:
      return MessageId("&No");
    case kIdExit:
      return MessageId("&Exit");
    case kIdHelp:
      return MessageId("&Help");
    case kIdYesToAll:
      return MessageId("Yes to &all");
    case kIdNoToAll:
      return MessageId("No to a&ll");
    default:
      return {};
  }
}

Icon IconOf(uint32_t style) {
  switch ((style & msgbox::kIconMask) >> 4) {
    case 1: return Icon::Hand;
    case 2: return Icon::Question;
    case 3: return Icon::Exclamation;
    case 4: return Icon::Asterisk;
    case 8: return Icon::Application;
    default: return Icon::WinLogo;
  }
}

int DefaultButtonIndex(const std::vector<int>& buttons, uint32_t style, int defaultId) {
  if (buttons.empty()) return -1;
  if (defaultId != 0) {
    auto it = std::find(buttons.begin(), buttons.end(), defaultId);
    if (it != buttons.end()) return static_cast<int>(it - buttons.begin());
  }
  size_t index = (style & msgbox::kDefButtonMask) >> 8;
  return index < buttons.size() ? static_cast<int>(index) : 0;
}

int EnterAnswer(const std::vector<int>& buttons, int focusedId, uint32_t style, int defaultId) {
  if (buttons.empty() || std::find(buttons.begin(), buttons.end(), focusedId) != buttons.end()) return focusedId;
  return buttons[static_cast<size_t>(DefaultButtonIndex(buttons, style, defaultId))];
}

std::optional<int> CancelAnswer(const std::vector<int>& buttons) {
  for (int id : {kIdExit, msgbox::kIdCancel, msgbox::kIdAbort, msgbox::kIdNo, kIdNoToAll, msgbox::kIdOk})
    if (std::find(buttons.begin(), buttons.end(), id) != buttons.end()) return id;
  return std::nullopt;
}

std::wstring NormaliseText(const std::wstring& text) {
  std::wstring lines;
  lines.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      lines += L'\n';
    } else {
      lines += text[i];
    }
  }
  while (!lines.empty() && lines.back() == L'\n') lines.pop_back();
  return lines;
}

Size TextMeasureBounds(Size workArea, Size icon) {
  return {std::max(0, workArea.width - icon.width - 40), std::max(0, workArea.height - 75)};
}

Layout ComputeLayout(Size measuredText, Size icon, Size workArea, int buttonCount, int captionWidth) {
  Layout layout;
  const int left = icon.width + 25, top = 38;
  const int buttonsWidth = buttonCount > 0 ? buttonCount * (kButtonWidth + kButtonGap) - kButtonGap : 0;
  int width = std::max(measuredText.width, buttonsWidth);
  int height = std::max(measuredText.height, icon.height);
  int right = std::min(left + width, workArea.width - 15);
  int bottom = std::min(top + height, workArea.height - 60);
  layout.text = {left, top, std::max(0, right - left), std::max(0, bottom - top)};
  layout.dialog = {std::max(captionWidth, right) + 15, bottom + 60};
  int x = (layout.dialog.width - buttonsWidth) / 2;
  for (int i = 0; i < buttonCount; ++i, x += kButtonWidth + kButtonGap)
    layout.buttons.push_back({x, bottom + 20, kButtonWidth, kButtonHeight});
  return layout;
}

std::wstring CountdownCaption(const std::wstring& caption, int64_t remaining) {
  return caption + L"[" + std::to_wstring(remaining) + L"]";
}

SteadyClock RealSteadyClock() {
  return [] { return std::chrono::steady_clock::now(); };
}

Countdown::Countdown(SteadyClock clock) : clock_(std::move(clock)) {}

bool Countdown::Arm(int buttonId, int64_t seconds) {
  if (buttonId == 0) return false;
  buttonId_ = buttonId;
  seconds_ = seconds;
  savedCaption.reset();
  Restart();
  return true;
}

void Countdown::Restart() {
  // Beyond 30 years the box waits for the user anyway; the bound keeps the clock's range.
  constexpr int64_t kLongest = int64_t{1} << 30;
  deadline_ = clock_() + std::chrono::seconds(std::clamp(seconds_, -kLongest, kLongest));
}

int64_t Countdown::Remaining() const {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - clock_()).count();
  // Nearest whole second, halves up, for negative values too.
  return left >= 0 ? (left + 500) / 1000 : -((-left + 499) / 1000);
}

}  // namespace msgbox_rules

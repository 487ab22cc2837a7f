/*
 * Works from the arguments alone and keeps nothing between calls, so the order of calls does not
 * matter. Rectangles follow one convention: left and top belong to them, right and bottom do not.
 * The longest piece, the combo box clamp, parses a number, saturates it and compares it with the
 * range before it decides whether the text must change.
 */
#include "ui/skinned_rules.h"

#include <cwctype>

#include "ui/skin/skin_values.h"

namespace skinned {

std::vector<std::wstring> ButtonStateKeys(const std::wstring& skinKey, const SkinItemState& state) {
  return SkinStateCandidates(skinKey, L"button", state);
}

bool IsRestingImageKey(const std::wstring& key, const std::wstring& skinKey) {
  if (key == skinKey || key == L"button") return true;
  std::wstring lower = SkinLower(key);
  static const std::wstring focused = L".focused";
  // The length test comes first because the subtraction is unsigned and would wrap for a key
  // shorter than the suffix.
  return lower.size() >= focused.size() && lower.compare(lower.size() - focused.size(), focused.size(), focused) == 0;
}

std::vector<std::wstring> ListBoxCandidates(const std::wstring& skinKey) {
  if (skinKey == L"listbox") return {L"listbox"};
  return {skinKey, L"listbox"};
}

// Selection outranks hover, and focus counts only for a selected item.
std::wstring ListItemStateSuffix(bool selected, bool focused, bool hovered) {
  if (selected) return focused ? L".item.selected.focused" : L".item.selected";
  if (hovered) return L".item.hover";
  return L"";
}

Rect CaptionDragStrip(int windowWidth) { return Rect{10, 0, windowWidth - 20, 20}; }

bool InCaptionDragStrip(int windowWidth, Point point) {
  return CaptionDragStrip(windowWidth).Contains(point.x, point.y);
}

int ArrangedChildTop(int top, int bottom, int dialogBottom, bool captionRemoved) {
  if (captionRemoved) {
    top += kCaptionShift;
    bottom += kCaptionShift;
  }
  // Tests the shifted bottom. With the caption gone, a child at 100 to 120 in a dialog ending at
  // 150 moves to 122 to 142; 142 + 10 reaches 150, so its top becomes 117.
  if (bottom + 10 >= dialogBottom) top -= 5;
  return top;
}

std::vector<Point> TilePositions(const Rect& rect, int tileWidth, int tileHeight) {
  std::vector<Point> tiles;
  // A size of zero would keep the loops below from advancing.
  if (tileWidth <= 0 || tileHeight <= 0) return tiles;
  for (int x = rect.left; x < rect.right; x += tileWidth) {
    // From 0 to 100 with 30 px tiles the columns start at 0, 30, 60 and 70; the last is pulled
    // back over its neighbour.
    int left = x + tileWidth > rect.right ? rect.right - tileWidth : x;
    for (int y = rect.top; y < rect.bottom; y += tileHeight) {
      int top = y + tileHeight > rect.bottom + 1 ? rect.bottom - tileHeight : y;
      tiles.push_back({left, top});
    }
  }
  return tiles;
}

std::vector<size_t> RectsInside(const Rect& container, const std::vector<Rect>& children) {
  std::vector<size_t> inside;
  for (size_t i = 0; i < children.size(); ++i) {
    const Rect& child = children[i];
    if (container.Contains(child.left, child.top) && container.Contains(child.right, child.bottom)) inside.push_back(i);
  }
  return inside;
}

bool EditFitsOneLine(int height, int lineHeight) { return height < 2 * lineHeight + 2; }

int OneLineEditHeight(int lineHeight) { return lineHeight + 2; }

bool EditNeedsVerticalScrollBar(int height, int lineCount) {
  return static_cast<int64_t>(height) < static_cast<int64_t>(lineCount) * kEditScrollLineHeight;
}

std::wstring ToolTipText(const std::wstring& text) { return text.substr(0, kToolTipMaxChars); }

bool ComboAcceptsChar(bool digitsOnly, wchar_t ch) {
  return !digitsOnly || ch == 8 || (ch >= L'0' && ch <= L'9');
}

std::optional<std::wstring> ClampComboText(const std::wstring& text, uint64_t minimum, uint64_t maximum) {
  // Read as a signed 64-bit number the way the C library does: blanks, a sign, digits; stop at
  // anything else. Negative numbers compare as very large unsigned values.
  size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    uint64_t digit = static_cast<uint64_t>(text[i] - L'0');
    // Tests magnitude * 10 + digit against the 64-bit limit without computing it.
    if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
    if (!overflow) magnitude = magnitude * 10 + digit;
  }
  int64_t value;
  if (overflow || magnitude > static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0))
    value = negative ? INT64_MIN : INT64_MAX;
  else
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  // "-5" becomes 2^64 - 5 here and so ends at the maximum when that is 100.
  uint64_t number = static_cast<uint64_t>(value);
  uint64_t clamped = number < minimum ? minimum : number > maximum ? maximum : number;
  // Compares numbers, not text: "007" stays as typed when 7 is in range. Empty text reads as 0, so
  // a minimum of 1 yields "1".
  if (clamped == number) return std::nullopt;
  return std::to_wstring(clamped);
}

}  // namespace skinned

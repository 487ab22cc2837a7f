#pragma once
// The skinned controls' rules that need no window system: state keys, the caption's drag strip,
// how dialog children are moved when the system caption goes, frame tiling, the number clamp of
// combo boxes. The widgets call these; tests check them without a screen.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/skin/skin_node.h"

namespace skinned {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};
struct Point {
  int x = 0, y = 0;
};

// A button's candidate sections: its own key's state sections (unless the key is "button"),
// then those of "button".
std::vector<std::wstring> ButtonStateKeys(const std::wstring& skinKey, const SkinItemState& state);
// An image found under one of these keys is a resting image: the button's own key, "button",
// or any key ending with ".Focused".
bool IsRestingImageKey(const std::wstring& key, const std::wstring& skinKey);

// The list box's sections: its key, then "listbox".
std::vector<std::wstring> ListBoxCandidates(const std::wstring& skinKey);
// The suffix of a list item's state keys ("" when the item has none).
std::wstring ListItemStateSuffix(bool selected, bool focused, bool hovered);

// The caption strip a popup is dragged by, for a window whose top-left corner is the origin.
Rect CaptionDragStrip(int windowWidth);
bool InCaptionDragStrip(int windowWidth, Point point);

// Where a dialog child goes when its window is skinned: 22 px lower when the system caption was
// taken away, then 5 px higher when its bottom lies within 10 px of the dialog's bottom.
constexpr int kCaptionShift = 22;
int ArrangedChildTop(int top, int bottom, int dialogBottom, bool captionRemoved);

// The top-left corners of the tiles that cover rect with a tile of the given size: column by
// column, row by row; the last column sits on the right edge, a tile that would reach more than
// 1 px below the bottom sits on the bottom edge.
std::vector<Point> TilePositions(const Rect& rect, int tileWidth, int tileHeight);

// Of the children's rectangles, the indexes of those whose top-left and bottom-right corners lie
// inside the container (its right and bottom edges excluded).
std::vector<size_t> RectsInside(const Rect& container, const std::vector<Rect>& children);

// Edits of a skinned dialog. An edit lower than two text lines and 2 px becomes a one-line
// multi-line edit: one line and 2 px high, text 1 px inside its edges, Enter left to the dialog.
constexpr int kEditTextInset = 1;
bool EditFitsOneLine(int height, int lineHeight);
int OneLineEditHeight(int lineHeight);
// A multi-line edit shows its vertical scroll bar when its lines, taken as 12 px each, do not
// fit its height.
constexpr int kEditScrollLineHeight = 12;
bool EditNeedsVerticalScrollBar(int height, int lineCount);

// A tooltip shows at most 79 characters of its text.
constexpr size_t kToolTipMaxChars = 79;
std::wstring ToolTipText(const std::wstring& text);

// A digits-only combo box lets digits and backspace through.
bool ComboAcceptsChar(bool digitsOnly, wchar_t ch);
// The number range's clamp of a combo box's text; the new text when it changed.
constexpr uint64_t kComboDefaultMax = UINT64_MAX - 1;
std::optional<std::wstring> ClampComboText(const std::wstring& text, uint64_t minimum, uint64_t maximum);

}  // namespace skinned

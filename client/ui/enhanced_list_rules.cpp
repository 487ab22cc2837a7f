/*
 * Pure calculations that hold no state: skin section names and row state suffixes to look up, and
 * the sizes, strokes, line positions and text lengths used in drawing a list.
 */
#include "ui/enhanced_list_rules.h"

#include <algorithm>

namespace enhanced_list {

namespace {

std::vector<std::wstring> Sections(const std::wstring& key, const wchar_t* base) {
  // An empty key names no section of its own.
  if (key.empty() || key == base) return {base};
  return {key, base};
}

}  // namespace

std::vector<std::wstring> ListCandidates(const std::wstring& skinKey) { return Sections(skinKey, L"list"); }

std::vector<std::wstring> HeaderCandidates(const std::wstring& skinKey) { return Sections(skinKey, L"list.header"); }

std::wstring RowStateSuffix(const RowState& state) {
  // The order sets precedence: highlight beats selection, which beats hover. Without fullRowSelect
  // a selected row falls through, and hover counts only over column 0.
  if (state.highlight) return L".item.highlight";
  if (state.selected && state.fullRowSelect)
    return state.listFocused ? L".item.selected.focused" : L".item.selected";
  if (state.hovered && (state.fullRowSelect || state.hoverColumn == 0)) return L".item.hover";
  return L"";
}

int CheckBoxSide(int h) {
  int side = h;
  // Heights 15 to 22 all give 14; 25 gives 17, and from 28 up the cap of 20 holds.
  for (int i = 0; i < 8 && side >= 15; ++i) --side;
  return std::min(side, 20);
}

std::vector<Stroke> CheckMarkStrokes(int cx, int cy) {
  static constexpr int kDrop[] = {2, 3, 4, 3, 2, 1, 0};
  std::vector<Stroke> strokes;
  for (int i = 0; i < 7; ++i) strokes.push_back(Stroke{cx - 4 + i, cy + kDrop[i] - 4});
  return strokes;
}

std::vector<int> GridVerticalLines(int left, int right, int scrollX, const std::vector<int>& columnWidths) {
  std::vector<int> lines;
  int x = left - scrollX;
  for (int width : columnWidths) {
    // x is now the column's right edge; edges scrolled off to the left are skipped but still add
    // up.
    x += width;
    if (x >= right) break;
    if (x >= left) lines.push_back(x);
  }
  return lines;
}

std::vector<int> GridHorizontalLines(int top, int bottom, int rowHeight) {
  std::vector<int> lines;
  // A zero height would never advance y, so the loop would not end.
  if (rowHeight <= 0) return lines;
  for (int y = top + rowHeight; y < bottom; y += rowHeight) lines.push_back(y);
  return lines;
}

std::size_t DrawnTextLength(std::size_t length, int width) {
  // Width 100 allows 264 characters; a negative width counts as 0, leaving 64.
  const std::size_t shown = 2 * static_cast<std::size_t>(std::max(width, 0)) + 64;
  return std::min(length, shown);
}

}  // namespace enhanced_list

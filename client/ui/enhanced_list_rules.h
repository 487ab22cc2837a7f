#pragma once
// The enhanced report list's rules that need no window system: its skin sections, which state keys
// a row paints with, the check box's size and mark, the grid, tooltip ids. The list widget calls
// these; tests check them without a screen.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/skinned_rules.h"

// The list-control constants the list's users pass, with the values of the old toolkit.
namespace listview {

// Extended styles.
constexpr std::uint32_t LVS_EX_GRIDLINES = 0x1;
constexpr std::uint32_t LVS_EX_SUBITEMIMAGES = 0x2;
constexpr std::uint32_t LVS_EX_CHECKBOXES = 0x4;
constexpr std::uint32_t LVS_EX_HEADERDRAGDROP = 0x10;
constexpr std::uint32_t LVS_EX_FULLROWSELECT = 0x20;
constexpr std::uint32_t LVS_EX_ONECLICKACTIVATE = 0x40;
constexpr std::uint32_t LVS_EX_DOUBLEBUFFER = 0x10000;

// Item states. The state image is the check box: 1 unticked, 2 ticked.
constexpr std::uint32_t LVIS_FOCUSED = 0x1;
constexpr std::uint32_t LVIS_SELECTED = 0x2;
constexpr std::uint32_t LVIS_ACTIVATING = 0x20;
constexpr std::uint32_t LVIS_STATEIMAGEMASK = 0xF000;
constexpr std::uint32_t IndexToStateImageMask(std::uint32_t index) { return index << 12; }

// What changed in an item-change notice.
constexpr std::uint32_t LVIF_STATE = 0x8;

// Searches of GetNextItem.
constexpr std::uint32_t LVNI_ALL = 0x0;
constexpr std::uint32_t LVNI_FOCUSED = 0x1;
constexpr std::uint32_t LVNI_SELECTED = 0x2;

// Column formats.
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;

// Scroll bars of the list's scroll-bar mask.
constexpr std::uint32_t WS_VSCROLL = 0x200000;
constexpr std::uint32_t WS_HSCROLL = 0x100000;

}  // namespace listview

namespace enhanced_list {

// Sent to the list's parent (as Qt signals of the list, same arguments): a click (-2) or double
// click (-3) on the header with the column under the mouse, and the row the mouse moved onto.
constexpr int WM_LIST_HEADER_CLICK = 13320;
constexpr int WM_LIST_HOT_ROW = 9219;
constexpr int kHeaderClick = -2;
constexpr int kHeaderDoubleClick = -3;

// The extended style a list has once made: grid lines, full-row selection, header drag-and-drop
// and one-click activation (0x71).
constexpr std::uint32_t kInitialExtendedStyle = listview::LVS_EX_GRIDLINES | listview::LVS_EX_FULLROWSELECT |
                                                listview::LVS_EX_HEADERDRAGDROP | listview::LVS_EX_ONECLICKACTIVATE;
constexpr std::uint32_t kInitialScrollBars = listview::WS_HSCROLL | listview::WS_VSCROLL;
// The state bits SelectItem sets and DeselectItem clears.
constexpr std::uint32_t kSelectBits = listview::LVIS_FOCUSED | listview::LVIS_SELECTED | listview::LVIS_ACTIVATING;

// The list's sections: its key (unless it is "list" or empty), then "list".
std::vector<std::wstring> ListCandidates(const std::wstring& skinKey);
// The header's sections: its key (unless it is "list.header" or empty), then "list.header".
std::vector<std::wstring> HeaderCandidates(const std::wstring& skinKey);

struct RowState {
  bool highlight = false;      // the list's highlight row
  bool selected = false;
  bool fullRowSelect = false;  // the list has LVS_EX_FULLROWSELECT
  bool listFocused = false;    // the list has the keyboard focus
  bool hovered = false;        // the row of the hover cell
  int hoverColumn = -1;
};
// The section suffix of a row's state keys (".item.highlight" ...), "" for a plain row; the brush
// key is the suffix + ".background", the colour key the suffix + ".color".
std::wstring RowStateSuffix(const RowState& state);

// The side of the check box drawn in a square of side h.
int CheckBoxSide(int h);
struct Stroke {
  int x = 0, y = 0;  // the top pixel of a stroke 3 pixels long
};
// The seven strokes of the check mark of a box centred on (cx, cy).
std::vector<Stroke> CheckMarkStrokes(int cx, int cy);

// Where the grid's vertical lines go: from left - scrollX, each column's width added, a line at
// every x that reached left, until x reaches right.
std::vector<int> GridVerticalLines(int left, int right, int scrollX, const std::vector<int>& columnWidths);
// Where the horizontal lines go: one row height below top and every row height after it, before
// bottom; none while the row height is unknown (0).
std::vector<int> GridHorizontalLines(int top, int bottom, int rowHeight);

// How many characters of a cell's text drawing looks at in a cell the width given: more than the
// cell can show (no character that shows is narrower than half a pixel), and never so many that
// measuring them costs (a text of millions of characters is cut before it is elided).
std::size_t DrawnTextLength(std::size_t length, int width);

// A cell's tooltip id; its text is cut as every tooltip of the program.
constexpr int ToolTipId(int row, int column) { return column + row * 1000; }
using skinned::ToolTipText;

}  // namespace enhanced_list

/*
 * Checks how the dial bar's row is laid out from a comma-separated button list, two settings and
 * whether the device has line capture. Split turns the list into items for LayoutDialBar, and Row
 * reduces the result to id and x pairs that a table of cases can compare. The other tests look at
 * the keep flags, which tell whether a made button still has its item and setting, and at the
 * skin, tooltip and enabled state recorded for made buttons.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/funccfg.h"
#include "mainwnd/call_controls.h"

namespace {

using namespace dialbar;

// Keeps empty items, so "dial," gives "dial" and "", and an empty list gives one empty item. The
// layout cases rely on this to pass empty names in.
std::vector<std::wstring> Split(const std::wstring& list) {
  std::vector<std::wstring> items;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(L',', start);
    items.push_back(list.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
    // Tested after the push, so the text behind the last comma is added before returning.
    if (comma == std::wstring::npos) return items;
    start = comma + 1;
  }
}

// (id, x) of every button shown, in placing order.
std::vector<std::pair<int, int>> Row(const Layout& layout) {
  std::vector<std::pair<int, int>> row;
  for (const PlacedButton& button : layout.buttons) {
    // These are EXPECT checks because a fatal ASSERT returns without a value, which a function
    // returning a vector can't do.
    EXPECT_EQ(button.rect.y, 548);
    EXPECT_EQ(button.rect.width, 46);
    EXPECT_EQ(button.rect.height, 46);
    row.emplace_back(button.id, button.rect.x);
  }
  return row;
}

struct RowCase {
  const char* name;
  std::wstring items;
  bool showBatchDial;
  bool showInternalDial;
  bool hasLineCapture;
  // Buttons left of the number item come first, from x 14 rightwards in steps of 54 (46 wide plus
  // a gap of 8). Those right of it follow from the end of the list, from x 738 leftwards.
  std::vector<std::pair<int, int>> row;
  int barLeft;
  // Right edge, not width: with the leftmost right-hand button at 522 the bar ends 8 before it, at
  // 514.
  int barRight;
  bool recordButton;
};

TEST(DialBarLayout, RowsOfTheButtonLists) {
  const std::wstring defaults = kDefaultMainButtons;
  const RowCase cases[] = {
      {"default",
       defaults,
       true,
       true,
       true,
       {{1045, 14}, {3000, 68}, {3002, 738}, {3001, 684}, {1063, 630}, {3003, 576}, {1022, 522}},
       122,
       514,
       true},
      {"no batch dial",
       defaults,
       false,
       true,
       true,
       {{1045, 14}, {3000, 68}, {3002, 738}, {1063, 684}, {3003, 630}, {1022, 576}},
       122,
       568,
       true},
      {"no line capture: no record button",
       defaults,
       true,
       true,
       false,
       {{1045, 14}, {3000, 68}, {3002, 738}, {3001, 684}, {3003, 630}, {1022, 576}},
       122,
       568,
       false},
      {"no number item: all from the left, bar under them",
       L"nobother,dial,record,redial",
       true,
       true,
       true,
       {{1045, 14}, {1022, 68}, {1063, 122}, {3003, 176}},
       14,
       776,
       true},
      {"no redial: record shown whatever the device",
       L"nobother,number,dial,record",
       true,
       true,
       false,
       {{1045, 14}, {1063, 738}, {1022, 684}},
       68,
       676,
       true},
      {"nothing right of the number", L"dial,number", true, true, true, {{1022, 14}}, 68, 784, true},
      {"two numbers: the run back stops at the second",
       L"nobother,number,redial,airmeeting,number,dial,record",
       true,
       true,
       true,
       {{1045, 14}, {1063, 738}, {1022, 684}},
       68,
       676,
       true},
      {"unknown and empty items take no place",
       L"nobother,,fax,number,dial,",
       true,
       true,
       true,
       {{1045, 14}, {1022, 738}},
       68,
       730,
       true},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Layout layout = LayoutDialBar(Split(c.items), c.showBatchDial, c.showInternalDial, c.hasLineCapture);
    EXPECT_EQ(Row(layout), c.row);
    // The width comes from the two edges, 514 - 122 = 392 for the default row. The outer
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(layout.dialBar, (Rect{c.barLeft, 548, c.barRight - c.barLeft, 46}));
    EXPECT_EQ(layout.recordButton, c.recordButton);
  }
}

TEST(DialBarLayout, MadeButtonsStayOnlyWithTheirItemAndSetting) {
  const Layout all = LayoutDialBar(Split(kDefaultMainButtons), true, true, true);
  EXPECT_TRUE(all.keepMeeting && all.keepBatchDial && all.keepInternalDial && all.keepRedial);

  const Layout hidden = LayoutDialBar(Split(kDefaultMainButtons), false, false, true);
  EXPECT_TRUE(hidden.keepMeeting && hidden.keepRedial);
  EXPECT_FALSE(hidden.keepBatchDial || hidden.keepInternalDial);

  const Layout bare = LayoutDialBar(Split(L"number,dial"), true, true, true);
  EXPECT_FALSE(bare.keepMeeting || bare.keepBatchDial || bare.keepInternalDial || bare.keepRedial);

  // An item between two "number" items keeps its button, which is not placed.
  const Layout between = LayoutDialBar(Split(L"number,airmeeting,number,dial"), true, true, true);
  EXPECT_TRUE(between.keepMeeting);
  EXPECT_EQ(Row(between), (std::vector<std::pair<int, int>>{{1022, 738}}));
}

TEST(DialBarLayout, MadeButtonsCarryTheirSkinAndTooltip) {
  struct Expected {
    int id;
    std::wstring skinKey;
    std::string tooltip;
    bool enabled;
  };
  for (const Expected& e :
       {Expected{3000, L"MeetingBtn", "Enter Meeting", true}, Expected{3003, L"Redial", "Redial", false},
        Expected{3001, L"BatchDialBtn", "Batch Dial Manager", false},
        Expected{3002, L"InternalDialBtn", "Redirect", false}}) {
    const CreatedButton* button = FindCreatedButton(e.id);
    // Fatal, since the checks below dereference the pointer.
    ASSERT_NE(button, nullptr) << e.id;
    EXPECT_EQ(button->skinKey, e.skinKey);
    EXPECT_EQ(button->tooltip.c_str(), e.tooltip);
    EXPECT_EQ(button->enabled, e.enabled);
  }
  // Id 1022 is placed in the rows above, yet has no entry among the created buttons.
  EXPECT_EQ(FindCreatedButton(1022), nullptr);
}

}  // namespace

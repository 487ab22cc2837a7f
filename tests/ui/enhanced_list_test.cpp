// The enhanced report list and its header: the rules, the list-control calls, the notices, and
// rows and header painted off screen from a skin of the test's own.
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <filesystem>

#include "default_skin_fixture.h"
#include "markup_bait.h"
#include "skinned_widget_fixture.h"
#include "support/test_support.h"
#include "ui/enhanced_list.h"

namespace {

using Keys = std::vector<std::wstring>;
using namespace listview;

// --- rules ---

TEST(EnhancedListRules, SectionsOfListAndHeader) {
  // Candidates are skin sections in the order they are tried: the list's own key first, the shared
  // one last. An empty key or one equal to the shared name gives a single entry, so no section is
  // asked twice.
  EXPECT_EQ(enhanced_list::ListCandidates(L"calllog"), (Keys{L"calllog", L"list"}));
  EXPECT_EQ(enhanced_list::ListCandidates(L"list"), Keys{L"list"});
  EXPECT_EQ(enhanced_list::ListCandidates(L""), Keys{L"list"});
  EXPECT_EQ(enhanced_list::HeaderCandidates(L"calllog"), (Keys{L"calllog", L"list.header"}));
  EXPECT_EQ(enhanced_list::HeaderCandidates(L"list.header"), Keys{L"list.header"});
  EXPECT_EQ(enhanced_list::HeaderCandidates(L""), Keys{L"list.header"});
  EXPECT_EQ(enhanced_list::kInitialExtendedStyle, 0x71u);
  EXPECT_EQ(enhanced_list::kInitialScrollBars, 0x300000u);
}

TEST(EnhancedListRules, RowStateKeysInOrder) {
  // The table fixes the precedence. The first flag beats the rest; selection counts only with the
  // third flag set; hover counts with the third flag set or when the last value is 0. So a
  // selected row without the third flag falls through to hover at 0 and to no key at 2.
  struct Case {
    enhanced_list::RowState state;
    const wchar_t* suffix;
  } cases[] = {
      {{true, true, true, true, true, 0}, L".item.highlight"},
      {{false, true, true, true, true, 0}, L".item.selected.focused"},
      {{false, true, true, false, false, -1}, L".item.selected"},
      {{false, true, false, true, true, 2}, L""},  // selected without full-row selection: no key
      {{false, true, false, true, true, 0}, L".item.hover"},
      {{false, false, true, false, true, 3}, L".item.hover"},
      {{false, false, false, false, true, 1}, L""},
      {{false, false, true, true, false, -1}, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(enhanced_list::RowStateSuffix(c.state), c.suffix);
}

TEST(EnhancedListRules, CheckBoxAndMark) {
  // The sizes fit min(h, clamp(h - 8, 14, 20)): 10 stays 10, 21 gives 13 and is raised to 14, 23
  // gives 15, 40 gives 32 and is held at 20.
  struct Case {
    int h, side;
  } cases[] = {{10, 10}, {14, 14}, {15, 14}, {21, 14}, {22, 14}, {23, 15}, {28, 20}, {30, 20}, {40, 20}};
  for (const Case& c : cases) EXPECT_EQ(enhanced_list::CheckBoxSide(c.h), c.side) << c.h;
  // For the centre (10, 20) the seven strokes run from x = 6 to 12. They go down from y = 18 to
  // the centre line at 20, then up to 16, which makes the short and the long arm of the tick.
  std::vector<enhanced_list::Stroke> strokes = enhanced_list::CheckMarkStrokes(10, 20);
  ASSERT_EQ(strokes.size(), 7u);
  const int ys[] = {18, 19, 20, 19, 18, 17, 16};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(strokes[i].x, 6 + i);
    EXPECT_EQ(strokes[i].y, ys[i]);
  }
}

TEST(EnhancedListRules, GridAndTooltips) {
  // Lines stand at the running sum of the widths less the scroll offset: 60, 140 and 340, of which
  // 340 lies past the right edge at 300 and is dropped.
  EXPECT_EQ(enhanced_list::GridVerticalLines(0, 300, 0, {60, 80, 200}), (std::vector<int>{60, 140}));
  // Scrolled 70 px: the first column's line is off to the left.
  EXPECT_EQ(enhanced_list::GridVerticalLines(0, 300, 70, {60, 80, 100}), (std::vector<int>{70, 170}));
  // The first line is one row height below the start: -1 + 20 = 19, the last pixel of row 0.
  EXPECT_EQ(enhanced_list::GridHorizontalLines(-1, 60, 20), (std::vector<int>{19, 39, 59}));
  // A row height of 0 must give no lines, as a step of 0 would not advance towards the bottom.
  EXPECT_TRUE(enhanced_list::GridHorizontalLines(-1, 60, 0).empty());
  // The id is row * 1000 + column, so 12 and 3 give 12003.
  EXPECT_EQ(enhanced_list::ToolTipId(12, 3), 12003);
  EXPECT_EQ(enhanced_list::ToolTipText(std::wstring(100, L'x')).size(), 79u);
  EXPECT_EQ(enhanced_list::ToolTipText(L"short"), L"short");
}

// --- the list ---

void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // A QMouseEvent's buttons are those still held after the event, so a release carries none. Moves
  // made here carry none either and count as hovering; a drag needs an event of its own.
  Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : button;
  QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                    buttons, modifiers);
  // sendEvent delivers at once, so the handler has run when this returns. Only what the list posts
  // is still outstanding.
  QApplication::sendEvent(widget, &event);
}

// Two calls in a row stay two single clicks: events sent straight to the widget do not pass
// through Qt's double-click detection. Double clicks are sent explicitly.
void Click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  SendMouse(widget, QEvent::MouseButtonPress, at, button);
  SendMouse(widget, QEvent::MouseButtonRelease, at, button);
}

// Gives a braced list its vector type and wraps it in parentheses, without which the preprocessor
// would split it at its commas inside EXPECT_EQ.
std::vector<int> Ints(const std::initializer_list<int>& values) { return values; }

// The tests rely on the geometry set up here: the columns end at x = 60, 120 and 180 in the
// viewport, and row r of an unscrolled list covers y = 20r to 20r + 19.
class EnhancedListTest : public SkinnedWidgetTest {
 protected:
  // Three columns of 60 px, rows of 20 px, rows "r<i>" with item data 100 + i.
  void Fill(CEnhancedListCtrl& list, int rows) {
    // Columns come before rows, because SetItemText refuses a column that does not exist. The
    // third column gets no text, so tests can use it as an empty cell.
    list.InsertColumn(0, L"IIII", LVCFMT_LEFT, 60);
    list.InsertColumn(1, L"Two", LVCFMT_RIGHT, 60);
    list.InsertColumn(2, L"Three", LVCFMT_CENTER, 60);
    // A fixed height keeps the rows independent of the font, so pixel positions can be written as
    // numbers.
    list.SetRowHeight(20);
    for (int i = 0; i < rows; ++i) {
      list.InsertItem(i, L"r" + std::to_wstring(i));
      list.SetItemText(i, 1, L"b" + std::to_wstring(i));
      list.SetItemData(i, 100 + i);
    }
    // At 20 px a row fewer than ten whole rows fit under the header, so tests with more rows have
    // to scroll.
    list.resize(300, 200);
    list.show();
  }
  // A point in the middle of a cell, in the viewport's coordinates.
  QPoint Cell(CEnhancedListCtrl& list, int row, int column) {
    // GetSubItemRect answers in the list's coordinates, which include the header above the
    // viewport, while mouse events need the viewport's. The result holds for the current scroll
    // position only; ask again after scrolling.
    return list.GetSubItemRect(row, column).center() - list.viewport()->pos();
  }
  // Hot-row and header-click signals are posted, not emitted inside the mouse event, so they
  // arrive only once the event loop runs here.
  void FlushPosted() { QCoreApplication::processEvents(); }
};

TEST_F(EnhancedListTest, RowsColumnsTextsAndItemData) {
  CEnhancedListCtrl list;
  Fill(list, 3);
  EXPECT_EQ(list.GetItemCount(), 3);
  EXPECT_EQ(list.GetColumnCount(), 3);
  EXPECT_EQ(list.GetColumnWidth(1), 60);
  EXPECT_EQ(list.GetItemText(1, 0), L"r1");
  EXPECT_EQ(list.GetItemText(1, 1), L"b1");
  EXPECT_EQ(list.GetItemText(1, 2), L"");
  EXPECT_FALSE(list.SetItemText(1, 3, L"no such column"));
  EXPECT_FALSE(list.SetItemText(3, 0, L"no such row"));
  EXPECT_EQ(list.GetItemData(2), 102u);

  // Inserting in the middle moves the rows after it; past the end appends.
  EXPECT_EQ(list.InsertItem(1, L"new", 4), 1);
  EXPECT_EQ(list.GetItemText(2, 0), L"r1");
  // An image passed on insertion belongs to the new row; rows inserted without one read 0.
  EXPECT_EQ(list.GetItemImage(1), 4);
  EXPECT_EQ(list.GetItemImage(0), 0);
  // The return value is the index really used: there are four rows now, so asking for 99 appends
  // at 4. A negative index is refused with -1 and adds nothing.
  EXPECT_EQ(list.InsertItem(99, L"last"), 4);
  EXPECT_EQ(list.InsertItem(-1, L"bad"), -1);
  // The image is the row's, whatever column is named.
  EXPECT_TRUE(list.SetItemImage(2, 2, 7));
  EXPECT_EQ(list.GetItemImage(2), 7);

  // A column inserted in front moves the texts along.
  list.InsertColumn(0, L"Zero", LVCFMT_LEFT, 30);
  // Row 2 is the old row 1, so its texts r1 and b1 have moved from columns 0 and 1 to 1 and 2.
  // Deleting column 0 moves them back.
  EXPECT_EQ(list.GetItemText(2, 1), L"r1");
  EXPECT_EQ(list.GetItemText(2, 2), L"b1");
  EXPECT_TRUE(list.DeleteColumn(0));
  EXPECT_EQ(list.GetItemText(2, 0), L"r1");

  // Removes the row "new", which brings r1 back to index 1.
  EXPECT_TRUE(list.DeleteItem(1));
  EXPECT_EQ(list.GetItemText(1, 0), L"r1");
  EXPECT_FALSE(list.DeleteItem(10));
  EXPECT_TRUE(list.DeleteAllItems());
  EXPECT_EQ(list.GetItemCount(), 0);
  // Reading a cell that does not exist gives an empty text, not an error.
  EXPECT_EQ(list.GetItemText(0, 0), L"");
}

TEST_F(EnhancedListTest, SelectionCallsAndNextItem) {
  CEnhancedListCtrl list;
  Fill(list, 6);
  // With false as the second argument SelectItem adds to the selection and moves the focus; with
  // true it replaces the selection and scrolls.
  list.SelectItem(2, false);
  list.SelectItem(4, false);
  EXPECT_EQ(list.GetSelectedCount(), 2);
  EXPECT_EQ(list.GetSelectedItems(), Ints({2, 4}));
  // The wide mask also covers the state-image bits, so equality shows that a list without check
  // boxes reports none. The focused row has LVIS_ACTIVATING on top of focus and selection.
  EXPECT_EQ(list.GetItemState(4, 0xFFFF), LVIS_FOCUSED | LVIS_SELECTED | LVIS_ACTIVATING);
  EXPECT_EQ(list.GetItemState(2, LVIS_FOCUSED | LVIS_SELECTED), LVIS_SELECTED);
  // The search starts after the given row, so -1 includes row 0, and passing back each result
  // walks the matches: -1 gives 2, 2 gives 4, 4 gives -1.
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 4);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 2);
  EXPECT_EQ(list.GetNextItem(2, LVNI_SELECTED), 4);
  EXPECT_EQ(list.GetNextItem(4, LVNI_SELECTED), -1);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_ALL), 0);
  EXPECT_EQ(list.GetNextItem(5, LVNI_ALL), -1);

  // Deselecting the focused row takes its focus away too, and the focus does not pass to row 2.
  list.DeselectItem(4);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), -1);
  EXPECT_EQ(list.GetSelectedItems(), Ints({2}));

  EXPECT_EQ(list.SelectAll(), 6);
  EXPECT_EQ(list.GetSelectedCount(), 6);
  EXPECT_EQ(list.DeselectAll(), 6);
  EXPECT_EQ(list.GetSelectedCount(), 0);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), -1);

  // Deleting the focused row leaves none focused; selections below it move up.
  list.SelectItem(1, false);
  list.SelectItem(3, false);
  // Leaves row 1 selected. Row 4 is then added and focused, and deleting row 0 shifts both up:
  // selection {1, 4} becomes {0, 3} and the focus goes from 4 to 3.
  list.DeleteItem(3);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), -1);
  list.SelectItem(4, false);
  list.DeleteItem(0);
  EXPECT_EQ(list.GetSelectedItems(), Ints({0, 3}));
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 3);
}

TEST_F(EnhancedListTest, SelectItemWithEnsureVisibleLeavesOnlyThatRowInView) {
  CEnhancedListCtrl list;
  Fill(list, 100);
  list.SelectItem(3, false);
  // Row 80 starts 1600 px down, far below the visible part, so this has to scroll. It also drops
  // the selection of row 3.
  list.SelectItem(80, true);
  EXPECT_EQ(list.GetSelectedItems(), Ints({80}));
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 80);
  EXPECT_TRUE(list.viewport()->rect().contains(Cell(list, 80, 0)));
  // Without it the view stays where it is.
  list.SelectItem(0, false);
  EXPECT_FALSE(list.viewport()->rect().contains(Cell(list, 0, 0)));
  EXPECT_EQ(list.GetSelectedItems(), Ints({0, 80}));
  // Selecting a row that is already selected still clears the others and scrolls to it.
  list.SelectItem(0, true);
  EXPECT_EQ(list.GetSelectedItems(), Ints({0}));
  EXPECT_TRUE(list.viewport()->rect().contains(Cell(list, 0, 0)));
  list.EnsureVisible(99, false);
  EXPECT_TRUE(list.viewport()->rect().contains(Cell(list, 99, 0)));
}

TEST_F(EnhancedListTest, SelectLastItemsSelectsTheLastRowsAfterATimer) {
  CEnhancedListCtrl list;
  Fill(list, 10);
  list.SelectItem(2, false);
  // Works in two steps: at once only the last row is selected and shown, in place of row 2, and
  // the count is kept as pending. A timer selects the rest.
  list.SelectLastItems(3);
  EXPECT_EQ(list.PendingSelectionCount(), 3);
  EXPECT_EQ(list.GetSelectedItems(), Ints({9}));
  EXPECT_TRUE(list.viewport()->rect().contains(Cell(list, 9, 0)));
  // Waiting runs the event loop, so the timer can fire. A pending count of -1 means that nothing
  // is left to do.
  EXPECT_TRUE(QTest::qWaitFor([&] { return list.PendingSelectionCount() == -1; }, lindro::test::kEventDeadlineMs));
  EXPECT_EQ(list.GetSelectedItems(), Ints({7, 8, 9}));
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 9);
}

TEST_F(EnhancedListTest, CheckBoxesAndTheirNotices) {
  CEnhancedListCtrl list;
  Fill(list, 4);
  // The flag is added to the current style, since the setter would otherwise drop the styles the
  // list starts with.
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_CHECKBOXES);
  std::vector<ListViewChange> changes;
  QObject::connect(&list, &CEnhancedListCtrl::itemChanged, [&](const ListViewChange& c) { changes.push_back(c); });

  // State images count from 1: index 1 is the unticked box and 2 the ticked one. An untouched row
  // already reports 1 once check boxes are on.
  EXPECT_EQ(list.GetItemState(1, LVIS_STATEIMAGEMASK), IndexToStateImageMask(1));
  EXPECT_TRUE(list.SetCheck(1));
  EXPECT_TRUE(list.GetCheck(1));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].item, 1);
  EXPECT_EQ(changes[0].oldState & LVIS_STATEIMAGEMASK, IndexToStateImageMask(1));
  EXPECT_EQ(changes[0].newState & LVIS_STATEIMAGEMASK, IndexToStateImageMask(2));
  EXPECT_EQ(changes[0].changed, LVIF_STATE);
  list.SetCheck(1);  // no change, no notice
  EXPECT_EQ(changes.size(), 1u);

  // A press on the square at the left of the row toggles it; beside it, it does not.
  const QRect cell = list.GetSubItemRect(2, 0).translated(-list.viewport()->pos());
  // The box starts 3 px in and is 14 px wide, so x = 5 hits it and x = 35 in the same cell misses
  // it. The third click is back on the box and clears the tick.
  Click(list.viewport(), cell.topLeft() + QPoint(5, 5));
  EXPECT_TRUE(list.GetCheck(2));
  Click(list.viewport(), cell.topLeft() + QPoint(35, 5));
  EXPECT_TRUE(list.GetCheck(2));
  Click(list.viewport(), cell.topLeft() + QPoint(5, 5));
  EXPECT_FALSE(list.GetCheck(2));

  // Setting the state image directly is the same as ticking: index 2 under the state-image mask
  // makes GetCheck true.
  list.SetItemState(3, IndexToStateImageMask(2), LVIS_STATEIMAGEMASK);
  EXPECT_TRUE(list.GetCheck(3));
  // Space ticks the focused row.
  list.SelectItem(0, false);
  QTest::keyClick(&list, Qt::Key_Space);
  EXPECT_TRUE(list.GetCheck(0));
}

TEST_F(EnhancedListTest, SelectionAndFocusNotices) {
  CEnhancedListCtrl list;
  Fill(list, 4);
  std::vector<ListViewChange> changes;
  QObject::connect(&list, &CEnhancedListCtrl::itemChanged, [&](const ListViewChange& c) { changes.push_back(c); });
  list.SelectItem(1, false);
  // The changes may come in one notice or in several, so each transition is looked for over all of
  // them: the bit absent in the old state and present in the new.
  bool selectedSeen = false, focusedSeen = false;
  for (const ListViewChange& c : changes) {
    EXPECT_EQ(c.item, 1);
    if ((c.newState & LVIS_SELECTED) && !(c.oldState & LVIS_SELECTED)) selectedSeen = true;
    if ((c.newState & LVIS_FOCUSED) && !(c.oldState & LVIS_FOCUSED)) focusedSeen = true;
  }
  EXPECT_TRUE(selectedSeen);
  EXPECT_TRUE(focusedSeen);

  // Drops the notices of SelectItem, so what follows comes from the click alone.
  changes.clear();
  // A plain click replaces the selection, so a notice is due for the row that loses it as well as
  // for the one that gains it.
  Click(list.viewport(), Cell(list, 3, 1));
  bool row1Lost = false, row3Gained = false;
  for (const ListViewChange& c : changes) {
    if (c.item == 1 && (c.oldState & LVIS_SELECTED) && !(c.newState & LVIS_SELECTED)) row1Lost = true;
    if (c.item == 3 && (c.newState & LVIS_SELECTED)) row3Gained = true;
  }
  EXPECT_TRUE(row1Lost);
  EXPECT_TRUE(row3Gained);
  EXPECT_EQ(list.GetSelectedItems(), Ints({3}));
}

TEST_F(EnhancedListTest, ClicksDoubleClicksRightClicksAndKeys) {
  CEnhancedListCtrl list;
  Fill(list, 4);
  std::vector<ListItemActivate> clicks, doubles, rights;
  std::vector<int> keys;
  QObject::connect(&list, &CEnhancedListCtrl::itemClick, [&](const ListItemActivate& a) { clicks.push_back(a); });
  QObject::connect(&list, &CEnhancedListCtrl::itemDoubleClick, [&](const ListItemActivate& a) { doubles.push_back(a); });
  QObject::connect(&list, &CEnhancedListCtrl::itemRightClick, [&](const ListItemActivate& a) { rights.push_back(a); });
  QObject::connect(&list, &CEnhancedListCtrl::keyDown, [&](int key) { keys.push_back(key); });

  Click(list.viewport(), Cell(list, 2, 1));
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].item, 2);
  EXPECT_EQ(clicks[0].subItem, 1);
  // The notice gives its point in the list's coordinates, so it matches the rectangle's centre
  // without the viewport offset that Cell subtracts.
  EXPECT_EQ(clicks[0].point, list.GetSubItemRect(2, 1).center());
  Click(list.viewport(), QPoint(250, 10));  // beside the columns
  // A click that hits no cell is still reported, with -1 as the row; receivers must check for that
  // before using the index.
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[1].item, -1);

  Click(list.viewport(), Cell(list, 1, 0), Qt::RightButton);
  ASSERT_EQ(rights.size(), 1u);
  EXPECT_EQ(rights[0].item, 1);

  // Sent without a press before it, so the double click has to set the focus by itself.
  SendMouse(list.viewport(), QEvent::MouseButtonDblClick, Cell(list, 3, 2));
  ASSERT_EQ(doubles.size(), 1u);
  EXPECT_EQ(doubles[0].item, 3);
  EXPECT_EQ(doubles[0].subItem, 2);
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 3);

  QTest::keyClick(&list, Qt::Key_Delete);
  // Keys are reported as Windows virtual-key codes, not Qt's: Delete is 0x2E and A is 0x41.
  EXPECT_EQ(keys, Ints({0x2E}));

  // Ctrl+A selects every row and does not reach the parent as a key.
  keys.clear();
  QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(list.GetSelectedCount(), 4);
  // Only 0x41 is counted, because keyClick also sends the press of Ctrl itself, which may be
  // reported.
  EXPECT_EQ(std::count(keys.begin(), keys.end(), 0x41), 0);
}

TEST_F(EnhancedListTest, EnterDoubleClicksTheFocusedRowAndNothingWithoutOne) {
  CEnhancedListCtrl list;
  Fill(list, 50);
  std::vector<ListItemActivate> doubles;
  std::vector<int> keys;
  QObject::connect(&list, &CEnhancedListCtrl::itemDoubleClick, [&](const ListItemActivate& a) { doubles.push_back(a); });
  QObject::connect(&list, &CEnhancedListCtrl::keyDown, [&](int key) { keys.push_back(key); });

  // Without a focused row Enter has no effect at all: no double click, no selection, and no key
  // notice in its place.
  QTest::keyClick(&list, Qt::Key_Return);
  EXPECT_TRUE(doubles.empty());
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(list.GetSelectedCount(), 0);

  // A focused row out of view is brought into view and double-clicked at its top-left corner.
  list.SelectItem(40, false);
  // Key_Enter is the keypad's key and Key_Return the main one; the list handles both. Row 40 lies
  // 800 px down, so it is out of view until this.
  QTest::keyClick(&list, Qt::Key_Enter);
  ASSERT_EQ(doubles.size(), 1u);
  EXPECT_EQ(doubles[0].item, 40);
  EXPECT_EQ(doubles[0].subItem, 0);
  // The rectangle is read after the key press, since the scrolling it causes moves the row. The
  // point is 2 px inside the corner.
  EXPECT_EQ(doubles[0].point, list.GetItemRect(40).topLeft() + QPoint(2, 2));
  EXPECT_TRUE(keys.empty());
}

TEST_F(EnhancedListTest, HoverHotRowCursorAndTooltips) {
  CEnhancedListCtrl list;
  Fill(list, 20);
  list.SetItemText(12, 2, std::wstring(100, L'x'));
  list.SetItemText(5, 0, L"");  // a row whose text (first column) is empty
  QSignalSpy hot(&list, &CEnhancedListCtrl::listHotRow);

  // Two moves 3 px apart stay in one cell, so they must post one hot-row signal between them.
  SendMouse(list.viewport(), QEvent::MouseMove, Cell(list, 3, 1));
  SendMouse(list.viewport(), QEvent::MouseMove, Cell(list, 3, 1) + QPoint(3, 0));
  EXPECT_EQ(list.HoverRow(), 3);
  EXPECT_EQ(list.HoverColumn(), 1);
  EXPECT_EQ(list.viewport()->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(hot.count(), 0);  // posted
  FlushPosted();
  ASSERT_EQ(hot.count(), 1);  // once for moves within one cell
  EXPECT_EQ(hot[0][0].value<CEnhancedListCtrl*>(), &list);
  EXPECT_EQ(hot[0][1].toInt(), 3);

  // Row 5 has text in the cell under the pointer but none in its first column, so it counts as no
  // row: no hover, no signal, no hand cursor.
  SendMouse(list.viewport(), QEvent::MouseMove, Cell(list, 5, 1));
  FlushPosted();
  EXPECT_EQ(hot.count(), 1);
  EXPECT_EQ(list.HoverRow(), -1);
  EXPECT_NE(list.viewport()->cursor().shape(), Qt::PointingHandCursor);

  SendMouse(list.viewport(), QEvent::MouseMove, Cell(list, 4, 2));
  FlushPosted();
  EXPECT_EQ(hot.count(), 2);
  // When the pointer leaves the viewport no further move arrives, so this event has to clear the
  // hover and hot rows.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(list.viewport(), &leave);
  EXPECT_EQ(list.HoverRow(), -1);
  EXPECT_EQ(list.HotRow(), -1);

  // Tooltips: the id of row 12, column 3 and the cell's text, cut to 79 characters.
  list.InsertColumn(3, L"Four", LVCFMT_LEFT, 60);
  list.SetItemText(12, 3, L"fourth");
  // Row 12 starts at 240 px, below the view. Scroll before asking for its rectangles, which change
  // with the scroll position.
  list.EnsureVisible(12, false);
  const QPoint at = list.GetSubItemRect(12, 3).center();
  QRect rect;
  EXPECT_EQ(list.ToolHitTest(at, &rect), 12003);
  EXPECT_EQ(rect, list.GetSubItemRect(12, 3));
  EXPECT_EQ(list.ToolTipTextAt(at), L"fourth");
  EXPECT_EQ(list.ToolTipTextAt(list.GetSubItemRect(12, 2).center()), std::wstring(79, L'x'));
  // The four columns end near x = 240, so a point 5 px from the right edge of a 300 px list lies
  // beside them.
  EXPECT_EQ(list.ToolHitTest(QPoint(list.width() - 5, list.GetSubItemRect(12, 0).center().y())), -1);

  // ToolHitTest takes the list's coordinates, but a help event sent to the viewport needs the
  // viewport's, hence the offset.
  const QPoint inViewport = list.GetSubItemRect(12, 2).center() - list.viewport()->pos();
  QHelpEvent help(QEvent::ToolTip, inViewport, list.viewport()->mapToGlobal(inViewport));
  QApplication::sendEvent(list.viewport(), &help);
  ASSERT_NE(lindro::test::ShownToolTipLabel(), nullptr);
  EXPECT_EQ(lindro::test::ShownText(*lindro::test::ShownToolTipLabel()), QString(79, QLatin1Char('x')));
  // Takes the tooltip down so that it is not left over for later code that looks for a shown
  // label.
  QToolTip::hideText();

  // A row's own tooltip stands over each of its cells, whole, and moves with the row.
  const std::wstring whole = L"Home: " + std::wstring(90, L'9');
  // This text has 6 + 90 = 96 characters. It must come back whole: the limit of 79 applies to cell
  // texts, not to a row's own tooltip.
  list.SetItemToolTip(12, whole);
  // Inserting in front shifts row 12 to 13, and its tooltip and cell texts go with it.
  list.InsertItem(0, L"new");
  EXPECT_EQ(list.GetItemToolTip(13), whole);
  EXPECT_EQ(list.GetItemToolTip(12), L"");
  list.EnsureVisible(13, false);
  EXPECT_EQ(list.ToolTipTextAt(list.GetSubItemRect(13, 3).center()), whole);
  EXPECT_EQ(list.ToolTipTextAt(list.GetSubItemRect(13, 0).center()), whole);
  // An empty tooltip removes the row's own one, and the cell's text is used again.
  list.SetItemToolTip(13, L"");
  EXPECT_EQ(list.ToolTipTextAt(list.GetSubItemRect(13, 3).center()), L"fourth");
}

TEST_F(EnhancedListTest, HeaderClicksReachTheParentAndNeverResize) {
  CEnhancedListCtrl list(L"calllog");
  Fill(list, 3);
  EXPECT_EQ(list.GetHeaderCtrl()->SkinKey(), L"calllog");
  QSignalSpy spy(&list, &CEnhancedListCtrl::listHeaderClick);
  CEnhancedHeaderCtrl* header = list.GetHeaderCtrl();
  // On the divider between the first two columns, and dragged: no resize.
  SendMouse(header->viewport(), QEvent::MouseButtonPress, QPoint(59, 5));
  // Built by hand because a drag needs the left button held, while moves from SendMouse carry no
  // button.
  QMouseEvent drag(QEvent::MouseMove, QPointF(90, 5), QPointF(header->viewport()->mapToGlobal(QPoint(90, 5))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(header->viewport(), &drag);
  SendMouse(header->viewport(), QEvent::MouseButtonRelease, QPoint(90, 5));
  // x = 130 is in the third column (120 to 179), so it reports column 2; the press at 250 lies
  // past the last column and reports -1.
  SendMouse(header->viewport(), QEvent::MouseButtonDblClick, QPoint(130, 5));
  SendMouse(header->viewport(), QEvent::MouseButtonPress, QPoint(250, 5));
  EXPECT_EQ(spy.count(), 0);  // posted
  FlushPosted();
  ASSERT_EQ(spy.count(), 3);
  // The first argument tells the kind of click, -2 for a press and -3 for a double click; the
  // second is the column. x = 59 still belongs to column 0, and the drag and the release add no
  // signal.
  EXPECT_EQ(spy[0][0].toInt(), -2);
  EXPECT_EQ(spy[0][1].toInt(), 0);
  EXPECT_EQ(spy[1][0].toInt(), -3);
  EXPECT_EQ(spy[1][1].toInt(), 2);
  EXPECT_EQ(spy[2][1].toInt(), -1);
  EXPECT_EQ(list.GetColumnWidth(0), 60);
  EXPECT_EQ(header->ColumnFromPoint(QPoint(61, 3)), 1);

  // A fixed height of 20: the header is 20 px high and the rows start right below it.
  header->SetHeight(20);
  EXPECT_EQ(header->height(), 20);
  // GetItemRect is in the list's coordinates, so row 0 starts where the viewport does, not at 0.
  EXPECT_EQ(list.GetItemRect(0).top(), list.viewport()->pos().y());
  EXPECT_EQ(list.viewport()->pos().y() - header->pos().y(), 20);
}

TEST_F(EnhancedListTest, SortKeepsSelectionAndChecksWithTheirRows) {
  CEnhancedListCtrl list;
  Fill(list, 5);
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_CHECKBOXES);
  // Sorted, the rows become r4 (5), r1 (10), r3 (10), r2 (20), r0 (30). The tick on r3 thus moves
  // from row 3 to 2, and the selection and focus on r0 from row 0 to 4.
  const ListItemData keys[] = {30, 10, 20, 10, 5};
  for (int i = 0; i < 5; ++i) list.SetItemData(i, keys[i]);
  list.SelectItem(0, false);  // data 30
  list.SetCheck(3);           // the second 10
  // The comparison gets the rows' item data, not their texts or indexes, and answers below, equal
  // to or above 0.
  list.SortItems([](ListItemData a, ListItemData b) { return a < b ? -1 : a > b ? 1 : 0; });
  EXPECT_EQ(list.GetItemData(0), 5u);
  // Stable: r1 keeps its place before r3.
  EXPECT_EQ(list.GetItemText(1, 0), L"r1");
  EXPECT_EQ(list.GetItemText(2, 0), L"r3");
  EXPECT_TRUE(list.GetCheck(2));
  EXPECT_EQ(list.GetSelectedItems(), Ints({4}));
  EXPECT_EQ(list.GetNextItem(-1, LVNI_FOCUSED), 4);
}

TEST_F(EnhancedListTest, BoldRowsHighlightAndRowHeight) {
  CEnhancedListCtrl list;
  Fill(list, 3);
  list.SetItemBold(1);
  // Indexes outside the list are ignored and not remembered as bold.
  list.SetItemBold(3);  // no such row
  list.SetItemBold(-1);
  EXPECT_TRUE(list.IsItemBold(1));
  EXPECT_FALSE(list.IsItemBold(3));
  list.ClearBoldItems();
  EXPECT_FALSE(list.IsItemBold(1));

  list.SetHighlightItem(2);
  EXPECT_EQ(list.HighlightItem(), 2);
  EXPECT_EQ(list.RowHeight(), 20);
  EXPECT_EQ(list.GetItemRect(1).height(), 20);
  // A new image list forgets the height set; the proposed one is taken and kept.
  QList<QPixmap> images{QPixmap(16, 30)};
  list.SetImageList(&images);
  // The 30 px image needs a row of at least 31 px, so the 20 px set by Fill must be gone.
  EXPECT_GE(list.RowHeight(), 31);
  EXPECT_EQ(list.GetItemRect(1).height(), list.RowHeight());
  // A height set after the image list wins, even when it is smaller than the images. Callers who
  // want a fixed height set the image list first.
  list.SetRowHeight(15);
  EXPECT_EQ(list.GetItemRect(1).height(), 15);

  list.ModifyScrollBars();
  EXPECT_EQ(list.ScrollBarMask(), WS_VSCROLL);
  EXPECT_EQ(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

// A long list is a model, not a widget per row: 100,000 rows fill, select and scroll (how fast is
// the benchmark's business).
TEST_F(EnhancedListTest, HundredThousandRows) {
  constexpr int kRows = 100000;
  CEnhancedListCtrl list;
  // Only the columns are wanted from Fill; the rows follow while the list is already shown.
  Fill(list, 0);
  for (int i = 0; i < kRows; ++i) {
    list.InsertItem(i, L"Caller " + std::to_wstring(i));
    list.SetItemText(i, 1, L"0755-" + std::to_wstring(80000000 + i));
    list.SetItemData(i, i);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(list.GetItemCount(), kRows);
  EXPECT_EQ(list.SelectAll(), kRows);
  EXPECT_EQ(list.GetSelectedCount(), kRows);
  // Starts in the middle with every row selected, so the answer is simply the next row: 50001
  // after 50000.
  EXPECT_EQ(list.GetNextItem(kRows / 2, LVNI_SELECTED), kRows / 2 + 1);
  // Goes from 100,000 selected rows to one and scrolls almost to the end in a single call.
  list.SelectItem(kRows - 2, true);
  EXPECT_EQ(list.GetSelectedItems(), Ints({kRows - 2}));
  EXPECT_TRUE(list.viewport()->rect().contains(Cell(list, kRows - 2, 0)));
  EXPECT_EQ(list.GetItemData(kRows - 2), static_cast<ListItemData>(kRows - 2));
  // The grab makes the viewport paint at this scroll position; only the fact that it yields a
  // picture is checked.
  EXPECT_FALSE(list.viewport()->grab().isNull());
  list.DeleteAllItems();
  EXPECT_EQ(list.GetSelectedCount(), 0);
}

// --- painting ---

// A cell of millions of characters paints as a text a little longer than the cell does, in every
// elide mode: only a part it can show is measured and elided.
TEST_F(EnhancedListTest, AHugeCellPaintsLikeALongOne) {
  CEnhancedListCtrl huge, longer;
  for (CEnhancedListCtrl* list : {&huge, &longer}) Fill(*list, 2);
  // The different ends show which part is kept: eliding on the right leaves the start, on the left
  // the end, in the middle both. A shortcut that cut the text from one side only would fail in
  // some mode.
  huge.SetItemText(1, 1, L"start" + std::wstring(20'000'000, L'W') + L"end");
  longer.SetItemText(1, 1, L"start" + std::wstring(100, L'W') + L"end");
  for (const Qt::TextElideMode mode : {Qt::ElideRight, Qt::ElideLeft, Qt::ElideMiddle}) {
    SCOPED_TRACE(mode);
    huge.SetTextElideMode(mode);
    longer.SetTextElideMode(mode);
    // The whole pictures are compared, so the ellipsis and the text position must match as well.
    EXPECT_EQ(huge.viewport()->grab().toImage(), longer.viewport()->grab().toImage());
  }
  // The lengths fit min(length, 64 + 2 * width), with a negative width taken as 0: 64 + 104 = 168
  // for the huge text, 100 for one shorter than that, and 64 for a width of -4.
  EXPECT_EQ(enhanced_list::DrawnTextLength(20'000'000, 52), 168u);
  EXPECT_EQ(enhanced_list::DrawnTextLength(100, 52), 100u);
  EXPECT_EQ(enhanced_list::DrawnTextLength(100, -4), 64u);
}

QColor Pixel(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

// Some pixel of the area has the colour, give or take the smoothing of text edges.
bool HasColour(const QImage& image, const QRect& area, QColor colour, int tolerance = 0) {
  // right() and bottom() of a QRect are its last pixels, hence <=. The area must lie inside the
  // image, as pixel() needs a valid position.
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      QColor c(image.pixel(x, y));
      // Each channel is compared by itself, so a pixel passes only if red, green and blue are all
      // within the tolerance.
      if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
          std::abs(c.blue() - colour.blue()) <= tolerance)
        return true;
    }
  return false;
}
constexpr int kText = 40;

// The backgrounds differ by state, so a sampled pixel tells which key painted it. The calllog
// section sets only its text colour and the item background; selection, hover, highlight, grid and
// header background must be found in list.
constexpr const char* kListSkin =
    "list {\n"
    "  grid : #00FF00\n"
    "  item {\n"
    "    background : #FFFFFF  color : #000000\n"
    "    selected { background : #0000AA  color : #FFFFFE  focused { background : #00AA00 } }\n"
    "    hover { color : #AA00AA }\n"
    "    highlight { background : #AAAA00  color : #000001 }\n"
    "    alternative.background : #C0C0C0\n"
    "  }\n"
    "  header { background : #101010  color : #F0F000  border : #303030 }\n"
    "}\n"
    "calllog { color : #ABCDEF  item { background : #EEEEEE } }\n";

TEST_F(EnhancedListTest, RowsPaintFromTheirStateKeysKeyByKey) {
  UseSkin(kListSkin);
  CEnhancedListCtrl list(L"calllog");
  Fill(list, 6);
  // The short text leaves x = 50 free, so that column of pixels shows the row's background.
  for (int i = 0; i < 6; ++i) list.SetItemText(i, 0, L"IIII");
  list.SelectItem(1, false);
  list.SelectItem(2, false);
  list.SetHighlightItem(2);
  SendMouse(list.viewport(), QEvent::MouseMove, Cell(list, 3, 1));
  list.SetAlternateRowColors(true);
  QImage image = list.viewport()->grab().toImage();
  // With the focus the selected row would paint from the focused keys, in green instead of blue,
  // and the colours below would not apply.
  ASSERT_EQ(list.hasFocus(), false);

  // Samples are at y = 20 * row + 10, the middle of each row: 10 is row 0, 30 is row 1, and so on.
  EXPECT_EQ(Pixel(image, 50, 10), QColor(0xEE, 0xEE, 0xEE));  // calllog.item.background
  EXPECT_EQ(Pixel(image, 50, 30), QColor(0x00, 0x00, 0xAA));  // list.item.selected.background
  EXPECT_EQ(Pixel(image, 50, 50), QColor(0xAA, 0xAA, 0x00));  // highlight over selected
  EXPECT_EQ(Pixel(image, 50, 70), QColor(0xC0, 0xC0, 0xC0));  // hover without a brush: odd row's
  // The area is 19 px high, not 20, to leave out the grid line on the row's last pixel.
  EXPECT_TRUE(HasColour(image, QRect(0, 60, 60, 19), QColor(0xAA, 0x00, 0xAA), kText));  // hover text
  EXPECT_TRUE(HasColour(image, QRect(0, 20, 60, 19), QColor(0xFF, 0xFF, 0xFE), kText));  // selected text
  EXPECT_TRUE(HasColour(image, QRect(0, 0, 60, 19), QColor(0, 0, 0), kText));      // plain text
  EXPECT_EQ(Pixel(image, 50, 90), QColor(0xEE, 0xEE, 0xEE));  // even row: no alternative
  EXPECT_EQ(Pixel(image, 50, 110), QColor(0xC0, 0xC0, 0xC0));
  // Without alternate colours the hovered row keeps the item brush and takes the hover colour.
  list.SetAlternateRowColors(false);
  // An image is a snapshot, so every change of state needs a new grab.
  image = list.viewport()->grab().toImage();
  EXPECT_EQ(Pixel(image, 50, 70), QColor(0xEE, 0xEE, 0xEE));
  EXPECT_TRUE(HasColour(image, QRect(0, 60, 60, 19), QColor(0xAA, 0x00, 0xAA), kText));

  // Grid: a line after each column and at the last pixel of each row, only there.
  EXPECT_EQ(Pixel(image, 60, 5), QColor(0, 0xFF, 0));
  EXPECT_EQ(Pixel(image, 120, 5), QColor(0, 0xFF, 0));
  EXPECT_EQ(Pixel(image, 50, 19), QColor(0, 0xFF, 0));
  EXPECT_EQ(Pixel(image, 50, 18), QColor(0xEE, 0xEE, 0xEE));
  // The six rows end at y = 119. The grid goes on at the same step, so 159 is the last pixel of an
  // empty eighth row.
  EXPECT_EQ(Pixel(image, 50, 159), QColor(0, 0xFF, 0));  // below the last row too

  // With the focus, the selected row takes the focused keys.
  list.activateWindow();
  list.setFocus();
  QApplication::setActiveWindow(&list);
  // Activation comes through the event loop, so the focus has to be waited for; without it the
  // selected row would still be blue.
  ASSERT_TRUE(QTest::qWaitFor([&] { return list.hasFocus(); }, lindro::test::kEventDeadlineMs));
  image = list.viewport()->grab().toImage();
  EXPECT_EQ(Pixel(image, 50, 30), QColor(0x00, 0xAA, 0x00));
}

TEST_F(EnhancedListTest, HeaderPaintsFromItsKeysAndTheListHeaderKeys) {
  UseSkin(kListSkin);
  CEnhancedListCtrl list(L"calllog");
  Fill(list, 1);
  list.GetHeaderCtrl()->SetHeight(20);
  QImage image = list.GetHeaderCtrl()->viewport()->grab().toImage();
  EXPECT_EQ(image.height(), 20);
  // The calllog section has no header colours, so the background here and the border at x = 60
  // come from list.header.
  EXPECT_EQ(Pixel(image, 3, 3), QColor(0x10, 0x10, 0x10));
  EXPECT_EQ(Pixel(image, 60, 10), QColor(0x30, 0x30, 0x30));
  // The text colour does exist in calllog, which is tried first, so it wins over the colour in
  // list.header.
  EXPECT_TRUE(HasColour(image, QRect(0, 0, 60, 20), QColor(0xAB, 0xCD, 0xEF), 8));
  EXPECT_FALSE(HasColour(image, QRect(0, 0, 60, 20), QColor(0xF0, 0xF0, 0x00), 8));

  // A key with nothing of its own uses list.header's colour; a missing colour is red.
  list.GetHeaderCtrl()->SetSkinKey(L"other");
  image = list.GetHeaderCtrl()->viewport()->grab().toImage();
  EXPECT_TRUE(HasColour(image, QRect(0, 0, 60, 20), QColor(0xF0, 0xF0, 0x00), 8));
  // This skin has no header section at all, so the border is painted in the red used for missing
  // colours. The live header picks up the new skin without being rebuilt.
  UseSkin("list { item { background : #FFFFFF } }\n");
  image = list.GetHeaderCtrl()->viewport()->grab().toImage();
  EXPECT_EQ(Pixel(image, 60, 10), QColor(0xFF, 0, 0));
}

TEST_F(EnhancedListTest, CheckBoxesAndImagesArePainted) {
  UseSkin(kListSkin);
  CEnhancedListCtrl list;
  Fill(list, 3);
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_CHECKBOXES);
  list.SetRowHeight(21);
  list.SetCheck(1);
  QImage image = list.viewport()->grab().toImage();
  // Row height 21: a 14-px box 3 px in, 2-px black border, white inside; the mark's first stroke
  // at (cx - 4, cy - 2) with the centre (10, 10) of the box.
  EXPECT_EQ(Pixel(image, 3, 3), QColor(0, 0, 0));
  // The second pixel of the 2 px border.
  EXPECT_EQ(Pixel(image, 4, 9), QColor(0, 0, 0));
  // Here the tick's first stroke would begin, 4 left of and 2 above the centre (10, 10); an
  // unticked box must be white at this place.
  EXPECT_EQ(Pixel(image, 6, 8), QColor(0xFF, 0xFF, 0xFF));       // row 0 unticked
  EXPECT_EQ(Pixel(image, 6, 21 + 8), QColor(0, 0, 0));          // row 1 ticked
  // Two strokes further on the tick reaches its lowest start, at the centre's own height: x = 10 -
  // 2 = 8.
  EXPECT_EQ(Pixel(image, 8, 21 + 10), QColor(0, 0, 0));         // the stroke at t = 4
  EXPECT_EQ(Pixel(image, 2, 10), QColor(0xFF, 0xFF, 0xFF));     // outside the box: row brush

  // Images: drawn after the check box, the text after them.
  QPixmap red(16, 16), blue(16, 16);
  red.fill(QColor(0xC0, 0, 0));
  blue.fill(QColor(0, 0, 0xC0));
  QList<QPixmap> images{red, blue};
  list.SetImageList(&images);
  // Setting the image list has discarded the row height, so 21 must be set again or the positions
  // below would be off.
  list.SetRowHeight(21);
  // Column 1 is named, but the image belongs to the row and is painted in the first column.
  list.SetItemImage(2, 1, 1);
  image = list.viewport()->grab().toImage();
  // The 16 px image takes x = 21 to 36, right of the box that ends at 16, so 29 is well inside it.
  EXPECT_EQ(Pixel(image, 21 + 8, 10), QColor(0xC0, 0, 0));       // row 0: image 0
  EXPECT_EQ(Pixel(image, 21 + 8, 42 + 10), QColor(0, 0, 0xC0));  // row 2: image 1
  // The text starts 4 px after the image.
  EXPECT_FALSE(HasColour(image, QRect(37, 0, 4, 19), QColor(0, 0, 0), kText));
  // Covers x = 41 to 58 and so stops short of the grid line at 60.
  EXPECT_TRUE(HasColour(image, QRect(41, 0, 18, 19), QColor(0, 0, 0), kText));
}

}  // namespace

// The program's default skin gives every key a list and its header paint; the look is written to
// build/screenshots for review.
using EnhancedListDefaultSkinTest = DefaultSkinWidgetTest;

TEST_F(EnhancedListDefaultSkinTest, CallListLook) {
  QPixmap strip = GetSkinManager().GetBitmap(L"ShareImageList");
  // Without the strip there would be no images to paint, so the test stops here.
  ASSERT_FALSE(strip.isNull());
  QList<QPixmap> images;
  // Cuts the strip into 20 px squares; a narrower rest at the right is left out, so 50 px would
  // give two images.
  for (int x = 0; x + 20 <= strip.width(); x += 20) images.push_back(strip.copy(x, 0, 20, 20));

  QWidget window;
  window.resize(420, 260);
  // The list is a child of the window but also a local object. Declared after the window, it is
  // destroyed first and leaves its parent, so the window does not delete it again.
  CEnhancedListCtrl list(L"calllog", &window);
  list.setGeometry(10, 10, 400, 240);
  list.SetImageList(&images);
  list.InsertColumn(0, L"FullName/Phone", LVCFMT_LEFT, 170);
  list.InsertColumn(1, L"Date/Time", LVCFMT_LEFT, 130);
  list.InsertColumn(2, L"Duration", LVCFMT_RIGHT, 80);
  list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_CHECKBOXES);
  list.GetHeaderCtrl()->SetHeight(20);
  // Comes after SetImageList, which would discard the height.
  list.SetRowHeight(21);
  const wchar_t* names[] = {L"Zhang Wei", L"0755-26512345", L"Li Na", L"13800138000", L"Wang Fang", L"Chen Jie"};
  for (int i = 0; i < 6; ++i) {
    // Uses images 6, 7 and 8 in turn, so the strip needs at least nine squares.
    list.InsertItem(i, names[i], 6 + i % 3);
    list.SetItemText(i, 1, L"2026-12-1" + std::to_wstring(i) + L" 09:3" + std::to_wstring(i));
    list.SetItemText(i, 2, L"00:0" + std::to_wstring(i + 1) + L":15");
  }
  // From here each state gets a row of its own, so one picture shows them all: bold 0, ticked 1,
  // selected 2, hovered 3, highlighted 4 and plain 5.
  list.SetItemBold(0);
  list.SetCheck(1);
  list.SelectItem(2, false);
  list.SetHighlightItem(4);
  window.show();
  // Taken after show(), when the header and viewport have their final places.
  QPoint hover = list.GetSubItemRect(3, 1).center() - list.viewport()->pos();
  QMouseEvent move(QEvent::MouseMove, QPointF(hover), QPointF(list.viewport()->mapToGlobal(hover)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(list.viewport(), &move);

  QImage image = window.grab().toImage();
  // The picture is for looking at; the test does not compare it with anything.
  image.save(QString::fromStdString(ScreenshotPath("enhanced_list.png").string()));
  EXPECT_TRUE(observer_.fallbacks.empty());
  EXPECT_EQ(list.GetHeaderCtrl()->height(), 20);
}

#pragma once
// The report list of the program's views and dialogs: a Qt table view over a model of rows (so a
// list of 100,000 rows costs no widget per row), drawn row by row from the skin (state colours,
// bold rows, check boxes, images, a grid), with the text of the cell under the mouse as tooltip,
// a hand cursor over cells with text, and the calls of the old list control as its facade.
//
// Rows, columns, points and rectangles are those of the old control: rows and columns count
// from 0, -1 is none; points and rectangles are in the list's own coordinates, the header's area
// included. Notices the old control sent to its parent window are the signals below, with the
// same arguments.
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/enhanced_header.h"
#include "ui/enhanced_list_rules.h"

class QPixmap;
class EnhancedListModel;

// A row's item data (pointer sized).
using ListItemData = std::uintptr_t;

// An item-change notice: the row, its states before and after and what changed (LVIF_STATE).
struct ListViewChange {
  int item = -1;
  int subItem = 0;
  std::uint32_t newState = 0;
  std::uint32_t oldState = 0;
  std::uint32_t changed = 0;
};

// A click, double click or right click: the row and column under the mouse (-1 none) and the
// point in list coordinates.
struct ListItemActivate {
  int item = -1;
  int subItem = -1;
  QPoint point;
};

class CEnhancedListCtrl : public QTableView {
  Q_OBJECT

 public:
  // The list's sections are the skin key (unless it is "list" or empty), then "list"; the
  // header gets the same key.
  explicit CEnhancedListCtrl(const std::wstring& skinKey = L"", QWidget* parent = nullptr);
  ~CEnhancedListCtrl() override;

  // The column width in which a text shows whole in the font: its exact width in whole pixels and
  // the cell's margins. A text that passes its room by a fraction of a pixel is elided.
  static int WholeTextColumnWidth(const QFont& font, const QString& text);

  CEnhancedHeaderCtrl* GetHeaderCtrl() const { return header_; }
  const std::wstring& SkinKey() const { return skinKey_; }
  // The header keeps its key.
  void SetSkinKey(const std::wstring& key);
  void SetAllRowsActive(bool on) { allRowsActive_ = on; }
  // Odd rows without a state brush take ".item.alternative.background".
  void SetAlternateRowColors(bool on);
  void SetHighlightItem(int row);
  int HighlightItem() const { return highlightRow_; }

  // Selects and focuses the row; with ensureVisible the row becomes the only selected one (as
  // the arrow keys leave it) and is scrolled into view.
  void SelectItem(int row, bool ensureVisible);
  void DeselectItem(int row);
  // Both answer the row count.
  int SelectAll();
  int DeselectAll();
  // Selects the last row at once and, 50 ms later, the last count rows.
  void SelectLastItems(int count);
  int PendingSelectionCount() const { return pendingSelection_; }

  // Ignored for a row that does not exist or is bold already.
  void SetItemBold(int row);
  void ClearBoldItems();
  bool IsItemBold(int row) const { return boldRows_.count(row) != 0; }

  // 0: the height the list proposes (font and images) is taken at the next layout and kept.
  void SetRowHeight(int pixels);
  int RowHeight() const { return rowHeight_; }
  // Turns the horizontal scroll bar off.
  void ModifyScrollBars();
  std::uint32_t ScrollBarMask() const { return scrollBars_; }

  // Sets the image of the row (its first column, whatever column is given).
  bool SetItemImage(int row, int column, int image);
  int GetItemImage(int row) const;

  // (column, row) under the point; -1 where there is none.
  std::pair<int, int> CellFromPoint(const QPoint& point) const;
  virtual bool HitTestCell(const QPoint& point) const;
  // Empty when the row or the column is -1.
  virtual std::wstring GetCellText(int row, int column) const;

  int HoverRow() const { return hoverRow_; }
  int HoverColumn() const { return hoverColumn_; }
  int HotRow() const { return hotRow_; }
  int HotColumn() const { return hotColumn_; }

  // The tooltip of the cell under the point: its id (column + row x 1000, -1 for none) and
  // rectangle, and the text it shows (empty: none).
  int ToolHitTest(const QPoint& point, QRect* cellRect = nullptr) const;
  std::wstring ToolTipTextAt(const QPoint& point) const;

  // The list-control calls. Columns need a width; the first column's text is the row's text.
  int InsertColumn(int column, const std::wstring& heading, int format, int width);
  bool DeleteColumn(int column);
  // The column's title (LVM_SETCOLUMN with its text); false for a column that does not exist.
  bool SetColumnHeading(int column, const std::wstring& heading);
  std::wstring GetColumnHeading(int column) const;
  int GetColumnCount() const;
  bool SetColumnWidth(int column, int width);
  int GetColumnWidth(int column) const;
  // Inserts before row (at the end when row is past it); answers the new row or -1.
  int InsertItem(int row, const std::wstring& text, int image = 0);
  bool SetItemText(int row, int column, const std::wstring& text);
  std::wstring GetItemText(int row, int column) const;
  bool SetItemData(int row, ListItemData data);
  ListItemData GetItemData(int row) const;
  // The row's own tooltip, shown over any of its cells instead of the cell's text; empty: none.
  bool SetItemToolTip(int row, const std::wstring& text);
  std::wstring GetItemToolTip(int row) const;
  // Where a cell's text too long for it is cut (at the end unless set).
  void SetTextElideMode(Qt::TextElideMode mode);
  Qt::TextElideMode TextElideMode() const { return elideMode_; }
  bool DeleteItem(int row);
  bool DeleteAllItems();
  int GetItemCount() const;
  // Room for count rows ahead of a long fill.
  void SetItemCount(int count);
  // States: LVIS_FOCUSED, LVIS_SELECTED, LVIS_ACTIVATING and the check box in
  // LVIS_STATEIMAGEMASK. Row -1 means every row.
  bool SetItemState(int row, std::uint32_t state, std::uint32_t mask);
  std::uint32_t GetItemState(int row, std::uint32_t mask) const;
  int GetSelectedCount() const;
  // The selected rows in ascending order.
  std::vector<int> GetSelectedItems() const;
  // The first row after start (-1: from the first) with all the flags (LVNI_FOCUSED,
  // LVNI_SELECTED; LVNI_ALL: the next row), or -1.
  int GetNextItem(int start, std::uint32_t flags) const;
  bool SetCheck(int row, bool check = true);
  bool GetCheck(int row) const;
  bool EnsureVisible(int row, bool partialOK);
  // The small images, not owned; they must outlive the list or be replaced. Answers the
  // previous ones. The row height is measured again.
  const QList<QPixmap>* SetImageList(const QList<QPixmap>* images);
  const QList<QPixmap>* GetImageList() const { return images_; }
  std::uint32_t GetExtendedStyle() const { return extendedStyle_; }
  // Answers the previous style.
  std::uint32_t SetExtendedStyle(std::uint32_t style);
  QRect GetItemRect(int row) const;
  QRect GetSubItemRect(int row, int column) const;
  // The row under the point, or -1.
  int HitTest(const QPoint& point) const;
  // Off: the list is not repainted while rows are replaced.
  void SetRedraw(bool on);
  // Reorders the rows stably by their item data; compare answers <0, 0 or >0. Selection and
  // check boxes move with their rows.
  void SortItems(const std::function<int(ListItemData, ListItemData)>& compare);

 signals:
  // The header was clicked (kHeaderClick) or double-clicked (kHeaderDoubleClick) on column.
  void listHeaderClick(int code, int column);
  // The mouse moved onto a cell with text in another cell than before (posted).
  void listHotRow(CEnhancedListCtrl* list, int row);
  // A row's state changed (selection, focus, check box).
  void itemChanged(const ListViewChange& change);
  void itemClick(const ListItemActivate& activate);
  void itemDoubleClick(const ListItemActivate& activate);
  void itemRightClick(const ListItemActivate& activate);
  // A key reached the list (the old toolkit's virtual-key code); Ctrl+A and Enter do not.
  void keyDown(int virtualKey);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  QModelIndex RowIndex(int row) const;
  bool ValidRow(int row) const;
  bool RowSelected(int row) const;
  int FocusedRow() const;
  QPoint ToViewport(const QPoint& point) const;
  QPoint FromViewport(const QPoint& point) const;
  // Viewport coordinates.
  QRect ViewportRowRect(int row) const;
  QRect ViewportCellRect(int row, int column) const;
  std::pair<int, int> ViewportCell(const QPoint& point) const;
  void RedrawRow(int row);
  void Relayout();
  int ProposedRowHeight() const;
  void DrawItem(QPainter& p, int row);
  void DrawGrid(QPainter& p);
  void TrackMouse(const QPoint& viewportPoint);
  void ClearHover();
  void ToggleCheck(int row);
  void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
  void OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
  void OnPendingSelection();
  ListItemActivate Activation(const QPoint& viewportPoint) const;

  EnhancedListModel* model_;
  CEnhancedHeaderCtrl* header_;
  std::wstring skinKey_;
  int rowHeight_ = 0;
  std::set<int> boldRows_;
  std::uint32_t scrollBars_ = enhanced_list::kInitialScrollBars;
  std::uint32_t extendedStyle_ = enhanced_list::kInitialExtendedStyle;
  int pendingSelection_ = -1;
  bool allRowsActive_ = true;
  bool alternateRowColours_ = false;
  Qt::TextElideMode elideMode_ = Qt::ElideRight;
  int hoverRow_ = -1, hoverColumn_ = -1;
  int hotRow_ = -1, hotColumn_ = -1;
  int highlightRow_ = -1;
  const QList<QPixmap>* images_ = nullptr;
  QTimer selectionTimer_;
  bool clickPending_ = false;
  bool quietNotices_ = false;
  QPoint clickPoint_;
};

/*
 * Runs a report list on QTableView that is driven by Win32 list-view style and state flags. Rows
 * and columns live in EnhancedListModel; the control checks indexes, changes the model and
 * repaints the rows touched, and paintEvent draws the cells itself from the skin. Selection and
 * focus are held by Qt's selection model, whose signals become itemChanged notices unless
 * quietNotices_ holds them back while rows are removed, cleared or sorted. Mouse events come in
 * viewport coordinates, while HitTest and the rectangles handed out use the control's own, which
 * include the header.
 */
#include "ui/enhanced_list.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "ui/plain_text.h"
#include "ui/skin_manager.h"

namespace {
// Pixels between a cell's edges and its text, each side.
constexpr int kCellTextMargin = 4;

// The part of a text longer than a cell can show that is elided for it: its start, end or both as
// the mode keeps them, with an ellipsis where the rest was, never half a surrogate pair.
QString DrawnPart(const QString& text, qsizetype keep, Qt::TextElideMode mode) {
  // A cut just after a high surrogate would leave half a character, so one unit fewer is kept. For
  // "ab" and an emoji (4 units), keeping 3 gives "ab".
  const auto head = [&](qsizetype n) { return text.left(n > 0 && text.at(n - 1).isHighSurrogate() ? n - 1 : n); };
  // The same from the other end: the first unit kept must not be a low surrogate. Keeping 1 unit
  // of "ab" and an emoji gives an empty string.
  const auto tail = [&](qsizetype n) {
    return text.right(n > 0 && text.at(text.size() - n).isLowSurrogate() ? n - 1 : n);
  };
  const QString ellipsis(QChar(0x2026));
  switch (mode) {
    case Qt::ElideLeft:
      return ellipsis + tail(keep);
    // Each side gets half, rounded down, so keeping 7 leaves 3 units at the start and 3 at the
    // end.
    case Qt::ElideMiddle:
      return head(keep / 2) + ellipsis + tail(keep / 2);
    case Qt::ElideNone:
      return head(keep);
    default:
      return head(keep) + ellipsis;
  }
}
}  // namespace

// The fractional text width is rounded up, then both margins are added: 50.2 pixels become 51 + 8
// = 59. DrawItem takes the same 8 pixels off again, which leaves 51 for the text, so it is not
// elided for want of a fraction of a pixel.
int CEnhancedListCtrl::WholeTextColumnWidth(const QFont& font, const QString& text) {
  return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text))) + 2 * kCellTextMargin;
}

using namespace listview;

// The rows and columns behind the list. Painting reads the rows directly; data() serves Qt's own
// readers (keyboard search, accessibility).
class EnhancedListModel : public QAbstractTableModel {
 public:
  // One row of the list. Its texts grow only as far as a cell was set, so there may be fewer of
  // them than columns; read them through Text, which allows for that.
  struct Row {
    std::vector<QString> texts;  // by column; missing ones are empty
    ListItemData data = 0;
    QString toolTip;
    int image = 0;
    bool checked = false;
    bool activating = false;
  };
  struct Column {
    QString heading;
    int format = LVCFMT_LEFT;
  };

  explicit EnhancedListModel(QObject* parent) : QAbstractTableModel(parent) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    // The model is a flat table, so an index that is itself a cell has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(columns.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || role != Qt::DisplayRole) return QVariant();
    return Text(index.row(), index.column());
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
      return QVariant();
    return columns[section].heading;
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  // The row has to exist, since it is not checked here. A column without a stored text, or a
  // negative one, reads as empty.
  QString Text(int row, int column) const {
    const std::vector<QString>& texts = rows[row].texts;
    return column >= 0 && column < static_cast<int>(texts.size()) ? texts[column] : QString();
  }
  void SetText(int row, int column, const QString& text) {
    std::vector<QString>& texts = rows[row].texts;
    // Setting column 3 of a row that has one text gives it four, with columns 1 and 2 empty.
    if (column >= static_cast<int>(texts.size())) texts.resize(column + 1);
    // No dataChanged: the list repaints the row itself, and a long fill stays cheap.
    texts[column] = text;
  }

  void InsertColumn(int column, const QString& heading, int format) {
    beginInsertColumns(QModelIndex(), column, column);
    columns.insert(columns.begin() + column, Column{heading, format});
    // Texts from the new column on move one place right: a, b, c with a column inserted at 1
    // become a, empty, b, c. A row whose texts end before the new column is left alone, because
    // Text reads the gap as empty.
    for (Row& row : rows)
      if (column < static_cast<int>(row.texts.size())) row.texts.insert(row.texts.begin() + column, QString());
    endInsertColumns();
  }
  void SetHeading(int column, const QString& heading) {
    columns[column].heading = heading;
    emit headerDataChanged(Qt::Horizontal, column, column);
  }
  void RemoveColumn(int column) {
    beginRemoveColumns(QModelIndex(), column, column);
    columns.erase(columns.begin() + column);
    // The reverse of InsertColumn. Rows that never stored a text for this column have nothing to
    // erase.
    for (Row& row : rows)
      if (column < static_cast<int>(row.texts.size())) row.texts.erase(row.texts.begin() + column);
    endRemoveColumns();
  }
  void InsertRow(int at, Row row) {
    beginInsertRows(QModelIndex(), at, at);
    rows.insert(rows.begin() + at, std::move(row));
    endInsertRows();
  }
  void RemoveRow(int at) {
    beginRemoveRows(QModelIndex(), at, at);
    rows.erase(rows.begin() + at);
    endRemoveRows();
  }
  void Clear() {
    beginResetModel();
    rows.clear();
    endResetModel();
  }
  // Stable; persistent indexes (the selection) follow their rows.
  void Sort(const std::function<int(ListItemData, ListItemData)>& compare) {
    // This must come before the rows move: on this signal the selection model stores its ranges as
    // persistent indexes. That is also why persistentIndexList is read only further down, when
    // those indexes exist.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // The comparison sees the rows' item data, not their texts, and a negative result puts the
    // first row ahead. Row numbers are sorted rather than the rows themselves, so the old
    // positions stay known.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return compare(rows[a].data, rows[b].data) < 0; });
    // order maps new positions to old rows and newRow maps old rows to new positions. Data of 30,
    // 10, 20 gives order 1, 2, 0 and newRow 2, 0, 1, so an index on old row 0 moves to row 2.
    std::vector<int> newRow(rows.size());
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
      newRow[order[i]] = static_cast<int>(i);
      sorted.push_back(std::move(rows[order[i]]));
    }
    rows = std::move(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) to.push_back(this->index(newRow[index.row()], index.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  }

  std::vector<Row> rows;
  std::vector<Column> columns;
};

namespace {

// The old toolkit's virtual-key code of a key, 0 for keys the list's users never ask about.
int VirtualKey(const QKeyEvent* event) {
  const int key = event->key();
  // Qt's codes for letters and digits are their ASCII codes, as the virtual-key codes are, so they
  // pass unchanged. Function keys are shifted: F5 becomes 0x70 + 4 = 0x74.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return key;
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return key;
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    default: return 0;
  }
}

// The bold font every enhanced list draws bold rows with, made from the first list that paints
// a row; it lives as long as the process (never destroyed, so no Qt object outlives Qt).
QFont* sharedBoldFont = nullptr;

// Ranges may cover the same row more than once, for example through different columns. Sorting and
// dropping duplicates gives each row once, in ascending order, so that one change of a row yields
// one notice.
std::vector<int> RowsOf(const QItemSelection& selection) {
  std::vector<int> rows;
  for (const QItemSelectionRange& range : selection)
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

}  // namespace

CEnhancedListCtrl::CEnhancedListCtrl(const std::wstring& skinKey, QWidget* parent)
    : QTableView(parent),
      model_(new EnhancedListModel(this)),
      header_(new CEnhancedHeaderCtrl(skinKey, this)),
      skinKey_(skinKey) {
  // The header goes in before the model, so setModel connects it to the model along with the view.
  setHorizontalHeader(header_);
  setModel(model_);
  // Though hidden, the vertical header still sets the row heights. Relayout gives it rowHeight_ as
  // section size, and the fixed mode keeps the rows alike, which RedrawRow counts on.
  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setShowGrid(false);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setTabKeyNavigation(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Scrolling by whole rows makes the scroll bar's value the number of the first row shown.
  // RedrawRow computes positions from it and would repaint the wrong place with scrolling by
  // pixels.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // Without tracking, moves would arrive only while a button is held, and TrackMouse could not
  // follow the hovered cell.
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  QPalette palette = viewport()->palette();
  palette.setColor(QPalette::Base, Qt::white);
  viewport()->setPalette(palette);

  // setModel creates the selection model, so these connections have to come after it. Setting
  // another model later would create a new selection model without them.
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CEnhancedListCtrl::OnSelectionChanged);
  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &CEnhancedListCtrl::OnCurrentChanged);
  // The header's notice reaches the list posted; the list hands it on to its parent unchanged.
  connect(header_, &CEnhancedHeaderCtrl::headerClick, this,
          [this](int code, int column) { emit listHeaderClick(code, column); });
  selectionTimer_.setSingleShot(true);
  selectionTimer_.setInterval(50);
  connect(&selectionTimer_, &QTimer::timeout, this, &CEnhancedListCtrl::OnPendingSelection);
  Relayout();
}

CEnhancedListCtrl::~CEnhancedListCtrl() = default;

// ---- geometry ----

QModelIndex CEnhancedListCtrl::RowIndex(int row) const { return model_->index(row, 0); }

bool CEnhancedListCtrl::ValidRow(int row) const { return row >= 0 && row < GetItemCount(); }

// The viewport lies below the header and inside the frame. With the viewport at (1, 21), the
// control's point (11, 31) is the viewport's point (10, 10).
QPoint CEnhancedListCtrl::ToViewport(const QPoint& point) const { return point - viewport()->pos(); }

QPoint CEnhancedListCtrl::FromViewport(const QPoint& point) const { return point + viewport()->pos(); }

// The rectangle covers the columns, not the viewport's full width, and its left edge is negative
// when the list is scrolled sideways. An invalid row gives a null rectangle, which callers test
// for.
QRect CEnhancedListCtrl::ViewportRowRect(int row) const {
  if (!ValidRow(row)) return QRect();
  const int columns = GetColumnCount();
  const int left = columns > 0 ? columnViewportPosition(0) : -horizontalOffset();
  int width = 0;
  for (int column = 0; column < columns; ++column) width += columnWidth(column);
  return QRect(left, rowViewportPosition(row), width, rowHeight(row));
}

QRect CEnhancedListCtrl::ViewportCellRect(int row, int column) const {
  if (!ValidRow(row) || column < 0 || column >= GetColumnCount()) return QRect();
  return QRect(columnViewportPosition(column), rowViewportPosition(row), columnWidth(column), rowHeight(row));
}

// The pair holds the column first, then the row. A point beside the columns gives -1 for both,
// while a point below the last row keeps its column and gives -1 for the row only.
std::pair<int, int> CEnhancedListCtrl::ViewportCell(const QPoint& point) const {
  // A negative x is refused because columnAt adds the scroll offset and could find a column that
  // is scrolled out of view to the left.
  const int column = point.x() >= 0 ? columnAt(point.x()) : -1;
  // Beside the last column or below the last row there is no row.
  const int row = column >= 0 && point.y() >= 0 ? rowAt(point.y()) : -1;
  return {column, row};
}

std::pair<int, int> CEnhancedListCtrl::CellFromPoint(const QPoint& point) const {
  return ViewportCell(ToViewport(point));
}

bool CEnhancedListCtrl::HitTestCell(const QPoint& point) const {
  auto [column, row] = CellFromPoint(point);
  return row != -1 && column != -1;
}

int CEnhancedListCtrl::HitTest(const QPoint& point) const { return CellFromPoint(point).second; }

QRect CEnhancedListCtrl::GetItemRect(int row) const {
  QRect r = ViewportRowRect(row);
  return r.isNull() ? r : r.translated(viewport()->pos());
}

QRect CEnhancedListCtrl::GetSubItemRect(int row, int column) const {
  QRect r = ViewportCellRect(row, column);
  return r.isNull() ? r : r.translated(viewport()->pos());
}

void CEnhancedListCtrl::RedrawRow(int row) {
  // Callers pass -1 for "no row", such as an unset hover row, so invalid rows are quietly passed
  // over. Nothing is lost while updates are off, since SetRedraw repaints the whole viewport when
  // they come on again.
  if (!ValidRow(row) || !updatesEnabled() || rowHeight_ <= 0) return;
  // Rows are all of one height and scroll a row at a time, so the first row shown is the scroll
  // position; asking the header instead would measure every row after each insert.
  const int top = (row - verticalScrollBar()->value()) * rowHeight_;
  // With 20-pixel rows and the scroll bar at 5, row 7 starts at 40 and is repainted, while row 3
  // starts at -40, ends above the viewport and is skipped.
  if (top + rowHeight_ <= 0 || top >= viewport()->height()) return;
  viewport()->update(QRect(0, top, viewport()->width(), rowHeight_));
}

int CEnhancedListCtrl::ProposedRowHeight() const {
  // The tallest need wins: a 14-pixel font asks for 16, a 24-pixel image raises that to 25, and
  // the result is never below 16. The first image stands for the whole list.
  int height = QFontMetrics(font()).height() + 2;
  if (images_ && !images_->isEmpty()) height = std::max(height, images_->front().height() + 1);
  return std::max(height, 16);
}

void CEnhancedListCtrl::Relayout() {
  // A row height of 0 takes the proposed one and keeps it.
  if (rowHeight_ == 0) rowHeight_ = ProposedRowHeight();
  // The default section size has to be set before updateGeometries, which works out the scroll
  // ranges from the row heights.
  verticalHeader()->setDefaultSectionSize(rowHeight_);
  updateGeometries();
  viewport()->update();
}

// ---- skin and look ----

void CEnhancedListCtrl::SetSkinKey(const std::wstring& key) {
  skinKey_ = key;
  viewport()->update();
}

void CEnhancedListCtrl::SetAlternateRowColors(bool on) {
  alternateRowColours_ = on;
  viewport()->update();
}

void CEnhancedListCtrl::SetHighlightItem(int row) {
  // Both the old and the new row are repainted. update() only queues the painting, so the old row
  // is drawn when highlightRow_ already names the new one.
  RedrawRow(highlightRow_);
  highlightRow_ = row;
  RedrawRow(highlightRow_);
}

void CEnhancedListCtrl::SetItemBold(int row) {
  if (!ValidRow(row) || IsItemBold(row)) return;
  boldRows_.insert(row);
  RedrawRow(row);
}

void CEnhancedListCtrl::ClearBoldItems() {
  boldRows_.clear();
  viewport()->update();
}

void CEnhancedListCtrl::SetRowHeight(int pixels) {
  // A height of 0 or less makes Relayout take the proposed height and store it, so a later change
  // of font does not alter it by itself.
  rowHeight_ = std::max(0, pixels);
  Relayout();
}

void CEnhancedListCtrl::ModifyScrollBars() {
  scrollBars_ &= ~WS_HSCROLL;
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Relayout();
}

const QList<QPixmap>* CEnhancedListCtrl::SetImageList(const QList<QPixmap>* images) {
  const QList<QPixmap>* previous = images_;
  // Only the pointer is kept, so the caller's image list must live as long as it is set here. The
  // row height is dropped and proposed anew from the images, even if SetRowHeight had fixed it
  // before.
  images_ = images;
  rowHeight_ = 0;
  Relayout();
  return previous;
}

std::uint32_t CEnhancedListCtrl::SetExtendedStyle(std::uint32_t style) {
  const std::uint32_t previous = extendedStyle_;
  extendedStyle_ = style;
  Relayout();
  return previous;
}

void CEnhancedListCtrl::SetRedraw(bool on) {
  setUpdatesEnabled(on);
  // Rows changed while updates were off were not marked for repainting, because RedrawRow returns
  // early then, so the whole viewport is painted.
  if (on) viewport()->update();
}

// ---- painting ----

void CEnhancedListCtrl::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  const QRect area = event->rect();
  p.fillRect(area, Qt::white);
  p.setFont(font());
  const int count = GetItemCount();
  if (count > 0) {
    // rowAt gives -1 below the last row. With three 20-pixel rows and an area from 0 to 99, last
    // is -1 and becomes 2; an area starting at 70 gives -1 for first, and no row is drawn.
    int first = rowAt(std::max(0, area.top()));
    int last = rowAt(area.bottom());
    if (last < 0) last = count - 1;
    if (first >= 0)
      for (int row = first; row <= last; ++row) DrawItem(p, row);
  }
  // The grid comes last because the rows' backgrounds would cover its lines.
  if (extendedStyle_ & LVS_EX_GRIDLINES) DrawGrid(p);
}

void CEnhancedListCtrl::DrawGrid(QPainter& p) {
  SkinManager& skin = GetSkinManager();
  const QRect area = viewport()->rect();
  // The old control's header lay inside its client area and the grid started one pixel above the
  // rows; the viewport starts at the first row.
  const int top = area.top() - 1;
  std::vector<int> widths;
  for (int column = 0; column < GetColumnCount(); ++column) widths.push_back(columnWidth(column));
  p.setPen(QPen(skin.ColourOrRed(SkinManager::MakeCandidates(enhanced_list::ListCandidates(skinKey_), L".grid")), 1));
  for (int x : enhanced_list::GridVerticalLines(area.left(), area.right() + 1, horizontalOffset(), widths))
    p.drawLine(x, top, x, area.bottom());
  for (int y : enhanced_list::GridHorizontalLines(top, area.bottom() + 1, rowHeight_))
    p.drawLine(area.left(), y, area.right(), y);
}

void CEnhancedListCtrl::DrawItem(QPainter& p, int row) {
  const EnhancedListModel::Row& item = model_->rows[row];
  const QRect itemRect = ViewportRowRect(row);
  p.save();
  SkinManager& skin = GetSkinManager();
  const std::vector<std::wstring> sections = enhanced_list::ListCandidates(skinKey_);
  auto over = [&](const std::wstring& suffix) { return SkinManager::MakeCandidates(sections, suffix); };

  enhanced_list::RowState state;
  state.highlight = row == highlightRow_;
  state.selected = RowSelected(row);
  state.fullRowSelect = (extendedStyle_ & LVS_EX_FULLROWSELECT) != 0;
  state.listFocused = hasFocus();
  state.hovered = row == hoverRow_;
  state.hoverColumn = hoverColumn_;
  // The row's state picks the skin suffix. The background is looked for under that suffix, then
  // for odd rows under the alternative item if alternation is on, then under the plain item; with
  // no brush found the white from paintEvent stays.
  const std::wstring suffix = enhanced_list::RowStateSuffix(state);
  std::optional<QBrush> brush;
  std::optional<QColor> stateColour;
  if (!suffix.empty()) {
    brush = skin.GetBrush(over(suffix + L".background"));
    stateColour = skin.GetColour(over(suffix + L".color"));
  }
  if (!brush && alternateRowColours_ && row % 2 == 1) brush = skin.GetBrush(over(L".item.alternative.background"));
  if (!brush) brush = skin.GetBrush(over(L".item.background"));
  // The alternative background has no text colour of its own: without a colour for the state, the
  // plain item's is used.
  const QColor textColour = stateColour ? *stateColour : skin.ColourOrRed(over(L".item.color"));

  if (!sharedBoldFont) {
    sharedBoldFont = new QFont(font());
    sharedBoldFont->setWeight(QFont::Bold);
  }
  const QFont rowFont = IsItemBold(row) ? *sharedBoldFont : font();
  p.setFont(rowFont);
  const QFontMetrics metrics(rowFont);
  if (brush) p.fillRect(itemRect, *brush);

  const int imageWidth = images_ && !images_->isEmpty() ? images_->front().width() : 0;
  const bool checkBoxes = extendedStyle_ & LVS_EX_CHECKBOXES;
  for (int column = 0; column < GetColumnCount(); ++column) {
    const QRect cell = ViewportCellRect(row, column);
    QRect text = cell;
    if (column == 0 || (extendedStyle_ & LVS_EX_SUBITEMIMAGES)) {
      const int h = cell.height();
      // The icon follows the check box in the first column; other columns' icons sit 3 px in.
      QRect icon(cell.left() + (column == 0 ? (checkBoxes ? h : 0) : 3), cell.top(), imageWidth, h);
      // The check box takes a square as wide as the row is high. In a 20-pixel row the first
      // column's icon starts 20 pixels in, and its text follows the icon. mousePressEvent tests
      // the same square, so the two must change together.
      if (checkBoxes) {
        const QRect square(text.left(), text.top(), h, h);
        text.setLeft(square.left() + h);
        const int side = enhanced_list::CheckBoxSide(h);
        const QRect box(square.left() + (h - side) / 2, square.top() + (h - side) / 2, side, side);
        p.fillRect(box, Qt::white);
        p.fillRect(QRect(box.left(), box.top(), side, 2), Qt::black);
        p.fillRect(QRect(box.left(), box.bottom() - 1, side, 2), Qt::black);
        p.fillRect(QRect(box.left(), box.top(), 2, side), Qt::black);
        p.fillRect(QRect(box.right() - 1, box.top(), 2, side), Qt::black);
        if (item.checked) {
          const int cx = box.left() + side / 2, cy = box.top() + side / 2;
          for (const enhanced_list::Stroke& stroke : enhanced_list::CheckMarkStrokes(cx, cy))
            p.fillRect(QRect(stroke.x, stroke.y, 1, 3), Qt::black);
        }
      }
      const int image = column == 0 ? item.image : -1;
      // In the first column the room for an icon is kept even when the row has no image, so that
      // the texts of all rows start at the same place. The pixmap itself is drawn only for a
      // number within the list.
      if (images_ && (image != -1 || column == 0)) {
        text.setLeft(icon.left() + icon.width());
        if (image >= 0 && image < images_->size())
          p.drawPixmap(icon.left(), (2 * icon.top() + icon.height()) / 2 - imageWidth / 2, images_->at(image));
      }
    }
    text.adjust(kCellTextMargin, 0, -kCellTextMargin, 0);
    QString cellText = model_->Text(row, column);
    // An overlong text is first cut by its length, and elidedText then fits the rest to the cell
    // by pixels. This spares the font metrics from measuring the whole of a very long text.
    const std::size_t drawn = enhanced_list::DrawnTextLength(static_cast<std::size_t>(cellText.size()), text.width());
    if (drawn < static_cast<std::size_t>(cellText.size()))
      cellText = DrawnPart(cellText, static_cast<qsizetype>(drawn), elideMode_);
    // The margins can use up a narrow column: 6 pixels less 8 leaves -2, and no text is drawn.
    if (!cellText.isEmpty() && text.width() > 0) {
      int align = Qt::AlignVCenter | Qt::TextSingleLine;
      // The low two bits hold the alignment; other format flags are masked off so that they do not
      // upset the comparison.
      const int format = model_->columns[column].format & 3;
      align |= format == LVCFMT_RIGHT ? Qt::AlignRight : format == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
      p.setPen(textColour);
      p.drawText(text, align, metrics.elidedText(cellText, elideMode_, text.width()));
    }
  }

  // The focus rectangle is drawn unless the skin sets this value to 0.
  const bool drawFocus = skin.GetInt(over(L".item.focused.drawFocus")).value_or(1) != 0;
  if (drawFocus && row == FocusedRow() && hasFocus() && (extendedStyle_ & LVS_EX_FULLROWSELECT)) {
    QPen pen(textColour, 1, Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(itemRect.adjusted(0, 0, -1, -2));
  }
  p.restore();
}

// ---- the mouse ----

ListItemActivate CEnhancedListCtrl::Activation(const QPoint& viewportPoint) const {
  auto [column, row] = ViewportCell(viewportPoint);
  return ListItemActivate{row, column, FromViewport(viewportPoint)};
}

void CEnhancedListCtrl::TrackMouse(const QPoint& point) {
  // The hover cell decides how rows are painted and is dropped over a cell without text. The hot
  // cell remembers what was last announced and survives such cells, so coming back to it sends no
  // second listHotRow; leaving the rows clears it.
  const int oldRow = hoverRow_, oldColumn = hoverColumn_;
  auto [column, row] = ViewportCell(point);
  hoverRow_ = hoverColumn_ = -1;
  bool hand = false;
  if (row < 0) {
    if (hotRow_ != -1) {
      RedrawRow(hotRow_);
      hotRow_ = hotColumn_ = -1;
    }
  } else {
    // With full row selection the first column's text decides for the whole row, so a row with an
    // empty first cell is not hot anywhere.
    const std::wstring text = GetCellText(row, (extendedStyle_ & LVS_EX_FULLROWSELECT) ? 0 : column);
    if (!text.empty()) {
      hand = true;
      hoverRow_ = row;
      hoverColumn_ = column;
      if (row != hotRow_ || column != hotColumn_) {
        RedrawRow(hotRow_);
        hotRow_ = row;
        hotColumn_ = column;
        // The notice is posted with a copy of the row number, so it arrives after this event is
        // done and names the row of this moment even if the mouse has moved on.
        QMetaObject::invokeMethod(this, [this, hot = row] { emit listHotRow(this, hot); }, Qt::QueuedConnection);
        if (!RowSelected(row)) RedrawRow(row);
      }
    }
  }
  if (hand)
    viewport()->setCursor(Qt::PointingHandCursor);
  else
    viewport()->unsetCursor();
  // The row the mouse left is painted plain again.
  if (oldRow != hoverRow_ || oldColumn != hoverColumn_) {
    RedrawRow(oldRow);
    RedrawRow(hoverRow_);
  }
}

void CEnhancedListCtrl::ClearHover() {
  const int oldRow = hoverRow_;
  hoverRow_ = hoverColumn_ = -1;
  RedrawRow(oldRow);
  // The hot row must be repainted before its number is forgotten. Forgetting it also means that
  // entering the same cell again is announced anew.
  RedrawRow(hotRow_);
  hotRow_ = hotColumn_ = -1;
  viewport()->unsetCursor();
}

void CEnhancedListCtrl::mouseMoveEvent(QMouseEvent* event) {
  TrackMouse(event->position().toPoint());
  QTableView::mouseMoveEvent(event);
}

void CEnhancedListCtrl::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (event->button() == Qt::LeftButton && (extendedStyle_ & LVS_EX_CHECKBOXES)) {
    const int row = ViewportCell(point).second;
    // Without a row under the mouse the rectangle is null and nothing is toggled. After a toggle
    // the press still goes on to QTableView, so clicking the box also selects the row as usual.
    const QRect cell = ViewportCellRect(row, 0);
    if (!cell.isNull() && QRect(cell.left(), cell.top(), cell.height(), cell.height()).contains(point))
      ToggleCheck(row);
  }
  // A click is reported on release but with the place of the press, so a drag that ends on another
  // row still counts for the row where it began.
  clickPending_ = event->button() == Qt::LeftButton || event->button() == Qt::RightButton;
  clickPoint_ = point;
  QTableView::mousePressEvent(event);
}

void CEnhancedListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  // The base class finishes its selection work first, so a handler of itemClick sees the final
  // selection.
  QTableView::mouseReleaseEvent(event);
  if (!clickPending_) return;
  clickPending_ = false;
  if (event->button() == Qt::LeftButton)
    emit itemClick(Activation(clickPoint_));
  else if (event->button() == Qt::RightButton)
    emit itemRightClick(Activation(clickPoint_));
}

void CEnhancedListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QTableView::mouseDoubleClickEvent(event);
    return;
  }
  // The release that ends a double click must not be reported as one more click.
  clickPending_ = false;
  const QPoint point = event->position().toPoint();
  // Like a click: the row under the mouse becomes the focused one, and the only selected one
  // unless it is selected already.
  const int row = ViewportCell(point).second;
  if (row >= 0 && GetColumnCount() > 0) {
    // A row that is already selected keeps the selection as it is, so a double click on one of
    // several selected rows leaves the others selected.
    const QItemSelectionModel::SelectionFlags command =
        RowSelected(row) ? QItemSelectionModel::NoUpdate
                         : QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(RowIndex(row), command);
  }
  emit itemDoubleClick(Activation(point));
}

bool CEnhancedListCtrl::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::Leave:
      ClearHover();
      break;
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      const QPoint point = FromViewport(help->pos());
      QRect cell;
      const std::wstring text = ToolHitTest(point, &cell) == -1 ? std::wstring() : ToolTipTextAt(point);
      if (text.empty()) {
        QToolTip::hideText();
        event->ignore();
      } else {
        // A cell holds outside text (an SMS, a name, a file name): never read as markup.
        ShowPlainToolTip(help->globalPos(), QString::fromStdWString(text), viewport(),
                         cell.translated(-viewport()->pos()));
      }
      // The event ends here in both cases, so QTableView does not ask the model for a tooltip of
      // its own.
      return true;
    }
    default:
      break;
  }
  return QTableView::viewportEvent(event);
}

// Returns -1 when the point is on no cell, and then leaves cellRect untouched. cellRect may be
// null when only the id is wanted.
int CEnhancedListCtrl::ToolHitTest(const QPoint& point, QRect* cellRect) const {
  if (!HitTestCell(point)) return -1;
  auto [column, row] = CellFromPoint(point);
  if (cellRect) *cellRect = GetSubItemRect(row, column);
  return enhanced_list::ToolTipId(row, column);
}

std::wstring CEnhancedListCtrl::ToolTipTextAt(const QPoint& point) const {
  auto [column, row] = CellFromPoint(point);
  // A tooltip set for the row takes precedence over the one made from the cell's text, in
  // whichever column the mouse is.
  if (ValidRow(row) && !model_->rows[row].toolTip.isEmpty()) return model_->rows[row].toolTip.toStdWString();
  return enhanced_list::ToolTipText(GetCellText(row, column));
}

std::wstring CEnhancedListCtrl::GetCellText(int row, int column) const {
  if (row == -1 || column == -1) return std::wstring();
  return GetItemText(row, column);
}

// ---- keys and focus ----

void CEnhancedListCtrl::keyPressEvent(QKeyEvent* event) {
  // Ctrl+A and Enter return before keyDown is emitted, so its listeners are not told of them.
  if (event->key() == Qt::Key_A && (event->modifiers() & Qt::ControlModifier)) {
    SelectAll();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    // Enter is a double click on the focused row; with no focused row it does nothing.
    const int row = FocusedRow();
    if (row < 0) return;
    // The row is scrolled into view first, because the double click is aimed at a point 2 pixels
    // inside its first cell and a point outside the viewport might find no cell.
    scrollTo(RowIndex(row));
    const QPoint at = ViewportRowRect(row).topLeft() + QPoint(2, 2);
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, at, viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so an event on the stack will do. It runs through
    // mouseDoubleClickEvent, which reports the row just as for the mouse.
    QApplication::sendEvent(viewport(), &doubleClick);
    return;
  }
  // Listeners hear of the key before the list acts on it, so on an arrow key they still see the
  // old selection and focus. They may also change the list, which is why the focused row is asked
  // for again below.
  if (const int key = VirtualKey(event)) emit keyDown(key);
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
      (extendedStyle_ & LVS_EX_CHECKBOXES) && FocusedRow() >= 0) {
    ToggleCheck(FocusedRow());
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

void CEnhancedListCtrl::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  // Row colours and the focus rectangle depend on whether the list has the focus, so gaining or
  // losing it repaints the viewport.
  viewport()->update();
}

void CEnhancedListCtrl::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  viewport()->update();
}

// ---- selection ----

bool CEnhancedListCtrl::RowSelected(int row) const {
  // A row is tested by its cell in column 0. Without columns there is no such cell, so no row
  // counts as selected.
  return ValidRow(row) && GetColumnCount() > 0 && selectionModel()->isSelected(RowIndex(row));
}

int CEnhancedListCtrl::FocusedRow() const {
  const QModelIndex current = selectionModel()->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void CEnhancedListCtrl::SelectItem(int row, bool ensureVisible) {
  if (!ValidRow(row)) return;
  // This does not clear other rows, so without ensureVisible the row joins the selection.
  // OnPendingSelection relies on that when it selects several rows in turn.
  SetItemState(row, enhanced_list::kSelectBits, enhanced_list::kSelectBits);
  if (!ensureVisible) return;
  // The old control was sent Up and Down (Down and Up for row 0): the focus comes back onto the
  // row, which is left the only selected one, in view.
  if (GetItemCount() > 1 && GetColumnCount() > 0)
    selectionModel()->setCurrentIndex(RowIndex(row), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollTo(RowIndex(row));
}

void CEnhancedListCtrl::DeselectItem(int row) {
  if (!ValidRow(row)) return;
  SetItemState(row, 0, enhanced_list::kSelectBits);
}

int CEnhancedListCtrl::SelectAll() {
  SetItemState(-1, enhanced_list::kSelectBits, enhanced_list::kSelectBits);
  // The result is the number of rows in the list, not of rows whose state changed.
  return GetItemCount();
}

int CEnhancedListCtrl::DeselectAll() {
  SetItemState(-1, 0, enhanced_list::kSelectBits);
  return GetItemCount();
}

void CEnhancedListCtrl::SelectLastItems(int count) {
  // The last row is selected at once and the rest when the timer fires. Another call before then
  // replaces the count and starts the wait again.
  pendingSelection_ = count;
  if (GetItemCount() > 0) SelectItem(GetItemCount() - 1, true);
  selectionTimer_.start();
}

void CEnhancedListCtrl::OnPendingSelection() {
  selectionTimer_.stop();
  const int rows = GetItemCount();
  // The rows are counted now, not when the request was made. A request for 3 in a list of 100 that
  // has since grown to 102 selects rows 99 to 101; a request larger than the list starts at row 0.
  if (pendingSelection_ > 0)
    for (int row = std::max(0, rows - pendingSelection_); row < rows; ++row) SelectItem(row, false);
  pendingSelection_ = -1;
}

// Sets the bits named in mask to their values in state, for one row or, with row -1, for the whole
// list. Any other row outside the list is refused with false.
bool CEnhancedListCtrl::SetItemState(int row, std::uint32_t state, std::uint32_t mask) {
  const int rows = GetItemCount();
  if (row != -1 && !ValidRow(row)) return false;
  const int first = row == -1 ? 0 : row;
  const int last = row == -1 ? rows - 1 : row;
  if (mask & LVIS_STATEIMAGEMASK) {
    // The check state sits in bits 12 to 15 as an image number: 0x1000 gives 1, unchecked, and
    // 0x2000 gives 2, checked. Other numbers leave the boxes as they are.
    const std::uint32_t image = (state & mask & LVIS_STATEIMAGEMASK) >> 12;
    if (image == 1 || image == 2)
      for (int r = first; r <= last; ++r) SetCheck(r, image == 2);
  }
  if (mask & LVIS_ACTIVATING)
    for (int r = first; r <= last; ++r) model_->rows[r].activating = state & LVIS_ACTIVATING;
  // Selection and focus need a cell to refer to. Check marks and the activating flag do not, so
  // they were dealt with above and work without columns too.
  if (rows == 0 || GetColumnCount() == 0) return true;
  if (mask & LVIS_SELECTED) {
    // One range over the rows and all their columns makes this a single change for the selection
    // model, however many rows it covers.
    const QItemSelection range(model_->index(first, 0), model_->index(last, GetColumnCount() - 1));
    selectionModel()->select(range, (state & LVIS_SELECTED) ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
  }
  if (mask & LVIS_FOCUSED) {
    // Setting the focus never scrolls; only one row has it, the last one given.
    const bool autoScroll = hasAutoScroll();
    setAutoScroll(false);
    // For the whole list the focus goes to its last row. Taking the focus from a single row clears
    // it only if that row has it.
    if (state & LVIS_FOCUSED)
      selectionModel()->setCurrentIndex(RowIndex(last), QItemSelectionModel::NoUpdate);
    else if (row == -1 || FocusedRow() == row)
      selectionModel()->clearCurrentIndex();
    setAutoScroll(autoScroll);
  }
  return true;
}

std::uint32_t CEnhancedListCtrl::GetItemState(int row, std::uint32_t mask) const {
  if (!ValidRow(row)) return 0;
  const EnhancedListModel::Row& item = model_->rows[row];
  std::uint32_t state = 0;
  if (RowSelected(row)) state |= LVIS_SELECTED;
  if (FocusedRow() == row) state |= LVIS_FOCUSED;
  if (item.activating) state |= LVIS_ACTIVATING;
  // An unchecked row reports image 1 only while check boxes are on, but a checked row reports
  // image 2 even without them.
  if (item.checked || (extendedStyle_ & LVS_EX_CHECKBOXES)) state |= IndexToStateImageMask(item.checked ? 2 : 1);
  return state & mask;
}

std::vector<int> CEnhancedListCtrl::GetSelectedItems() const {
  std::vector<int> rows = RowsOf(selectionModel()->selection());
  rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int row) { return !ValidRow(row); }), rows.end());
  return rows;
}

int CEnhancedListCtrl::GetSelectedCount() const { return static_cast<int>(GetSelectedItems().size()); }

// The search starts after the given row, so -1 begins at the top. Passing each result back in goes
// through the matching rows in ascending order until -1 comes back.
int CEnhancedListCtrl::GetNextItem(int start, std::uint32_t flags) const {
  const int rows = GetItemCount();
  if (flags & LVNI_FOCUSED) {
    const int focused = FocusedRow();
    if (focused > start && (!(flags & LVNI_SELECTED) || RowSelected(focused))) return focused;
    return -1;
  }
  if (flags & LVNI_SELECTED) {
    int best = -1;
    // Ranges come in no set order, so the nearest candidate of them all is kept. With rows 2 to 4
    // and 7 selected, start 3 gives 4 and start 4 gives 7.
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
      if (range.bottom() <= start) continue;
      const int candidate = std::max(range.top(), start + 1);
      if (candidate < rows && (best == -1 || candidate < best)) best = candidate;
    }
    return best;
  }
  return start + 1 < rows ? start + 1 : -1;
}

void CEnhancedListCtrl::OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  if (quietNotices_) return;
  for (int row : RowsOf(deselected)) {
    if (!ValidRow(row)) continue;
    // Qt tells which rows changed but not their earlier state, so it is rebuilt from the present
    // one. A row that was deselected but keeps the focus has 1 now, and adding the selected bit
    // gives 3 as its old state.
    const std::uint32_t now = GetItemState(row, ~0u);
    emit itemChanged(ListViewChange{row, 0, now, now | LVIS_SELECTED, LVIF_STATE});
  }
  for (int row : RowsOf(selected)) {
    if (!ValidRow(row)) continue;
    const std::uint32_t now = GetItemState(row, ~0u);
    emit itemChanged(ListViewChange{row, 0, now, now & ~LVIS_SELECTED, LVIF_STATE});
  }
}

void CEnhancedListCtrl::OnCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (quietNotices_) return;
  const int now = current.isValid() ? current.row() : -1;
  const int before = previous.isValid() ? previous.row() : -1;
  // A move of the current cell within one row is no change of focus for a list that works by rows.
  if (now == before) return;
  if (ValidRow(before)) {
    const std::uint32_t state = GetItemState(before, ~0u);
    emit itemChanged(ListViewChange{before, 0, state, state | LVIS_FOCUSED, LVIF_STATE});
  }
  if (ValidRow(now)) {
    const std::uint32_t state = GetItemState(now, ~0u);
    emit itemChanged(ListViewChange{now, 0, state, state & ~LVIS_FOCUSED, LVIF_STATE});
  }
  RedrawRow(before);
  RedrawRow(now);
}

// ---- check boxes ----

bool CEnhancedListCtrl::SetCheck(int row, bool check) {
  if (!ValidRow(row)) return false;
  EnhancedListModel::Row& item = model_->rows[row];
  if (item.checked == check) return true;
  // The state is taken before and after the change so that the notice carries the selection and
  // focus bits as well as the check image.
  const std::uint32_t before = GetItemState(row, ~0u);
  item.checked = check;
  const std::uint32_t after = GetItemState(row, ~0u);
  RedrawRow(row);
  // The notice goes out last, when the row already holds its new state. A handler may insert or
  // delete rows, after which the item reference could not be used any more.
  emit itemChanged(ListViewChange{row, 0, after, before, LVIF_STATE});
  return true;
}

bool CEnhancedListCtrl::GetCheck(int row) const { return ValidRow(row) && model_->rows[row].checked; }

void CEnhancedListCtrl::ToggleCheck(int row) { SetCheck(row, !GetCheck(row)); }

// ---- rows and columns ----

int CEnhancedListCtrl::InsertColumn(int column, const std::wstring& heading, int format, int width) {
  if (column < 0) return -1;
  // A position past the end appends the column, and the position really used is returned. A
  // negative one is refused.
  column = std::min(column, GetColumnCount());
  model_->InsertColumn(column, QString::fromStdWString(heading), format);
  // The header has a section for the column only after the model has announced it, so the width is
  // set afterwards.
  header_->resizeSection(column, std::max(0, width));
  return column;
}

bool CEnhancedListCtrl::DeleteColumn(int column) {
  if (column < 0 || column >= GetColumnCount()) return false;
  model_->RemoveColumn(column);
  return true;
}

bool CEnhancedListCtrl::SetColumnHeading(int column, const std::wstring& heading) {
  if (column < 0 || column >= GetColumnCount()) return false;
  model_->SetHeading(column, QString::fromStdWString(heading));
  return true;
}

std::wstring CEnhancedListCtrl::GetColumnHeading(int column) const {
  if (column < 0 || column >= GetColumnCount()) return {};
  return model_->columns[static_cast<size_t>(column)].heading.toStdWString();
}

int CEnhancedListCtrl::GetColumnCount() const { return static_cast<int>(model_->columns.size()); }

bool CEnhancedListCtrl::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= GetColumnCount()) return false;
  header_->resizeSection(column, std::max(0, width));
  return true;
}

int CEnhancedListCtrl::GetColumnWidth(int column) const {
  return column >= 0 && column < GetColumnCount() ? columnWidth(column) : 0;
}

int CEnhancedListCtrl::InsertItem(int row, const std::wstring& text, int image) {
  if (row < 0) return -1;
  // In a list of 5 rows, inserting at 100 puts the row at 5. Callers should go on with the
  // returned number, not the one they passed.
  row = std::min(row, GetItemCount());
  EnhancedListModel::Row item;
  // Room for one text per column saves growing the vector again and again while SetItemText fills
  // the row.
  item.texts.reserve(std::max(1, GetColumnCount()));
  item.texts.push_back(QString::fromStdWString(text));
  item.image = image;
  model_->InsertRow(row, std::move(item));
  return row;
}

bool CEnhancedListCtrl::SetItemText(int row, int column, const std::wstring& text) {
  // Writing needs an existing column, whereas GetItemText simply returns an empty text for a
  // column beyond the last.
  if (!ValidRow(row) || column < 0 || column >= GetColumnCount()) return false;
  model_->SetText(row, column, QString::fromStdWString(text));
  RedrawRow(row);
  return true;
}

std::wstring CEnhancedListCtrl::GetItemText(int row, int column) const {
  if (!ValidRow(row) || column < 0) return std::wstring();
  return model_->Text(row, column).toStdWString();
}

bool CEnhancedListCtrl::SetItemData(int row, ListItemData data) {
  if (!ValidRow(row)) return false;
  model_->rows[row].data = data;
  return true;
}

// An invalid row gives 0, which cannot be told apart from a row whose data is 0.
ListItemData CEnhancedListCtrl::GetItemData(int row) const { return ValidRow(row) ? model_->rows[row].data : 0; }

bool CEnhancedListCtrl::SetItemToolTip(int row, const std::wstring& text) {
  if (!ValidRow(row)) return false;
  model_->rows[row].toolTip = QString::fromStdWString(text);
  return true;
}

std::wstring CEnhancedListCtrl::GetItemToolTip(int row) const {
  return ValidRow(row) ? model_->rows[row].toolTip.toStdWString() : std::wstring();
}

void CEnhancedListCtrl::SetTextElideMode(Qt::TextElideMode mode) {
  elideMode_ = mode;
  viewport()->update();
}

bool CEnhancedListCtrl::SetItemImage(int row, int column, int image) {
  (void)column;  // the image is the row's, whatever column is given
  if (!ValidRow(row)) return false;
  model_->rows[row].image = image;
  RedrawRow(row);
  return true;
}

int CEnhancedListCtrl::GetItemImage(int row) const { return ValidRow(row) ? model_->rows[row].image : -1; }

bool CEnhancedListCtrl::DeleteItem(int row) {
  if (!ValidRow(row)) return false;
  // The row loses its selection and focus first, with notices; the rows after it move up quietly
  // and a deleted focused row leaves no focused row.
  SetItemState(row, 0, LVIS_SELECTED | LVIS_FOCUSED);
  // Qt adjusts the selection and the current index while the row goes. Those adjustments are not
  // reported, because the notices for this row went out above.
  quietNotices_ = true;
  model_->RemoveRow(row);
  quietNotices_ = false;
  return true;
}

bool CEnhancedListCtrl::DeleteAllItems() {
  // Unlike DeleteItem, clearing the list sends no itemChanged notice for the rows that were
  // selected or focused.
  quietNotices_ = true;
  model_->Clear();
  quietNotices_ = false;
  // These numbers refer to rows that are gone. If kept, a new row with the same number would be
  // painted as hovered and not be announced as hot.
  hoverRow_ = hoverColumn_ = hotRow_ = hotColumn_ = -1;
  return true;
}

int CEnhancedListCtrl::GetItemCount() const { return static_cast<int>(model_->rows.size()); }

void CEnhancedListCtrl::SetItemCount(int count) {
  // This only reserves memory ahead of a long fill; the number of rows does not change.
  if (count > 0) model_->rows.reserve(count);
}

bool CEnhancedListCtrl::EnsureVisible(int row, bool partialOK) {
  if (!ValidRow(row)) return false;
  // With partialOK, a row of which any part shows counts as visible and the list does not scroll.
  if (partialOK && ViewportRowRect(row).intersects(viewport()->rect())) return true;
  scrollTo(RowIndex(row), QAbstractItemView::EnsureVisible);
  return true;
}

void CEnhancedListCtrl::SortItems(const std::function<int(ListItemData, ListItemData)>& compare) {
  // Selection and focus travel with their rows, so no row's state changes and there is nothing to
  // report, even though row numbers do change.
  quietNotices_ = true;
  model_->Sort(compare);
  quietNotices_ = false;
  viewport()->update();
}

/*
 * Draws a list's column headings from the skin and turns left presses and double clicks into
 * posted notices. ColumnRect supplies the geometry for both painting and hit testing, so a notice
 * names the column drawn under the mouse. Presses, releases and double clicks stop here; moves go
 * on to QHeaderView only while no left press is held.
 */
#include "ui/enhanced_header.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/enhanced_list_rules.h"
#include "ui/skin_manager.h"

CEnhancedHeaderCtrl::CEnhancedHeaderCtrl(const std::wstring& skinKey, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), skinKey_(skinKey) {
  setSectionsMovable(false);
  setSectionsClickable(false);
  setHighlightSections(false);
  setStretchLastSection(false);
  setSectionResizeMode(QHeaderView::Fixed);
  setMinimumSectionSize(0);
}

void CEnhancedHeaderCtrl::SetSkinKey(const std::wstring& key) {
  skinKey_ = key;
  viewport()->update();
}

void CEnhancedHeaderCtrl::SetHeight(int pixels) {
  // A negative height becomes 0, which sizeHint takes as "no fixed height".
  height_ = std::max(0, pixels);
  updateGeometry();
  // The list lays its viewport out below the header again.
  emit geometriesChanged();
}

QSize CEnhancedHeaderCtrl::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  if (height_ > 0) size.setHeight(height_);
  return size;
}

QRect CEnhancedHeaderCtrl::ColumnRect(int column) const {
  if (column < 0 || column >= count()) return QRect();
  // The position already allows for scrolling: a column at 100 in a header scrolled by 30 starts
  // at 70.
  return QRect(sectionViewportPosition(column), 0, sectionSize(column), viewport()->height());
}

int CEnhancedHeaderCtrl::ColumnFromPoint(const QPoint& point) const {
  // A column of width 0 has an empty rectangle, so it is never found.
  for (int column = 0; column < count(); ++column)
    if (ColumnRect(column).contains(point)) return column;
  return -1;
}

void CEnhancedHeaderCtrl::paintEvent(QPaintEvent*) {
  SkinManager& skin = GetSkinManager();
  const std::vector<std::wstring> sections = enhanced_list::HeaderCandidates(skinKey_);
  auto over = [&](const wchar_t* suffix) { return SkinManager::MakeCandidates(sections, suffix); };

  QPainter p(viewport());
  const QRect area = viewport()->rect();
  if (std::optional<QBrush> brush = skin.GetBrush(over(L".background"))) p.fillRect(area, *brush);
  const QColor text = skin.ColourOrRed(over(L".color"));
  const QColor border = skin.ColourOrRed(over(L".border"));
  p.setFont(font());
  for (int column = 0; column < count(); ++column) {
    QRect r = ColumnRect(column);
    if (r.right() < area.left() || r.left() > area.right()) continue;
    p.setPen(text);
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine,
               model() ? model()->headerData(column, Qt::Horizontal).toString() : QString());
    // The border line lies on the first pixel after the column, as the list's grid does.
    const int x = r.left() + r.width();
    // The background was filled once before the loop, so the next column does not paint over this
    // line.
    p.setPen(border);
    p.drawLine(x, r.top(), x, r.bottom() - 1);
  }
}

void CEnhancedHeaderCtrl::Post(int code, const QPoint& point) {
  // The column is worked out now, not on delivery, so changes to the columns in between do not
  // alter the notice.
  const int column = ColumnFromPoint(point);
  QMetaObject::invokeMethod(this, [this, code, column] { emit headerClick(code, column); }, Qt::QueuedConnection);
}

// Presses never reach the header's own handling, so columns are neither resized nor moved.
void CEnhancedHeaderCtrl::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  Post(enhanced_list::kHeaderClick, event->position().toPoint());
  // Holds moves back from QHeaderView until the left button is released.
  buttonDown_ = true;
}

void CEnhancedHeaderCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  Post(enhanced_list::kHeaderDoubleClick, event->position().toPoint());
}

void CEnhancedHeaderCtrl::mouseMoveEvent(QMouseEvent* event) {
  if (!buttonDown_) QHeaderView::mouseMoveEvent(event);
}

void CEnhancedHeaderCtrl::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  buttonDown_ = false;
  viewport()->update();
}

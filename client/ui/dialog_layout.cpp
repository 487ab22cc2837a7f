#include "ui/dialog_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

LayoutRect ToLayoutRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

QRect ToQRect(const LayoutRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

LayoutPoint MeasureDialogUnits(const QWidget* dialog) {
  // The dialog base units: the average width of the Latin letters and the font's height.
  QFontMetrics metrics(dialog->font());
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  int averageWidth = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
  return {averageWidth, metrics.height()};
}

void ScaleDialogLayout(QWidget* dialog, unsigned flags) {
  if (dialog == nullptr) return;
  LayoutPoint measured = (flags & kLayoutMeasureUnits) ? MeasureDialogUnits(dialog) : LayoutPoint{};
  std::optional<UnitScale> scale = DialogUnitScale(flags, measured);
  if (!scale) return;
  for (QObject* object : dialog->children()) {
    QWidget* child = qobject_cast<QWidget*>(object);
    if (child == nullptr || child->isWindow()) continue;
    child->setGeometry(ToQRect(ScaleChildRect(ToLayoutRect(child->geometry()), *scale)));
  }
  QRect former = dialog->isWindow() ? dialog->frameGeometry() : dialog->geometry();
  QRect parentRect;
  if (QWidget* parent = dialog->parentWidget()) {
    QWidget* window = parent->window();
    parentRect = dialog->isWindow() ? window->frameGeometry() : parent->rect();
  }
  LayoutRect placed = ScaleDialogRect(ToLayoutRect(former), *scale, flags, ToLayoutRect(parentRect));
  dialog->resize(placed.width(), placed.height());
  dialog->move(placed.left, placed.top);
}

void PlacePopupBesideRect(const QRect& anchor, QWidget* popup) {
  if (popup == nullptr) return;
  QRect bounds;
  QWidget* parent = popup->parentWidget();
  if (popup->isWindow() || parent == nullptr) {
    QScreen* screen = QApplication::screenAt(anchor.center());
    if (screen == nullptr) screen = popup->screen();
    if (screen == nullptr) screen = QApplication::primaryScreen();
    bounds = screen != nullptr ? screen->availableGeometry() : QRect();
  } else {
    bounds = QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
  }
  QSize size = popup->size();
  LayoutPoint at = PlacePopupPoint(ToLayoutRect(anchor), size.width(), size.height(), ToLayoutRect(bounds));
  QPoint target(at.x, at.y);
  if (!popup->isWindow() && parent != nullptr) target = parent->mapFromGlobal(target);
  popup->setGeometry(QRect(target, size));
}

namespace {

// The width the child's text needs, or 0 for a child that is not a text control.
int TextControlWidth(const QWidget* child) {
  if (qobject_cast<const QCheckBox*>(child) || qobject_cast<const QRadioButton*>(child))
    return static_cast<const QAbstractButton*>(child)->text().isEmpty() ? 0 : child->sizeHint().width();
  if (auto* label = qobject_cast<const QLabel*>(child))
    if (!label->wordWrap() && label->pixmap().isNull() && !label->text().isEmpty()) return label->sizeHint().width();
  return 0;
}

}  // namespace

void WidenTextControls(QWidget* container) {
  if (!container) return;
  const QList<QWidget*> children = container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* child : children) {
    if (child->isWindow()) continue;
    const int need = TextControlWidth(child);
    const QRect at = child->geometry();
    if (need <= at.width()) continue;
    int limit = container->width() - 2;
    for (const QWidget* other : children) {
      if (other == child || other->isWindow()) continue;
      const QRect o = other->geometry();
      if (o.contains(at)) {
        // A frame around it: its line is kept clear.
        limit = std::min(limit, o.x() + o.width() - 4);
      } else if (o.y() < at.y() + at.height() && o.y() + o.height() > at.y() && o.x() >= at.x() + at.width()) {
        // The next control on its row keeps a gap.
        limit = std::min(limit, o.x() - 2);
      }
    }
    const int width = std::min(need, limit - at.x());
    if (width > at.width()) child->resize(width, at.height());
  }
}

void RefreshWindowLayout(QWidget* window) {
  if (window == nullptr) return;
  QResizeEvent event(window->size(), window->size());
  QApplication::sendEvent(window, &event);
}

#include "ui/dialog_layout.h"

#include <QApplication>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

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

void RefreshWindowLayout(QWidget* window) {
  if (window == nullptr) return;
  QResizeEvent event(window->size(), window->size());
  QApplication::sendEvent(window, &event);
}

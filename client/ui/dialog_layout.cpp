#include "ui/dialog_layout.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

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
  QWidget* parent = dialog->parentWidget();
  QRect parentRect = parent ? parent->rect() : QRect();
  LayoutRect placed = ScaleDialogRect(ToLayoutRect(former), *scale, flags, ToLayoutRect(parentRect));
  dialog->resize(placed.width(), placed.height());
  if (dialog->isWindow() && (flags & kLayoutCentreOnParent)) {
    if (!parent) return;
    CentreOnOwner(dialog, parent->window());
    // Not a place of its own: it is centred again as it shows, at its final size.
    dialog->setAttribute(Qt::WA_Moved, false);
  } else if (flags & (kLayoutCentreOnParent | kLayoutCentreOnSelf)) {
    dialog->move(placed.left, placed.top);
  }
}

namespace {

// Where the window system shows the window's own area now, when it can say (X11). The toolkit
// learns a window's place from the window manager's notices, and a window the manager has just
// framed may stay known at the frame's first place (the screen's corner) until it moves again.
std::optional<QPoint> ShownPosition(QWindow* window) {
  if (!window || !window->handle() || !qGuiApp) return std::nullopt;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return std::nullopt;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (!screen) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window->winId());
  // A window not on the screen yet has no place there: the toolkit's is the one it will take.
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr);
  const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  if (!viewable) return std::nullopt;
  xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, id, screen->root, 0, 0), nullptr);
  if (!reply) return std::nullopt;
  const qreal ratio = window->devicePixelRatio() > 0 ? window->devicePixelRatio() : 1;
  const QPoint at(qRound(reply->dst_x / ratio), qRound(reply->dst_y / ratio));
  std::free(reply);
  return at;
}

std::optional<QPoint> ShownPosition(const QWidget* window) {
  if (!window->isVisible() || !window->testAttribute(Qt::WA_WState_Created)) return std::nullopt;
  return ShownPosition(window->windowHandle());
}

// The widget a top-level window of the toolkit shows, if any.
QWidget* WidgetOf(const QWindow* window) {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->windowHandle() == window) return widget;
  return nullptr;
}

// Marks a window centred on its owner before it came on the screen: its owner, and the frame's
// size the centring took.
constexpr char kCentredOn[] = "lindroCentredOn";
constexpr char kCentredFrameSize[] = "lindroCentredFrameSize";

QRect WindowFrame(const QWidget* window);

// A window centred before the window manager framed it went by the toolkit's guess of the frame,
// which is the bare window until the manager has told its margins: once it is framed, a frame of
// another size is centred again.
void CentreAgainIfFramedOtherwise(QWidget* widget) {
  const QVariant owner = widget->property(kCentredOn);
  if (!owner.isValid()) return;
  const QSize assumed = widget->property(kCentredFrameSize).toSize();
  widget->setProperty(kCentredOn, QVariant());
  widget->setProperty(kCentredFrameSize, QVariant());
  auto* ownerWidget = qobject_cast<QWidget*>(owner.value<QObject*>());
  if (!ownerWidget || !ownerWidget->isVisible() || WindowFrame(widget).size() == assumed) return;
  const bool moved = widget->testAttribute(Qt::WA_Moved);
  CentreOnOwner(widget, ownerWidget);
  widget->setAttribute(Qt::WA_Moved, moved);
}

// Marks a window whose place was taken from the window system since it last came on the screen.
constexpr char kShownPositionTaken[] = "lindroShownPositionTaken";

// Once a window of the program comes on the screen, the window manager has framed and placed it:
// the toolkit takes its place from the window system, whatever notice it heard while the window
// was being framed. Every popup, tooltip and mapping to the screen of the window goes by it.
class ShownPositionKeeper : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose)
      if (auto* window = qobject_cast<QWindow*>(watched)) OnExpose(window);
    return false;
  }

 private:
  static void OnExpose(QWindow* window) {
    if (!window->isTopLevel()) return;
    const Qt::WindowType type = window->type();
    // Popups and tooltips stand where the toolkit put them: no window manager places them.
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::ForeignWindow) return;
    if (!window->isExposed()) {
      window->setProperty(kShownPositionTaken, false);
      return;
    }
    // Only as it comes on the screen: later the window's moves are the toolkit's to tell.
    if (window->property(kShownPositionTaken).toBool()) return;
    window->setProperty(kShownPositionTaken, true);
    const std::optional<QPoint> shown = ShownPosition(window);
    if (!shown) return;
    if (QWidget* widget = WidgetOf(window); widget && widget->geometry().topLeft() != *shown) {
      // Not a place the widget chose: it is placed afresh when it opens again.
      const bool moved = widget->testAttribute(Qt::WA_Moved);
      widget->setGeometry(QRect(*shown, widget->size()));
      widget->setAttribute(Qt::WA_Moved, moved);
    }
    if (window->position() != *shown) window->setPosition(*shown);
    if (QWidget* widget = WidgetOf(window)) CentreAgainIfFramedOtherwise(widget);
  }
};

// A window's frame, the window manager's part around it included; a frameless window is its own
// frame. On X11 the toolkit learns a frame's margins from the window manager only after the
// window was framed, and guesses before that: a frame that does not hold the window is not taken.
QRect WindowFrame(const QWidget* window) {
  const QRect inner = window->geometry();
  QRect frame = inner;
  if (!window->windowFlags().testFlag(Qt::FramelessWindowHint) && window->frameGeometry().contains(inner))
    frame = window->frameGeometry();
  if (std::optional<QPoint> shown = ShownPosition(window)) frame.translate(*shown - inner.topLeft());
  return frame;
}

}  // namespace

void KeepWindowPositionsKnown() {
  static QPointer<ShownPositionKeeper> keeper;
  if (keeper || !qApp) return;
  keeper = new ShownPositionKeeper(qApp);
  qApp->installEventFilter(keeper);
}

void CentreOnOwner(QWidget* window, const QWidget* owner) {
  if (window == nullptr || owner == nullptr) return;
  const QRect ownerFrame = WindowFrame(owner->window());
  const QRect inner = window->geometry();
  const QRect frame = WindowFrame(window);
  QScreen* screen = owner->screen();
  if (screen == nullptr) screen = QApplication::screenAt(ownerFrame.center());
  if (screen == nullptr) screen = QApplication::primaryScreen();
  const QRect bounds = screen != nullptr ? screen->availableGeometry() : QRect();
  const LayoutPoint at =
      CentreWithinBounds(ToLayoutRect(ownerFrame), frame.width(), frame.height(), ToLayoutRect(bounds));
  // Placed by its own area: a move would go by the toolkit's guess of the frame.
  window->setGeometry(QRect(QPoint(at.x, at.y) + (inner.topLeft() - frame.topLeft()), inner.size()));
  const bool shown = window->isVisible() && ShownPosition(window).has_value();
  window->setProperty(kCentredOn, shown ? QVariant() : QVariant::fromValue<QObject*>(const_cast<QWidget*>(owner->window())));
  window->setProperty(kCentredFrameSize, shown ? QVariant() : QVariant(frame.size()));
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

/*
 * Makes the idle source once and hands it to the caller: the X11 path is tried first, and where a
 * check in it fails, a source fed by the program's own input events takes its place. That second
 * source hooks the application object for as long as it lives.
 */
#include "mainwnd/session_idle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>

namespace {

// Counts the keys, clicks, wheel turns and pointer moves of every window of the program.
class AppInputIdleSource : public QObject, public platform::idle::OwnInputIdleSource {
 public:
  AppInputIdleSource() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
  }
  ~AppInputIdleSource() override {
    // The application object may already be gone when the source dies, hence the null test.
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::TouchBegin:
      case QEvent::TabletPress:
        OnInput();
        break;
      default:
        break;
    }
    // The base filter returns false, so a counted event still reaches its receiver.
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

std::unique_ptr<platform::idle::IIdleSource> MakeSessionIdleSource() {
  if (!platform::idle::IsWaylandSession())
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>())
        if (auto source = platform::idle::X11IdleSource::ForDisplay(x11->display())) return source;
  return std::make_unique<AppInputIdleSource>();
}

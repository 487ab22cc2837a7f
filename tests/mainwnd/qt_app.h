#pragma once
// The Qt application of the main-window tests, made on first use (offscreen, as CTest sets it);
// a test program that made its own already gets that one.
// It is never destroyed: at exit Qt's own globals are gone before a static application would be.
#include <QApplication>

namespace lindro::test {

inline QApplication& QtApp() {
  static int argc = 1;
  static char name[] = "mainwnd_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = qApp ? static_cast<QApplication*>(qApp) : new QApplication(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return *app;
}

}  // namespace lindro::test

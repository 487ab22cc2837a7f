#include "ui/help_window.h"

#include <QApplication>
#include <QWidget>

#include "app/help.h"

bool RaiseHelpWindow(const std::wstring& title) {
  const QString wanted = QString::fromStdWString(title);
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible() || window->windowTitle() != wanted) continue;
    // Minimising and restoring brings the window forward even where the window manager refuses
    // to raise a window on request.
    window->showMinimized();
    window->showNormal();
    window->raise();
    window->activateWindow();
    return true;
  }
  return false;
}

bool ShowHelpTopic(const std::wstring& topic) { return ShowHelpTopic(topic, RaiseHelpWindow); }

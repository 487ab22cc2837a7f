// The search for an open help window among the program's windows.
#include <QWidget>
#include <gtest/gtest.h>

#include "ui/help_window.h"

namespace {

TEST(HelpWindow, AnOpenWindowWithTheHelpsTitleIsBroughtForward) {
  QWidget help;
  help.setWindowTitle(QStringLiteral("Corvel"));
  EXPECT_FALSE(RaiseHelpWindow(L"Corvel"));  // not open
  help.show();
  help.showMinimized();
  QWidget other;
  other.setWindowTitle(QStringLiteral("Corvel Help"));
  other.show();
  EXPECT_FALSE(RaiseHelpWindow(L"Corvel Hel"));
  EXPECT_TRUE(RaiseHelpWindow(L"Corvel"));
  EXPECT_FALSE(help.isMinimized());
  EXPECT_TRUE(help.isVisible());
  EXPECT_FALSE(other.isMinimized());
}

}  // namespace

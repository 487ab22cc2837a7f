// Run by the stacking test on a private X server with a window manager: the main window opens the
// batch-dial task list and, from it, the run dialog of a new task; then the main window comes
// forward as it does when dialling starts. Exits 0 when the window manager keeps the run dialog
// and the task list above the main window; otherwise prints the stacking and exits 1 (2 when it
// never got that far).
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "mainwnd/call_controls.h"
#include "mainwnd/lindro_dlg.h"
#include "support/test_support.h"
#include "windows/program_windows.h"
#include "windows/x_windows.h"

using lindro::test::ProgramSession;
using lindro::test::x11::AwaitWindowManager;
using lindro::test::x11::StackingIndex;

int main(int argc, char** argv) {
  // Folders of its own for the whole process: nothing the program's stores write may reach the
  // folders of the test that started the probe.
  static lindro::test::IsolatedFolders folders;
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::printf("no X display\n");
    return 2;
  }
  if (!AwaitWindowManager(display, lindro::test::kEventDeadline)) {
    std::printf("no window manager on the display\n");
    return 2;
  }

  int result = 2;
  {
    ProgramSession session(lindro::test::kWindowLanguages[0]);
    CLindroDlg& main = session.main();
    session.Expect([&](QWidget& list) {
      session.Expect([&](QWidget& run) {
        // Dialling starts: the main window comes forward.
        main.ShowMainWindow(true);
        main.BringToFront();
        // Time for the window manager to restack.
        for (int i = 0; i < 20; ++i) {
          ProgramSession::Settle();
          XSync(display, False);
          std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        const int mainAt = StackingIndex(display, main.winId());
        const int listAt = StackingIndex(display, list.winId());
        const int runAt = StackingIndex(display, run.winId());
        const bool above = mainAt >= 0 && listAt > mainAt && runAt > mainAt;
        if (!above) std::printf("stacking from the bottom: main %d, task list %d, run %d\n", mainAt, listAt, runAt);
        result = above ? 0 : 1;
      });
      auto* add = list.findChild<QAbstractButton*>(QStringLiteral("1391"));
      if (add) add->click();
    });
    if (!session.Run([&] { main.OnCommand(dialbar::kBatchDialButton); })) std::printf("the windows did not show\n");
  }
  XCloseDisplay(display);
  std::fflush(stdout);
  return result;
}

// startup_floor: the least a Qt Widgets program of the main window's size does to come up, started
// the way the program is (a QApplication, one 800x600 dialog shown). bench/startup.sh measures it
// beside the program: its time to ready and memory are the floor the program's are compared with.
//
// With LINDRO_READY_MARK set it prints that value as one line once its window is on screen and the
// event queue is empty, as the program does.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void PrintWhenShown(QDialog& dialog, const std::string& mark) {
  QTimer::singleShot(0, &dialog, [&dialog, mark] {
    if (!dialog.windowHandle() || !dialog.windowHandle()->isExposed()) {
      QTimer::singleShot(5, &dialog, [&dialog, mark] { PrintWhenShown(dialog, mark); });
      return;
    }
    std::fputs((mark + "\n").c_str(), stdout);
    std::fflush(stdout);
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QDialog dialog;
  dialog.setWindowTitle(QStringLiteral("startup floor"));
  dialog.setFixedSize(800, 600);
  dialog.show();
  const char* mark = std::getenv("LINDRO_READY_MARK");
  if (mark && *mark) PrintWhenShown(dialog, mark);
  return app.exec();
}

#include "mainwnd/startup_services.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <malloc.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QSocketNotifier>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

#include <systemd/sd-daemon.h>

#include "app/application.h"
#include "app/message_box.h"
#include "app/termination.h"

// Last: its macros would meet the names of the headers above.
#include <X11/Xlib.h>

bool MessageBoxPrompt::AskYesNo(const std::wstring& text, const std::wstring& caption) {
  return ShowMessageBox(nullptr, text, caption, msgbox::kYesNo | msgbox::kDefButton1) == msgbox::kIdYes;
}

bool MessageBoxPrompt::AskYesNoWarning(const std::wstring& text, const std::wstring& caption) {
  return ShowMessageBox(nullptr, text, caption, msgbox::kYesNo | msgbox::kIconWarning | msgbox::kDefButton1) ==
         msgbox::kIdYes;
}

void MessageBoxPrompt::Tell(const std::wstring& text, const std::wstring& caption) {
  ShowMessageBox(nullptr, text, caption, msgbox::kOk);
}

bool WindowsAreSeen() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

namespace {

// Runs the box until it is answered or the program is told to end; true for Yes or OK.
bool RunPlainBox(QMessageBox::Icon icon, const std::wstring& text, const std::wstring& caption,
                 QMessageBox::StandardButtons buttons) {
  if (termination::Requested()) return false;
  QMessageBox box(icon, QString::fromStdWString(caption), QString::fromStdWString(text), buttons);
  box.setTextFormat(Qt::PlainText);
  box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Wide enough that a path or a command keeps to one line where the screen allows.
  if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) {
    int widest = 0;
    for (const QString& line : box.text().split(u'\n'))
      widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() * 2 / 3 : 640;
    label->setMinimumWidth(std::min(widest + label->fontMetrics().averageCharWidth(), room));
  }
  std::unique_ptr<QSocketNotifier> notifier;
  if (termination::ReadFd() >= 0) {
    notifier = std::make_unique<QSocketNotifier>(termination::ReadFd(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, &box, [&box] {
      termination::Drain();
      box.done(QMessageBox::No);
    });
  }
  const int answer = box.exec();
  return !termination::Requested() && (answer == QMessageBox::Yes || answer == QMessageBox::Ok);
}

}  // namespace

bool PlainMessageBoxPrompt::AskYesNo(const std::wstring& text, const std::wstring& caption) {
  return RunPlainBox(QMessageBox::Question, text, caption, QMessageBox::Yes | QMessageBox::No);
}

void PlainMessageBoxPrompt::Tell(const std::wstring& text, const std::wstring& caption) {
  RunPlainBox(QMessageBox::Critical, text, caption, QMessageBox::Ok);
}

namespace {

// The watcher's application while it lives, and the message handler it took over from.
CLindroApp* g_lostDisplayApp = nullptr;
QtMessageHandler g_previousHandler = nullptr;
XIOErrorHandler g_previousXlibHandler = nullptr;
// Set when the GUI thread starts the end after a lost display.
std::atomic<bool> g_lostDisplayEnding{false};
// The exit status of the first save after the display went, once it is known.
std::atomic<int> g_lostDisplaySaved{-1};

bool X11ConnectionBroken() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  return connection && xcb_connection_has_error(connection) != 0;
}

// Ends the process without running exit handlers or destructors: the program's end already ran.
[[noreturn]] void EndProcess(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

int StatusSoFar() {
  const int saved = g_lostDisplaySaved.load();
  return saved >= 0 ? saved : CLindroApp::kExitDataNotSaved;
}

// A thread that waits on one the end cannot stop keeps the process from ending: after the limit
// it ends all the same.
void StartLostDisplayLimit() {
  static std::once_flag started;
  std::call_once(started, [] {
    std::thread([] {
      std::this_thread::sleep_for(std::chrono::seconds(SessionEndWatcher::kLostDisplayEndLimitSeconds));
      std::fputs("Corvel: the program's threads did not end in time after the display went away\n", stderr);
      EndProcess(StatusSoFar());
    }).detach();
  });
}

// The display is gone, and whoever noticed would end the process with exit() once this returned:
// it never returns. The GUI thread ends the program and the process; told again while that end
// runs (something reached for the display), it ends the process at once with the status of the
// first save. Another thread waits for the GUI thread, which meets the broken connection on its
// next pass through the event loop.
[[noreturn]] void EndForLostDisplay() {
  StartLostDisplayLimit();
  if (QThread::currentThread() != QCoreApplication::instance()->thread())
    for (;;) ::pause();
  if (g_lostDisplayEnding.exchange(true)) {
    std::fputs("Corvel: the end after the lost display reached for the display; the process ends now\n", stderr);
    EndProcess(StatusSoFar());
  }
  std::fputs("Corvel: the display went away; the program ends\n", stderr);
  EndProcess(g_lostDisplayApp->EndWithoutEventLoop([](int status) { g_lostDisplaySaved = status; }));
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (g_previousHandler) g_previousHandler(type, context, text);
  // Qt's xcb platform says this just before it calls exit().
  if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke")) && g_lostDisplayApp &&
      X11ConnectionBroken())
    EndForLostDisplay();
}

// Xlib's handler of a broken connection (Qt's display is Xlib's too, and the idle time is read
// through it): the one Qt sets, and Xlib's own after it, end the process with exit().
int OnXlibIoError(Display*) {
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) std::fputs("Corvel: the X11 connection broke\n", stderr);
  EndForLostDisplay();
}

}  // namespace

SessionEndWatcher::SessionEndWatcher(CLindroApp& app) : app_(app) {
  g_lostDisplayApp = &app;
  g_previousHandler = qInstallMessageHandler(OnQtMessage);
  if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
    if (x11->display()) g_previousXlibHandler = XSetIOErrorHandler(OnXlibIoError);
#ifndef QT_NO_SESSIONMANAGER
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { app_.OnQueryEndSession(); });
#endif
  if (termination::ReadFd() >= 0) {
    notifier_ = std::make_unique<QSocketNotifier>(termination::ReadFd(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
      termination::Drain();
      app_.OnTerminationRequest();
    });
  }
}

SessionEndWatcher::~SessionEndWatcher() {
  if (g_previousXlibHandler) XSetIOErrorHandler(g_previousXlibHandler);
  g_previousXlibHandler = nullptr;
  qInstallMessageHandler(g_previousHandler);
  g_previousHandler = nullptr;
  g_lostDisplayApp = nullptr;
}

namespace {

bool AWindowIsExposed() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->isVisible() && widget->windowHandle() && widget->windowHandle()->isExposed()) return true;
  return false;
}

constexpr int kReleaseStartupMemoryMs = 1000;

// A zero timer runs once the queue is empty: the start-up's own posted work is done by then.
void PrintReadyMarkWhenShown(const std::string& mark) {
  QTimer::singleShot(0, [mark] {
    if (!AWindowIsExposed()) {
      QTimer::singleShot(5, [mark] { PrintReadyMarkWhenShown(mark); });
      return;
    }
    std::fputs((mark + "\n").c_str(), stdout);
    std::fflush(stdout);
  });
}

}  // namespace

void NotifyReadyForCalls() { sd_notify(0, "READY=1"); }

void NotifyProgramReady() {
  const char* mark = std::getenv("LINDRO_READY_MARK");
  if (mark && *mark) PrintReadyMarkWhenShown(mark);
  // The start-up reads whole files and decodes pictures through buffers it frees again, which the
  // heap would keep for as long as the program runs: a moment after its queued work and the first
  // paint, the free pages go back to the system.
  QTimer::singleShot(0, [] { QTimer::singleShot(kReleaseStartupMemoryMs, [] { malloc_trim(0); }); });
}

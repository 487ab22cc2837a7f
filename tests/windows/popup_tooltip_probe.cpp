// Run by the popup's tooltip test on a private X server with a window manager, in each language: a
// call comes while the user works in another program (this probe run as "--other-program", a
// window that the window manager makes active), so the incoming-call popup shows without being
// active. The mouse pointer is moved onto the caller's line the popup cuts (a card with a long
// Chinese name) and onto each of its two buttons. For each the screen is pictured: the tooltip
// counts as shown when the picture holds its window, drawn where the tooltip stands, and did not
// before the pointer came. Pictures go to screenshots/windows/popup-tip-<what>-<language>.png.
// Exits 0 when every tooltip showed, 1 when one did not (each is printed), 2 when it never got
// that far.
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QToolTip>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings.h"
#include "contacts/card_manager.h"
#include "mainwnd/incoming_call_dlg.h"
#include "mainwnd/lindro_dlg.h"
#include "media/records/call_register.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "support/xvfb_server.h"
#include "ui/painted_text.h"
#include "ui/skinned_button.h"
#include "windows/program_windows.h"
#include "windows/x_windows.h"

namespace {

using lindro::test::ProgramSession;
namespace x11 = lindro::test::x11;

constexpr int kWaitMs = lindro::test::kEventDeadlineMs;
constexpr char kOtherProgram[] = "--other-program";
// The caller's card: a name far longer than the popup's line.
constexpr wchar_t kLongName[] =
    L"\u6df1\u5733\u5e02\u5357\u5c71\u533a\u79d1\u6280\u56ed\u56fd\u9645\u8d38\u6613\u53d1\u5c55\u6709\u9650\u516c"
    L"\u53f8\u6b27\u9633\u5fd7\u8fdc";
constexpr char kNumber[] = "075586001234";

// The window the window manager names active, 0 for none.
Window ActiveWindow(Display* display) {
  const Atom atom = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
  if (atom == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  Window active = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1, False, XA_WINDOW, &type, &format, &items,
                         &after, &data) == Success &&
      items == 1 && format == 32)
    active = static_cast<Window>(reinterpret_cast<unsigned long*>(data)[0]);
  if (data) XFree(data);
  return active;
}

// Another program's window is the active one: not a window of this process.
bool AnotherProgramIsActive(Display* display) {
  const Window active = ActiveWindow(display);
  if (active == 0 || QApplication::activeWindow() != nullptr) return false;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->testAttribute(Qt::WA_WState_Created) && static_cast<Window>(window->winId()) == active) return false;
  return true;
}

bool WaitFor(const std::function<bool()>& condition) {
  QElapsedTimer waited;
  waited.start();
  while (!condition()) {
    if (waited.elapsed() > kWaitMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The user moves the mouse there (global): xdotool moves the pointer as a mouse does, so that the
// window under it hears of it as of any move of the user's.
bool MovePointer(const QPoint& to) {
  static const std::optional<std::filesystem::path> xdotool = lindro::test::XvfbServer::FindOnPath("xdotool");
  if (!xdotool) return false;
  lindro::test::ChildProcess move({xdotool->string(), "mousemove", std::to_string(to.x()), std::to_string(to.y())});
  if (!lindro::test::ExitedWith(move.Wait(std::chrono::milliseconds(kWaitMs)), 0)) return false;
  return WaitFor([&] { return QCursor::pos() == to; });
}

// The tooltip window on show, or null.
QWidget* ShownToolTip() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->windowType() == Qt::ToolTip && window->isVisible()) return window;
  return nullptr;
}

QImage ScreenPicture() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// How much of the area of the screen's picture the image covers, pixel for pixel (0 to 1).
double Likeness(const QImage& screen, const QRect& area, const QImage& image) {
  const QImage drawn = image.convertToFormat(QImage::Format_RGB32);
  int same = 0, all = 0;
  for (int y = 0; y < area.height() && y < drawn.height(); ++y)
    for (int x = 0; x < area.width() && x < drawn.width(); ++x) {
      const QPoint at = area.topLeft() + QPoint(x, y);
      if (!screen.rect().contains(at)) continue;
      ++all;
      const QRgb a = screen.pixel(at), b = drawn.pixel(x, y);
      if (std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
          std::abs(qBlue(a) - qBlue(b)) <= 8)
        ++same;
    }
  return all == 0 ? 0 : static_cast<double>(same) / all;
}

// What the tooltip of one place of the popup showed.
struct Hover {
  std::string what;
  bool shown = false;
  std::string fault;
};

class Probe {
 public:
  Probe(Display* display, const lindro::test::WindowLanguage& language) : display_(display), language_(language) {}

  // The pointer onto the place (global); whether the screen then shows a tooltip there.
  Hover HoverOver(IncomingCallDlg& popup, const std::string& what, const QPoint& place, const QPoint& away) {
    Hover hover{what, false, {}};
    // From elsewhere, with no tooltip up.
    QToolTip::hideText();
    if (!MovePointer(away)) {
      hover.fault = "the pointer could not be moved (xdotool)";
      return hover;
    }
    WaitFor([] { return ShownToolTip() == nullptr; });
    ProgramSession::Settle();
    if (!AnotherProgramIsActive(display_)) {
      hover.fault = "another program's window is not the active one";
      return hover;
    }
    const QImage before = ScreenPicture();
    MovePointer(place);
    // Decided by the screen's picture: the tooltip's window is drawn there, and was not before.
    QImage after;
    QRect tipArea;
    const bool seen = WaitFor([&] {
      QWidget* tip = ShownToolTip();
      if (!tip) return false;
      tipArea = tip->frameGeometry();
      after = ScreenPicture();
      return Likeness(after, tipArea, tip->grab().toImage()) >= 0.9;
    });
    if (after.isNull()) after = ScreenPicture();
    hover.shown = seen && Likeness(before, tipArea, after.copy(tipArea)) < 0.7;
    if (!seen)
      hover.fault = "no tooltip on the screen while the pointer rests there";
    else if (!hover.shown)
      hover.fault = "the screen looked the same before the pointer came";
    if (popup.isActiveWindow())
      hover.fault += (hover.fault.empty() ? "" : "; ") + std::string("the popup became active");
    const std::filesystem::path folder = lindro::test::DistDir().parent_path() / "screenshots" / "windows";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / ("popup-tip-" + what + "-" + language_.name + ".png")).string();
    if (!after.save(QString::fromStdString(file), "PNG")) std::printf("no picture %s\n", file.c_str());
    QToolTip::hideText();
    MovePointer(away);
    return hover;
  }

 private:
  Display* display_;
  const lindro::test::WindowLanguage& language_;
};

// Another program: a window with a text, shown and left to the window manager, until it is ended.
int RunOtherProgram(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Another program"));
  auto* text = new QPlainTextEdit(&window);
  text->setPlainText(QStringLiteral("The user works here while a call comes."));
  text->setGeometry(10, 10, 580, 380);
  window.setGeometry(40, 40, 600, 400);
  window.show();
  window.activateWindow();
  text->setFocus();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == kOtherProgram) return RunOtherProgram(argc, argv);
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
  if (!x11::AwaitWindowManager(display, lindro::test::kEventDeadline)) {
    std::printf("no window manager on the display\n");
    return 2;
  }

  std::vector<Hover> hovers;
  bool reached = true;
  for (const lindro::test::WindowLanguage& language : lindro::test::kWindowLanguages) {
    ProgramSession session(language);
    // The user turns to another program.
    lindro::test::ChildProcess other({QCoreApplication::applicationFilePath().toStdString(), kOtherProgram});
    if (!WaitFor([&] { return AnotherProgramIsActive(display); })) {
      std::printf("%s: the other program's window never became the active one\n", language.name);
      reached = false;
      break;
    }
    auto card = std::make_unique<CardInfo>();
    card->name = kLongName;
    card->cardType = kCardNormal;
    card->SetField(kFieldOffice1, std::string(kNumber));
    CardInfo* caller = card.get();
    GetCardManager().AddCard(std::move(card));
    CallRegister entry;
    entry.StoreNumber(kNumber);
    CurrentSettings().sp_showsmallwinoncallin = true;
    IncomingCallDlg* popup = session.main().incomingCallPopup();
    bool looked = false;
    session.Expect([&](QWidget&) {
      looked = true;
      // Up on the screen, without having been made active.
      if (!WaitFor([&] { return popup->windowHandle() && popup->windowHandle()->isExposed(); })) return;
      Probe probe(display, language);
      const QPoint away(340, 240);  // the other program's text
      QPoint line;
      for (const PaintedText& text : popup->PaintedTexts())
        if (text.shown != text.text) line = popup->mapToGlobal(text.box.center());
      if (line.isNull()) {
        hovers.push_back({std::string("caller-") + language.name, false, "the caller's line is not cut"});
      } else {
        hovers.push_back(probe.HoverOver(*popup, "caller", line, away));
      }
      for (const auto& [what, button] : {std::pair<const char*, SkinnedButton*>{"card", popup->viewCardButton()},
                                         {"notes", popup->duvozNoteButton()}})
        hovers.push_back(probe.HoverOver(*popup, what, button->mapToGlobal(button->rect().center()), away));
      for (Hover& hover : hovers)
        if (hover.what.find('-') == std::string::npos) hover.what += std::string("-") + language.name;
    });
    if (!session.Run([&] {
          popup->SetCard(caller);
          popup->SetCallRegister(&entry);
          popup->SetCallState(2, kNumber);
        }) ||
        !looked) {
      std::printf("%s: the popup never showed\n", language.name);
      reached = false;
    }
    popup->SetCallState(0, "");
    caller->removed = true;
    GetCardManager().PurgeRemovedCards();
  }

  int failed = 0;
  for (const Hover& hover : hovers) {
    if (hover.shown && hover.fault.empty()) continue;
    ++failed;
    std::printf("the tooltip over the popup's %s: %s\n", hover.what.c_str(), hover.fault.c_str());
  }
  std::printf("%zu tooltips hovered, %d not shown\n", hovers.size(), failed);
  XCloseDisplay(display);
  std::fflush(stdout);
  if (!reached || hovers.size() != 9) return failed ? 1 : 2;
  return failed ? 1 : 0;
}

// Run by the centring test on a private X server with a window manager: dialogs are opened from
// the windows that open them in the program (the settings dialog on several pages, and from it the
// greeting and SMS-tone choosers; the new-card dialog, and from it the category picker; the
// account profile; the assistant's service-number and reminder editors), several rounds with the
// main window in other places, after the Network module was shown once. Each dialog and its owner
// are measured on the X windows once the window manager has framed both; then every combo box list,
// date picker and button menu of the dialog is opened, and of the main window with a module view
// and its menu button, and measured on the X windows too. Exits 0 when every dialog lies wholly in
// the work area, centred on its owner's frame (moved only as far as the work area asks), and off
// its owner's title bar, and every popup touches its control; otherwise prints each fault and exits
// 1 (2 when it never got that far).
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "batch/business_assistant_model.h"
#include "contacts/card_dialog_model.h"
#include "contacts/dialogs/card_manager_dlg.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/rules/set_page_rules.h"
#include "mainwnd/settings/set_page_ring_rec.h"
#include "mainwnd/settings/set_page_sms.h"
#include "sms/network_manager.h"
#include "support/test_support.h"
#include "ui/skinned_dialog.h"
#include "windows/program_windows.h"
#include "windows/x_windows.h"

namespace {

using lindro::test::DescribeWidget;
using lindro::test::ProgramSession;
namespace x11 = lindro::test::x11;

// How far a dialog may lie from where it belongs, in pixels.
constexpr double kTolerance = 3;
constexpr int kRounds = 4;
constexpr int kWaitMs = lindro::test::kEventDeadlineMs;

// Our own connection to the display: what the window manager does to the program's windows
// reaches it as events, which wake the wait below.
class Watcher {
 public:
  explicit Watcher(Display* display) : display_(display), notifier_(ConnectionNumber(display), QSocketNotifier::Read) {
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask | PropertyChangeMask);
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { Drain(); });
  }

  void Watch(QWidget& window) {
    XSelectInput(display_, static_cast<Window>(window.winId()), StructureNotifyMask | PropertyChangeMask);
    XFlush(display_);
  }

  // Runs the program's events until condition holds or the time is up; the last answer.
  template <class Condition>
  auto WaitFor(Condition condition, int milliseconds) -> decltype(condition()) {
    QElapsedTimer waited;
    waited.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(milliseconds);
    for (;;) {
      auto answer = condition();
      if (answer || waited.elapsed() >= milliseconds) return answer;
      // Events read while asking are looked at again at once.
      if (Drain()) continue;
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  }

  // The window as its manager shows it, once it has framed it.
  std::optional<x11::ManagedWindow> Framed(QWidget& window) {
    Watch(window);
    return WaitFor([&] { return x11::Managed(display_, static_cast<Window>(window.winId())); }, kWaitMs);
  }

 private:
  bool Drain() {
    bool any = false;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      any = true;
    }
    return any;
  }

  Display* display_;
  QSocketNotifier notifier_;
};

std::string Describe(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at (" + std::to_string(r.x()) + ", " +
         std::to_string(r.y()) + ")";
}

// One dialog over its owner, as measured.
struct Measured {
  std::string name;
  x11::ManagedWindow owner;
  x11::ManagedWindow dialog;
  int ownerTitleBar;  // the height of the owner's title bar, from the top of its own area
};

// What is wrong with the dialog's place.
std::vector<std::string> Faults(const Measured& m, const QRect& work) {
  std::vector<std::string> faults;
  const QRect& d = m.dialog.frame;
  const QRect& o = m.owner.frame;
  const std::string where = m.name + ": the dialog " + Describe(d) + ", its owner " + Describe(o) + ": ";
  if (!work.contains(d)) faults.push_back(where + "leaves the work area " + Describe(work));
  // Centred on the owner, then moved the least that keeps it in the work area.
  const double centredX = o.x() + o.width() / 2.0 - d.width() / 2.0;
  const double centredY = o.y() + o.height() / 2.0 - d.height() / 2.0;
  const double wantX = std::max<double>(work.x(), std::min<double>(centredX, work.x() + work.width() - d.width()));
  const double wantY = std::max<double>(work.y(), std::min<double>(centredY, work.y() + work.height() - d.height()));
  if (std::abs(d.x() - wantX) > kTolerance || std::abs(d.y() - wantY) > kTolerance)
    faults.push_back(where + "is not centred on its owner: its top-left belongs at (" +
                     std::to_string(static_cast<int>(std::lround(wantX))) + ", " +
                     std::to_string(static_cast<int>(std::lround(wantY))) + ")");
  const int titleBarBottom = m.owner.client.y() + m.ownerTitleBar;
  if (d.y() < titleBarBottom && d.y() + d.height() > o.y())
    faults.push_back(where + "covers " + std::to_string(titleBarBottom - d.y()) + " px of its owner's title bar");
  return faults;
}

// A popup (a combo box's list, a date picker's calendar, a menu) and the control it belongs to, in
// root coordinates as the X server shows them.
struct MeasuredPopup {
  std::string name;
  QRect control;
  QRect popup;
};

// A popup opens at its control: over it, or beside it with at most a pixel between them.
std::vector<std::string> Faults(const MeasuredPopup& m) {
  if (m.popup.adjusted(-2, -2, 2, 2).intersects(m.control)) return {};
  return {m.name + ": the popup " + Describe(m.popup) + " does not touch its control " + Describe(m.control)};
}

// The shown button with the control id.
QAbstractButton* Button(QWidget& in, int id) {
  QAbstractButton* found = nullptr;
  for (QAbstractButton* button : in.findChildren<QAbstractButton*>(QString::number(id)))
    if (!found || (button->isVisible() && !found->isVisible())) found = button;
  return found;
}

class Probe {
 public:
  Probe(Display* display, ProgramSession& session) : display_(display), watcher_(display), session_(session) {}

  // One round: every dialog from its owner, the main window where it stands now.
  void Round(int round) {
    const std::string tag = " (round " + std::to_string(round + 1) + ")";
    OnSettingsPage(SettingsPageKind::RingRec, [&](QWidget& settings) {
      MeasurePair("settings dialog" + tag, session_.main(), settings, MainTitleBar());
      if (QAbstractButton* memo = Button(settings, CSetPageRingRecPage::kUseMemo); memo && !memo->isChecked())
        memo->click();
      OpenFrom(settings, CSetPageRingRecPage::kGreetingMore, "greeting chooser" + tag, SkinnedTitleBar());
    });
    OnSettingsPage(SettingsPageKind::Sms, [&](QWidget& settings) {
      MeasurePair("settings dialog on the telecom page" + tag, session_.main(), settings, MainTitleBar());
      if (QAbstractButton* note = Button(settings, CSetPageSMSPage::kUseNote); note && !note->isChecked())
        note->click();
      OpenFrom(settings, CSetPageSMSPage::kMore, "SMS-tone chooser" + tag, SkinnedTitleBar());
    });
    for (const auto& [kind, page] : {std::pair{SettingsPageKind::Interface, "the interface page"},
                                     std::pair{SettingsPageKind::NetPhone, "the IP phone page"},
                                     std::pair{SettingsPageKind::Storage, "the storage page"}})
      OnSettingsPage(kind, [&, page = std::string(page)](QWidget& settings) {
        MeasurePair("settings dialog on " + page + tag, session_.main(), settings, MainTitleBar());
      });
    AssistantEditor(0, "service-number editor" + tag);
    AssistantEditor(1, "reminder editor" + tag, "reminder-open-list-round" + std::to_string(round + 1) + "-en.png");
    MainWindowPopups(tag);
    session_.main().ShowModule(1);
    ProgramSession::Settle();
    if (QWidget* cards = session_.main().EnsureModuleView(1)) {
      Expect(*cards, cardmanagerid::kNewCard, [&](QWidget& card) {
        MeasurePair("new-card dialog" + tag, session_.main(), card, MainTitleBar());
        OpenFrom(card, cardctl::kSelectClass, "category picker" + tag, SkinnedTitleBar());
      });
    } else {
      Missing("the cards view");
    }
    session_.main().ShowModule(0);
    session_.Expect(
        [&](QWidget& profile) { MeasurePair("account profile" + tag, session_.main(), profile, MainTitleBar()); });
    const bool shown = session_.Run([&] {
      GetNetworkManager().SetLoginResult(0);
      session_.main().ShowAccountDialog(&session_.main());
      GetNetworkManager().SetLoginResult(1);
    });
    if (!shown) Missing("the account profile");
  }

  // The main window with the call history (its search pane's lists), and its menu button's menu.
  void MainWindowPopups(const std::string& tag) {
    session_.main().ShowModule(2);
    ProgramSession::Settle();
    OpenPopups(session_.main(), "main window with the call history" + tag);
    if (QAbstractButton* menu = Button(session_.main(), kMenuButton))
      MenuFrom(*menu, "main window: the menu button's menu" + tag, [menu] { menu->click(); });
    else
      Missing("the main window's menu button");
    session_.main().ShowModule(0);
    ProgramSession::Settle();
  }

  // The assistant's editor of a category, from its New button.
  void AssistantEditor(int category, const std::string& name, const std::string& picture = {}) {
    session_.main().ShowModule(5);
    ProgramSession::Settle();
    QWidget* view = session_.main().EnsureModuleView(5);
    auto* tree = view ? view->findChild<QTreeWidget*>() : nullptr;
    if (!tree || tree->topLevelItemCount() <= category) return Missing("the assistant's categories");
    tree->setCurrentItem(tree->topLevelItem(category));
    ProgramSession::Settle();
    picture_ = picture;
    Expect(*view, busid::kNew,
           [&, name](QWidget& editor) { MeasurePair(name, session_.main(), editor, MainTitleBar()); });
    picture_.clear();
    session_.main().ShowModule(0);
    ProgramSession::Settle();
  }

  // Moves the main window and waits until its manager shows it there.
  bool PlaceMain(const QPoint& at) {
    session_.main().move(at);
    watcher_.Watch(session_.main());
    return watcher_.WaitFor(
        [&] {
          std::optional<x11::ManagedWindow> main = x11::Managed(display_, static_cast<Window>(session_.main().winId()));
          return main && main->frame.topLeft() == at;
        },
        kWaitMs);
  }

  std::optional<x11::ManagedWindow> MainNow() { return watcher_.Framed(session_.main()); }

  const std::vector<Measured>& measured() const { return measured_; }
  const std::vector<MeasuredPopup>& popups() const { return popups_; }
  const std::vector<std::string>& missing() const { return missing_; }

 private:
  static constexpr int kMenuButton = 1417;

  int MainTitleBar() const { return session_.main().control(mainid::kModuleFrame)->y(); }
  static int SkinnedTitleBar() { return SkinWindowHandler::kCaptionHeight; }

  void Missing(const std::string& what) { missing_.push_back(what); }

  void MeasurePair(const std::string& name, QWidget& owner, QWidget& dialog, int ownerTitleBar) {
    std::optional<x11::ManagedWindow> d = watcher_.Framed(dialog);
    std::optional<x11::ManagedWindow> o = watcher_.Framed(owner);
    if (!d || !o) {
      Missing(name + " (never framed by the window manager)");
      return;
    }
    measured_.push_back({name, *o, *d, ownerTitleBar});
    OpenPopups(dialog, name);
  }

  // What the X server shows of the widget: its area in root coordinates, once its window is
  // viewable; never what the toolkit believes of it.
  std::optional<QRect> OnScreen(QWidget& widget) {
    QWidget* window = widget.window();
    if (!window->testAttribute(Qt::WA_WState_Created)) return std::nullopt;
    const auto id = static_cast<Window>(window->winId());
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, id, &attributes) || attributes.map_state != IsViewable) return std::nullopt;
    Window child = 0;
    int x = 0, y = 0;
    if (!XTranslateCoordinates(display_, id, DefaultRootWindow(display_), 0, 0, &x, &y, &child)) return std::nullopt;
    return QRect(QPoint(x, y) + widget.mapTo(window, QPoint(0, 0)), widget.size());
  }

  // The popup shown for the control, measured once the X server shows it.
  void MeasurePopup(const std::string& name, QWidget& control, QWidget& popup) {
    const std::optional<QRect> shown = watcher_.WaitFor([&] { return OnScreen(popup); }, kWaitMs);
    const std::optional<QRect> at = OnScreen(control);
    if (!shown || !at) return Missing(name + " (never shown)");
    popups_.push_back({name, *at, *shown});
  }

  // A menu that runs its own loop: measured from inside it, then closed.
  void MenuFrom(QWidget& control, const std::string& name, const std::function<void()>& open) {
    bool seen = false;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || seen) return;
      seen = true;
      MeasurePopup(name, control, *menu);
      menu->close();
    });
    look.start();
    open();
    look.stop();
    if (!seen) Missing(name + " (no menu opened)");
    ProgramSession::Settle();
  }

  // Every combo box list, date picker and button menu of the window, opened one by one once the
  // program has seen the window on the screen (a user cannot click it before).
  void OpenPopups(QWidget& window, const std::string& name) {
    if (!watcher_.WaitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, kWaitMs))
      return Missing(name + " (never shown to the program)");
    for (QComboBox* combo : window.findChildren<QComboBox*>()) {
      if (!combo->isVisible() || !combo->isEnabled() || combo->count() == 0 || combo->window() != &window) continue;
      combo->showPopup();
      MeasurePopup(name + ": the list of " + DescribeWidget(combo), *combo, *combo->view()->window());
      if (!picture_.empty()) {
        // The screen with the first list open, to look at.
        ProgramSession::Settle();
        const std::filesystem::path folder = lindro::test::DistDir().parent_path() / "screenshots" / "windows";
        std::filesystem::create_directories(folder);
        if (QScreen* screen = QApplication::primaryScreen())
          screen->grabWindow(0).save(QString::fromStdString((folder / picture_).string()), "PNG");
        picture_.clear();
      }
      combo->hidePopup();
      ProgramSession::Settle();
    }
    for (QDateTimeEdit* date : window.findChildren<QDateTimeEdit*>()) {
      if (!date->isVisible() || !date->isEnabled() || !date->calendarPopup() || date->window() != &window) continue;
      // The calendar opens from the arrow at the field's right end.
      QTest::mousePress(date, Qt::LeftButton, {}, QPoint(date->width() - 6, date->height() / 2));
      QWidget* calendar = date->calendarWidget() ? date->calendarWidget()->window() : nullptr;
      if (!calendar || !calendar->isVisible()) {
        Missing(name + ": the calendar of " + DescribeWidget(date));
        continue;
      }
      MeasurePopup(name + ": the calendar of " + DescribeWidget(date), *date, *calendar);
      calendar->close();
      ProgramSession::Settle();
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
      QMenu* menu = nullptr;
      if (auto* push = qobject_cast<QPushButton*>(button)) menu = push->menu();
      if (auto* tool = qobject_cast<QToolButton*>(button)) menu = tool->menu();
      if (!menu || !button->isVisible() || !button->isEnabled() || button->window() != &window) continue;
      MenuFrom(*button, name + ": the menu of " + DescribeWidget(button), [button] {
        if (auto* push = qobject_cast<QPushButton*>(button)) push->showMenu();
        if (auto* tool = qobject_cast<QToolButton*>(button)) tool->showMenu();
      });
    }
  }

  void OnSettingsPage(SettingsPageKind kind, std::function<void(QWidget&)> handle) {
    const std::vector<SettingsPageEntry> pages = SettingsPageList(session_.main().switches());
    int page = -1;
    for (size_t i = 0; i < pages.size(); ++i)
      if (pages[i].kind == kind) page = static_cast<int>(i);
    if (page < 0) return Missing("a settings page");
    session_.Expect(std::move(handle));
    if (!session_.Run([&] { session_.main().OpenSettingsDialog(page); })) Missing("the settings dialog");
  }

  void Expect(QWidget& in, int id, std::function<void(QWidget&)> handle) {
    QAbstractButton* button = Button(in, id);
    if (!button || !button->isEnabled()) return Missing("button " + std::to_string(id));
    // A click makes the button's window the active one, before its dialog opens.
    QWidget* window = button->window();
    window->activateWindow();
    watcher_.WaitFor([window] { return QApplication::activeWindow() == window; }, kWaitMs);
    session_.Expect(std::move(handle));
    if (!session_.Run([button] { button->click(); })) Missing("the window of button " + std::to_string(id));
  }

  void OpenFrom(QWidget& owner, int id, const std::string& name, int ownerTitleBar) {
    Expect(owner, id, [&, name, ownerTitleBar](QWidget& dialog) { MeasurePair(name, owner, dialog, ownerTitleBar); });
  }

  Display* display_;
  Watcher watcher_;
  ProgramSession& session_;
  std::vector<Measured> measured_;
  std::vector<MeasuredPopup> popups_;
  // The file of a picture of the screen with the next combo box list open; empty for none.
  std::string picture_;
  std::vector<std::string> missing_;
};

}  // namespace

int main(int argc, char** argv) {
  // Folders of its own for the whole process: the program's stores save at exit, after main has
  // returned, and must not write into the folders of the test that started the probe.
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

  int result = 2;
  {
    ProgramSession session(lindro::test::kWindowLanguages[0]);
    Probe probe(display, session);
    const QRect work = x11::WorkArea(display);
    std::optional<x11::ManagedWindow> main = probe.MainNow();
    if (!main) {
      std::printf("the main window was never framed by the window manager\n");
    } else {
      // Where the window manager put it, at the work area's far corner, near its near one.
      const QSize size = main->frame.size();
      const QPoint places[kRounds - 1] = {
          {work.x() + work.width() - size.width(), work.y() + work.height() - size.height()},
          {work.x() + 137, work.y() + 61},
          {work.x() + (work.width() - size.width()) / 3, work.y() + work.height() - size.height()}};
      // As a user meets it: the Network module was shown once in the run.
      session.main().ShowModule(6);
      ProgramSession::Settle();
      session.main().ShowModule(0);
      ProgramSession::Settle();
      for (int round = 0; round < kRounds; ++round) {
        if (round > 0 && !probe.PlaceMain(places[round - 1]))
          std::printf("the main window did not move to round %d's place\n", round + 1);
        probe.Round(round);
      }
      std::vector<std::string> faults;
      for (const Measured& m : probe.measured())
        for (std::string& fault : Faults(m, work)) faults.push_back(std::move(fault));
      for (const MeasuredPopup& m : probe.popups())
        for (std::string& fault : Faults(m)) faults.push_back(std::move(fault));
      for (const std::string& fault : faults) std::printf("%s\n", fault.c_str());
      for (const std::string& what : probe.missing()) std::printf("never measured: %s\n", what.c_str());
      std::printf("%zu dialogs and %zu popups measured, %zu faults\n", probe.measured().size(), probe.popups().size(),
                  faults.size());
      if (probe.missing().empty())
        result = faults.empty() ? 0 : 1;
      else if (!faults.empty())
        result = 1;
    }
  }
  XCloseDisplay(display);
  std::fflush(stdout);
  return result;
}

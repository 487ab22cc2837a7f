/*
 * Drives the main window through its tray icon, commands, menu items and activation, and checks
 * visibility, window flags, focus, tool tips and settings. A fake tray records what the window
 * tells it, while the tests raise its clicks by hand. The same fixture runs on Qt's own loop or on
 * a manual one, where delays such as that of the tray menu pass on a virtual clock. The start-up
 * password check is process-wide state that decides whether the window may show at all, so the
 * tests pass it explicitly or let the post-start steps do it, and the fixture resets it on both
 * sides.
 */
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include <memory>
#include <string>
#include <vector>

#include "app/funccfg.h"
#include "app/password_gates.h"
#include "app/settings.h"
#include "mainwnd/fake_logic.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/main_dialog_fixture.h"
#include "support/test_support.h"
#include "ui/default_skin_fixture.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"

using lindro::test::MainDialogFixtureOn;
using namespace std::chrono_literals;

namespace {

// Stands in for the system tray: each call is written down as a line of text, and whether a tray
// exists is fixed at construction.
class FakeTray : public ITrayIcon {
 public:
  explicit FakeTray(bool available) : available_(available) {}
  bool Available() const override { return available_; }
  void Add(const std::wstring& tip) override { log->push_back(L"add:" + tip); }
  void Modify(const std::wstring& tip) override { log->push_back(L"modify:" + tip); }
  void Remove() override { log->push_back(L"remove"); }
  // Shared, so that a test can still read the log after the window has destroyed the icon.
  std::shared_ptr<std::vector<std::wstring>> log = std::make_shared<std::vector<std::wstring>>();

 private:
  bool available_;
};

// The loop type decides whose time the window's timers follow. The base class depends on that
// type, so its members need "this->" in here.
template <class Loop>
class WindowBehaviourOn : public MainDialogFixtureOn<Loop> {
 protected:
  WindowBehaviourOn() { GetPasswordGates().ResetStartupCheck(); }
  ~WindowBehaviourOn() override {
    GetPasswordGates().ResetStartupCheck();
    // A change of settings switches this process-wide flag on, so it is cleared for the next test.
    SetDataProtectionFlag(false);
  }
  void UseTray(bool available) {
    // Must be called before the window is built. The factory hands the icon to the window and
    // keeps two views of it: the shared log, which outlives the icon, and a plain pointer, which
    // is good only as long as the window holds the icon.
    this->given.trayIcon = [this, available](CLindroDlg&) {
      auto tray = std::make_unique<FakeTray>(available);
      trayLog = tray->log;
      icon = tray.get();
      return tray;
    };
  }
  std::shared_ptr<std::vector<std::wstring>> trayLog;
  FakeTray* icon = nullptr;
  std::vector<std::string> log;
};
using WindowBehaviourDialog = WindowBehaviourOn<platform::msgwin::QtLoop>;
// The window's timers on a virtual clock.
using WindowBehaviourTimed = WindowBehaviourOn<platform::msgwin::ManualLoop>;

TEST_F(WindowBehaviourDialog, TrayIsAddedWithTheTitleAndShowsTheWindowOnlyAfterTheStartupCheck) {
  UseTray(true);
  {
    CLindroDlg dialog(Services(log), registry);
    dialog.OnInitDialog();
    ASSERT_NE(icon, nullptr);
    ASSERT_GE(trayLog->size(), 2u);
    // The icon is added with an empty tip first; the title follows as a change.
    EXPECT_EQ((*trayLog)[0], L"add:");
    EXPECT_EQ((*trayLog)[1], L"modify:Corvel");

    // Before the start-up check the tray cannot show the window.
    icon->clicked(ITrayIcon::Click::kLeft);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_TRUE(StartupPasswordCheck());
    // A left click toggles: the first one shows the window, the next one hides it.
    icon->clicked(ITrayIcon::Click::kLeft);
    EXPECT_TRUE(dialog.isVisible());
    icon->clicked(ITrayIcon::Click::kLeft);
    EXPECT_FALSE(dialog.isVisible());

    // With a tray, hiding hides.
    dialog.ShowMainWindow(true);
    dialog.OnCommand(kCommandHide);
    EXPECT_FALSE(dialog.isVisible());
  }
  // The window is gone at the end of the block above, and taking the icon out of the tray was the
  // last thing it did with it.
  EXPECT_EQ(trayLog->back(), L"remove");
}

TEST_F(WindowBehaviourDialog, WithoutATrayHidingMinimises) {
  UseTray(false);
  CurrentSettings().sp_hideonstart = true;
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  ASSERT_TRUE(StartupPasswordCheck());
  EXPECT_FALSE(dialog.TrayAvailable());
  dialog.ShowMainWindow(true);
  dialog.OnCommand(kCommandHide);
  // Qt counts a minimised window as visible, so both hold; without a tray icon a truly hidden
  // window would give the user nothing to click.
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.isMinimized());
}

TEST_F(WindowBehaviourDialog, SkinItemsPastTheSkinCountDoNothingAndValidOnesSelectAndMark) {
  UseTray(true);
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  const std::vector<SkinNode> skins = SkinManager::ListSkins();
  ASSERT_FALSE(skins.empty());
  // A name that no skin has shows whether a command selected something.
  CurrentSettings().sp_skinname = L"none such";
  // Valid items run from kMenuSkinFirst to the skin count less one, so this is the first one past
  // the end.
  dialog.OnMenuCommand(kMenuSkinFirst + static_cast<int32_t>(skins.size()));
  EXPECT_EQ(CurrentSettings().sp_skinname, L"none such");
  dialog.OnMenuCommand(kMenuSkinFirst);
  EXPECT_EQ(CurrentSettings().sp_skinname, skins[0].GetName());
  EXPECT_TRUE(FindMenuItem(dialog.systemMenu(), kMenuSkinFirst)->checked);
  // A settings change switches data protection on.
  EXPECT_TRUE(GetDataProtectionFlag());
}

TEST_F(WindowBehaviourDialog, AlwaysOnTopAntiDisturbAndMusicModeCommands) {
  UseTray(true);
  CurrentSettings().sp_alwaysontop = false;
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  ASSERT_TRUE(StartupPasswordCheck());
  dialog.ShowMainWindow(true);
  // Qt hides a window whose flags change, so switching on-top means showing it again. The checks
  // below make sure that it comes back, and at the same place.
  const QPoint place = dialog.pos();

  dialog.OnCommand(kCommandAlwaysOnTop);
  EXPECT_TRUE(CurrentSettings().sp_alwaysontop);
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.pos(), place);
  // The tip names what the next click will do, not the present state.
  EXPECT_EQ(dialog.control(kCommandAlwaysOnTop)->toolTip(), "Disable always on top");

  dialog.OnCommand(kCommandAntiDisturb);
  EXPECT_TRUE(dialog.antiDisturb());
  EXPECT_EQ(static_cast<SkinnedButton*>(dialog.control(kCommandAntiDisturb))->GetCheck(), 1);
  EXPECT_EQ(dialog.control(kCommandAntiDisturb)->toolTip(), "Turn off Do Not Disturb");
  EXPECT_TRUE(SaveScreenshot(dialog, "main-dialog-on-top-anti-disturb.png"));

  ASSERT_NE(logic, nullptr);
  // Drops what the start sent, so that the count below covers this one command.
  logic->commands.clear();
  dialog.OnCommand(kCommandMusicMode);
  ASSERT_EQ(logic->commands.size(), 1u);
  EXPECT_EQ(logic->commands[0], (PhoneLogicCommand{CommandToggleMusicMode, 0}));

  dialog.OnCommand(kCommandAlwaysOnTop);
  dialog.OnCommand(kCommandAntiDisturb);
  EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(dialog.control(kCommandAlwaysOnTop)->toolTip(), "Enable always on top");
  EXPECT_EQ(dialog.control(kCommandAntiDisturb)->toolTip(), "Turn on Do Not Disturb");
}

TEST_F(WindowBehaviourTimed, TrayRightClickPopsTheSystemMenuUpAHundredMillisecondsLater) {
  UseTray(true);
  std::vector<QStringList> popups;
  // Takes the place of the real popup, which would wait for the user, and keeps the texts of the
  // items without the separators.
  given.menuPopup = [&popups](QMenu& menu, QPoint) {
    QStringList texts;
    for (QAction* action : menu.actions())
      if (!action->isSeparator()) texts << action->text();
    popups.push_back(texts);
  };
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  // The post-start checks (password, notices) are not what this test is about.
  dialog.messages().KillTimer(kTimerPostStart);
  ASSERT_NE(icon, nullptr);

  ASSERT_TRUE(StartupPasswordCheck());
  dialog.ShowMainWindow(true);
  icon->clicked(ITrayIcon::Click::kRight);
  loop.Advance(99ms);
  EXPECT_TRUE(popups.empty());
  loop.Advance(1ms);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_TRUE(popups[0].contains("&Close\tAlt+F4")) << popups[0].join('|').toStdString();
  EXPECT_TRUE(popups[0].contains("&Find\tCtrl+F"));
  loop.Advance(1000ms);
  EXPECT_EQ(popups.size(), 1u) << "once per click";

  // A second right click before the first popped up gives one menu, 100 ms after the last.
  icon->clicked(ITrayIcon::Click::kRight);
  // Clicks at 0 and 50 ms: the second starts the wait anew, so nothing has come at 149 ms and one
  // menu comes at 150.
  loop.Advance(50ms);
  icon->clicked(ITrayIcon::Click::kRight);
  loop.Advance(99ms);
  EXPECT_EQ(popups.size(), 1u);
  loop.Advance(1ms);
  EXPECT_EQ(popups.size(), 2u);

  icon->clicked(ITrayIcon::Click::kLeft);
  EXPECT_FALSE(dialog.isVisible());
  // The menu button's popup goes the same way.
  dialog.OnCommand(kCommandMenuButton);
  // Reached without advancing the clock: the button's menu has no delay.
  EXPECT_EQ(popups.size(), 3u);
}

TEST_F(WindowBehaviourTimed, HideOnStartHidesWithATrayAndMinimisesWithout) {
  CurrentSettings().sp_ationcode = "0044";
  CurrentSettings().sp_localcode = "20";
  for (bool tray : {true, false}) {
    SCOPED_TRACE(tray ? "tray" : "no tray");
    UseTray(tray);
    // Set before the window is built, in each round anew.
    CurrentSettings().sp_hideonstart = true;
    CLindroDlg dialog(Services(log), registry);
    dialog.OnInitDialog();
    // The post-start steps: the start-up check (no password), then hide on start.
    loop.Advance(1ms);
    // Passed by the post-start steps themselves, as no password is set.
    ASSERT_TRUE(StartupCheckPassed());
    EXPECT_EQ(dialog.isVisible(), !tray);
    EXPECT_EQ(dialog.isMinimized(), !tray);
    // The next round's window has to begin with the check still open, like a fresh start.
    GetPasswordGates().ResetStartupCheck();
  }
}

// Adds two small module views with widgets that can hold the focus, and helpers that start the
// window and take its activation away and back.
class ShowingAndActivation : public WindowBehaviourDialog {
 protected:
  ShowingAndActivation() { ResetFuncCfg(); }
  ~ShowingAndActivation() override { ResetFuncCfg(); }

  // Module 1 holds a search field, module 2 a list.
  CLindroDlg& Start() {
    // The view is made by the window through this factory, so the pointer kept here is null until
    // then. Qt's parent owns the widgets.
    given.windows.moduleViews[1] = [this](IMainWindowPort&, QWidget* frame) -> QWidget* {
      auto* view = new QWidget(frame->parentWidget());
      search = new QLineEdit(view);
      return view;
    };
    given.windows.moduleViews[2] = [this](IMainWindowPort&, QWidget* frame) -> QWidget* {
      auto* view = new QListWidget(frame->parentWidget());
      list = view;
      return view;
    };
    UseTray(true);
    CurrentSettings().sp_alwaysontop = false;
    dialog = std::make_unique<CLindroDlg>(Services(log), registry);
    dialog->OnInitDialog();
    // The start-up check is the test's to pass, not the post-start steps'.
    dialog->messages().KillTimer(kTimerPostStart);
    return *dialog;
  }
  // Another window takes the keyboard, then the main window gets it back.
  void Reactivate() {
    // Activation is a change, so another window must really have been active before. Both waits
    // are needed because the window system reports activation later, through events.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, lindro::test::kEventDeadlineMs));
    other.hide();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get(), lindro::test::kEventDeadlineMs));
  }
  QWidget* DialBar() const { return dialog->control(mainid::kDialBar); }

  QLineEdit* search = nullptr;
  QListWidget* list = nullptr;
  std::unique_ptr<CLindroDlg> dialog;
};

TEST_F(ShowingAndActivation, ShowingReturnsHomeTakesTheOpenDialogsAlongAndAppliesOnTop) {
  CLindroDlg& dlg = Start();
  QDialog settings(&dlg);
  QDialog login(&dlg);
  dlg.AttachOpenDialog(&settings);
  dlg.AttachOpenDialog(&login);
  // Attached twice on purpose; the second time must do no harm.
  dlg.AttachOpenDialog(&login);
  {
    // Destroyed while still attached: the hiding and showing further down must not reach it any
    // more.
    QDialog gone(&dlg);
    dlg.AttachOpenDialog(&gone);
  }

  // Before the start-up check nothing follows a show: the window hides again.
  dlg.show();
  QTest::qWait(0);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_FALSE(settings.isVisible());
  EXPECT_FALSE(login.isVisible());

  ASSERT_TRUE(StartupPasswordCheck());
  dlg.ShowMainWindow(true);
  // Leaves the home panel, so that the return to it on showing can be seen.
  dlg.OnModuleButton(2);
  ASSERT_EQ(dlg.currentModule(), 2);
  login.show();
  int settingsResult = -1;
  // Fires inside the loop of settings.exec() below, so the window is hidden and shown while a
  // modal dialog is running.
  QTimer::singleShot(0, &settings, [&] {
    dlg.ShowMainWindow(false);
    EXPECT_FALSE(settings.isVisible());
    EXPECT_FALSE(login.isVisible());
    CurrentSettings().sp_alwaysontop = true;
    dlg.ShowMainWindow(true);
    EXPECT_TRUE(settings.isVisible());
    EXPECT_TRUE(login.isVisible());
    EXPECT_EQ(dlg.currentModule(), kModuleHome);
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(dlg.control(kCommandAlwaysOnTop)->toolTip(), "Disable always on top");
    // Ended only on a later turn of its loop: a loop that hiding ended would not see it.
    QTimer::singleShot(0, &settings, [&] { settings.accept(); });
  });
  // Hidden and shown with the window, the settings dialog's own loop goes on to its own end.
  settingsResult = settings.exec();
  // Hiding a dialog normally ends its exec() with a rejection, so Accepted proves that the loop
  // lived through the hiding and ended by accept().
  EXPECT_EQ(settingsResult, QDialog::Accepted);
  EXPECT_TRUE(dlg.isVisible());

  // Detached, a dialog stays as it is.
  dlg.DetachOpenDialog(&login);
  // The window hides, but login is no longer on its list and so stays visible.
  dlg.ShowMainWindow(false);
  EXPECT_TRUE(login.isVisible());
}

TEST_F(ShowingAndActivation, ActivationFocusesTheDialBarButLeavesAModuleFieldBeingTypedIn) {
  CLindroDlg& dlg = Start();
  ASSERT_TRUE(StartupPasswordCheck());
  dlg.ShowMainWindow(true);
  dlg.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg, lindro::test::kEventDeadlineMs));
  EXPECT_TRUE(DialBar()->hasFocus());

  // The search field of the cards view keeps what the user was typing into.
  dlg.OnModuleButton(1);
  ASSERT_NE(search, nullptr);
  search->setFocus();
  ASSERT_TRUE(search->hasFocus());
  Reactivate();
  EXPECT_TRUE(search->hasFocus());
  // Read-only, it is no field being typed in.
  search->setReadOnly(true);
  // The same field as before, still focused; being read-only is all that makes the dial bar win
  // this time.
  Reactivate();
  EXPECT_TRUE(DialBar()->hasFocus());

  // A list has the focus: activation gives it to the dial bar, which is there in every module.
  dlg.OnModuleButton(2);
  ASSERT_NE(list, nullptr);
  list->setFocus();
  Reactivate();
  EXPECT_TRUE(DialBar()->hasFocus());
}

TEST_F(ShowingAndActivation, TheWindowCarriesTheProgramIcon) {
  CLindroDlg& dlg = Start();
  ASSERT_FALSE(CLindroDlg::ProgramIcon().isNull());
  const QImage icon = dlg.windowIcon().pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
  // An icon may give a smaller picture than asked for, so the size is settled before single pixels
  // are read.
  ASSERT_EQ(icon.size(), QSize(48, 48));
  // The skin's magenta round the emblem is left out; its middle is drawn.
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(icon.pixel(24, 4)), 255);
  // The mask drops the alpha byte and leaves the colour to compare with magenta.
  EXPECT_NE(icon.pixel(24, 4) & 0xFFFFFF, 0xFF00FFu);
}

}  // namespace

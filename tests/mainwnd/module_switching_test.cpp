/*
 * Checks how the main window changes between its modules, from the plain rules up to the real
 * window. The first tests call free functions that turn a button string, a slot or a pending
 * request into an answer. The fixtures after them build a CLindroDlg over counting fake views,
 * then over the program's own views, and last over a web page served on the loopback. Views and
 * hooks go into given before Start, which builds the dialog from them. Configuration, settings,
 * the missed-call count and the page dialer are shared by the process, so the fixtures put them
 * back.
 */
#include "mainwnd/module_switching.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/funccfg.h"
#include "app/main_dialog.h"
#include "app/password_gates.h"
#include "fakes/web_server_process.h"
#include "mainwnd/accelerators.h"
#include "mainwnd/main_dialog_fixture.h"
#include "mainwnd/module_views.h"
#include "mainwnd/net_work_web_ser_dlg.h"
#include "media/dialogs/call_register_manager_dlg.h"
#include "media/dialogs/recording_manager_dlg.h"
#include "media/records/call_register_manager.h"
#include "platform/shell/shell.h"
#include "support/test_support.h"
#include "ui/browser.h"
#include "ui/label.h"
#include "ui/skinned_button.h"

namespace lindro::test {
namespace {

// The string has one character for each module, by index, and '1' enables it. The second number
// counts enabled modules from 0, so Alt+4 passes 3: in 11101111 the enabled ones are 0, 1, 2, 4
// and on, which gives 4. The answer is -1 when there are too few, also for a string shorter than
// eight characters.
TEST(ModuleSwitchRules, AltNCountsTheEnabledModulesSettingsIncluded) {
  struct Case {
    std::wstring buttons;
    int n;
    int module;
  };
  const Case cases[] = {
      {L"11101111", 3, 4},   // every module but the recordings: Alt+4 is the SMS module
      {L"11101111", 6, 7},   // the seventh enabled module is the settings
      {L"11101111", 7, -1},  // only seven are enabled
      {L"11111111", 7, 7},   // Alt+8 with eight enabled: the settings
      {L"11111111", 8, -1},  // Alt+9 with eight enabled: nothing
      {L"11111111", 0, 0},  {L"00100000", 0, 2}, {L"00000000", 0, -1}, {L"111", 3, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NthEnabledModule(c.buttons, c.n), c.module)
        << std::string(c.buttons.begin(), c.buttons.end()) << " " << c.n;
}

// Buttons up to the slot's own stack from the top, 28 apart; the rest stand below the content, the
// last at 370. The content starts 40 under the slot's own button: in slot 1 that button is at 70,
// the content runs from 110 to 340, and the next button follows at 342. One slot further moves the
// content down by 28.
TEST(ModuleSwitchRules, SidePanelsOfTheThreeSlots) {
  struct Case {
    int slot;
    bool busy;
    std::array<int, 4> buttonY;
    QRect content;
  };
  const Case cases[] = {
      {0, false, {42, 314, 342, 370}, QRect(3, 82, 149, 230)},
      {1, true, {42, 70, 342, 370}, QRect(3, 110, 149, 230)},
      {2, false, {42, 70, 98, 370}, QRect(3, 138, 149, 230)},
      {2, true, {42, 70, 98, 370}, QRect(3, 138, 149, 230)},
  };
  for (const Case& c : cases) {
    const ModulePanelPlaces places = PlaceModulePanels(c.slot, c.busy);
    EXPECT_EQ(places.logo, QRect(2, 398, 151, 116)) << c.slot;
    EXPECT_EQ(places.callerPanel, QRect(2, 398, 151, 116)) << c.slot;
    EXPECT_EQ(places.statusLabel, QRect(8, 86, 143, 30)) << c.slot;
    // Being busy changes this flag and no rectangle. The logo and the caller panel have the same
    // place, so one of them has to be hidden.
    EXPECT_EQ(places.callerPanelShown, c.busy) << c.slot;
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(places.buttons[i], QRect(2, c.buttonY[i], 151, 27)) << c.slot << " " << i;
    EXPECT_EQ(places.content, c.content) << c.slot;
  }
  // Module 1 has slot 0 and module 3 slot 2; module 4 has no slot among the three and gives -1.
  EXPECT_EQ(ModulePanelSlot(1), 0);
  EXPECT_EQ(ModulePanelSlot(3), 2);
  EXPECT_EQ(ModulePanelSlot(4), -1);
}

// The third argument is the number of open card views. It holds back the switch to the cards, but
// not the one to the SMS module, which goes ahead with two open. While the first argument is false
// a pending request waits, and the timer is ended when there is no request.
TEST(ModuleSwitchRules, TheRequestTimer) {
  EXPECT_EQ(NextModuleSwitchStep(false, 0, 0), ModuleSwitchStep::kKillTimer);
  EXPECT_EQ(NextModuleSwitchStep(false, kSwitchToCards, 0), ModuleSwitchStep::kKeepWaiting);
  EXPECT_EQ(NextModuleSwitchStep(true, kSwitchToCards, 1), ModuleSwitchStep::kKeepWaiting);
  EXPECT_EQ(NextModuleSwitchStep(true, kSwitchToCards, 0), ModuleSwitchStep::kShowCards);
  EXPECT_EQ(NextModuleSwitchStep(true, kSwitchToSms, 2), ModuleSwitchStep::kShowSms);
  EXPECT_EQ(NextModuleSwitchStep(true, kSwitchToSettings, 0), ModuleSwitchStep::kOpenSettings);
}

TEST(ModuleSwitchRules, TheWebServicePageAddress) {
  struct Case {
    std::wstring link, zone, version, address;
  };
  const Case cases[] = {
      {L"http://host/page", L"?zonecode=010", L"1.2 build", L"http://host/page?zonecode=010&series=1.2"},
      {L"http://host/page", L"?zonecode=010", L"1.2", L"http://host/page?zonecode=010"},
      {L"", L"?zonecode=0755", L"", L"about:blank?zonecode=0755"},
      {L"http://host/", L"?zonecode=010", L"1.2&x=1 build", L"http://host/?zonecode=010&series=1.2%26x%3D1"},
      {L"http://host/", L"?zonecode=", L"  two blanks", L"http://host/?zonecode=&series="},
      {L"http://host/", L"?zonecode=010", L"版本2 b", L"http://host/?zonecode=010&series=%E7%89%88%E6%9C%AC2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WebServiceAddress(c.link, c.zone, c.version), c.address)
        << std::string(c.version.begin(), c.version.end());
}

// A view standing for a module's: counts its showings.
class FakeView : public QWidget {
 public:
  using QWidget::QWidget;
  // Counted from Qt's events, so showing a view that is already visible adds nothing, while hiding
  // and showing it again adds one to each counter.
  int shows = 0;
  int hides = 0;

 protected:
  void showEvent(QShowEvent*) override { ++shows; }
  void hideEvent(QHideEvent*) override { ++hides; }
};

// A test first registers views and sets hooks in given, then calls Start and works on the dialog
// it returns. Anything the hooks capture has to last as long as the dialog may call them.
class ModuleSwitching : public MainDialogFixture {
 protected:
  ModuleSwitching() { ResetFuncCfg(); }
  // The dialog goes first, while the configuration and the members used by its hooks are still
  // there. UnseenMissedCount is static and would otherwise reach the next test.
  ~ModuleSwitching() override {
    dialog.reset();
    CallRegisterManager::UnseenMissedCount = 0;
    ResetFuncCfg();
  }

  // Fake views for the modules given; each maker counts its calls.
  void RegisterFakeViews(std::initializer_list<int> modules) {
    for (int module : modules)
      given.windows.moduleViews[module] = [this, module](IMainWindowPort&, QWidget* frame) -> QWidget* {
        // Counts makings, not showings, so a test can tell a view that was kept from one that was
        // made again.
        ++made[module];
        // The view becomes a sibling of the frame and belongs to their common parent. The pointers
        // in views are therefore not owning and must not be used once the dialog is gone.
        auto* view = new FakeView(frame->parentWidget());
        views[module] = view;
        return view;
      };
  }

  CLindroDlg& Start(const std::wstring& moduleButtons, bool show = true) {
    // Written before the dialog is made, so that it finds this set of modules when it sets itself
    // up.
    GetFuncCfg().WriteString(kSectionFunctions, L"ModuleButtons", moduleButtons);
    given.windows.settingsDialog = [this](int page) {
      // Records the page asked for instead of opening a dialog, which would wait for a user.
      settingsPages.push_back(page);
      return false;
    };
    dialog = std::make_unique<CLindroDlg>(Services(log), registry);
    dialog->OnInitDialog();
    // Valid settings: the settings dialog's loop ends with its first run.
    CurrentSettings().sp_ationcode = "0044";
    CurrentSettings().sp_localcode = "20";
    if (show) {
      // The start-up check of the post-start steps, which lets the window show (no password set).
      EXPECT_TRUE(StartupPasswordCheck());
      dialog->show();
      dialog->activateWindow();
      // Module commands are obeyed only in the active window, and a window system may activate a
      // window some time after it was asked to, so the test waits for it.
      EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get(), lindro::test::kEventDeadlineMs));
    }
    return *dialog;
  }

  std::vector<std::string> log;
  std::map<int, int> made;
  std::map<int, FakeView*> views;
  std::vector<int> settingsPages;
  std::unique_ptr<CLindroDlg> dialog;
};

TEST_F(ModuleSwitching, AltNShowsTheNthEnabledModuleOnlyWhileTheWindowIsActive) {
  RegisterFakeViews({1, 2, 4, 5, 6});
  CLindroDlg& dlg = Start(L"11101111");
  ASSERT_TRUE(dlg.IsModuleWindowActive());
  // Three past the first command is the fourth enabled module; with module 3 switched off, that is
  // module 4.
  dlg.OnCommand(kCommandFirstModule + 3);
  EXPECT_EQ(dlg.currentModule(), 4);
  EXPECT_TRUE(views[4]->isVisible());
  dlg.OnCommand(kCommandFirstModule + 7);  // no eighth enabled module
  EXPECT_EQ(dlg.currentModule(), 4);
  EXPECT_TRUE(settingsPages.empty());

  // Another program's window (here: another top-level window) has the keyboard.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other, lindro::test::kEventDeadlineMs));
  EXPECT_FALSE(dlg.IsModuleWindowActive());
  // Either command would leave module 4 if it were obeyed: the first asks for another module, the
  // second for the home panel.
  dlg.OnCommand(kCommandFirstModule + 1);
  dlg.OnCommand(kCommandDialBar);
  EXPECT_EQ(dlg.currentModule(), 4);
  EXPECT_EQ(made.count(2), 0u);
}

// The keys themselves, typed into the dial bar: Alt with a digit of the top row or of the number
// pad switches modules and types nothing; a digit alone is dialled.
TEST_F(ModuleSwitching, AltWithADigitOfEitherRowSwitchesAndTypesNothing) {
  // Here real key events are sent instead of calls to OnCommand, so the accelerators must be in
  // place to turn them into commands.
  InstallAccelerators();
  RegisterFakeViews({1, 2, 3, 4, 5, 6});
  CLindroDlg& dlg = Start(L"11111111");
  auto* bar = qobject_cast<QLineEdit*>(dlg.control(mainid::kDialBar));
  ASSERT_NE(bar, nullptr);
  bar->setFocus();
  // All eight modules are enabled, so Alt with digit d shows module d - 1: Alt+3 shows module 2.
  // The keypad modifier must make no difference.
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int module;
  } steps[] = {{Qt::Key_3, Qt::AltModifier, 2},
               {Qt::Key_2, Qt::AltModifier | Qt::KeypadModifier, 1},
               {Qt::Key_7, Qt::AltModifier | Qt::KeypadModifier, 6},
               {Qt::Key_1, Qt::AltModifier | Qt::KeypadModifier, 0},
               {Qt::Key_5, Qt::AltModifier, 4},
               {Qt::Key_1, Qt::AltModifier, 0}};
  for (const auto& step : steps) {
    // A switch can hide the widget that had the focus, so each key goes to the widget that has it
    // now, as with real typing.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, step.key, step.modifiers);
    EXPECT_EQ(dlg.currentModule(), step.module) << step.key << " " << step.modifiers;
  }
  EXPECT_EQ(bar->text(), "");
  // The last step ended on module 0, where the dial bar is shown, so it can take the focus and the
  // plain digits.
  bar->setFocus();
  QTest::keyClick(bar, Qt::Key_5, Qt::KeypadModifier);
  QTest::keyClick(bar, Qt::Key_6);
  EXPECT_EQ(bar->text(), "56");
  EXPECT_EQ(dlg.currentModule(), 0);
}

TEST_F(ModuleSwitching, EightEnabledAltEightOpensTheSettingsAndAltNineNothing) {
  RegisterFakeViews({1, 2, 3, 4, 5, 6});
  CLindroDlg& dlg = Start(L"11111111");
  // Eight past the first would be a ninth module, and there is none.
  dlg.OnCommand(kCommandFirstModule + 8);
  EXPECT_TRUE(settingsPages.empty());
  dlg.OnCommand(kCommandFirstModule + 7);
  EXPECT_EQ(settingsPages, std::vector<int>{0});
  // The settings open as a dialog and not as a view, so the home panel stays the current module.
  EXPECT_EQ(dlg.currentModule(), 0);
}

TEST_F(ModuleSwitching, SwitchingAwayAndBackShowsTheSameViewAndTheCurrentOneChangesNothing) {
  RegisterFakeViews({2});
  CLindroDlg& dlg = Start(L"11111111");
  QWidget* date = dlg.control(mainid::kDateLabel);
  dlg.OnModuleButton(2);
  FakeView* view = views[2];
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->geometry(), QRect(5, 23, 790, 516));
  EXPECT_FALSE(date->isVisible());
  // The button of the current module is checked and disabled while the others stay usable; the
  // system menu marks the same module.
  EXPECT_EQ(dlg.moduleButton(2)->GetCheck(), 1);
  EXPECT_FALSE(dlg.moduleButton(2)->isEnabled());
  EXPECT_TRUE(dlg.moduleButton(0)->isEnabled());
  EXPECT_TRUE(FindMenuItem(dlg.systemMenu(), kMenuModuleFirst + 2)->checked);

  // Taken after the first showing, so a difference below can come only from asking for the current
  // module again.
  const int shows = view->shows, hides = view->hides;
  dlg.ShowModule(2);
  EXPECT_EQ(view->shows, shows);
  EXPECT_EQ(view->hides, hides);

  dlg.OnModuleButton(0);
  EXPECT_FALSE(view->isVisible());
  EXPECT_TRUE(date->isVisible());
  EXPECT_EQ(dlg.moduleButton(2)->GetCheck(), 0);
  EXPECT_TRUE(dlg.moduleButton(2)->isEnabled());
  dlg.OnModuleButton(2);
  // The same pointer and a single making: leaving a module hides its view and does not destroy it.
  EXPECT_EQ(views[2], view);
  EXPECT_EQ(made[2], 1);
  EXPECT_TRUE(view->isVisible());
}

TEST_F(ModuleSwitching, ASwitchClosesTheDialogRunningOverAViewButStayingPutDoesNot) {
  RegisterFakeViews({2});
  int closes = 0;
  // Counts real switches; the two calls that change nothing must not close a dialog that is
  // running over a view.
  given.windows.closeForModuleSwitch = [&closes] { ++closes; };
  CLindroDlg& dlg = Start(L"11111111");
  dlg.ShowModule(0);  // already current
  dlg.ShowModule(3);  // no view: no switch
  EXPECT_EQ(closes, 0);
  dlg.OnModuleButton(2);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(dlg.currentModule(), 2);
  // The hook may be empty, so a switch has to test it before the call. It is cleared in the
  // dialog's own services, as the dialog already exists.
  dlg.services().windows.closeForModuleSwitch = nullptr;
  dlg.OnModuleButton(0);
  EXPECT_EQ(closes, 1);
}

TEST_F(ModuleSwitching, AModuleWithoutAViewHasItsButtonDisabledAndItsKeyDoesNothing) {
  RegisterFakeViews({2});
  CLindroDlg& dlg = Start(L"11111111");
  // The string enables module 5, but no maker was registered for it. Without a view the button is
  // disabled and the menu item greyed all the same.
  EXPECT_FALSE(dlg.moduleButton(5)->isEnabled());
  EXPECT_TRUE(FindMenuItem(dlg.systemMenu(), kMenuModuleFirst + 5)->grayed);
  dlg.OnCommand(kCommandFirstModule + 5);
  // Called directly, past the disabled button, so the handler itself has to refuse.
  dlg.OnModuleButton(5);
  EXPECT_EQ(dlg.currentModule(), 0);
  EXPECT_TRUE(dlg.control(mainid::kDateLabel)->isVisible());
}

TEST_F(ModuleSwitching, RequestsWaitForOpenCardViewsThenShowTheirModuleAgain) {
  RegisterFakeViews({1, 4});
  // Captured by reference below, so changing it later changes what the dialog is told at the next
  // timer call.
  int openCardViews = 1;
  given.windows.openCardViews = [&openCardViews] { return openCardViews; };
  std::vector<QWidget*> inboxes;
  given.windows.selectSmsInbox = [&inboxes](QWidget* view) { inboxes.push_back(view); };
  CLindroDlg& dlg = Start(L"11111111");

  // This only leaves the request pending. The switch is made by the timer's handler, which the
  // test calls by hand to choose the moment.
  dlg.RequestModuleSwitch(kSwitchToCards);
  dlg.OnModuleSwitchTimer();
  EXPECT_EQ(dlg.currentModule(), 0);
  openCardViews = 0;
  dlg.OnModuleSwitchTimer();
  EXPECT_EQ(dlg.currentModule(), 1);
  // Shown, then hidden and shown again so that the view takes the pending card.
  EXPECT_EQ(views[1]->shows, 2);
  // The view clears the request when it has taken it; the timer then ends.
  dlg.TakeModuleSwitch(kSwitchToCards);
  dlg.OnModuleSwitchTimer();

  // The SMS module, with the new-SMS notice taken.
  dlg.SetNewSmsCount(2);
  static_cast<CLabel*>(dlg.control(mainid::kNewSmsLabel))->SetText(L"2 new messages");
  dlg.RequestModuleSwitch(kSwitchToSms);
  dlg.OnModuleSwitchTimer();
  EXPECT_EQ(dlg.currentModule(), 4);
  EXPECT_EQ(dlg.newSmsCount(), 0);
  EXPECT_EQ(static_cast<CLabel*>(dlg.control(mainid::kNewSmsLabel))->text(), L"");
  // The Inbox is chosen once, in the view of the SMS module, as part of taking the notice.
  EXPECT_EQ(inboxes, std::vector<QWidget*>{views[4]});

  dlg.RequestModuleSwitch(kSwitchToSettings);
  dlg.OnModuleSwitchTimer();
  EXPECT_EQ(settingsPages, std::vector<int>{0});
}

// Alt with the SMS module's number shows the messages as the module's button does: the home
// panel's unread notice goes and the Inbox is chosen. Without a notice nothing else changes.
TEST_F(ModuleSwitching, TheSmsModulesKeyTakesTheUnreadNoticeAsItsButtonDoes) {
  RegisterFakeViews({1, 2, 3, 4, 5, 6});
  std::vector<QWidget*> inboxes;
  given.windows.selectSmsInbox = [&inboxes](QWidget* view) { inboxes.push_back(view); };
  CLindroDlg& dlg = Start(L"11111111");
  ASSERT_TRUE(dlg.IsModuleWindowActive());
  auto* notice = static_cast<CLabel*>(dlg.control(mainid::kNewSmsLabel));
  ASSERT_NE(notice, nullptr);

  dlg.OnCommand(kCommandFirstModule + 4);
  EXPECT_EQ(dlg.currentModule(), 4);
  // There was no unread notice, so the module is shown but the folder chosen in it is left alone.
  EXPECT_TRUE(inboxes.empty());

  // Back to the home panel first, because asking for the module already shown changes nothing.
  dlg.OnCommand(kCommandFirstModule);
  dlg.SetNewSmsCount(1);
  notice->SetText(L"1 messages unread");
  dlg.OnCommand(kCommandFirstModule + 4);
  EXPECT_EQ(dlg.currentModule(), 4);
  EXPECT_EQ(dlg.newSmsCount(), 0);
  EXPECT_EQ(notice->text(), L"");
  EXPECT_EQ(inboxes, std::vector<QWidget*>{views[4]});
}

TEST_F(ModuleSwitching, MissedCallsAndFindDoNothingWithoutTheirViews) {
  CallRegisterManager::UnseenMissedCount = 3;
  bool focused = false;
  given.windows.focusCardSearch = [&focused](QWidget*) { focused = true; };
  RegisterFakeViews({1, 2, 3});
  // Modules 1 and 2 have makers but are switched off in the string. The missed calls belong to
  // module 2 and the search to module 1, so both requests must come to nothing.
  CLindroDlg& dlg = Start(L"10011111");
  dlg.ShowMissedCalls();
  dlg.OnCommand(kCommandFind);
  EXPECT_EQ(dlg.currentModule(), 0);
  EXPECT_FALSE(focused);
  // Module 3 is enabled and has a maker, yet it was not made either: a view is made when it is
  // first needed, not at the start.
  EXPECT_TRUE(made.empty());
}

TEST_F(ModuleSwitching, MissedCallsNeedUnseenOnesAndFindFocusesTheCardsSearch) {
  QWidget* focused = nullptr;
  given.windows.focusCardSearch = [&focused](QWidget* view) { focused = view; };
  RegisterFakeViews({1, 2});
  CLindroDlg& dlg = Start(L"11111111");
  // No missed call is unseen yet, so the home panel stays.
  dlg.ShowMissedCalls();
  EXPECT_EQ(dlg.currentModule(), 0);
  CallRegisterManager::UnseenMissedCount = 1;
  dlg.ShowMissedCalls();
  EXPECT_EQ(dlg.currentModule(), 2);
  // Back on the home panel, so that the click below has a switch to make.
  dlg.OnModuleButton(0);
  // A click on the status label, no call being timed, does the same.
  QTest::mouseClick(dlg.control(mainid::kStatusLabel), Qt::LeftButton);
  EXPECT_EQ(dlg.currentModule(), 2);
  dlg.OnCommand(kCommandFind);
  EXPECT_EQ(dlg.currentModule(), 1);
  EXPECT_EQ(focused, views[1]);
  // The dial bar is on the home panel, so its command leads back to module 0.
  dlg.OnCommand(kCommandDialBar);
  EXPECT_EQ(dlg.currentModule(), 0);
}

// The program's own views in the main window.
class ProgramModuleViews : public ModuleSwitching {
 protected:
  // Runs before Start, so that the dialog is built with the program's own makers in place of
  // fakes.
  ProgramModuleViews() { RegisterProgramModuleViews(given.windows); }
};

TEST_F(ProgramModuleViews, TheCallHistoryTakesItsSidePanelsAndOpensOnTheMissedCalls) {
  CallRegisterManager::UnseenMissedCount = 2;
  CLindroDlg& dlg = Start(L"11111111");
  EXPECT_TRUE(dlg.moduleButton(2)->isEnabled());
  EXPECT_TRUE(dlg.moduleButton(3)->isEnabled());
  EXPECT_TRUE(dlg.moduleButton(6)->isEnabled());
  // The string enables every module, but the program registers no view for module 1, so its button
  // stays disabled.
  EXPECT_FALSE(dlg.moduleButton(1)->isEnabled());
  dlg.ShowMissedCalls();
  ASSERT_EQ(dlg.currentModule(), 2);
  // The view was made by the switch above; asking for it again returns it, and the cast fails if
  // it is of another type.
  auto* view = dynamic_cast<CallRegisterManagerDlg*>(dlg.EnsureModuleView(2));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->presenter().currentCategory(), 0);
  EXPECT_EQ(view->geometry(), QRect(5, 23, 790, 516));

  // Its own navigation button checked and disabled, the others switch.
  SkinnedButton* own = view->GetNavigationButton(1);
  EXPECT_EQ(own->GetCheck(), 1);
  EXPECT_FALSE(own->isEnabled());
  // These are the places worked out for slot 1 by the side panel rule: buttons at 70 and 370, the
  // tree as content at 110.
  EXPECT_EQ(own->geometry(), QRect(2, 70, 151, 27));
  EXPECT_EQ(view->GetNavigationButton(3)->geometry(), QRect(2, 370, 151, 27));
  EXPECT_EQ(view->tree()->geometry(), QRect(3, 110, 149, 230));
  EXPECT_EQ(view->LogoLabel()->geometry(), QRect(2, 398, 151, 116));
  // No call is going on, so of the two panels that share this place the logo is the one shown.
  EXPECT_TRUE(view->LogoLabel()->isVisible());
  EXPECT_FALSE(view->CallerPanel()->isVisible());
  EXPECT_EQ(view->MissedCallsLabel()->text(), L"2 missed calls");
  // Lets pending paint and layout events finish before the picture is taken.
  QApplication::processEvents();
  EXPECT_TRUE(SaveScreenshot(dlg, "main-dialog-call-history.png"));
  EXPECT_EQ(observer_.fallbacks, std::vector<std::wstring>{});

  // The navigation buttons switch modules.
  view->GetNavigationButton(0)->click();  // no cards view yet
  EXPECT_EQ(dlg.currentModule(), 2);
  view->GetNavigationButton(3)->click();
  EXPECT_EQ(settingsPages, std::vector<int>{0});

  // The recordings view, the program's own, over the same frame.
  view->GetNavigationButton(2)->click();
  ASSERT_EQ(dlg.currentModule(), 3);
  auto* recordings = dynamic_cast<RecordingManagerDlg*>(dlg.EnsureModuleView(3));
  ASSERT_NE(recordings, nullptr);
  EXPECT_EQ(recordings->geometry(), QRect(5, 23, 790, 516));
  EXPECT_TRUE(recordings->isVisible());
  QApplication::processEvents();
  EXPECT_TRUE(SaveScreenshot(dlg, "main-dialog-recordings.png"));
}

// The web-service page over a loopback web server.
class WebServicePage : public ModuleSwitching {
 protected:
  // The page has one link that dials and one that leads elsewhere, for the link test below. The
  // server takes any free-standing request on the loopback, so nothing outside the machine is
  // needed.
  WebServicePage() : server(root.path()) {
    WriteFileBytes(root.path() / "index.html",
                   "<html><body><h2>Service centre</h2><p>Call our hot line: "
                   "<a href=\"phone-dial://0101/2345/\">010 12345</a></p>"
                   "<p><a href=\"/more.html\">More services</a></p></body></html>");
    GetFuncCfg().WriteString(kSectionExtParam, L"NetWorkLink", Wide(server.url("/")));
    // Programs that would be started to open a link are recorded in launches instead. The old
    // launcher is kept, as it is shared by the process and has to be put back.
    previousLauncher = platform::shell::SetLauncher([this](const std::vector<std::string>& argv) {
      launches.push_back(argv);
      return platform::shell::LaunchResult{true, 0};
    });
    SetPageDialer(&dialer);
  }
  // Both hooks refer to members of this fixture, so they are taken out before those members are
  // destroyed.
  ~WebServicePage() override {
    SetPageDialer(nullptr);
    platform::shell::SetLauncher(previousLauncher);
  }

  // Widens one char at a time, which is right for ASCII text such as the server's address.
  static std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
  // Not loading is also true before a load has begun, so a valid page address is required as well.
  // A null browser gives false at once.
  static bool Loaded(CBrowser* browser) {
    return browser && QTest::qWaitFor([browser] { return !browser->IsLoading() && browser->PageUrl().isValid(); },
                                      lindro::test::kEventDeadlineMs);
  }
  // The zone query and the version text. Put together they ask for /?zonecode=010&series=1.2, the
  // version being cut at its first blank.
  CNetWorkWebSerDlg::Sources Sources() {
    return {[] { return std::wstring(L"?zonecode=010"); }, [] { return std::wstring(L"1.2 build 0815"); }};
  }

  struct Dialer : IPageDialer {
    std::vector<std::string> numbers;
    // Notes the number and reports it as dialled, so no phone is needed.
    bool DialNumber(const std::string& number, uint32_t) override {
      numbers.push_back(number);
      return true;
    }
  } dialer;
  // Remote pages are fetched by the library of the program folder.
  lindro::test::ScopedEnv appFolder{"LINDRO_APP_DIR", lindro::test::DistDir().string()};
  // Declared before the server, which is given its path: members are built in the order of
  // declaration, whatever the initializer list says.
  TempDir root;
  WebServerProcess server;
  std::vector<std::vector<std::string>> launches;
  platform::shell::Launcher previousLauncher;
};

TEST_F(WebServicePage, TheVersionComesFromTheUsersCopyAndTheZoneIsTakenOnce) {
  WriteFileBytes(std::filesystem::path(DataDirectory().JoinString(L"Version.ini").Native()),
                 "[Version]\nVersion=3.1 beta\n");
  // The whole value is returned, blank included; cutting it at the blank is left to the making of
  // the address.
  EXPECT_EQ(ProgramVersionText(), L"3.1 beta");
  CurrentSettings().sp_localcode = "0755";
  // The first answer is kept for the rest of the run. An earlier test may already have fixed it,
  // so the test compares two answers and does not expect 0755.
  const std::wstring zone = ProgramZoneQuery();
  CurrentSettings().sp_localcode = "0999";
  EXPECT_EQ(ProgramZoneQuery(), zone);
}

TEST_F(WebServicePage, EachShowingLoadsTheAddressAndHidingDropsTheBrowserUnlessKept) {
  // With 0 the browser outlives the hiding of its page; with 1 it is dropped.
  GetFuncCfg().WriteString(kSectionExtParam, L"DelIEWhenLostFocus", L"0");
  QWidget window;
  window.resize(790, 516);
  // CreateModeless gives the page its parent, the window, which then deletes it.
  auto* page = new CNetWorkWebSerDlg(Sources());
  page->CreateModeless(&window);
  page->setGeometry(0, 0, 790, 516);
  window.show();
  // The browser starts loading when the page is shown, so this waits after window.show().
  ASSERT_TRUE(Loaded(page->browser()));
  ASSERT_TRUE(server.waitForRequests(1));
  EXPECT_EQ(server.requests(), std::vector<std::string>{"/?zonecode=010&series=1.2"});
  EXPECT_EQ(page->browser()->geometry(), QRect(0, 0, 790, 516));
  EXPECT_EQ(page->browser()->objectName(), QStringLiteral("32788"));

  // Kept: the same browser loads the page again.
  CBrowser* kept = page->browser();
  page->hide();
  EXPECT_EQ(page->browser(), kept);
  page->show();
  EXPECT_EQ(page->browser(), kept);
  // A second request shows that the page was fetched again and not merely uncovered.
  ASSERT_TRUE(server.waitForRequests(2));

  // Not kept: gone while hidden, a new one on the next showing.
  GetFuncCfg().WriteString(kSectionExtParam, L"DelIEWhenLostFocus", L"1");
  page->hide();
  EXPECT_EQ(page->browser(), nullptr);
  page->show();
  ASSERT_TRUE(Loaded(page->browser()));
  ASSERT_TRUE(server.waitForRequests(3));
}

TEST_F(WebServicePage, PhoneLinksDialAndNothingElseIsFollowedInside) {
  QWidget window;
  window.resize(790, 516);
  auto* page = new CNetWorkWebSerDlg(Sources());
  page->CreateModeless(&window);
  page->setGeometry(0, 0, 790, 516);
  window.show();
  CBrowser* browser = page->browser();
  ASSERT_TRUE(Loaded(browser));
  const QUrl shown = browser->PageUrl();
  EXPECT_TRUE(browser->OnBeforeNavigate2(QStringLiteral("phone-dial://0101/2345/")));
  // The number is what follows the scheme, without its slashes: 0101/2345/ becomes 01012345.
  EXPECT_EQ(dialer.numbers, std::vector<std::string>{"01012345"});
  // Any other link leaves the page as it is and opens outside.
  emit browser->anchorClicked(QUrl(QString::fromStdString(server.url("/more.html"))));
  QApplication::processEvents();
  // The address is unchanged and the server has still seen one request, so the link was not loaded
  // inside the page.
  EXPECT_EQ(browser->PageUrl(), shown);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WebServicePage, TheMainWindowShowsThePageAsItsNetworkModuleAndDialsItsLinks) {
  RegisterProgramModuleViews(given.windows);
  CLindroDlg& dlg = Start(L"11111111");
  // The dialog dials the page's numbers while it exists.
  EXPECT_NE(PageDialer(), &dialer);
  EXPECT_NE(PageDialer(), nullptr);
  // Puts the recording dialer back in place of the dialog's own.
  SetPageDialer(&dialer);
  dlg.OnModuleButton(6);
  ASSERT_EQ(dlg.currentModule(), 6);
  auto* page = dynamic_cast<CNetWorkWebSerDlg*>(dlg.EnsureModuleView(6));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Loaded(page->browser()));
  EXPECT_EQ(page->geometry(), QRect(5, 23, 790, 516));
  EXPECT_EQ(page->browser()->geometry(), QRect(0, 0, 790, 516));
  QApplication::processEvents();
  // The configured page is what the module shows: its words, drawn over the whole view.
  EXPECT_TRUE(page->browser()->isVisible());
  EXPECT_TRUE(page->browser()->toPlainText().contains(QStringLiteral("Service centre")));
  // Grabbed from the dialog and not from the page, so that something drawn over the view would
  // show in the picture.
  const QImage shown = dlg.grab(page->geometry()).toImage();
  std::set<QRgb> colours;
  // Looks at every second pixel in both directions. An area with one flat fill gives a single
  // colour, while drawn text adds more, so more than two are asked for.
  for (int y = 0; y < shown.height(); y += 2)
    for (int x = 0; x < shown.width(); x += 2) colours.insert(shown.pixel(x, y));
  EXPECT_GT(colours.size(), 2u) << "a blank page";
  EXPECT_TRUE(SaveScreenshot(dlg, "main-dialog-network.png"));
  dlg.OnModuleButton(0);
  // This test leaves DelIEWhenLostFocus as the reset configuration has it, and switching to
  // another module then drops the browser.
  EXPECT_EQ(page->browser(), nullptr);
}

}  // namespace
}  // namespace lindro::test

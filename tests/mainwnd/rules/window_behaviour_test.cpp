/*
 * Checks the main window's rules by handing them recorders in place of the real window, menu and
 * tray. The lambdas and host classes append a short word to a log as they are called, so comparing
 * the whole log proves which calls were made, in what order, and that no other logged call slipped
 * in. State the rules ask for, such as visibility or the number of skins, comes from plain fields
 * that a test sets beforehand. The tray tests also need the MainTray built before a click is
 * raised, because the click reaches the host through it.
 */
#include "mainwnd/rules/window_behaviour.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WindowBehaviour, FlagLooksFollowTheState) {
  // The tooltip names the opposite action, so the on state reads "Disable". SpeakerLook below
  // differs: its tooltip tells the present state.
  EXPECT_EQ(AlwaysOnTopLook(true).tooltip, L"Disable always on top");
  EXPECT_EQ(AlwaysOnTopLook(true).image, L"Flag.Green");
  EXPECT_EQ(AlwaysOnTopLook(false).tooltip, L"Enable always on top");
  EXPECT_EQ(AlwaysOnTopLook(false).image, L"Flag.Gray");
  EXPECT_EQ(AntiDisturbTooltip(true), L"Close the anti-disturb function");
  EXPECT_EQ(AntiDisturbTooltip(false), L"Enable the anti-disturb function");
  EXPECT_EQ(SpeakerLook(true).tooltip, L"Phone speak status: [Enabled]");
  EXPECT_EQ(SpeakerLook(false).tooltip, L"Phone speak status: [Muted]");
  EXPECT_EQ(SpeakerLook(false).image, L"Flag.SpkGray");
}

TEST(WindowBehaviour, SettingsChangeRunsItsStepsInOrder) {
  std::vector<std::string> log;
  SettingsChangedSteps steps;
  steps.setAutorun = [&](bool on) { log.push_back(on ? "autorun on" : "autorun off"); };
  steps.setScreenCapture = [&](bool on) { log.push_back(on ? "capture on" : "capture off"); };
  steps.setAlwaysOnTop = [&](bool on) { log.push_back(on ? "top on" : "top off"); };
  steps.setDataProtection = [&](bool on) { log.push_back(on ? "protect on" : "protect off"); };
  steps.layoutDialBar = [&] { log.push_back("dial bar"); };
  steps.reloadPhoneLogic = [&] { log.push_back("logic"); };
  steps.checkSkin = [&](const std::wstring& name) { log.push_back(name == L"blue" ? "skin blue" : "skin ?"); };
  // The first flag reaches setAutorun and the second setAlwaysOnTop. Data protection is switched
  // on in both runs although both flags are flipped between them, so it follows neither.
  RunSettingsChanged(steps, {false, true, L"blue"});
  EXPECT_EQ(log, (std::vector<std::string>{"autorun off", "capture on", "top on", "protect on", "dial bar", "logic",
                                           "skin blue"}));
  // A step nobody supplies is skipped; the others still run.
  log.clear();
  // Calling an empty std::function throws, so the runner has to test a step before it calls it.
  steps.setScreenCapture = nullptr;
  RunSettingsChanged(steps, {true, false, L"x"});
  EXPECT_EQ(log, (std::vector<std::string>{"autorun on", "top off", "protect on", "dial bar", "logic", "skin ?"}));
}

TEST(WindowBehaviour, SkinCheckMarkFollowsTheSelectedSkin) {
  SystemMenuInputs in;
  in.moduleButtons = L"11111111";
  in.skinTitles = {L"A", L"B", L"C"};
  // The menu starts with skin 0 current, so moving the mark to 2 must also clear the old one.
  in.currentSkin = 0;
  in.viewAvailable = [](int) { return true; };
  std::vector<MenuItem> menu = BuildSystemMenu(in);
  CheckSkinMenuItem(menu, 2);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FindMenuItem(menu, kMenuSkinFirst + i)->checked, i == 2) << i;
  // The module items keep their marks.
  CheckModuleMenuItem(menu, 1);
  // The skin index equals the module index just marked, so clearing marks beyond the skin group
  // would show up here.
  CheckSkinMenuItem(menu, 1);
  EXPECT_TRUE(FindMenuItem(menu, kMenuModuleFirst + 1)->checked);
}

// SkinCount only answers and leaves no trace, so the expected strings list actions and not the
// query.
class RecordingMenuHost : public IMenuCommandHost {
 public:
  void BringToFront() override { log += "front;"; }
  void ShowModule(int module) override { log += "module " + std::to_string(module) + ";"; }
  int SkinCount() override { return skins; }
  void SelectSkin(int index) override { log += "skin " + std::to_string(index) + ";"; }
  void ConfirmExit() override { log += "exit;"; }
  void FindCard() override { log += "find;"; }
  void ShowHomeModule() override { log += "home;"; }
  void FocusDialBar() override { log += "focus;"; }
  void OpenSettings() override { log += "settings;"; }
  void ShowHelp() override { log += "help;"; }
  void OpenAboutPage() override { log += "about;"; }
  int skins = 3;
  std::string log;
};

TEST(WindowBehaviour, MenuCommandsRouteByTable) {
  // Modules count from 31000 and skins from 31020, so 31022 gives skin 2, the last of three. An
  // empty string means that not even BringToFront was called.
  const struct {
    int32_t id;
    const char* expected;
  } cases[] = {
      {31000, "front;module 0;"}, {31003, "front;module 3;"}, {31006, "front;module 6;"},
      {31007, ""},  // neither a module nor a skin
      {31020, "front;skin 0;"},   {31022, "front;skin 2;"},   {31023, ""},  // past the skins
      {31100, "exit;"},           {31101, "front;find;"},     {31102, "front;home;focus;"},
      {31103, "settings;"},       {31104, "help;"},           {31105, "about;"},
      {31106, ""},                {32000, ""},                {30999, ""},   {32001, ""},
  };
  for (const auto& c : cases) {
    RecordingMenuHost host;
    RouteMenuCommand(host, c.id);
    EXPECT_EQ(host.log, c.expected) << c.id;
  }
  // Ids past the fixed items still reach skins when there are that many.
  RecordingMenuHost many;
  // 31106 - 31020 = 86, which is below 100; with the default three skins the same id does nothing.
  many.skins = 100;
  RouteMenuCommand(many, 31106);
  EXPECT_EQ(many.log, "front;skin 86;");
}

class FakeTray : public ITrayIcon {
 public:
  bool Available() const override { return true; }
  void Add(const std::wstring& tip) override { log.push_back(L"add:" + tip); }
  void Modify(const std::wstring& tip) override { log.push_back(L"modify:" + tip); }
  void Remove() override { log.push_back(L"remove"); }
  std::vector<std::wstring> log;
};

// Hiding and raising also change visible, so the host answers WindowVisible as a real window would
// after the call.
class RecordingTrayHost : public ITrayHost {
 public:
  bool WindowVisible() override { return visible; }
  void HideWindow() override {
    log += "hide;";
    visible = false;
  }
  void RaiseWithoutActivating() override {
    log += "raise;";
    visible = true;
  }
  bool PhoneBusy() override { return busy; }
  bool UnseenMissedCalls() override { return missed; }
  void ShowHomeModule() override { log += "home;"; }
  void ArmTimer(uintptr_t id, uint32_t ms) override { log += "arm " + std::to_string(id) + " " + std::to_string(ms) + ";"; }
  void ShowTrayMenu() override { log += "menu;"; }
  bool visible = true, busy = false, missed = false;
  std::string log;
};

TEST(WindowBehaviour, TrayAddsWithCutTipAndRemovesOnce) {
  FakeTray icon;
  RecordingTrayHost host;
  MainTray tray(icon, host);
  // The icon is added with an empty tip and gets its text by a Modify, cut from 200 characters to
  // kTrayTipMax.
  tray.Add(std::wstring(200, L'x'));
  tray.Remove();
  tray.Remove();
  // An ASSERT, because the lines below index the log. Three entries also prove that the second
  // Remove did not reach the icon.
  ASSERT_EQ(icon.log.size(), 3u);
  EXPECT_EQ(icon.log[0], L"add:");
  EXPECT_EQ(icon.log[1], L"modify:" + std::wstring(kTrayTipMax, L'x'));
  EXPECT_EQ(icon.log[2], L"remove");
}

TEST(WindowBehaviour, TrayClicks) {
  // A left click on a visible window hides it, whatever the phone state. On a hidden one it raises
  // the window, and adds the home module if the phone is busy or a missed call is unseen. A right
  // click only arms timer 7 for 100 ms; the menu waits for OnMenuTimer.
  const struct {
    bool visible, busy, missed;
    ITrayIcon::Click click;
    const char* expected;
  } cases[] = {
      {true, true, true, ITrayIcon::Click::kLeft, "hide;"},
      {false, false, false, ITrayIcon::Click::kLeft, "raise;"},
      {false, true, false, ITrayIcon::Click::kLeft, "raise;home;"},
      {false, false, true, ITrayIcon::Click::kLeft, "raise;home;"},
      {true, false, false, ITrayIcon::Click::kRight, "arm 7 100;"},
  };
  for (const auto& c : cases) {
    FakeTray icon;
    RecordingTrayHost host;
    host.visible = c.visible;
    host.busy = c.busy;
    host.missed = c.missed;
    MainTray tray(icon, host);
    icon.clicked(c.click);
    EXPECT_EQ(host.log, c.expected) << c.visible << c.busy << c.missed;
  }
  FakeTray icon;
  RecordingTrayHost host;
  MainTray tray(icon, host);
  tray.OnMenuTimer();
  EXPECT_EQ(host.log, "menu;");
}

TEST(WindowBehaviour, HidingWithoutTrayMinimises) {
  EXPECT_EQ(HideKindFor(true), HideKind::kHide);
  EXPECT_EQ(HideKindFor(false), HideKind::kMinimise);
}

}  // namespace

namespace {

TEST(WindowBehaviour, TimeChangeSyncsThenRemindersOnlyWithTheServiceThenAdverts) {
  std::string log;
  TimeChangeSteps steps;
  steps.syncDeviceClock = [&] { log += "sync;"; };
  steps.resetReminders = [&] { log += "reminders;"; };
  steps.clearAdvertStamps = [&] { log += "adverts;"; };
  RunTimeChange(steps, true);
  EXPECT_EQ(log, "sync;reminders;adverts;");
  log.clear();
  RunTimeChange(steps, false);
  EXPECT_EQ(log, "sync;adverts;");
  // Parts that are not there yet are skipped.
  log.clear();
  // The service flag is true here, so the reminders are left out because their step is empty and
  // not because of the flag.
  RunTimeChange({steps.syncDeviceClock, nullptr, nullptr}, true);
  EXPECT_EQ(log, "sync;");
}

}  // namespace

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/password_gates.h"
#include "app/settings.h"
#include "mainwnd/fake_logic.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/main_dialog_fixture.h"
#include "ui/default_skin_fixture.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"

using lindro::test::MainDialogFixture;

namespace {

class FakeTray : public ITrayIcon {
 public:
  explicit FakeTray(bool available) : available_(available) {}
  bool Available() const override { return available_; }
  void Add(const std::wstring& tip) override { log->push_back(L"add:" + tip); }
  void Modify(const std::wstring& tip) override { log->push_back(L"modify:" + tip); }
  void Remove() override { log->push_back(L"remove"); }
  std::shared_ptr<std::vector<std::wstring>> log = std::make_shared<std::vector<std::wstring>>();

 private:
  bool available_;
};

class WindowBehaviourDialog : public MainDialogFixture {
 protected:
  WindowBehaviourDialog() { GetPasswordGates().ResetStartupCheck(); }
  ~WindowBehaviourDialog() override {
    GetPasswordGates().ResetStartupCheck();
    SetDataProtectionFlag(false);
  }
  void UseTray(bool available) {
    CLindroDlg::SetTrayIconFactory([this, available](CLindroDlg&) {
      auto tray = std::make_unique<FakeTray>(available);
      trayLog = tray->log;
      icon = tray.get();
      return tray;
    });
  }
  std::shared_ptr<std::vector<std::wstring>> trayLog;
  FakeTray* icon = nullptr;
  std::vector<std::string> log;
};

TEST_F(WindowBehaviourDialog, TrayIsAddedWithTheTitleAndShowsTheWindowOnlyAfterTheStartupCheck) {
  UseTray(true);
  {
    CLindroDlg dialog(Services(log), registry);
    dialog.OnInitDialog();
    ASSERT_NE(icon, nullptr);
    ASSERT_GE(trayLog->size(), 2u);
    EXPECT_EQ((*trayLog)[0], L"add:");
    EXPECT_EQ((*trayLog)[1], L"modify:Corvel");

    // Before the start-up check the tray cannot show the window.
    icon->clicked(ITrayIcon::Click::kLeft);
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_TRUE(StartupPasswordCheck());
    icon->clicked(ITrayIcon::Click::kLeft);
    EXPECT_TRUE(dialog.isVisible());
    icon->clicked(ITrayIcon::Click::kLeft);
    EXPECT_FALSE(dialog.isVisible());

    // With a tray, hiding hides.
    dialog.ShowMainWindow(true);
    dialog.OnCommand(kCommandHide);
    EXPECT_FALSE(dialog.isVisible());
  }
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
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.isMinimized());
}

TEST_F(WindowBehaviourDialog, SkinItemsPastTheSkinCountDoNothingAndValidOnesSelectAndMark) {
  UseTray(true);
  CLindroDlg dialog(Services(log), registry);
  dialog.OnInitDialog();
  const std::vector<SkinNode> skins = SkinManager::ListSkins();
  ASSERT_FALSE(skins.empty());
  CurrentSettings().sp_skinname = L"none such";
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
  const QPoint place = dialog.pos();

  dialog.OnCommand(kCommandAlwaysOnTop);
  EXPECT_TRUE(CurrentSettings().sp_alwaysontop);
  EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.pos(), place);
  EXPECT_EQ(dialog.control(kCommandAlwaysOnTop)->toolTip(), "Disable always on top");

  dialog.OnCommand(kCommandAntiDisturb);
  EXPECT_TRUE(dialog.antiDisturb());
  EXPECT_EQ(static_cast<SkinnedButton*>(dialog.control(kCommandAntiDisturb))->GetCheck(), 1);
  EXPECT_EQ(dialog.control(kCommandAntiDisturb)->toolTip(), "Close the anti-disturb function");
  EXPECT_TRUE(SaveScreenshot(dialog, "main-dialog-on-top-anti-disturb.png"));

  ASSERT_NE(logic, nullptr);
  logic->commands.clear();
  dialog.OnCommand(kCommandMusicMode);
  ASSERT_EQ(logic->commands.size(), 1u);
  EXPECT_EQ(logic->commands[0], (PhoneLogicCommand{CommandToggleMusicMode, 0}));

  dialog.OnCommand(kCommandAlwaysOnTop);
  dialog.OnCommand(kCommandAntiDisturb);
  EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(dialog.control(kCommandAlwaysOnTop)->toolTip(), "Enable always on top");
  EXPECT_EQ(dialog.control(kCommandAntiDisturb)->toolTip(), "Enable the anti-disturb function");
}

}  // namespace

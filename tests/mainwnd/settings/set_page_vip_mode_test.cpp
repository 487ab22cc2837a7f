/*
 * Drives the VIP page inside the real settings dialog and compares its controls with the settings
 * record. The fixture supplies the default tone and the answer of the sound chooser, while the
 * device capability decides whether the controls can be used at all. A test sets the record and
 * the capability first, then opens the dialog, since the page reads both while it loads. Edits
 * reach the record through Apply, which OK triggers, and a cancelled dialog leaves it alone.
 */
#include "mainwnd/settings/set_page_vip_mode.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mainwnd/lindro_dlg.h"
#include "mainwnd/settings/settings_dialog_fixture.h"

using namespace lindro::test;

namespace {

using V = CSetPageVipModePage;

class VipPageTest : public SettingsDialogTest {
 protected:
  void SetUp() override {
    SettingsDialogTest::SetUp();
    // The category is part of the name, so a test can see which one the page asked for: 6 gives
    // "default-6.wav".
    SetDefaultToneSource([](int category) { return L"default-" + std::to_wstring(category) + L".wav"; });
  }
  void TearDown() override {
    SetDefaultToneSource(nullptr);
    SettingsDialogTest::TearDown();
  }
  // The dialog at the VIP page with a chooser that answers `chosen`.
  std::unique_ptr<CSystemSettingDlg> OpenVip() {
    SettingsDialogContext context = Context();
    context.switches.vipFakeBusy = true;
    // Reads `chosen` at the time of the click; an unset value is a cancelled chooser.
    context.chooseSound = [this](int kind, int, QWidget*) {
      askedKinds.push_back(kind);
      return chosen;
    };
    auto dialog = Open(0, context);
    for (int i = 0; i < dialog->PageCount(); ++i)
      if (dynamic_cast<V*>(dialog->Page(i))) {
        dialog->SelectPage(i);
        // Belongs to the dialog, so it is replaced with each opening.
        page = dialog->Page(i);
      }
    return dialog;
  }
  std::optional<std::wstring> chosen;
  std::vector<int> askedKinds;
  QWidget* page = nullptr;
};

TEST_F(VipPageTest, SettingsGoThroughApplyAndBackThroughLoad) {
  // Needed before opening: without line playback the page disables its controls.
  deviceCapability.hasLinePlayback = true;
  auto dialog = OpenVip();
  ASSERT_TRUE(page);
  EXPECT_EQ(ControlValue(page, V::kVipMode), "0");
  // An empty sound shows the busy category's default and OK stores that name.
  EXPECT_EQ(ControlValue(page, V::kSound), "default-6.wav");
  EXPECT_FALSE(Control(page, V::kSound)->isEnabled());
  Control<QAbstractButton>(page, V::kVipMode)->click();
  EXPECT_TRUE(Control(page, V::kSound)->isEnabled());
  EXPECT_TRUE(Control(page, V::kMore)->isEnabled());
  chosen = L"song.mp3";
  Control<QAbstractButton>(page, V::kMore)->click();
  // A single entry: the chooser was opened once, with the kind this page uses.
  EXPECT_EQ(askedKinds, std::vector<int>{V::kChooserKind});
  EXPECT_EQ(ControlValue(page, V::kSound), "song.mp3");
  // A cancelled chooser leaves the sound.
  chosen.reset();
  Control<QAbstractButton>(page, V::kMore)->click();
  EXPECT_EQ(ControlValue(page, V::kSound), "song.mp3");
  Control<QAbstractButton>(dialog.get(), CSystemSettingDlg::kOk)->click();
  EXPECT_TRUE(Record().sp_vipmode);
  EXPECT_EQ(Record().sp_vipmodefakebusysound, L"song.mp3");

  Record().sp_vipmode = false;
  Record().sp_vipmodefakebusysound = L"other.wav";
  auto again = OpenVip();
  EXPECT_EQ(ControlValue(page, V::kVipMode), "0");
  EXPECT_EQ(ControlValue(page, V::kSound), "other.wav");
  Record().sp_vipmodefakebusysound.clear();
  // Reads the emptied record into the dialog already open, so the default name replaces
  // "other.wav".
  again->ReloadAllPages();
  EXPECT_EQ(ControlValue(page, V::kSound), "default-6.wav");
  // Applied without closing the dialog. The empty setting turns into the name that was shown.
  EXPECT_TRUE(again->Page(again->CurrentPage())->Apply());
  EXPECT_EQ(Record().sp_vipmodefakebusysound, L"default-6.wav");
}

// Disabled controls still show the stored values, so OK writes back what was there.
TEST_F(VipPageTest, WithoutLinePlaybackEverythingIsDisabledAndOkKeepsTheValues) {
  Record().sp_vipmode = true;
  Record().sp_vipmodefakebusysound = L"busy.wav";
  auto dialog = OpenVip();
  for (int id : {V::kVipMode, V::kSound, V::kMore}) EXPECT_FALSE(Control(page, id)->isEnabled()) << id;
  Control<QAbstractButton>(dialog.get(), CSystemSettingDlg::kOk)->click();
  EXPECT_TRUE(Record().sp_vipmode);
  EXPECT_EQ(Record().sp_vipmodefakebusysound, L"busy.wav");
}

TEST_F(VipPageTest, CancelKeepsTheRecord) {
  deviceCapability.hasLinePlayback = true;
  auto dialog = OpenVip();
  Control<QAbstractButton>(page, V::kVipMode)->click();
  chosen = L"x.wav";
  Control<QAbstractButton>(page, V::kMore)->click();
  dialog->reject();
  EXPECT_FALSE(Record().sp_vipmode);
  EXPECT_EQ(Record().sp_vipmodefakebusysound, L"");
}

// A device that appears while the dialog is open must free the controls with no reopening.
TEST_F(VipPageTest, ADeviceChangeAppliesTheRulesAgain) {
  Record().sp_vipmode = true;
  auto dialog = OpenVip();
  EXPECT_FALSE(Control(page, V::kSound)->isEnabled());
  deviceCapability.hasLinePlayback = true;
  // The changed capability alone does nothing; the page asks for it again on this event. Qt takes
  // ownership of a posted event, hence the `new`, and delivers it in processEvents.
  QCoreApplication::postEvent(page, new QEvent(static_cast<QEvent::Type>(QEvent::User + kDeviceListChangedEvent)));
  QCoreApplication::processEvents();
  for (int id : {V::kVipMode, V::kSound, V::kMore}) EXPECT_TRUE(Control(page, id)->isEnabled()) << id;
  EXPECT_TRUE(SaveScreenshot(*dialog, "settings-vip-mode.png"));
}

}  // namespace

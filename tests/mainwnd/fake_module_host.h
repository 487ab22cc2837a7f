#pragma once
// The main window's side of a record view in tests: records what the frame hands over and the
// commands routed to it; with place set, it lays the pieces out as the main window does for the
// view's module slot. It gives the view the skin's shared images and, once given a recordings
// list, the real mini player over scripted audio.
#include <QPointer>

#include <array>
#include <string>
#include <vector>

#include "mainwnd/call_history_services.h"
#include "mainwnd/lindro_dlg.h"
#include "shell/module_list_dlg.h"
#include "tests/mainwnd/granting_player.h"
#include "ui/label.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"

namespace lindro::test {

template <typename Host>
class FakeListHost : public Host {
 public:
  explicit FakeListHost(int moduleSlot) : slot(moduleSlot) {}

  int slot;
  bool place = false;
  int registered = 0;
  QPointer<QWidget> panel;
  QWidget* registeredPanel = nullptr;
  std::array<SkinnedButton*, 4> buttons{};
  QWidget* content = nullptr;
  CLabel* logo = nullptr;
  CLabel* missed = nullptr;
  std::vector<std::string> commands;
  QList<QPixmap> images;
  // With a list, views get the real player.
  RecordingManager* playerRecordings = nullptr;
  RecordingEvents* playerEvents = nullptr;
  GrantingPlayerKit playerKit;
  std::vector<bool> playerAllowsRecording;

  // The skin's shared list, cut as the main window cuts it.
  const QList<QPixmap>* SharedImages() override {
    if (images.isEmpty())
      for (const QPixmap& image : CutImageList(GetSkinManager().GetBitmap(L"ShareImageList"), 20, 20))
        images.push_back(image);
    return &images;
  }

  QWidget* CreateCallerPanel(QWidget* view) override {
    panel = CreateModuleCallerPanel(view);
    return panel;
  }
  void RegisterModulePanels(QWidget*, QWidget* callerPanel, CLabel* logoLabel, CLabel* missedLabel,
                            const std::array<SkinnedButton*, 4>& navigation, QWidget* area) override {
    ++registered;
    registeredPanel = callerPanel;
    buttons = navigation;
    content = area;
    logo = logoLabel;
    missed = missedLabel;
    if (!place) return;
    const int k = slot;
    navigation[static_cast<size_t>(k)]->setEnabled(false);
    navigation[static_cast<size_t>(k)]->SetCheck(1);
    // The phone is idle: the logo shows, the caller panel waits behind it.
    if (callerPanel) {
      callerPanel->setGeometry(2, 398, 151, 116);
      callerPanel->hide();
    }
    logoLabel->setGeometry(2, 398, 151, 116);
    logoLabel->SetBackgroundSkin(L"logo.bmp", QPoint(-1, -1));
    missedLabel->setGeometry(8, 116 - 30, 151 - 8, 30);
    missedLabel->SetLeftAlign(true);
    for (int i = 0; i <= k; ++i) navigation[static_cast<size_t>(i)]->setGeometry(2, 42 + 28 * i, 151, 27);
    for (int i = 3; i > k; --i) navigation[static_cast<size_t>(i)]->setGeometry(2, 370 - 28 * (3 - i), 151, 27);
    area->setGeometry(3, 42 + 28 * (k + 1) - 1 + 13, 149, 370 - 28 * (3 - k - 1) - 2 - (42 + 28 * (k + 1) - 1 + 13));
  }
  void ShowModule(int index) override { commands.push_back("module " + std::to_string(index)); }
  void OpenSettingsDialog(int page) override { commands.push_back("settings " + std::to_string(page)); }
  void ShowMissedCalls() override { commands.push_back("missed"); }
  std::unique_ptr<IMiniPlayerFace> CreateMiniPlayer(QWidget* parent, bool allowRecording, int style,
                                                    PlayerNoticeHandler notices) override {
    playerAllowsRecording.push_back(allowRecording);
    if (!playerRecordings || !playerEvents) return nullptr;
    return playerKit.Make(*playerRecordings, *playerEvents, parent, allowRecording, style, std::move(notices));
  }
};

}  // namespace lindro::test

#pragma once
// A main window for the contacts view that offers nothing around it: no caller panel, no player,
// no shared images; the SMS module is on.
#include "contacts/dialogs/card_manager_dlg.h"

namespace lindro::test {

class QuietCardManagerHost : public ICardManagerHost {
 public:
  QWidget* CreateCallerPanel(QWidget*) override { return nullptr; }
  void RegisterModulePanels(QWidget*, QWidget*, CLabel*, CLabel*, const std::array<SkinnedButton*, 4>&,
                            QWidget*) override {}
  void ShowModule(int) override {}
  void OpenSettingsDialog(int) override {}
  void ShowMissedCalls() override {}
  std::unique_ptr<IMiniPlayerFace> CreateMiniPlayer(QWidget*, PlayerNoticeHandler) override { return nullptr; }
  const std::vector<QPixmap>* SharedImages() override { return nullptr; }
  const std::vector<QPixmap>* SharedImages2() override { return nullptr; }
  bool SmsModuleOn() override { return true; }
  void WantRecordingStop() override {}
};

}  // namespace lindro::test

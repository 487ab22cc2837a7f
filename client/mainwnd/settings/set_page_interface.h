#pragma once
// The "UI Settings" page: the skin and the two optional buttons of the main window.
#include "mainwnd/settings/set_page.h"

class QCheckBox;
class SkinnedComboBox;

class CSetPageInterfacePage : public CSetPage {
 public:
  static constexpr int kTemplateId = 3092;
  static constexpr int kSkinList = 1415, kShowInternalDial = 1421, kShowBatchDial = 1422;

  CSetPageInterfacePage();

  // Puts the skin the settings name on when it is not, then lists the skins with the current one
  // selected.
  bool Load() override;
  // Stores the selected skin's name (nothing when none is selected) and the two button switches.
  bool Apply() override;
  void UpdateData(bool save) override;

 protected:
  void OnInitDialog() override;

 private:
  SkinnedComboBox* skins_;
  QCheckBox* internalDial_;
  QCheckBox* batchDial_;
  int showInternalDial_ = 0;
  int showBatchDial_ = 0;
  int skinIndex_ = -1;
};

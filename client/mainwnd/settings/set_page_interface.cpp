/*
 * Builds the page for the skin and the two optional main-window buttons and moves their state
 * between the controls and the settings record. Load copies the record into the members and
 * UpdateData(false) shows them; Apply reads the controls back through UpdateData(true) and writes
 * the record. Apply stores only the skin's name: the skin itself is switched in Load, when the
 * record names another than the one in use.
 */
#include "mainwnd/settings/set_page_interface.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

#include "app/funccfg.h"
#include "app/language.h"
#include "app/settings.h"
#include "ui/skin_manager.h"
#include "ui/skinned_combo.h"
#include "ui/translated_text.h"

CSetPageInterfacePage::CSetPageInterfacePage() : CSetPage(kTemplateId) {
  resize(470, 360);
  auto* box = new QGroupBox(Text("Appearance"), this);
  box->setGeometry(6, 2, 458, 110);
  auto* label = new QLabel(Text("Skin:"), this);
  label->setGeometry(16, 24, 90, 20);
  skins_ = new SkinnedComboBox(this);
  SetControlId(skins_, kSkinList);
  skins_->setGeometry(110, 23, 240, 22);
  internalDial_ = new QCheckBox(Text("Show the internal-dial button"), this);
  SetControlId(internalDial_, kShowInternalDial);
  internalDial_->setGeometry(16, 56, 440, 20);
  batchDial_ = new QCheckBox(Text("Show the batch-dial button"), this);
  SetControlId(batchDial_, kShowBatchDial);
  batchDial_->setGeometry(16, 80, 440, 20);
}

void CSetPageInterfacePage::OnInitDialog() {
  CSetPage::OnInitDialog();
  Load();
  const std::vector<std::wstring> buttons = GetFuncCfg().MainButtons();
  // A box whose button the configuration does not list is hidden but still loaded, so Apply writes
  // its stored switch back unchanged.
  internalDial_->setVisible(HasMainButton(buttons, L"internaldial"));
  batchDial_->setVisible(HasMainButton(buttons, L"batchdial"));
  UpdateData(false);
}

bool CSetPageInterfacePage::Load() {
  SkinManager& engine = GetSkinManager();
  const SettingsRecord& record = CurrentSettings();
  // Must come before the current name is read below, so that the selection follows the skin just
  // put on.
  if (engine.GetCurrentSkin().GetName() != record.sp_skinname) engine.SetSkin(SkinNode(record.sp_skinname));
  skins_->clear();
  const std::wstring current = engine.GetCurrentSkin().GetName();
  // Stays -1 when the current skin is not among those listed; the list then shows no selection and
  // Apply leaves sp_skinname alone. With the current skin third in the list it becomes 2.
  skinIndex_ = -1;
  const std::vector<SkinNode> skins = SkinManager::ListSkins();
  for (size_t i = 0; i < skins.size(); ++i) {
    skins_->addItem(QString::fromStdWString(skins[i].GetDisplayTitle()));
    if (skins[i].GetName() == current) skinIndex_ = static_cast<int>(i);
  }
  showInternalDial_ = record.sp_showinternaldial ? 1 : 0;
  showBatchDial_ = record.sp_showbatchdial ? 1 : 0;
  UpdateData(false);
  return true;
}

void CSetPageInterfacePage::UpdateData(bool save) {
  if (save) {
    skinIndex_ = skins_->currentIndex();
    showInternalDial_ = internalDial_->isChecked() ? 1 : 0;
    showBatchDial_ = batchDial_->isChecked() ? 1 : 0;
    return;
  }
  skins_->setCurrentIndex(skinIndex_);
  internalDial_->setChecked(showInternalDial_ == 1);
  batchDial_->setChecked(showBatchDial_ == 1);
}

bool CSetPageInterfacePage::Apply() {
  UpdateData(true);
  SettingsRecord& record = CurrentSettings();
  if (skinIndex_ >= 0) {
    // The list may have changed on disk since it was shown: only a position it still has counts.
    const std::vector<SkinNode> skins = SkinManager::ListSkins();
    if (static_cast<size_t>(skinIndex_) < skins.size()) record.sp_skinname = skins[skinIndex_].GetName();
  }
  record.sp_showinternaldial = showInternalDial_ == 1;
  record.sp_showbatchdial = showBatchDial_ == 1;
  return true;
}

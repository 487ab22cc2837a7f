/*
 * Runs the music chooser modally for a feature kind, handing it services gathered from the running
 * program, and turns its result into a name or nothing.
 */
#include "mainwnd/feature_music_chooser.h"

#include <QPointer>

#include "app/funccfg.h"
#include "app/message_box.h"
#include "mainwnd/call_controls.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/rules/main_dialog_rules.h"
#include "media/dialogs/select_feature_music_dlg.h"
#include "media/records/recording_manager.h"

FeatureMusicServices ProgramFeatureMusicServices() {
  FeatureMusicServices services;
  const FeatureSwitches switches = MainDialog() ? MainDialog()->switches() : ReadFeatureSwitches(GetFuncCfg());
  services.smsStore = switches.smsStore;
  services.vipFakeBusy = switches.vipFakeBusy;
  services.service = switches.service;
  services.recordings = &RecordingManager::Instance();
  services.wantPlayStart = [] { return PostWantPlayStart(); };
  services.wantPlayStop = [] { PostWantPlayStop(); };
  services.connectStatus = [](const SelfUsingStatusSlot& slot) { return ConnectSelfUsingStatus(slot); };
  return services;
}

std::optional<std::wstring> ChooseFeatureSound(int featureKind, int previewVolume, QWidget* owner) {
  CSelectFeatureMusicDlg dialog(featureKind, previewVolume, ProgramFeatureMusicServices(), owner);
  // A null owner, or one that is no SkinnedDialog, gives a null page and the chooser runs
  // unregistered. The QPointer also turns null if the page is destroyed during the modal loop, so
  // the reset after DoModal does not touch a dead window.
  QPointer<SkinnedDialog> page = dynamic_cast<SkinnedDialog*>(owner);
  if (page) page->SetModalChild(&dialog);
  const int result = dialog.DoModal();
  if (page) page->SetModalChild(nullptr);
  if (result != msgbox::kIdOk) return std::nullopt;
  return dialog.GetSelection();
}

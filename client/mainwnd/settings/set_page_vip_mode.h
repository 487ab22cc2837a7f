#pragma once
// The "VIP Mode" page: VIP mode on or off and the sound callers hear with the busy answer.

#include <string>

#include "mainwnd/settings/set_page.h"

class QCheckBox;
class QEvent;
class QLineEdit;
class SkinnedButton;

class CSetPageVipModePage : public CSetPage {
 public:
  static constexpr int kTemplateId = 3093;
  static constexpr int kVipMode = 3076, kSound = 3074, kMore = 3075, kGroup = 3077;
  // The chooser's kind: the ringing-tone chooser (it has no kind of its own for the busy sound).
  static constexpr int kChooserKind = 0;

  explicit CSetPageVipModePage(const SettingsDialogContext& context);

  bool Load() override;
  bool Apply() override;
  void UpdateData(bool save) override;
  void OnMore();

 protected:
  void OnInitDialog() override;
  bool event(QEvent* event) override;

 private:
  bool LinePlayback() const;
  void CapabilityRule();
  void CheckRule();

  SettingsDialogContext context_;
  QCheckBox* vipMode_;
  QLineEdit* sound_;
  SkinnedButton* more_;
  bool vipModeOn_ = false;
  std::wstring soundText_;
};

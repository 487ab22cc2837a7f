#pragma once
// The "General" settings page: start-up and window behaviour, the local numbering plan, the flash
// time, what an incoming call shows, parallel-line detection and screen number capture.

#include <cstdint>
#include <map>
#include <string>

#include "mainwnd/settings/set_page.h"

class CLimitedEdit;
class QCheckBox;
class QEvent;
class SkinnedComboBox;

class CSetPageBasePage : public CSetPage {
 public:
  static constexpr int kTemplateId = 104;
  // Controls.
  static constexpr int kAutorun = 1142, kHideOnStart = 3027, kAlwaysOnTop = 1139, kAreaCode = 1212, kNationCode = 1225,
                       kVirtualNumber = 1277, kInsideLength = 1207, kInsideLengthSpin = 1308, kOutsideDirect = 1137,
                       kOutsidePrefix = 1233, kOutsideWait = 1198, kFlashTime = 1435, kShowMainOnCall = 1127,
                       kShowSmallOnCall = 1129, kShowCardOnCall = 1131, kShowMainOnDialOut = 1128,
                       kDisableParallel = 3148, kCaptureMouse = 1433, kCaptureMouseCtrl = 1126, kCaptureHotKey = 1130,
                       kServiceGroup = 1409, kPrefixLabel = 1369, kWaitLabel = 1001, kWaitUnitLabel = 1312;
  static constexpr uint32_t kFlashMin = 50, kFlashMax = 1500;

  explicit CSetPageBasePage(const SettingsDialogContext& context);

  bool Load() override;
  bool Apply() override;
  void UpdateData(bool save) override;

  // The up-down control's notice: delta < 0 is the up arrow.
  void OnInsideLengthDelta(int delta);
  // Whether the last exchange from the controls succeeded.
  bool ExchangeOk() const { return exchangeOk_; }

 protected:
  void OnInitDialog() override;
  bool event(QEvent* event) override;

 private:
  struct Values {
    std::map<int, bool> checks;         // by control id
    std::map<int, std::wstring> texts;  // the narrow texts, widened, by control id
    uint32_t insideLength = 0, outsideWait = 0, flashTime = 0;
  };
  void OutsidePrefixRule();
  void HandsetRule();
  void OnIncomingDisplayClicked(IncomingDisplayBox box);
  void OnCaptureClicked(CaptureBox box);
  QCheckBox* Check(int id) const;
  CLimitedEdit* Edit(int id) const;

  SettingsDialogContext context_;
  Values values_;
  SkinnedComboBox* flashTime_ = nullptr;
  bool exchangeOk_ = true;
};

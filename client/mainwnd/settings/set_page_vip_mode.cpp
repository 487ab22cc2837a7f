/*
 * Runs the settings page for VIP mode and its busy sound. Values travel from the settings record
 * through vipModeOn_ and soundText_ to the controls in Load, and back the same way in Apply. Two
 * rules decide what can be used: CapabilityRule switches the whole group by what the current
 * device can do, then CheckRule narrows the sound controls by the check box, and they must run in
 * that order.
 */
#include "mainwnd/settings/set_page_vip_mode.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "app/language.h"
#include "app/settings.h"
#include "shell/main_window_port.h"
#include "ui/skinned_button.h"
#include "ui/translated_text.h"

namespace {
constexpr int kVipFakeBusyTone = 6;
}  // namespace

CSetPageVipModePage::CSetPageVipModePage(const SettingsDialogContext& context)
    : CSetPage(kTemplateId), context_(context) {
  resize(470, 360);
  auto* group = new QGroupBox(Text("VIP mode"), this);
  SetControlId(group, kGroup);
  group->setGeometry(6, 2, 458, 96);
  vipMode_ = new QCheckBox(Text("VIP mode on: callers who are not VIPs get the busy answer"), this);
  SetControlId(vipMode_, kVipMode);
  vipMode_->setGeometry(16, 22, 440, 20);
  auto* label = new QLabel(Text("Busy sound:"), this);
  label->setGeometry(16, 56, 90, 20);
  sound_ = new QLineEdit(this);
  SetControlId(sound_, kSound);
  sound_->setReadOnly(true);
  sound_->setGeometry(110, 56, 260, 22);
  more_ = new SkinnedButton(L"button", Text("More"), this);
  SetControlId(more_, kMore);
  more_->setGeometry(380, 55, 74, 24);

  connect(vipMode_, &QCheckBox::clicked, this, [this] {
    UpdateData(true);
    CheckRule();
  });
  connect(more_, &QAbstractButton::clicked, this, [this] { OnMore(); });
  RegisterWithMainWindow(context_.mainWindow);
}

void CSetPageVipModePage::OnInitDialog() {
  CSetPage::OnInitDialog();
  Load();
  more_->SetSkinKey(L"More");
  CapabilityRule();
  CheckRule();
}

bool CSetPageVipModePage::Load() {
  const SettingsRecord& record = CurrentSettings();
  vipModeOn_ = record.sp_vipmode;
  // An empty stored sound is shown as the default tone's name, and Apply then stores that name.
  soundText_ =
      record.sp_vipmodefakebusysound.empty() ? DefaultToneName(kVipFakeBusyTone) : record.sp_vipmodefakebusysound;
  UpdateData(false);
  CheckRule();
  return true;
}

void CSetPageVipModePage::UpdateData(bool save) {
  if (save) {
    vipModeOn_ = vipMode_->isChecked();
    soundText_ = sound_->text().toStdWString();
    return;
  }
  vipMode_->setChecked(vipModeOn_);
  sound_->setText(QString::fromStdWString(soundText_));
}

bool CSetPageVipModePage::Apply() {
  UpdateData(true);
  SettingsRecord& record = CurrentSettings();
  record.sp_vipmode = vipModeOn_;
  record.sp_vipmodefakebusysound = soundText_;
  return true;
}

void CSetPageVipModePage::OnMore() {
  UpdateData(true);
  if (context_.chooseSound) {
    // A chooser that returns no value leaves the current sound as it was.
    if (std::optional<std::wstring> chosen = context_.chooseSound(kChooserKind, -1, this)) {
      soundText_ = *chosen;
      UpdateData(false);
    }
  }
  vipMode_->setFocus(Qt::OtherFocusReason);
}

// Without a capability callback the answer is false, which greys the whole group.
bool CSetPageVipModePage::LinePlayback() const {
  return context_.deviceCapability && context_.deviceCapability().hasLinePlayback;
}

void CSetPageVipModePage::CapabilityRule() {
  const bool on = LinePlayback();
  // This also enables the sound field and its button when the box is not ticked, so CheckRule has
  // to follow each call.
  for (QWidget* control : GetControlsInside(kGroup)) control->setEnabled(on);
}

void CSetPageVipModePage::CheckRule() {
  // The box is read directly, so UpdateData(false) must have shown a loaded value before this
  // runs.
  const bool on = vipMode_->isChecked() && LinePlayback();
  sound_->setEnabled(on);
  more_->setEnabled(on);
}

bool CSetPageVipModePage::event(QEvent* event) {
  // Another device may differ in line playback, so both rules are applied again while the page is
  // open.
  if (event->type() == static_cast<QEvent::Type>(QEvent::User + kDeviceListChangedEvent)) {
    CapabilityRule();
    CheckRule();
    return true;
  }
  return CSetPage::event(event);
}

/*
 * Builds the page of general phone and window options and moves their values between the controls,
 * the values_ copy and the settings record. Load goes from the record through values_ to the
 * controls; Apply goes the other way and writes the record once the texts have passed their
 * checks. The tables kChecks and kTexts drive both directions, while three numbers are handled by
 * name. Click handlers couple controls to one another on screen, without touching values_ or the
 * record. The constructor has to make the controls first, since the other methods find most of
 * them by id.
 */
#include "mainwnd/settings/set_page_base.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "app/language.h"
#include "app/phone_text.h"
#include "app/settings.h"
#include "app/text.h"
#include "shell/main_window_port.h"
#include "ui/skinned_combo.h"
#include "ui/skinned_edit.h"
#include "ui/translated_text.h"

namespace {

// The check boxes of the page and the switches they stand for.
struct CheckBinding {
  int id;
  // A pointer to member, so one loop can read or write a different switch of the record for each
  // row.
  bool SettingsRecord::*setting;
};
// Each row needs a check box made in the constructor under the same id: the loops use what Check
// returns without a null test. A switch added here is then loaded, shown and saved with no further
// code.
constexpr CheckBinding kChecks[] = {
    {CSetPageBasePage::kAutorun, &SettingsRecord::sp_autorun},
    {CSetPageBasePage::kHideOnStart, &SettingsRecord::sp_hideonstart},
    {CSetPageBasePage::kAlwaysOnTop, &SettingsRecord::sp_alwaysontop},
    {CSetPageBasePage::kOutsideDirect, &SettingsRecord::sp_otdirectdial},
    {CSetPageBasePage::kShowMainOnCall, &SettingsRecord::sp_showwinoncallin},
    {CSetPageBasePage::kShowSmallOnCall, &SettingsRecord::sp_showsmallwinoncallin},
    {CSetPageBasePage::kShowCardOnCall, &SettingsRecord::sp_showcardonincoming},
    {CSetPageBasePage::kShowMainOnDialOut, &SettingsRecord::sp_showwinondialout},
    {CSetPageBasePage::kDisableParallel, &SettingsRecord::sp_disableParallelDetect},
    {CSetPageBasePage::kCaptureMouse, &SettingsRecord::sp_textcapturemouse},
    {CSetPageBasePage::kCaptureMouseCtrl, &SettingsRecord::sp_textcapturemousectrl},
    {CSetPageBasePage::kCaptureHotKey, &SettingsRecord::sp_textcapturehotkey},
};

// The narrow texts: control, setting, maximum length.
struct TextBinding {
  int id;
  std::string SettingsRecord::*setting;
  // Applied twice: as the edit's own limit and again by ExchangeText on saving.
  int maxChars;
};
constexpr TextBinding kTexts[] = {
    {CSetPageBasePage::kAreaCode, &SettingsRecord::sp_localcode, 7},
    {CSetPageBasePage::kNationCode, &SettingsRecord::sp_ationcode, 10},
    {CSetPageBasePage::kVirtualNumber, &SettingsRecord::sp_virtualnum, 7},
    {CSetPageBasePage::kOutsidePrefix, &SettingsRecord::sp_outdialfristnum, 2},
};

constexpr int kCaptureGroup = 3301;

}  // namespace

// The lambdas make each control a child of the page, which then owns and deletes it. An id of -1
// marks a label that is not looked up later.
CSetPageBasePage::CSetPageBasePage(const SettingsDialogContext& context) : CSetPage(kTemplateId), context_(context) {
  resize(470, 360);
  auto group = [&](int id, TextId title, int y, int height) {
    Place(new QGroupBox(Text(title), this), id, 6, y, 458, height);
  };
  auto check = [&](int id, TextId label, int x, int y, int width) {
    Place(new QCheckBox(Text(label), this), id, x, y, width, 20);
  };
  auto label = [&](int id, TextId text, int x, int y, int width) {
    auto* l = new QLabel(Text(text), this);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Place(l, id, x, y, width, 20);
  };
  auto edit = [&](int id, int x, int y, int width) {
    auto* e = new CLimitedEdit(this);
    Place(e, id, x, y, width, 20);
  };

  group(3300, MessageId("Start-up and window"), 2, 46);
  check(kAutorun, MessageId("Start with Windows"), 16, 20, 140);
  check(kHideOnStart, MessageId("Hide the main window at start"), 160, 20, 194);
  check(kAlwaysOnTop, MessageId("Always on top"), 356, 20, 104);

  group(3302, MessageId("Numbers"), 52, 108);
  label(-1, MessageId("Nation code:"), 16, 70, 100);
  edit(kNationCode, 118, 70, 80);
  label(-1, MessageId("Area code:"), 228, 70, 110);
  edit(kAreaCode, 340, 70, 80);
  label(-1, MessageId("Inside-line length:"), 16, 96, 100);
  edit(kInsideLength, 118, 96, 34);
  Place(new UpDownControl(this, [this](int delta) { OnInsideLengthDelta(delta); }), kInsideLengthSpin, 152, 96, 16, 20);
  label(-1, MessageId("Flash time (ms):"), 228, 96, 110);
  flashTime_ = new SkinnedComboBox(this);
  flashTime_->setEditable(true);
  for (const char* value : {"100", "180", "300", "600", "1000"}) flashTime_->addItem(QString::fromLatin1(value));
  Place(flashTime_, kFlashTime, 340, 95, 80, 22);
  check(kOutsideDirect, MessageId("Dial an outside-line prefix first"), 16, 126, 204);
  label(kPrefixLabel, MessageId("Prefix:"), 228, 126, 42);
  edit(kOutsidePrefix, 272, 126, 30);
  label(kWaitLabel, MessageId("Wait:"), 314, 126, 36);
  edit(kOutsideWait, 352, 126, 44);
  label(kWaitUnitLabel, MessageId("ms"), 400, 126, 24);

  group(kServiceGroup, MessageId("Telecom service"), 164, 46);
  label(-1, MessageId("Virtual number prefix:"), 16, 182, 150);
  edit(kVirtualNumber, 168, 182, 80);

  group(3303, MessageId("Calls"), 214, 94);
  check(kShowMainOnCall, MessageId("Show the main window on a call"), 16, 232, 212);
  check(kShowSmallOnCall, MessageId("Show the small window on a call"), 230, 232, 230);
  check(kShowCardOnCall, MessageId("Show the caller's card on a call"), 16, 256, 212);
  check(kShowMainOnDialOut, MessageId("Show the main window when dialling"), 230, 256, 230);
  check(kDisableParallel, MessageId("Disable parallel-line detection"), 16, 280, 214);

  group(kCaptureGroup, MessageId("Screen number capture"), 312, 46);
  check(kCaptureMouse, MessageId("With the mouse"), 16, 330, 140);
  check(kCaptureMouseCtrl, MessageId("Only while Ctrl is held"), 160, 330, 160);
  check(kCaptureHotKey, MessageId("With the hot key"), 324, 330, 136);

  for (const TextBinding& text : kTexts) Edit(text.id)->setMaxLength(text.maxChars);

  // These connections use clicked, which setChecked does not emit. Filling the boxes from values_
  // or from within a handler therefore starts no handler, and code that sets them must run the
  // matching rule itself, as Load does.
  connect(Check(kOutsideDirect), &QCheckBox::clicked, this, [this] { OutsidePrefixRule(); });
  connect(Check(kShowMainOnCall), &QCheckBox::clicked, this,
          [this] { OnIncomingDisplayClicked(IncomingDisplayBox::MainWindow); });
  connect(Check(kShowSmallOnCall), &QCheckBox::clicked, this,
          [this] { OnIncomingDisplayClicked(IncomingDisplayBox::SmallWindow); });
  connect(Check(kShowCardOnCall), &QCheckBox::clicked, this,
          [this] { OnIncomingDisplayClicked(IncomingDisplayBox::Card); });
  connect(Check(kCaptureMouse), &QCheckBox::clicked, this, [this] { OnCaptureClicked(CaptureBox::Mouse); });
  connect(Check(kCaptureHotKey), &QCheckBox::clicked, this, [this] { OnCaptureClicked(CaptureBox::HotKey); });

  RegisterWithMainWindow(context_.mainWindow);
}

// Searching direct children is enough because the group boxes only frame the controls and are not
// their parents. Null if no check box has the id.
QCheckBox* CSetPageBasePage::Check(int id) const {
  return findChild<QCheckBox*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

CLimitedEdit* CSetPageBasePage::Edit(int id) const {
  return findChild<CLimitedEdit*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CSetPageBasePage::OnInitDialog() {
  CSetPage::OnInitDialog();
  for (const TextBinding& text : kTexts) Edit(text.id)->SetCharSet(edit_rules::kCharSetDigits, true);
  // Replaces the digits set the loop has just given this edit, so the order of the two matters.
  Edit(kOutsidePrefix)->SetCharSet(edit_rules::kCharSetDial, true);
  Load();
  // Reads values_, so it must come after Load, which fills it.
  Check(kCaptureMouseCtrl)->setEnabled(values_.checks[kCaptureMouse]);
  Edit(kInsideLength)->SetNumberRange(kInsideLengthMin, kInsideLengthMax);
  Edit(kOutsideWait)->SetNumberRange(500, 1200);
  flashTime_->SetNumberRange(kFlashMin, kFlashMax);
  const bool capture = context_.switches.textCapture;
  // Visibility comes from the feature switches. Hidden controls keep their values, so Apply still
  // writes back what Load read.
  for (int id : {kCaptureMouse, kCaptureMouseCtrl, kCaptureHotKey, kCaptureGroup})
    findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly)->setVisible(capture);
  for (QWidget* control : GetControlsInside(kServiceGroup)) control->setVisible(context_.switches.smsStore);
  UpdateData(false);
  HandsetRule();
}

// Saving is all or nothing: the controls are read into a copy, which replaces values_ after the
// last check. With a flash time of "abc", even a newly ticked box stays out of values_. As the
// method returns nothing, callers learn the outcome from exchangeOk_.
void CSetPageBasePage::UpdateData(bool save) {
  if (!save) {
    for (const auto& [id, on] : values_.checks) Check(id)->setChecked(on);
    for (const auto& [id, text] : values_.texts) Edit(id)->setText(QString::fromStdWString(text));
    Edit(kInsideLength)->setText(QString::number(values_.insideLength));
    Edit(kOutsideWait)->setText(QString::number(values_.outsideWait));
    flashTime_->setEditText(QString::number(values_.flashTime));
    exchangeOk_ = true;
    return;
  }
  Values read = values_;
  for (const CheckBinding& binding : kChecks) read.checks[binding.id] = Check(binding.id)->isChecked();
  // Cleared before the first check, so that each early return below leaves it false.
  exchangeOk_ = false;
  for (const TextBinding& binding : kTexts) {
    CLimitedEdit* edit = Edit(binding.id);
    if (!ExchangeText(edit, edit->text(), binding.maxChars, read.texts[binding.id])) return;
  }
  if (!ExchangeNumber(Edit(kInsideLength), Edit(kInsideLength)->text(), read.insideLength)) return;
  if (!ExchangeNumber(Edit(kOutsideWait), Edit(kOutsideWait)->text(), read.outsideWait)) return;
  if (!ExchangeNumber(flashTime_, flashTime_->currentText(), read.flashTime)) return;
  values_ = read;
  exchangeOk_ = true;
}

bool CSetPageBasePage::Load() {
  const SettingsRecord& record = CurrentSettings();
  for (const CheckBinding& binding : kChecks) values_.checks[binding.id] = record.*binding.setting;
  for (const TextBinding& binding : kTexts) values_.texts[binding.id] = AnsiToWide(record.*binding.setting);
  values_.insideLength = record.sp_insidephlen;
  values_.outsideWait = record.sp_dwoutdialwait;
  // Held unsigned because ExchangeNumber fills a uint32_t; Apply casts it back.
  values_.flashTime = static_cast<uint32_t>(record.sp_redirectflashtime);
  UpdateData(false);
  // Needs the box as UpdateData has just set it, since the rule reads the control, not values_.
  OutsidePrefixRule();
  return exchangeOk_;
}

// On a refused text the record is left as it was, and the false result tells the caller that
// nothing was saved from this page.
bool CSetPageBasePage::Apply() {
  UpdateData(true);
  if (!exchangeOk_) return false;
  SettingsRecord& record = CurrentSettings();
  for (const CheckBinding& binding : kChecks) record.*binding.setting = values_.checks[binding.id];
  for (const TextBinding& binding : kTexts) AssignUpperAnsi(record.*binding.setting, values_.texts[binding.id]);
  record.sp_insidephlen = values_.insideLength;
  record.sp_dwoutdialwait = values_.outsideWait;
  record.sp_redirectflashtime = static_cast<int32_t>(values_.flashTime);
  return true;
}

void CSetPageBasePage::OutsidePrefixRule() {
  const bool on = Check(kOutsideDirect)->isChecked();
  for (int id : {kPrefixLabel, kOutsidePrefix, kOutsideWait, kWaitLabel, kWaitUnitLabel})
    if (auto* control = findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly)) control->setEnabled(on);
}

// Runs at the start and again on a device change, as the answer can differ then. Without a
// capability callback the phone counts as having no handset.
void CSetPageBasePage::HandsetRule() {
  const bool handset = context_.deviceCapability && context_.deviceCapability().hasHandset;
  for (QWidget* control : GetControlsInside(kDisableParallel)) control->setEnabled(handset);
}

// A text that is no number counts as kInsideLengthMin before the step. The new length stands in
// the edit alone until UpdateData(true) reads it.
void CSetPageBasePage::OnInsideLengthDelta(int delta) {
  CLimitedEdit* edit = Edit(kInsideLength);
  bool ok = false;
  const uint32_t now = edit->text().toUInt(&ok);
  edit->setText(QString::number(StepInsideLength(ok ? now : kInsideLengthMin, delta)));
}

// The click signal comes after the box has changed, so choice holds the new state and box says
// which one the user touched. CoupleIncomingDisplay settles the three from that, and writing the
// result back starts no second round.
void CSetPageBasePage::OnIncomingDisplayClicked(IncomingDisplayBox box) {
  IncomingDisplayChoice choice{Check(kShowMainOnCall)->isChecked(), Check(kShowSmallOnCall)->isChecked(),
                               Check(kShowCardOnCall)->isChecked()};
  choice = CoupleIncomingDisplay(choice, box);
  Check(kShowMainOnCall)->setChecked(choice.mainWindow);
  Check(kShowSmallOnCall)->setChecked(choice.smallWindow);
  Check(kShowCardOnCall)->setChecked(choice.card);
}

// The same round trip as for the incoming display, but the Ctrl box's enabled state goes in and
// out as well.
void CSetPageBasePage::OnCaptureClicked(CaptureBox box) {
  CaptureChoice choice{Check(kCaptureMouse)->isChecked(), Check(kCaptureMouseCtrl)->isChecked(),
                       Check(kCaptureHotKey)->isChecked(), Check(kCaptureMouseCtrl)->isEnabled()};
  choice = CoupleCapture(choice, box);
  Check(kCaptureMouse)->setChecked(choice.mouse);
  Check(kCaptureMouseCtrl)->setChecked(choice.mouseCtrl);
  Check(kCaptureHotKey)->setChecked(choice.hotKey);
  Check(kCaptureMouseCtrl)->setEnabled(choice.ctrlEnabled);
}

bool CSetPageBasePage::event(QEvent* event) {
  // The device change arrives as a custom event, numbered from QEvent::User up. Returning true
  // ends its handling here; other events go on to the base.
  if (event->type() == static_cast<QEvent::Type>(QEvent::User + kDeviceListChangedEvent)) {
    HandsetRule();
    return true;
  }
  return CSetPage::event(event);
}

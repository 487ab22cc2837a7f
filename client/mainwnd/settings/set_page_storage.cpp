/*
 * Keeps values_ as the page's copy between the settings record and the controls, which are mostly
 * looked up by numeric id instead of being held as members. Load fills values_ from the record and
 * UpdateData(false) shows it. Apply goes the other way through UpdateData(true), which takes the
 * controls over only if both disk numbers and the folder pass, and reports that in exchangeOk_.
 * Manual backup and restore do not use this path: the page hands itself as host to the storage
 * rules and answers them through the overrides at the end.
 */
#include "mainwnd/settings/set_page_storage.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>

#include <algorithm>

#include "app/datetime.h"
#include "app/file_picker.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/settings.h"
#include "ui/enhanced_list.h"
#include "ui/skinned_button.h"
#include "ui/skinned_combo.h"
#include "ui/skinned_edit.h"
#include "ui/translated_text.h"

namespace {

// The position here is also the list row, the index in Values::items and the index in
// sp_dbackuppt, so reordering the names would change the meaning of stored settings.
constexpr TextId kBackupItemNames[CSetPageStoragePage::kBackupItemCount] = {
    MessageId("Card(s) and card categories"), MessageId("Call history"), MessageId("Voice records"),
    MessageId("SMS content")};

// The clear-type settings, in the order of Values::clearTypes.
int32_t SettingsRecord::*const kClearTypeSettings[3] = {
    &SettingsRecord::sp_phreccleartype, &SettingsRecord::sp_smsreccleartype, &SettingsRecord::sp_recyclecleartype};
// Runs parallel to kClearTypeSettings: the combo at index i edits the setting at index i, so both
// arrays must keep the same order.
constexpr int kClearCombos[3] = {CSetPageStoragePage::kCallClear, CSetPageStoragePage::kSmsClear,
                                 CSetPageStoragePage::kRecycleClear};

std::wstring DefaultFolder() { return DefaultBackupFolder().ToWString(); }

}  // namespace

CSetPageStoragePage::CSetPageStoragePage(const SettingsDialogContext& context)
    : CSetPage(kTemplateId), context_(context) {
  resize(470, 360);
  auto label = [&](TextId text, int x, int y, int width) {
    auto* l = new QLabel(Text(text), this);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Place(l, -1, x, y, width, 20);
  };

  Place(new QGroupBox(Text("Clear records"), this), 3301, 6, 2, 458, 96);
  const TextId clearLabels[3] = {MessageId("Clear call records:"), MessageId("Clear SMS records:"),
                                 MessageId("Empty the recycle bin:")};
  // Rows are 26 pixels apart, which puts the labels at y 20, 46 and 72. The two delete boxes below
  // line up with the first two rows.
  for (int i = 0; i < 3; ++i) {
    label(clearLabels[i], 16, 20 + i * 26, 130);
    auto* combo = new SkinnedComboBox(this);
    Place(combo, kClearCombos[i], 148, 19 + i * 26, 110, 22);
  }
  Place(new QCheckBox(Text("Delete cleared call records"), this), kCallDelete, 270, 20, 190, 20);
  Place(new QCheckBox(Text("Delete cleared SMS"), this), kSmsDelete, 270, 46, 190, 20);

  Place(new QGroupBox(Text("Free disk space"), this), 3302, 6, 102, 458, 64);
  label(MessageId("Warn below this much free space (MB):"), 16, 120, 290);
  Place(new CLimitedEdit(this), kWarnDisk, 310, 120, 110, 20);
  Place(new UpDownControl(this, [this](int delta) { OnWarnDiskDelta(delta); }), kWarnDiskSpin, 420, 120, 16, 20);
  label(MessageId("Stop recording below this much free space (MB):"), 16, 144, 290);
  Place(new CLimitedEdit(this), kStopDisk, 310, 144, 110, 20);
  Place(new UpDownControl(this, [this](int delta) { OnStopDiskDelta(delta); }), kStopDiskSpin, 420, 144, 16, 20);

  Place(new QGroupBox(Text("Automatic backup"), this), kAutoBackupGroup, 6, 170, 458, 64);
  Place(new QCheckBox(Text("Back up the data automatically at start"), this), kAutoBackup, 16, 188, 440, 20);
  label(MessageId("Backup folder:"), 16, 210, 90);
  Place(new QLineEdit(this), kBackupFolder, 108, 210, 270, 20);
  auto* more = new SkinnedButton(L"button", Text("More"), this);
  Place(more, kMore, 384, 208, 74, 24);

  Place(new QGroupBox(Text("Backup and restore"), this), 3303, 6, 238, 458, 118);
  list_ = new CEnhancedListCtrl(L"", this);
  Place(list_, kBackupItems, 16, 256, 300, 94);
  auto* backup = new SkinnedButton(L"button", Text("Backup"), this);
  Place(backup, kBackup, 340, 264, 110, 26);
  auto* restore = new SkinnedButton(L"button", Text("Restore"), this);
  Place(restore, kRestore, 340, 300, 110, 26);

  // Combo can find the boxes only after Place has given them their ids, so this comes after the
  // layout. The activated signal answers a user's choice, not setCurrentIndex, so showing values
  // does not write back into values_.
  for (int i = 0; i < 3; ++i)
    connect(Combo(kClearCombos[i]), &QComboBox::activated, this,
            [this, i](int index) { values_.clearTypes[i] = index; });
  connect(more, &QAbstractButton::clicked, this, [this] { OnMore(); });
  connect(backup, &QAbstractButton::clicked, this, [this] { OnBackup(); });
  connect(restore, &QAbstractButton::clicked, this, [this] { OnRestore(); });
  connect(list_, &CEnhancedListCtrl::itemChanged, this,
          [this](const ListViewChange& change) { OnItemChanged(change); });
}

CSetPageStoragePage::~CSetPageStoragePage() = default;

// The object name is the id in decimal, such as "3034", and only direct children are searched. The
// result is null if no child has both that name and the type; callers here use it unchecked, so an
// id must be placed before it is looked up. Check and Edit work the same way.
SkinnedComboBox* CSetPageStoragePage::Combo(int id) const {
  return findChild<SkinnedComboBox*>(QString::number(id), Qt::FindDirectChildrenOnly);
}
QCheckBox* CSetPageStoragePage::Check(int id) const {
  return findChild<QCheckBox*>(QString::number(id), Qt::FindDirectChildrenOnly);
}
CLimitedEdit* CSetPageStoragePage::Edit(int id) const {
  return findChild<CLimitedEdit*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// Fills the combos and the list before calling Load, since showing the values selects combo
// entries and checks rows, which must exist by then.
void CSetPageStoragePage::OnInitDialog() {
  CSetPage::OnInitDialog();
  for (int id : kClearCombos)
    for (const TextId name : GetPeriodNames()) Combo(id)->addItem(Text(name));
  // No upper bound while typing: Apply refuses what does not fit the setting.
  Edit(kWarnDisk)->SetNumberRange(kWarnDiskMin, UINT64_MAX);
  Edit(kStopDisk)->SetNumberRange(kStopRecordDiskMin, UINT64_MAX);
  list_->SetExtendedStyle(list_->GetExtendedStyle() | listview::LVS_EX_CHECKBOXES);
  // 150 pixels, or wider where the texts would be cut in the font in use.
  const QFontMetrics metrics(list_->font());
  const std::wstring heading = Translate("Select data to backup/restore");
  // Takes the widest need and then caps it. A heading 170 pixels wide asks for 186 and an item
  // name of 165 asks for 205, so the column gets 205; in a list 300 wide it could not pass 296.
  int width = std::max(150, metrics.horizontalAdvance(QString::fromStdWString(heading)) + 16);
  for (const TextId name : kBackupItemNames)
    width = std::max(width, metrics.horizontalAdvance(QString::fromStdWString(Translate(name))) + 40);
  list_->InsertColumn(0, heading, listview::LVCFMT_LEFT, std::min(width, list_->width() - 4));
  for (int i = 0; i < kBackupItemCount; ++i) list_->InsertItem(i, Translate(kBackupItemNames[i]));
  if (SkinnedButton* more = GetSkinnedButton(kMore)) more->SetSkinKey(L"More");
  // The controls are hidden, not removed, because UpdateData still reads and writes them by id.
  if (!context_.switches.autoBackup)
    for (QWidget* control : GetControlsInside(kAutoBackupGroup)) control->setVisible(false);
  Load();
}

bool CSetPageStoragePage::Load() {
  const SettingsRecord& record = CurrentSettings();
  for (int i = 0; i < 3; ++i) values_.clearTypes[i] = record.*kClearTypeSettings[i];
  values_.callDelete = record.sp_phdelete;
  values_.smsDelete = record.sp_smsdelete;
  values_.autoBackup = record.sp_autodatabackup;
  values_.warnDisk = record.sp_dwwarndisk;
  values_.stopDisk = record.sp_dwstoprecdisk;
  // ShownBackupFolder here and StoredBackupFolder in Apply are a pair and must be given the same
  // default folder.
  values_.folder = ShownBackupFolder(record.sp_databackuppath, DefaultFolder());
  // The first item is on whatever the record holds, so the next successful Apply stores 1 for it.
  values_.items[0] = true;
  for (int i = 1; i < kBackupItemCount; ++i) values_.items[i] = record.sp_dbackuppt[i] != 0;
  UpdateData(false);
  // Showing the values sets exchangeOk_, so loading also clears a refusal left by an earlier
  // Apply.
  return exchangeOk_;
}

void CSetPageStoragePage::UpdateData(bool save) {
  if (!save) {
    // A clear type is the position of its period in the combo, so the order of GetPeriodNames
    // decides what a stored number means.
    for (int i = 0; i < 3; ++i) Combo(kClearCombos[i])->setCurrentIndex(values_.clearTypes[i]);
    Check(kCallDelete)->setChecked(values_.callDelete);
    Check(kSmsDelete)->setChecked(values_.smsDelete);
    Check(kAutoBackup)->setChecked(values_.autoBackup);
    Edit(kWarnDisk)->setText(QString::number(values_.warnDisk));
    Edit(kStopDisk)->setText(QString::number(values_.stopDisk));
    findChild<QLineEdit*>(QString::number(kBackupFolder))->setText(QString::fromStdWString(values_.folder));
    for (int i = 0; i < kBackupItemCount; ++i) list_->SetCheck(i, values_.items[i]);
    exchangeOk_ = true;
    return;
  }
  // Works on a copy so that a refusal leaves values_ whole. If the warning limit is typed as 500
  // and the stop limit as 5000000000, which exceeds 32 bits, the second is refused and the 500 is
  // not kept either.
  Values read = values_;
  for (int i = 0; i < 3; ++i) read.clearTypes[i] = Combo(kClearCombos[i])->currentIndex();
  read.callDelete = Check(kCallDelete)->isChecked();
  read.smsDelete = Check(kSmsDelete)->isChecked();
  read.autoBackup = Check(kAutoBackup)->isChecked();
  for (int i = 0; i < kBackupItemCount; ++i) read.items[i] = list_->GetCheck(i);
  // Set before the checks, so that each early return below already counts as a failure.
  exchangeOk_ = false;
  // A number that does not fit the setting is refused, never cut to 32 bits.
  if (!ExchangeNumber(Edit(kWarnDisk), Edit(kWarnDisk)->text(), read.warnDisk)) return;
  if (!ExchangeNumber(Edit(kStopDisk), Edit(kStopDisk)->text(), read.stopDisk)) return;
  auto* folder = findChild<QLineEdit*>(QString::number(kBackupFolder));
  if (!ExchangeFolder(folder->text(), read.folder)) return;
  values_ = read;
  exchangeOk_ = true;
}

// Lets an empty text or one beginning with "/" through: "/home/data" passes, "backup/data" is
// refused. On refusal the output folder stays untouched and the focus goes to the field once the
// message is closed.
bool CSetPageStoragePage::ExchangeFolder(const QString& text, std::wstring& folder) {
  const std::wstring typed = text.toStdWString();
  // The store refuses a relative folder, and the automatic backup would fail unseen.
  if (!typed.empty() && typed.front() != L'/') {
    ShowMessageBox(nullptr, Translate("The backup folder must be a full path, beginning with \"/\"."),
                   Translate("Notice"), msgbox::kOk | msgbox::kIconExclamation);
    findChild<QLineEdit*>(QString::number(kBackupFolder))->setFocus(Qt::OtherFocusReason);
    return false;
  }
  folder = typed;
  return true;
}

bool CSetPageStoragePage::Apply() {
  UpdateData(true);
  // Leaves before the record is touched, so a refused number or folder never results in a
  // half-written record.
  if (!exchangeOk_) return false;
  SettingsRecord& record = CurrentSettings();
  record.sp_phdelete = values_.callDelete;
  record.sp_smsdelete = values_.smsDelete;
  record.sp_autodatabackup = values_.autoBackup;
  record.sp_dwwarndisk = values_.warnDisk;
  record.sp_dwstoprecdisk = values_.stopDisk;
  record.sp_databackuppath = StoredBackupFolder(values_.folder, DefaultFolder());
  for (int i = 0; i < 3; ++i) {
    record.*kClearTypeSettings[i] = values_.clearTypes[i];
    // The schedule keeps its own copy of the clear type, in a single byte, so both must be written
    // together. AdvanceClearSchedules runs last because it is to see the new types.
    record.clearSchedules[i].st_cleartype = static_cast<uint8_t>(values_.clearTypes[i]);
  }
  for (int i = 0; i < kBackupItemCount; ++i) record.sp_dbackuppt[i] = values_.items[i] ? 1 : 0;
  AdvanceClearSchedules(record);
  return true;
}

// Steps from what the field shows, not from values_, which takes the number only when the page is
// read at Apply. Text that does not parse, such as an empty field, counts as the lower limit.
void CSetPageStoragePage::Step(CLimitedEdit* edit, int delta, uint64_t low) {
  bool ok = false;
  const uint64_t now = edit->text().toULongLong(&ok);
  edit->setText(QString::number(StepUpDown(ok ? now : low, delta, low, kDiskThresholdMax)));
}

void CSetPageStoragePage::OnWarnDiskDelta(int delta) { Step(Edit(kWarnDisk), delta, kWarnDiskMin); }
void CSetPageStoragePage::OnStopDiskDelta(int delta) { Step(Edit(kStopDisk), delta, kStopRecordDiskMin); }

// Changes only the field's text; the chosen folder passes through ExchangeFolder at Apply like a
// typed one. Without a choice the text stays.
void CSetPageStoragePage::OnMore() {
  auto* folder = findChild<QLineEdit*>(QString::number(kBackupFolder));
  if (std::optional<std::wstring> chosen = ChooseFolder(Translate("Please select a destination directory")))
    folder->setText(QString::fromStdWString(*chosen));
}

// If SetCheck reports a change in turn, the nested call finds the first row checked and stops, so
// this cannot loop.
void CSetPageStoragePage::OnItemChanged(const ListViewChange& change) {
  // The cards are always backed up.
  if (change.item == 0 && !list_->GetCheck(0)) list_->SetCheck(0, true);
}

// Without a phoneBusy callback in the context, the phone counts as not busy.
bool CSetPageStoragePage::IsPhoneBusy() { return context_.phoneBusy && context_.phoneBusy(); }

// Serves both the page's own folder button and the host interface. No value means that the dialog
// ended without a choice, which callers can tell from an empty path.
std::optional<std::wstring> CSetPageStoragePage::ChooseFolder(const std::wstring& title) {
  CDirDialog dialog;
  dialog.title = title;
  if (!dialog.BrowseForFolder(static_cast<QWidget*>(this))) return std::nullopt;
  return dialog.selectedPath;
}

BackupResult CSetPageStoragePage::BackupRestore(const std::wstring& folder, int32_t direction) {
  return DataStore::Instance().BackupRestore(folder, direction, false);
}

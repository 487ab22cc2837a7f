/*
 * Shows the export model's rows in a list with check boxes and hands the user's commands to the
 * model. While the dialog is open the ticks live in the list: ReadChecks brings them into the
 * model before an action that depends on them, the model changes its rows, and ShowRows rebuilds
 * the list from them. This works because list positions and model positions are the same.
 * InstallRecordingExport connects the dialog to the recordings view's export command.
 */
#include "mainwnd/recording_export_dlg.h"

#include <QCheckBox>
#include <QLabel>

#include <algorithm>

#include "app/common_helpers.h"
#include "app/file_picker.h"
#include "app/language.h"
#include "mainwnd/call_history_services.h"
#include "mainwnd/duvoz_note_dlg.h"
#include "media/dialogs/recordings_presenter.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording_manager.h"
#include "ui/dialog_layout.h"
#include "ui/enhanced_list.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"
#include "ui/skinned_combo.h"
#include "ui/skinned_edit.h"
#include "ui/translated_text.h"

using namespace exportid;

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// Positions after OnInitDialog has put the file name in front; the caller column is inserted at 0
// and ends up at 1.
enum Column { kColumnName = 0, kColumnCaller = 1, kColumnCreated = 2, kColumnDuration = 3 };

}  // namespace

RecordingExportDlg::RecordingExportDlg(RecordingExportView view, int32_t category, QWidget* parent,
                                       RecordingManager* recordings, CallRegisterManager* callLog)
    : SkinnedDialog(kTemplateId, parent),
      model_(std::move(view), recordings ? *recordings : GetRecordingManager(),
             callLog ? *callLog : GetCallRegisterManager()),
      initialCategory_(category) {
  resize(kWidth, kHeight);
  auto button = [this](int id, TextId text, int x, int y, int width) {
    // The dialog is the parent of every control made here and deletes them, so the member pointers
    // are not owning.
    auto* made = new SkinnedButton(L"button", Text(text), this);
    SetControlId(made, id);
    made->setGeometry(x, y, width, 25);
    return made;
  };
  category_ = new SkinnedComboBox(this);
  SetControlId(category_, kCategory);
  category_->setGeometry(10, 8, 170, 24);
  auto* checkAll = button(kCheckAll, MessageId("Select All"), 370, 8, 100);
  auto* invert = button(kInvert, MessageId("Invert Selection"), 476, 8, 114);
  list_ = new CEnhancedListCtrl(L"", this);
  SetControlId(list_, kList);
  list_->setGeometry(10, 40, 580, 262);
  auto* label = new QLabel(Text("Destination:"), this);
  label->setGeometry(10, 314, 90, 20);
  destination_ = new SkinnedEdit(L"edit", this);
  SetControlId(destination_, kDestination);
  destination_->setGeometry(100, 312, 390, 22);
  auto* browse = button(kBrowse, MessageId("Browse..."), 496, 311, 94);
  deleteSource_ = new QCheckBox(Text("Delete the recordings after copying them"), this);
  SetControlId(deleteSource_, kDeleteSource);
  deleteSource_->setGeometry(10, 344, 400, 20);
  namePrefix_ = new QCheckBox(Text("Put the caller in front of the file names"), this);
  SetControlId(namePrefix_, kNamePrefix);
  namePrefix_->setGeometry(10, 368, 400, 20);
  auto* exportButton = button(kExport, MessageId("Export"), 410, 398, 86);
  exportButton->setDefault(true);
  auto* close = button(kClose, MessageId("Close"), 504, 398, 86);

  // Sent only when the user picks an entry, not when the code sets the index, which is why
  // OnInitDialog fills the list itself.
  connect(category_, &QComboBox::activated, this, [this] { FillList(); });
  connect(exportButton, &QAbstractButton::clicked, this, [this] { ExportChecked(); });
  connect(browse, &QAbstractButton::clicked, this, [this] { BrowseDestination(); });
  connect(checkAll, &QAbstractButton::clicked, this, [this] { CheckAll(); });
  connect(invert, &QAbstractButton::clicked, this, [this] { InvertChecks(); });
  connect(close, &QAbstractButton::clicked, this, [this] { reject(); });
}

RecordingExportDlg::~RecordingExportDlg() { GetSkinManager().RemoveFonts(this); }

void RecordingExportDlg::OnInitDialog() {
  // Measured in the font the dialog draws with.
  GetSkinManager().ApplyFonts(this);
  ScaleDialogLayout(this, kLayoutMeasureUnits | kLayoutCentreOnParent);
  // 1.
  SetTitle(Translate("Export Recording"));
  setWindowTitle(Text("Export Recording"));
  SkinnedDialog::OnInitDialog();
  // 2. Filename is inserted last, at position 0, and takes what the others leave.
  WidthAllotment widths(static_cast<uint32_t>(std::max(0, list_->width() - 2 * list_->frameWidth())));
  list_->InsertColumn(0, Translate("FullName/Phone"), 0, static_cast<int>(widths.Take(140)));
  list_->InsertColumn(1, Translate("Creation Time"), 0, static_cast<int>(widths.Take(100)));
  list_->InsertColumn(2, Translate("Duration (size)"), 0, static_cast<int>(widths.Take(145)));
  // Pushes the three columns already there one place to the right, to the positions ShowRows
  // writes to.
  list_->InsertColumn(0, Translate("Filename"), 0, static_cast<int>(widths.TakeRest()));
  images_ = LoadSharedImages();
  // The list is given the address of the member, so the images must stay in the dialog and not in
  // a local variable.
  list_->SetImageList(&images_);
  list_->ModifyScrollBars();
  list_->SetExtendedStyle(list_->GetExtendedStyle() | listview::LVS_EX_CHECKBOXES);
  // 3-4.
  for (const RecordingExport::Category& entry : RecordingExport::Categories())
    category_->addItem(Text(entry.text), entry.category);
  // The categories must be added first, since the position refers to them. An unknown starting
  // category selects "All".
  category_->setCurrentIndex(model_.InitialEntry(initialCategory_));
  // 5.
  FillList();
}

void RecordingExportDlg::FillList() {
  model_.FillList(category_->currentData().toInt());
  ShowRows();
  list_->setFocus(Qt::OtherFocusReason);
}

void RecordingExportDlg::ShowRows() {
  // Drawing is held back while the list is emptied and refilled, and must be switched on again
  // below.
  list_->SetRedraw(false);
  list_->DeleteAllItems();
  const auto& rows = model_.rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const RecordingExport::Row& row = rows[i];
    // Inserted at the row's own index, so that ReadChecks can later match list rows to model rows
    // by number.
    const int at = list_->InsertItem(static_cast<int>(i), row.name, row.image);
    list_->SetItemText(at, kColumnCaller, row.caller);
    list_->SetItemText(at, kColumnCreated, row.created);
    list_->SetItemText(at, kColumnDuration, row.duration);
    list_->SetItemData(at, reinterpret_cast<ListItemData>(row.recording));
    list_->SetCheck(at, row.checked);
    if (row.selected) list_->SetItemState(at, listview::LVIS_SELECTED, listview::LVIS_SELECTED);
  }
  list_->SetRedraw(true);
  list_->update();
}

void RecordingExportDlg::ReadChecks() {
  // Carries over the ticks only; the model's selection marks stay as they were.
  for (int row = 0; row < list_->GetItemCount(); ++row) model_.SetCheck(row, list_->GetCheck(row));
}

void RecordingExportDlg::ExportChecked() {
  // Without this the model would export the ticks of the last fill, not those the user has set
  // since.
  ReadChecks();
  std::wstring destination = destination_->text().toStdWString();
  model_.ExportChecked(destination, deleteSource_->isChecked(), namePrefix_->isChecked(), this);
  // The model trims the path in place, so the field shows the destination really used.
  destination_->setText(Q(destination));
  // Exported rows have left the model; what remains in the list was not ticked or not copied.
  ShowRows();
}

void RecordingExportDlg::BrowseDestination() {
  CDirDialog dialog;
  // When no folder is chosen the destination typed before stays.
  if (dialog.BrowseForFolder(this)) destination_->setText(Q(dialog.selectedPath));
}

void RecordingExportDlg::CheckAll() {
  // The list need not be read first, as every tick is overwritten anyway.
  model_.CheckAll();
  ShowRows();
}

void RecordingExportDlg::InvertChecks() {
  // The user's own ticks have to be in the model before they are turned round.
  ReadChecks();
  model_.InvertChecks();
  ShowRows();
}

int RunRecordingExportDlg(QWidget* parent, const RecordingExportView& view, int32_t category) {
  RecordingExportDlg dialog(view, category, parent);
  return dialog.exec();
}

void InstallRecordingExport() {
  MainCallHistoryServices::SetRecordingExporter(
      [](QWidget* parent, const RecordingExportSource& source, int32_t category) {
        RecordingExportView view;
        // Only the base part is filled. The idle check stays empty, which makes the model use the
        // program's own EnsurePhoneIdle.
        static_cast<RecordingExportSource&>(view) = source;
        RunRecordingExportDlg(parent, view, category);
      });
}

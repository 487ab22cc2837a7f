#include "batch/dialogs/batch_dial_manager_dlg.h"

#include <QWindow>

#include "app/language.h"
#include "ui/enhanced_list.h"
#include "ui/skin_manager.h"
#include "ui/translated_text.h"

using namespace batchdiallist;
using namespace listview;

namespace {
constexpr int kRowHeight = 20;
}  // namespace

BatchDialManagerDlg::BatchDialManagerDlg(BatchDialManager& manager, RunDialog runDialog)
    : SkinnedDialog(kTemplateId, nullptr),
      runDialog_(std::move(runDialog)),
      controller_(manager, *this,
                  [this](BatchDialTaskInfo& copy) { return runDialog_ && runDialog_(copy, OwnerWindow(), *this); }) {
  SetTitle(Translate("Batch Dial Manager"));
  resize(700, 380);
  auto place = [](QWidget* control, int id, int x, int y, int w, int h) {
    SetControlId(control, id);
    control->setGeometry(x, y, w, h);
  };
  auto add = [&](int id, TextId text, int x, void (BatchDialManagerDlg::*handler)()) {
    auto* b = new SkinnedButton(L"button", Text(text), this);
    place(b, id, x, 10, 90, 24);
    connect(b, &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  add(kNewButton, MessageId("New task"), 12, &BatchDialManagerDlg::OnNewTask);
  add(kEditButton, MessageId("Edit task"), 108, &BatchDialManagerDlg::OnEditTask);
  add(kDeleteButton, MessageId("Delete"), 204, &BatchDialManagerDlg::OnDeleteTasks);
  list_ = new CEnhancedListCtrl(L"", this);
  place(list_, kTaskList, 12, 42, 676, 320);
  buttonTimer_ = new QTimer(this);
  buttonTimer_->setSingleShot(true);
  connect(buttonTimer_, &QTimer::timeout, this, [this] { UpdateButtons(); });
}

BatchDialManagerDlg::~BatchDialManagerDlg() {
  if (fontRegistered_) GetSkinManager().UnregisterFontWindow(list_);
}

SkinnedButton* BatchDialManagerDlg::button(int id) const {
  for (auto* b : findChildren<SkinnedButton*>())
    if (ControlId(b) == id) return b;
  return nullptr;
}

void BatchDialManagerDlg::OnInitDialog() {
  SkinnedDialog::OnInitDialog();
  GetSkinManager().RegisterFontWindow(list_, SkinManager::kDefaultGuiFont, 9);
  fontRegistered_ = true;
  list_->SetRowHeight(kRowHeight);
  // A whole time in the list's font, with the cell's margins.
  const int timeWidth = list_->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 12;
  const std::array<int, 5> widths =
      BatchDialTaskColumnWidths(static_cast<uint32_t>(list_->viewport()->width()), static_cast<uint32_t>(timeWidth));
  const TextId headings[] = {MessageId("Task Name"), MessageId("Status"), MessageId("Start Time"),
                             MessageId("End Time"), MessageId("Targets Numbers")};
  for (int i = 0; i < 5; ++i) list_->InsertColumn(i, Translate(headings[i]), 0, widths[static_cast<std::size_t>(i)]);
  list_->ModifyScrollBars();
  connect(list_, &CEnhancedListCtrl::itemChanged, this, [this](const ListViewChange&) {
    buttonTimer_->stop();
    buttonTimer_->start(1);
  });
  connect(list_, &CEnhancedListCtrl::itemDoubleClick, this,
          [this](const ListItemActivate&) { QTimer::singleShot(0, this, [this] { OnEditTask(); }); });
  controller_.Fill();
  UpdateButtons();
}

void BatchDialManagerDlg::done(int result) {
  if (fontRegistered_) GetSkinManager().UnregisterFontWindow(list_);
  fontRegistered_ = false;
  SkinnedDialog::done(result);
}

void BatchDialManagerDlg::UpdateButtons() {
  if (SkinnedButton* edit = button(kEditButton)) edit->setEnabled(controller_.CanEdit());
  if (SkinnedButton* remove = button(kDeleteButton)) remove->setEnabled(controller_.CanDelete());
}

int BatchDialManagerDlg::RowCount() { return list_->GetItemCount(); }
int BatchDialManagerDlg::AppendRow() { return list_->InsertItem(list_->GetItemCount(), L""); }

void BatchDialManagerDlg::WriteRow(int row, const BatchDialTaskRow& texts) {
  list_->SetItemData(row, texts.taskId);
  list_->SetItemText(row, 0, texts.name);
  list_->SetItemText(row, 1, texts.status);
  list_->SetItemText(row, 2, texts.begin);
  list_->SetItemText(row, 3, texts.end);
  list_->SetItemText(row, 4, texts.targets);
}

uint32_t BatchDialManagerDlg::RowTaskId(int row) { return static_cast<uint32_t>(list_->GetItemData(row)); }
void BatchDialManagerDlg::DeleteRow(int row) { list_->DeleteItem(row); }
int BatchDialManagerDlg::FocusedRow() { return list_->GetNextItem(-1, LVNI_FOCUSED); }
std::vector<int> BatchDialManagerDlg::SelectedRows() { return list_->GetSelectedItems(); }
void BatchDialManagerDlg::DeselectAll() { list_->DeselectAll(); }
void BatchDialManagerDlg::SelectRow(int row) { list_->SelectItem(row, false); }
void BatchDialManagerDlg::ShowList(bool show) {
  // Hiding the dialog itself would end its modal loop: only its window goes.
  if (QWindow* window = windowHandle()) window->setVisible(show);
}

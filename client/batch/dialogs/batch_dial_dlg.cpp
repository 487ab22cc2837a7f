#include "batch/dialogs/batch_dial_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

#include "app/language.h"
#include "app/message_box.h"
#include "shell/main_window_port.h"
#include "ui/enhanced_list.h"
#include "ui/layout/list_pager.h"
#include "ui/skin_manager.h"
#include "ui/translated_text.h"

using namespace batchdial;
using namespace listview;

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

constexpr int kRowHeight = 20;
// Room beside a button's text, and between the controls of the audio row.
constexpr int kButtonPadding = 16, kRowGap = 6;

}  // namespace

BatchDialDlg::BatchDialDlg(BatchDialTaskInfo* task, QWidget* parent, BatchDialDlgServices services)
    : SkinnedDialog(kTemplateId, parent), task_(*task), services_(std::move(services)) {
  controller_ = std::make_unique<BatchDialRunController>(
      task_, BatchDialRunController::Services{*services_.window, *services_.device, *services_.recordings,
                                              *services_.callLogEvents, *services_.recordingEvents, services_.switches,
                                              services_.nextCallPauseMs});
  SetTitle(task_.taskid != 0 ? Translate("Edit task") : Translate("New task"));
  resize(560, 410);
  auto place = [](QWidget* control, int id, int x, int y, int w, int h) {
    if (id) SetControlId(control, id);
    control->setGeometry(x, y, w, h);
  };
  auto button = [&](int id, TextId text, int x, int y, int w) {
    auto* b = new SkinnedButton(L"button", Text(text), this);
    place(b, id, x, y, w, 24);
    buttons_[id] = b;
    return b;
  };
  auto label = [&](int id, TextId text, int x, int y, int w) {
    auto* l = new QLabel(Text(text), this);
    place(l, id, x, y, w, 20);
    return l;
  };

  label(0, MessageId("Task name:"), 12, 11, 84);
  name_ = new QLineEdit(this);
  name_->setMaxLength(260);
  place(name_, kNameEdit, 100, 10, 448, 22);
  label(kAudioLabel, MessageId("Audio file:"), 12, 41, 84);
  audio_ = new QLineEdit(this);
  audio_->setMaxLength(260);
  place(audio_, kAudioEdit, 100, 40, 262, 22);
  connect(button(kBrowseButton, MessageId("Browse..."), 368, 39, 84), &QAbstractButton::clicked, this,
          [this] { controller_->BrowseAudio(); });
  connect(button(kAudioButton, MessageId("&Play"), 458, 39, 90), &QAbstractButton::clicked, this,
          [this] { controller_->OnAudioPlayStop(); });

  // The button row; its frame lies behind the buttons.
  auto* row = new QWidget(this);
  place(row, kButtonRow, 12, 72, 536, 24);
  row->lower();
  connect(button(kAddButton, MessageId("Add numbers"), 12, 72, 100), &QAbstractButton::clicked, this,
          [this] { controller_->AddTargets(); });
  connect(button(kDeleteButton, MessageId("Delete"), 118, 72, 80), &QAbstractButton::clicked, this,
          [this] { controller_->DeleteSelectedTargets(true); });
  SkinnedButton* recording = button(kRecordingButton, MessageId("&Play"), 204, 72, 80);
  recording->hide();
  connect(recording, &QAbstractButton::clicked, this, [this] { controller_->OnRecordingPlayStop(); });
  connect(button(kDialButton, MessageId("&Dial"), 458, 72, 90), &QAbstractButton::clicked, this,
          [this] { controller_->OnDialOrAbort(); });

  list_ = new CEnhancedListCtrl(L"", this);
  place(list_, kTargetList, 12, 104, 536, 260);
  numbers_ = new QComboBox(this);
  place(numbers_, kNumberCombo, 0, 0, 120, 20);
  numbers_->hide();

  connect(button(kResetButton, MessageId("Reset"), 12, 374, 80), &QAbstractButton::clicked, this,
          [this] { controller_->OnReset(); });
  recordCalls_ = new QCheckBox(Text("Record calls"), this);
  place(recordCalls_, kRecordCallsCheck, 104, 376, 200, 20);
  connect(button(1, MessageId("OK"), 370, 374, 84), &QAbstractButton::clicked, this, [this] { accept(); });
  connect(button(2, MessageId("Cancel"), 464, 374, 84), &QAbstractButton::clicked, this, [this] { reject(); });

  for (int id : {kEndCallTimer, kAudioTimer, kNextCallTimer}) {
    auto* timer = new QTimer(this);
    timers_[id] = timer;
    connect(timer, &QTimer::timeout, this, [this, id] { controller_->OnTimer(id); });
  }
}

BatchDialDlg::~BatchDialDlg() { Close(); }

int BatchDialDlg::DoModal() { return exec(); }

QWidget* BatchDialDlg::control(int id) const {
  for (QWidget* child : findChildren<QWidget*>())
    if (ControlId(child) == id) return child;
  return nullptr;
}

void BatchDialDlg::OnInitDialog() {
  SkinnedDialog::OnInitDialog();
  // The audio button shows its running text whole from the start, for a sound under an hour.
  FitAudioButton(Q(AudioProgressText(0, 0)));
  UnskinComboBox(kNumberCombo);
  GetSkinManager().RegisterFontWindow(list_, SkinManager::kDefaultGuiFont, 9);
  if (!services_.switches.insertAudio) HideAudioRow();
  list_->SetRowHeight(kRowHeight);
  SetColumns();
  list_->ModifyScrollBars();

  connect(list_, &CEnhancedListCtrl::itemChanged, this, [this](const ListViewChange& change) {
    if (selecting_ || !(change.changed & LVIF_STATE)) return;
    if ((change.newState & LVIS_SELECTED) && !(change.oldState & LVIS_SELECTED)) controller_->OnRowSelected();
  });
  connect(list_, &CEnhancedListCtrl::itemClick, this,
          [this](const ListItemActivate& click) { OnListClick(click.item, click.subItem); });
  connect(list_, &CEnhancedListCtrl::listHeaderClick, this,
          [this](int, int column) { controller_->OnHeaderClick(column); });
  connect(numbers_, &QComboBox::activated, this, [this](int index) {
    const uint32_t id = numbers_->itemData(index).toUInt();
    numbers_->clear();
    numbers_->hide();
    controller_->ChooseGroupNumber(id);
  });

  name_->setText(Q(task_.t_name));
  audio_->setText(Q(task_.t_recording));
  controller_->Attach(*this);
  if (IMainWindowPort* window = MainWindowPort()) {
    selfUsing_ = window->ConnectSelfUsingStatus([this](const SelfUsingStatus& status) -> uint32_t {
      return static_cast<uint32_t>(controller_->OnSelfUsingStatus({status.kind, status.capable, status.state}));
    });
    window->SetBatchDialRun(this);
  }
}

void BatchDialDlg::HideAudioRow() {
  for (int id : {kAudioLabel, kAudioEdit, kBrowseButton, kAudioButton})
    if (QWidget* widget = control(id)) widget->hide();
  buttons_[kRecordingButton]->show();
  const int labelTop = control(kAudioLabel)->y();
  int distance = 0;
  for (int id : {kAddButton, kDeleteButton, kDialButton, kButtonRow, kRecordingButton})
    distance = std::max(distance, control(id)->y() - labelTop);
  for (int id : {kAddButton, kDeleteButton, kDialButton, kButtonRow, kRecordingButton}) {
    QWidget* widget = control(id);
    widget->move(widget->x(), widget->y() - distance);
  }
  QRect area = list_->geometry();
  area.setTop(area.top() - distance);
  list_->setGeometry(area);
}

void BatchDialDlg::FitAudioButton(const QString& text) {
  SkinnedButton* play = buttons_[kAudioButton];
  SkinnedButton* browse = buttons_[kBrowseButton];
  const int need = QFontMetrics(play->font()).size(Qt::TextShowMnemonic, text).width() + kButtonPadding;
  if (need <= play->width()) return;
  const int right = play->x() + play->width();
  play->setGeometry(right - need, play->y(), need, play->height());
  browse->move(play->x() - kRowGap - browse->width(), browse->y());
  audio_->resize(std::max(0, browse->x() - kRowGap - audio_->x()), audio_->height());
}

void BatchDialDlg::SetColumns() {
  const int scrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int fixed = 50 + 100 + scrollBar + 55;
  const int rest = std::max(0, list_->viewport()->width() - fixed);
  list_->InsertColumn(0, Translate("SN"), 0, 50);
  list_->InsertColumn(1, Translate("FullName"), 0, rest / 2);
  list_->InsertColumn(2, Translate("Phone Number"), 0, rest - rest / 2);
  list_->InsertColumn(3, Translate("Status"), 0, 100);
  list_->InsertColumn(4, Translate("Rec."), 0, scrollBar + 55);
}

void BatchDialDlg::OnListClick(int row, int column) {
  if (row < 0 || column != 2) return;
  const auto numbers = controller_->GroupNumbersForRow(row);
  if (numbers.empty()) return;
  const QRect cell = list_->GetSubItemRect(row, 2);
  numbers_->setGeometry(QRect(list_->mapTo(this, cell.topLeft()), cell.size()));
  numbers_->clear();
  const uint32_t clicked = controller_->rowIds()[static_cast<std::size_t>(row)];
  for (const auto& [id, number] : numbers) {
    numbers_->addItem(Q(number), id);
    if (id == clicked) numbers_->setCurrentIndex(numbers_->count() - 1);
  }
  numbers_->show();
  numbers_->raise();
  numbers_->showPopup();
}

void BatchDialDlg::Close() {
  if (closed_) return;
  closed_ = true;
  controller_->Detach();
  selfUsing_.disconnect();
  GetSkinManager().UnregisterFontWindow(list_);
  if (IMainWindowPort* window = MainWindowPort()) window->SetBatchDialRun(nullptr);
}

void BatchDialDlg::done(int result) {
  Close();
  SkinnedDialog::done(result);
}

// ---- the view ----

void BatchDialDlg::SetRowCount(int count) {
  list_->SetRedraw(false);
  while (list_->GetItemCount() < count) list_->InsertItem(list_->GetItemCount(), L"");
  while (list_->GetItemCount() > count) list_->DeleteItem(list_->GetItemCount() - 1);
  list_->SetRedraw(true);
}

void BatchDialDlg::WriteRow(int row, const BatchDialRow& texts) {
  list_->SetItemData(row, texts.numberId);
  list_->SetItemText(row, 0, texts.serial);
  list_->SetItemText(row, 1, texts.name);
  list_->SetItemText(row, 2, texts.number);
  list_->SetItemText(row, 3, texts.status);
  list_->SetItemText(row, 4, texts.recorded);
}

void BatchDialDlg::SelectOnlyRow(int row) {
  selecting_ = true;
  list_->DeselectAll();
  if (row >= 0) list_->SelectItem(row, true);
  selecting_ = false;
}

std::vector<int> BatchDialDlg::SelectedRows() { return list_->GetSelectedItems(); }

void BatchDialDlg::ApplyControls(const BatchDialControlStates& states) {
  auto set = [this](int id, bool enabled, const std::wstring& text = {}) {
    SkinnedButton* b = buttons_[id];
    b->setEnabled(enabled);
    if (!text.empty()) b->setText(Q(text));
  };
  set(kAddButton, states.add);
  set(kDeleteButton, states.remove);
  set(kResetButton, states.reset);
  buttons_[kResetButton]->setVisible(states.resetVisible);
  set(kAudioButton, states.audio, states.audioText);
  set(kDialButton, states.dial, states.dialText);
  recordCalls_->setEnabled(states.recordCalls);
  set(kRecordingButton, states.recording, states.recordingText);
}

void BatchDialDlg::SetAudioButtonText(const std::wstring& text) {
  // A sound of an hour or more runs longer texts.
  FitAudioButton(Q(text));
  buttons_[kAudioButton]->setText(Q(text));
}
std::wstring BatchDialDlg::NameText() { return name_->text().toStdWString(); }
std::wstring BatchDialDlg::AudioPathText() { return audio_->text().toStdWString(); }
void BatchDialDlg::SetAudioPathText(const std::wstring& text) { audio_->setText(Q(text)); }
bool BatchDialDlg::RecordCallsChecked() { return recordCalls_->isChecked(); }
void BatchDialDlg::SetRecordCallsChecked(bool on) { recordCalls_->setChecked(on); }

void BatchDialDlg::StartTimer(int id, int milliseconds) {
  if (auto found = timers_.find(id); found != timers_.end()) found->second->start(milliseconds);
}

void BatchDialDlg::KillTimer(int id) {
  if (auto found = timers_.find(id); found != timers_.end()) found->second->stop();
}

std::optional<std::vector<BatchDialPickedNumber>> BatchDialDlg::PickNumbers() {
  if (!services_.pickNumbers) return std::nullopt;
  return services_.pickNumbers(this);
}

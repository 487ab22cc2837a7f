#include "sms/dialogs/sms_center_dlg.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "app/clipboard.h"
#include "app/file_picker.h"
#include "app/language.h"
#include "app/message_box.h"
#include "platform/codepage/codepage.h"
#include "sms/sms_manager.h"
#include "ui/enhanced_list.h"
#include "ui/gen_account_dlg.h"
#include "ui/label.h"
#include "ui/skinned_button.h"

namespace {

std::vector<ModuleListWidgets::ToolbarButton> Toolbar() {
  std::vector<ModuleListWidgets::ToolbarButton> buttons;
  int x = 0;
  for (const SmsToolButton& tool : kSmsToolButtons) {
    buttons.push_back({tool.command, tool.skinKey, x});
    x += 80;
  }
  return buttons;
}

std::wstring WithoutTrailingSemicolons(std::wstring text) {
  while (!text.empty() && text.back() == L';') text.pop_back();
  return text;
}

bool ShiftHeld() { return QGuiApplication::keyboardModifiers() & Qt::ShiftModifier; }

}  // namespace

CSmsCenterDlg::CSmsCenterDlg(IModuleListHost& host, SmsCenterEnvironment environment, SmsCenterServices services,
                             QWidget* parent)
    : SkinnedDialog(kTemplateId, parent),
      ModuleDlgBase<CSmsCenterDlg>(host),
      host_(host),
      model_(std::move(environment)),
      services_(std::move(services)),
      widgets_(*this,
               {smsid::kTree, smsid::kList, smsid::kCaption, smscmd::kPrevPage, smscmd::kNextPage, smsid::kSearch, 0,
                smscmd::kDelete, smscmd::kDeleteAll},
               Toolbar(), false) {
  SetChildPage();
  SetModuleViewMode(true);
  resize(kWidth, kHeight);
  partyPane_ = new CEnhancedListCtrl(L"", this);
  SetControlId(partyPane_, smsid::kPartyPane);
  senderPane_ = new CEnhancedListCtrl(L"", this);
  SetControlId(senderPane_, smsid::kSenderPane);
  content_ = new QPlainTextEdit(this);
  SetControlId(content_, smsid::kContent);
  content_->setReadOnly(true);
}

CSmsCenterDlg::~CSmsCenterDlg() {
  composerTimer_.stop();
  widgets_.Destroy();
}

void CSmsCenterDlg::OnInitDialog() {
  SkinnedDialog::OnInitDialog();
  std::vector<std::pair<std::wstring, int>> folders;
  for (const SmsFolder& folder : kSmsFolders) folders.emplace_back(Translate(folder.name), folder.image);
  widgets_.Init(host_, folders,
                {Translate("All"), Translate("Sent"), Translate("Draft"), Translate("Trash"), Translate("Incoming")},
                {Translate("All"), Translate("FullName or Number"), Translate("Content")}, std::nullopt);
  widgets_.SetSearchFields({{Translate("All"), 0}, {Translate("FullName or Number"), 1}, {Translate("Content"), 2}});
  // No player below it: the view plays nothing, so the search bar takes the whole column.
  widgets_.searchBar->setGeometry(592, 43, 195, 471);

  // The view has no caller panel and no navigation buttons: it places the frame's list itself.
  const int width = module_frame::PlaceList(widgets_.tree, widgets_.list, widgets_.searchBar, widgets_.previous,
                                            widgets_.next, widgets_.caption);
  // The detail panes share the lower part of the list's place.
  const QRect whole = widgets_.list->geometry();
  const int detailsTop = whole.top() + whole.height() * 3 / 5;
  widgets_.list->setGeometry(whole.left(), whole.top(), whole.width(), detailsTop - whole.top() - 4);
  const int paneWidth = whole.width() / 2 - 2;
  const int paneHeight = 5 * kFrameRowHeight / 2 + kFrameHeaderHeight;
  partyPane_->setGeometry(whole.left(), detailsTop, paneWidth, paneHeight + kFrameRowHeight * 2);
  senderPane_->setGeometry(whole.left() + paneWidth + 4, detailsTop, whole.width() - paneWidth - 4,
                           paneHeight + kFrameRowHeight * 2);
  const int contentTop = detailsTop + paneHeight + kFrameRowHeight * 2 + 4;
  content_->setGeometry(whole.left(), contentTop, whole.width(), whole.bottom() - contentTop);
  if (const QList<QPixmap>* images = host_.SharedImages()) {
    partyPane_->SetImageList(images);
  }
  partyPane_->InsertColumn(0, Translate("Receiver"), listview::LVCFMT_LEFT, paneWidth - 4);
  // Its rows name themselves.
  senderPane_->InsertColumn(0, L"", listview::LVCFMT_LEFT, senderPane_->width() - 4);
  senderPane_->horizontalHeader()->hide();

  const int dateWidth = logicalDpiX() * 95 / 96;
  const int partyWidth = logicalDpiX() * 167 / 96;
  // The list keeps room for its scroll bar now that it is shorter than the frame made it.
  widgets_.InsertColumns(width - widgets_.list->verticalScrollBar()->sizeHint().width() - 2, {{Translate("FullName/Phone"), listview::LVCFMT_LEFT, partyWidth, {}, {}},
                                 {Translate("Content"), listview::LVCFMT_LEFT, -1, {}, {}},
                                 {Translate("Date/Time"), listview::LVCFMT_LEFT, dateWidth, {Translate("Date/Time")}, {"00-00-00 00:00"}}});

  ModuleListWidgets::Handlers handlers;
  handlers.category = [this](int index) {
    if (index >= 0 && index < 5) SelectFolder(kSmsFolders[index].key);
  };
  handlers.itemChanged = [this] { OnSelectionChanged(); };
  handlers.click = [this](int column) { clickedColumn_ = column; };
  handlers.doubleClick = [this](int) { OnCommand(model_.DoubleClickCommand()); };
  handlers.keyDown = [this](int key) {
    if (key == 46) Delete(false);
  };
  handlers.searchBar = [this](int code) { OnSearchBar(code); };
  widgets_.Connect(handlers);
  std::vector<SkinnedButton*> buttons = widgets_.toolbar;
  buttons.push_back(widgets_.previous);
  buttons.push_back(widgets_.next);
  for (SkinnedButton* button : buttons) {
    const int id = ControlId(button);
    connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
  }
  widgets_.list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(widgets_.list, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { OnListMenu(at); });
  connect(partyPane_, &CEnhancedListCtrl::itemClick, this,
          [this](const ListItemActivate& activate) { OnPartyClick(activate.point); });
  SelectFolder(kSmsFolderInbox);
}

void CSmsCenterDlg::SelectFolder(int key) {
  if (!FindSmsFolder(key)) return;
  refreshWhenShown_ = false;
  model_.SelectFolder(key);
  for (int i = 0; i < 5; ++i)
    if (kSmsFolders[i].key == key) widgets_.SelectTreeItem(i, [](int) {});
  SetToolStates();
  ShowRows();
}

void CSmsCenterDlg::RefreshFolder(int key) {
  if (key != model_.folder()) return;
  if (!isVisible()) {
    refreshWhenShown_ = true;
    return;
  }
  refreshWhenShown_ = false;
  model_.RefreshFolder(key);
  ShowRows();
}

void CSmsCenterDlg::ShowPage(int action) {
  model_.ShowPage(action);
  ShowRows();
}

void CSmsCenterDlg::SetToolStates() {
  for (const SmsToolButton& tool : kSmsToolButtons) {
    bool on = SmsToolEnabled(tool.command, model_.folder());
    if (tool.command == smscmd::kNew || tool.command == smscmd::kReply || tool.command == smscmd::kForward ||
        tool.command == smscmd::kEdit)
      on = on && static_cast<bool>(services_.composer);
    widgets_.Toolbar(tool.command)->setEnabled(on);
  }
}

void CSmsCenterDlg::ShowRows() {
  std::vector<IModuleListView::Row> rows;
  for (const auto& row : model_.rows()) {
    IModuleListView::Row shown;
    shown.texts = {row.party, row.content, row.time, L"", L""};
    shown.image = row.image;
    rows.push_back(std::move(shown));
  }
  widgets_.ShowRows(rows, -1);
  widgets_.SetPageCaption(model_.FolderCaption() + L"  " + model_.PageStatus());
  widgets_.SetPageButtonsEnabled(model_.pager().pageCount() > 1);
  if (!rows.empty()) widgets_.SelectRow(0);
  OnSelectionChanged();
}

void CSmsCenterDlg::OnSelectionChanged() {
  const int row = widgets_.FocusedRow();
  if (row >= 0 && row < static_cast<int>(model_.rows().size())) {
    model_.SelectRow(row);
    widgets_.list->SetItemImage(row, 0, model_.rows()[static_cast<size_t>(row)].image);
    if (fillSearchBar_) {
      const int column = clickedColumn_ == 1 ? 1 : 0;
      widgets_.SetKeyword(WithoutTrailingSemicolons(widgets_.RowText(row, column)));
      widgets_.SetSearchField(column == 1 ? 2 : 1);
    }
  } else {
    model_.SelectRow(-1);
  }
  ShowDetails();
}

void CSmsCenterDlg::ShowDetails() {
  const SmsInfo* message = model_.SelectedMessage();
  const auto details = model_.DetailsOf(message);
  parties_ = details.parties;
  partyPane_->DeleteAllItems();
  senderPane_->DeleteAllItems();
  partyPane_->SetColumnHeading(0, details.incoming ? Translate("Sender") : Translate("Receiver"));
  // Rows without a party stay empty: a placeholder of dots reads as a cut text.
  for (int i = 0; i < 4; ++i) {
    const bool filled = static_cast<size_t>(i) < parties_.size();
    partyPane_->InsertItem(i, filled ? parties_[static_cast<size_t>(i)].text : L"", -1);
  }
  const std::vector<std::wstring> senderRows = {Translate("Sender:"), message ? details.sender : L"",
                                                Translate("Time:"), message ? details.time : L""};
  for (size_t i = 0; i < senderRows.size(); ++i) senderPane_->InsertItem(static_cast<int>(i), senderRows[i]);
  content_->setPlainText(QString::fromStdWString(details.text.substr(0, 120 * 8)));
}

void CSmsCenterDlg::OnCommand(int id) {
  if (OnFrameCommand(id)) return;
  switch (id) {
    case smscmd::kPrevPage:
      if (model_.PreviousPage()) ShowRows();
      break;
    case smscmd::kNextPage:
      if (model_.NextPage()) ShowRows();
      break;
    case smscmd::kNew:
    case smscmd::kReply:
    case smscmd::kForward:
    case smscmd::kEdit:
      OpenComposer(id);
      break;
    case smscmd::kRecover:
      model_.Restore(widgets_.SelectedRows(), widgets_.tree->hasFocus());
      ShowRows();
      break;
    case smscmd::kUsage:
      if (auto usage = services_.usage ? services_.usage() : std::nullopt)
        ShowMessageBox(this, FillFormat(Translate("%d Left\n%d Used"), {usage->first, usage->second}),
                       Translate("Sms Usage"), msgbox::kIconInformation);
      break;
    case smscmd::kExport:
      Export();
      break;
    case smscmd::kDelete:
      Delete(false);
      break;
    case smscmd::kDeleteAll:
      Delete(true);
      break;
    default:
      break;
  }
}

void CSmsCenterDlg::OpenComposer(int command) {
  if (auto mode = model_.ComposerMode(command)) RunComposer(*mode, model_.SelectedMessage(), {});
}

void CSmsCenterDlg::RunComposer(int mode, SmsInfo* message, const std::wstring& receiver) {
  if (!services_.composer) return;
  if (auto folder = SmsCenterModel::FolderAfterComposer(services_.composer(mode, message, receiver)))
    SelectFolder(*folder);
}

void CSmsCenterDlg::Delete(bool all) {
  const bool shift = ShiftHeld();
  const std::vector<int> rows = widgets_.SelectedRows();
  const size_t count = all ? model_.listSize() : rows.size();
  if (count == 0) return;
  if (ShowMessageBox(this, model_.DeleteQuestion(count, shift), Translate("Delete"),
                     msgbox::kOkCancel | msgbox::kIconExclamation | msgbox::kDefButton2) != msgbox::kIdOk)
    return;
  if (all)
    model_.DeleteAll(shift);
  else
    model_.DeleteRows(rows, shift);
  ShowRows();
}

void CSmsCenterDlg::Export() {
  CEnFileDialog dialog(false, L"csv", model_.DefaultExportName(), ofn::kOverwritePrompt | ofn::kHideReadOnly,
                       L"All Files (*.*)|*.*||", this);
  if (dialog.DoModal() != msgbox::kIdOk) return;
  const int written = model_.Export(platform::codepage::NativePath(dialog.GetPathName()));
  if (written < 0)
    ShowMessageBox(this, Translate("The file cannot be written"), Translate("Notice"), msgbox::kIconError);
  else if (written > 0)
    ShowMessageBox(
        this,
        FillFormat(TranslatePlural("%d messages exported", "%d messages exported", static_cast<unsigned long>(written)),
                   {written}),
        Translate("Notice"), msgbox::kOk);
}

void CSmsCenterDlg::OnSearchBar(int code) {
  if (code == CGenAccountDlg::kSearchFieldChanged) {
    clickedColumn_ = widgets_.SearchField() - 1;
    return;
  }
  if (code != 0) return;
  int first = 0, last = 0;
  widgets_.Period(first, last);
  static constexpr int kKinds[5] = {-1, 0, 1, 2, 3};
  const int type = widgets_.TypeSelection();
  fillSearchBar_ = false;
  model_.Search(type >= 0 && type < 5 ? kKinds[type] : -1, first, last, widgets_.SearchField(), widgets_.Keyword());
  for (int i = 0; i < 5; ++i)
    if (kSmsFolders[i].key == kSmsFolderStatistics) widgets_.SelectTreeItem(i, [](int) {});
  SetToolStates();
  ShowRows();
  fillSearchBar_ = true;
}

void CSmsCenterDlg::OnListMenu(const QPoint& at) {
  if (widgets_.SelectedRows().empty()) return;
  QMenu menu(this);
  const std::pair<int, TextId> items[] = {
      {smscmd::kCopy, MessageId("Copy message")}, {smscmd::kPickNumber, MessageId("Pick-up number")},
      {smscmd::kMenuReply, MessageId("Replay")},  {smscmd::kMenuForward, MessageId("Forward")},
      {smscmd::kMenuEdit, MessageId("Edit")},     {smscmd::kMenuRecover, MessageId("Recover")},
      {smscmd::kMenuDelete, MessageId("Delete")}};
  for (const auto& [command, text] : items) {
    QAction* action = menu.addAction(QString::fromStdWString(Translate(text)));
    action->setData(command);
    bool on = SmsMenuEnabled(command, model_.folder());
    if (command == smscmd::kMenuReply || command == smscmd::kMenuForward || command == smscmd::kMenuEdit)
      on = on && static_cast<bool>(services_.composer);
    action->setEnabled(on);
  }
  QAction* chosen = menu.exec(widgets_.list->viewport()->mapToGlobal(at));
  if (!chosen) return;
  switch (chosen->data().toInt()) {
    case smscmd::kCopy: {
      int copied = 0;
      const std::vector<int> rows = widgets_.SelectedRows();
      if (CopyTextToClipboard(model_.CopyText(rows, copied), this))
        ShowMessageBox(this,
                       FillFormat(Translate("Copied %d/%d messages"), {copied, static_cast<int64_t>(rows.size())}),
                       Translate("Copy message"), msgbox::kOk);
      break;
    }
    case smscmd::kPickNumber:
      ShowMessageBox(this, Translate("Pick number is not supported"), Translate("Sorry"), msgbox::kOk);
      break;
    case smscmd::kMenuReply:
      OnCommand(smscmd::kReply);
      break;
    case smscmd::kMenuForward:
      OnCommand(smscmd::kForward);
      break;
    case smscmd::kMenuEdit:
      OnCommand(smscmd::kEdit);
      break;
    case smscmd::kMenuRecover:
      OnCommand(smscmd::kRecover);
      break;
    case smscmd::kMenuDelete:
      OnCommand(smscmd::kDelete);
      break;
    default:
      break;
  }
}

void CSmsCenterDlg::OnPartyClick(const QPoint& at) {
  const int row = partyPane_->rowAt(at.y());
  if (row < 0 || static_cast<size_t>(row) >= parties_.size()) return;
  QMenu menu(this);
  QAction* dial = menu.addAction(QString::fromStdWString(Translate("Dial...")));
  QAction* send = menu.addAction(QString::fromStdWString(Translate("Send SMS...")));
  send->setEnabled(static_cast<bool>(services_.composer));
  QAction* card = nullptr;
  if (!parties_[static_cast<size_t>(row)].card) {
    menu.addSeparator();
    card = menu.addAction(QString::fromStdWString(Translate("New Card...")));
  }
  QAction* chosen = menu.exec(partyPane_->viewport()->mapToGlobal(at));
  if (chosen == dial)
    OnPartyCommand(row, smscmd::kPartyDial);
  else if (chosen == send)
    OnPartyCommand(row, smscmd::kPartySend);
  else if (chosen && chosen == card)
    OnPartyCommand(row, smscmd::kPartyNewCard);
}

void CSmsCenterDlg::OnPartyCommand(int row, int command) {
  if (row < 0 || static_cast<size_t>(row) >= parties_.size()) return;
  const SmsCenterModel::Party& party = parties_[static_cast<size_t>(row)];
  const std::string number(party.number.begin(), party.number.end());
  if (command == smscmd::kPartyDial) {
    if (services_.dial) services_.dial(number, party.card ? static_cast<int32_t>(party.card->id) : 0);
  } else if (command == smscmd::kPartySend) {
    if (auto receiver = SmsSendReceiver(party.number, services_.insideLength, services_.areaCode))
      RunComposer(0, nullptr, *receiver);
  } else if (command == smscmd::kPartyNewCard) {
    if (services_.newCard && services_.newCard(number, this)) ShowPage(ListPager::kCurrent);
  }
}

void CSmsCenterDlg::showEvent(QShowEvent* event) {
  SkinnedDialog::showEvent(event);
  if (refreshWhenShown_) RefreshFolder(model_.folder());
  composerTimer_.start(kComposerDelayMs, this);
  if (services_.stopSmsTone) services_.stopSmsTone();
}

void CSmsCenterDlg::timerEvent(QTimerEvent* event) {
  if (event->timerId() != composerTimer_.timerId()) {
    SkinnedDialog::timerEvent(event);
    return;
  }
  composerTimer_.stop();
  if (services_.takeComposerRequest && services_.takeComposerRequest()) RunComposer(0, nullptr, {});
}

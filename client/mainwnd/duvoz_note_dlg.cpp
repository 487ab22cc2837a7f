/*
 * Shows the calls of a card or number in a list, with edits for the summary and operator of the
 * current one. model_ holds the rows, the current row and the texts; the handlers pass each user
 * action to it and copy its state back with ShowRows and ShowEditState. OnInitDialog fits the
 * layout and adds the columns before the first rows are filled in. OnOK has the model save the
 * notes and accepts the dialog if none failed. InstallDuvozNoteDialog makes the dialog reachable
 * from the caller windows.
 */
#include "mainwnd/duvoz_note_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>

#include <algorithm>

#include "app/common_helpers.h"
#include "app/language.h"
#include "app/message_box.h"
#include "contacts/card_info.h"
#include "mainwnd/rules/phone_status.h"
#include "media/records/call_register_manager.h"
#include "shell/duvoz_note_entry.h"
#include "ui/dialog_layout.h"
#include "ui/enhanced_list.h"
#include "ui/link_button.h"
#include "ui/plain_text.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"
#include "ui/skinned_combo.h"
#include "ui/skinned_edit.h"
#include "ui/translated_text.h"

using namespace noteid;

namespace {

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// The edit shows lines; the notes keep CR LF.
std::wstring FromEdit(const QString& text) {
  // Every LF gets a CR before it: "a", LF, "b" becomes "a", CR, LF, "b". The text must come from
  // an edit, since a CR already there would be doubled.
  std::wstring out;
  for (wchar_t c : text.toStdWString()) {
    if (c == L'\n') out += L'\r';
    out += c;
  }
  return out;
}
QString ToEdit(const std::wstring& text) {
  // Drops each CR, so that FromEdit can restore the stored form of text that uses CR LF.
  std::wstring out;
  for (wchar_t c : text)
    if (c != L'\r') out += c;
  return Q(out);
}

constexpr int kTimeWidth = 125, kOperatorExtra = 55;

}  // namespace

QList<QPixmap> LoadSharedImages() {
  const QPixmap strip = GetSkinManager().GetBitmap(L"ShareImageList");
  QList<QPixmap> icons;
  // Only whole 20 pixel icons are cut: a strip 65 wide gives three, at 0, 20 and 40, and the last
  // 5 pixels are left out. A missing strip gives an empty list.
  for (int x = 0; !strip.isNull() && x + 20 <= strip.width(); x += 20) {
    QPixmap icon = strip.copy(x, 0, 20, 20);
    // White pixels become transparent, so an icon cannot use pure white as a colour of its own.
    icon.setMask(icon.createMaskFromColor(Qt::white, Qt::MaskInColor));
    icons.push_back(icon);
  }
  return icons;
}

DuvozNoteDlg::DuvozNoteDlg(QWidget* parent, CardInfo* card, CallRegister* call, const std::string& number,
                           CallRegisterManager* callLog)
    : SkinnedDialog(kTemplateId, parent), model_(callLog ? *callLog : GetCallRegisterManager(), card, call, number) {
  // Counts this dialog as open; the destructor takes the one back, so the two calls have to stay
  // paired.
  DuvozNoteEntry::AddOpen(1);
  SetTitle(Translate("Call Notes"));
  setWindowTitle(Text("Call Notes"));
  // This size and the positions below are the unscaled layout, which ScaleDialogLayout adjusts in
  // OnInitDialog.
  resize(kWidth, kHeight);

  // The template: the card's fields and button above, the calls, then the two edits.
  // The fields stand two to a row in the dialog's own font, each caption right-aligned before its
  // value, so that they line up whatever the script; a wide address widens its column and the box
  // scrolls sideways.
  cardBox_ = new QScrollArea(this);
  cardBox_->setGeometry(10, 8, 580, 170);
  cardBox_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  cardBox_->setWidgetResizable(true);
  cardFields_ = new QWidget(cardBox_);
  SetControlId(cardFields_, kCardText);
  auto* grid = new QGridLayout(cardFields_);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  cardBox_->setWidget(cardFields_);
  cardButton_ = new CLinkBtn(this);
  SetControlId(cardButton_, kCardButton);
  cardButton_->move(600, 8);
  cardButton_->setToolTip(Text("View Card"));
  list_ = new CEnhancedListCtrl(L"", this);
  SetControlId(list_, kList);
  list_->setGeometry(10, 187, 620, 150);
  auto* summaryLabel = new QLabel(Text("Summary:"), this);
  summaryLabel->setGeometry(10, 347, 70, 20);
  summary_ = new SkinnedTextEdit(L"edit", this);
  SetControlId(summary_, kSummary);
  summary_->setGeometry(80, 345, 550, 60);
  summary_->setAcceptRichText(false);
  auto* operatorLabel = new QLabel(Text("Operator:"), this);
  operatorLabel->setGeometry(10, 414, 70, 20);
  operator_ = new SkinnedEdit(L"edit", this);
  SetControlId(operator_, kOperator);
  operator_->setGeometry(80, 412, 180, 22);
  showAll_ = new QCheckBox(Text("Show all calls"), this);
  SetControlId(showAll_, kShowAll);
  showAll_->setGeometry(280, 414, 150, 20);
  auto* ok = new SkinnedButton(L"button", Text("OK"), this);
  SetControlId(ok, kOk);
  ok->setDefault(true);
  ok->setGeometry(464, 440, 80, 25);
  auto* cancel = new SkinnedButton(L"button", Text("Cancel"), this);
  SetControlId(cancel, kCancel);
  cancel->setGeometry(550, 440, 80, 25);
  // Last, so that it lies over the list when it opens there.
  operatorList_ = new SkinnedComboBox(this);
  SetControlId(operatorList_, kOperatorList);
  operatorList_->setGeometry(80, 187, 120, 22);
  operatorList_->hide();

  // Connected after all controls are built and filled, so the setup above does not reach the
  // handlers.
  connect(list_, &CEnhancedListCtrl::itemClick, this, [this](const ListItemActivate& click) { OnListClick(click); });
  connect(summary_, &QTextEdit::textChanged, this, [this] { OnSummaryChanged(); });
  connect(operator_, &QLineEdit::textChanged, this, [this] { OnOperatorChanged(); });
  connect(showAll_, &QAbstractButton::clicked, this, [this] { OnShowAll(); });
  connect(operatorList_, &QComboBox::activated, this, [this](int index) { OnOperatorChosen(index); });
  connect(cardButton_, &QAbstractButton::clicked, this, [this] { OnCardButton(); });
  connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QAbstractButton::clicked, this, [this] { reject(); });
}

DuvozNoteDlg::~DuvozNoteDlg() {
  // Undoes the ApplyFonts of OnInitDialog while the dialog's controls still exist.
  GetSkinManager().RemoveFonts(this);
  DuvozNoteEntry::AddOpen(-1);
}

void DuvozNoteDlg::OnInitDialog() {
  // Measured in the font the dialog draws with.
  GetSkinManager().ApplyFonts(this);
  ScaleDialogLayout(this, kLayoutMeasureUnits | kLayoutCentreOnParent);
  SkinnedDialog::OnInitDialog();
  // The button and the list are given the address of this list and not a copy, so it is loaded
  // before both and has to stay in place while they use it.
  images_ = LoadSharedImages();
  cardButton_->SetIcon(&images_, kCardImage);
  // As large as its icon, inside the dialog's right edge.
  cardButton_->resize(cardButton_->sizeHint());
  // In a dialog 640 wide a button of 30 could start at 602 and stays at 600, while one of 40 moves
  // left to 592.
  cardButton_->move(std::min(cardButton_->x(), width() - cardButton_->width() - 8), cardButton_->y());
  list_->SetImageList(&images_);
  list_->InsertColumn(DuvozNoteModel::kColumnTime, Translate("Date/Time"), 0, kTimeWidth);
  list_->InsertColumn(DuvozNoteModel::kColumnSummary, Translate("Summary"), 0, 100);
  list_->InsertColumn(DuvozNoteModel::kColumnOperator, Translate("Operator"), 0, 100);
  list_->ModifyScrollBars();
  // Two dialogs never open each other twice; without the card dialogs there is nothing to open.
  const DuvozNoteEntry::CardDialogs& cards = DuvozNoteEntry::GetCardDialogs();
  // Without a function to count them, no card dialog is taken to be open.
  const bool cardDialogOpen = cards.openCardDialogs && cards.openCardDialogs() > 0;
  // With a card the button edits it, without one it makes a new card, so only the matching
  // function has to be there.
  const bool canOpen = model_.card() ? static_cast<bool>(cards.editCard) : static_cast<bool>(cards.newCard);
  cardButton_->setVisible(canOpen && !cardDialogOpen);
  BuildNoteList();
  // Starts on the first call, so that the edits have a row to work on. The model is told before
  // ShowEditState reads its texts; with no rows nothing is selected.
  if (!model_.rows().empty()) {
    model_.SetCurrentRow(0);
    list_->SelectItem(0, true);
    ShowEditState();
  }
  ShowCardInfo();
  SetColumnWidths();
}

void DuvozNoteDlg::resizeEvent(QResizeEvent* event) {
  SkinnedDialog::resizeEvent(event);
  // A resize can come before OnInitDialog has added the three columns, and their widths cannot be
  // set until then.
  if (!isMinimized() && list_->GetColumnCount() == 3) SetColumnWidths();
}

void DuvozNoteDlg::SetColumnWidths() {
  // The lower bound of 0 matters because the width is cast to unsigned: a list narrower than its
  // own frame would otherwise turn into a huge width.
  WidthAllotment widths(static_cast<uint32_t>(std::max(0, list_->width() - 2 * list_->frameWidth())));
  const int time = static_cast<int>(widths.Take(kTimeWidth));
  const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The summary is served last and gets what the other two leave. With 600 pixels and a scroll bar
  // of 16, the time asks for 125 and the operator for 16 + 55 = 71, which leaves 404.
  const int op = static_cast<int>(widths.Take(static_cast<uint32_t>(scrollBar + kOperatorExtra)));
  list_->SetColumnWidth(DuvozNoteModel::kColumnTime, time);
  list_->SetColumnWidth(DuvozNoteModel::kColumnOperator, op);
  list_->SetColumnWidth(DuvozNoteModel::kColumnSummary, static_cast<int>(widths.TakeRest()));
}

void DuvozNoteDlg::BuildNoteList() {
  model_.BuildNoteList();
  ShowRows();
  ShowEditState();
}

void DuvozNoteDlg::ShowRows() {
  // Painting is held back until all rows are in, so the list is not redrawn for each one.
  list_->SetRedraw(false);
  list_->DeleteAllItems();
  const auto& rows = model_.rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const DuvozNoteModel::Row& row = rows[i];
    // Rows go in by model index, and the handlers use currentRow() directly as a list index, so
    // the list must keep the model's order.
    const int at = list_->InsertItem(static_cast<int>(i), row.time, row.image);
    list_->SetItemText(at, DuvozNoteModel::kColumnSummary, row.summary);
    list_->SetItemText(at, DuvozNoteModel::kColumnOperator, row.op);
    list_->SetItemData(at, row.id);
  }
  list_->SetRedraw(true);
  // DeleteAllItems took the selection with it, so it is set again from the model; a negative row
  // means none.
  if (model_.currentRow() >= 0) list_->SelectItem(model_.currentRow(), true);
}

void DuvozNoteDlg::ShowEditState() {
  // Setting the texts below fires the same change signals as typing. The flag makes the two change
  // handlers return, so text from the model is not reported back to it as an edit.
  filling_ = true;
  summary_->setEnabled(model_.editsEnabled());
  operator_->setEnabled(model_.editsEnabled());
  // Written only when it differs, because setPlainText moves the cursor to the start and drops the
  // undo history. The comparison uses the CR LF form, the one the model keeps.
  if (FromEdit(summary_->toPlainText()) != model_.summary()) summary_->setPlainText(ToEdit(model_.summary()));
  if (operator_->text().toStdWString() != model_.op()) operator_->setText(Q(model_.op()));
  filling_ = false;
}

void DuvozNoteDlg::OnListClick(const ListItemActivate& click) {
  // The model takes the clicked row as current and tells whether the operator list is to open. The
  // edits are refreshed in either case.
  const bool dropDown = model_.OnListClick(click.item, click.subItem);
  ShowEditState();
  if (!dropDown) return;
  operatorList_->clear();
  for (const std::wstring& name : model_.operatorChoices()) operatorList_->addItem(Q(name));
  // Setting the index from code does not emit activated, so OnOperatorChosen runs only when the
  // user picks an entry.
  operatorList_->setCurrentIndex(model_.chosenOperator());
  // Over the operator cell, in the dialog's coordinates.
  const QRect cell = list_->GetSubItemRect(click.item, DuvozNoteModel::kColumnOperator);
  // The cell's position counts from the list, so the list's own is added: with the list at (10,
  // 187), a cell at (400, 40) puts the box at (410, 227).
  const QPoint at = list_->geometry().topLeft() + cell.topLeft();
  // At least 60 wide, so the names can be read even when the column is narrow.
  operatorList_->setGeometry(at.x(), at.y(), std::max(cell.width(), 60), operatorList_->sizeHint().height());
  operatorList_->show();
  operatorList_->raise();
  operatorList_->showPopup();
}

void DuvozNoteDlg::OnSummaryChanged() {
  if (filling_) return;
  model_.OnSummaryChanged(FromEdit(summary_->toPlainText()));
  // Only the one cell is changed while typing; filling all rows again would clear and reselect the
  // list at every key.
  if (model_.currentRow() >= 0)
    list_->SetItemText(model_.currentRow(), DuvozNoteModel::kColumnSummary, model_.summary());
}

void DuvozNoteDlg::OnOperatorChanged() {
  if (filling_) return;
  model_.OnOperatorChanged(operator_->text().toStdWString());
  if (model_.currentRow() >= 0) list_->SetItemText(model_.currentRow(), DuvozNoteModel::kColumnOperator, model_.op());
}

void DuvozNoteDlg::OnShowAll() {
  // The model goes first because it decides which rows are shown; the edits follow the rows, as
  // the current row may be another one afterwards.
  model_.OnShowAll(showAll_->isChecked());
  ShowRows();
  ShowEditState();
}

void DuvozNoteDlg::OnOperatorChosen(int index) {
  model_.OnOperatorChosen(index);
  if (model_.currentRow() >= 0) list_->SetItemText(model_.currentRow(), DuvozNoteModel::kColumnOperator, model_.op());
  // Brings the chosen name into the operator edit as well; filling_ keeps that from coming back as
  // typed text.
  ShowEditState();
  operatorList_->hide();
}

void DuvozNoteDlg::OnCardButton() {
  const DuvozNoteEntry::CardDialogs& cards = DuvozNoteEntry::GetCardDialogs();
  if (CardInfo* card = model_.card()) {
    // When the edit dialog reports false, the fields on show are left as they are.
    if (!cards.editCard || !cards.editCard(this, card)) return;
  } else if (cards.newCard) {
    // A null result means no card was made, and the model then stays without one.
    if (CardInfo* made = cards.newCard(this, model_.number())) model_.SetCard(made);
  }
  ShowCardInfo();
}

void DuvozNoteDlg::ShowCardInfo() {
  model_.ShowCardInfo();
  // Without a card the fields stay as they were.
  if (!model_.card()) return;
  auto* grid = static_cast<QGridLayout*>(cardFields_->layout());
  // Deleting a label also takes it out of the grid, so the same cells can be filled again below.
  for (QLabel* label : cardFieldLabels_) delete label;
  cardFieldLabels_.clear();
  const std::vector<CardInfoField>& fields = model_.cardFields();
  for (size_t i = 0; i < fields.size(); ++i) {
    // Two fields share a row, and each takes a caption and a value column: field 3 goes to row 1
    // with its caption in column 2 and its value in column 3.
    const int row = static_cast<int>(i / 2), column = static_cast<int>(i % 2) * 2;
    auto* caption = new PlainLabel(Q(fields[i].caption), cardFields_);
    caption->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // A gap between the two fields of a row.
    if (column > 0) caption->setContentsMargins(16, 0, 0, 0);
    auto* value = new PlainLabel(Q(fields[i].value), cardFields_);
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(caption, row, column);
    grid->addWidget(value, row, column + 1);
    cardFieldLabels_.push_back(caption);
    cardFieldLabels_.push_back(value);
  }
  // The fields keep to the top left; what is left of the box stays empty.
  const int rows = static_cast<int>((fields.size() + 1) / 2);
  // Columns 0 to 3 hold the fields and column 4 is empty, so it alone takes the spare width. The
  // row after the last does the same for the height: five fields fill rows 0 to 2, and row 3
  // stretches.
  for (int column = 0; column < 5; ++column) grid->setColumnStretch(column, column == 4 ? 1 : 0);
  for (int row = 0; row <= rows; ++row) grid->setRowStretch(row, row == rows ? 1 : 0);
  for (QLabel* label : cardFieldLabels_) label->show();
}

void DuvozNoteDlg::OnOK() {
  // The result lists the rows that failed, as indexes into rows(); an empty one means the dialog
  // can close.
  const std::vector<int> failed = model_.SaveNotes();
  if (failed.empty()) {
    accept();
    return;
  }
  // Nothing typed is lost: the texts stay, and OK can be pressed again.
  std::wstring calls;
  for (int row : failed) calls += L"\n" + model_.rows()[static_cast<size_t>(row)].time;
  ShowMessageBox(this, Translate("The notes of these calls could not be saved:") + calls, Translate("Notice"),
                 msgbox::kOk | msgbox::kIconError);
}

void InstallDuvozNoteDialog() {
  // The dialog lives on the stack and exec returns when it is closed, so the runner does not come
  // back before the user is done.
  DuvozNoteEntry::SetRunner([](QWidget* parent, CardInfo* card, CallRegister* call, const std::string& number) {
    DuvozNoteDlg dialog(parent, card, call, number);
    dialog.exec();
  });
  // The caller windows keep the card dialogs the contacts registered there.
  CallerDialogs dialogs = PhoneStatusImpl::GetCallerDialogs();
  // Only this entry of the copy is changed before it is set again. Writing a fresh CallerDialogs
  // would drop the card hooks that CardDialogRegistry::Register puts there.
  dialogs.duvozNote = [](QWidget* parent, CardInfo* card, CallRegister* call, const std::string& number) {
    DuvozNoteEntry::Run(parent, card, call, number);
  };
  PhoneStatusImpl::SetCallerDialogs(std::move(dialogs));
}

#include "sms/dialogs/sms_sign_manager_dlg.h"

#include <QApplication>
#include <QLabel>

#include "app/funccfg.h"
#include "app/language.h"
#include "app/message_box.h"
#include "ui/dialog_layout.h"
#include "ui/enhanced_list.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"
#include "ui/skinned_edit.h"
#include "ui/translated_text.h"

namespace {

enum Column { kColumnNumber = 0, kColumnText = 1 };

}  // namespace

CSmsSignManagerDlg::CSmsSignManagerDlg(std::vector<std::wstring> signatures, QWidget* parent,
                                       const std::vector<QPixmap>* images)
    : SkinnedDialog(kTemplateId, parent), editor_(std::move(signatures)), given_(images) {
  resize(kWidth, kHeight);
  auto button = [this](int id, TextId text, int x, int y) {
    auto* made = new SkinnedButton(L"button", Text(text), this);
    SetControlId(made, id);
    made->setGeometry(x, y, 80, 25);
    return made;
  };
  list_ = new CEnhancedListCtrl(L"", this);
  SetControlId(list_, kList);
  list_->setGeometry(10, 10, kWidth - 20, 176);
  auto* label = new QLabel(Text("Sign Content:"), this);
  label->setGeometry(10, 196, 96, 22);
  text_ = new SkinnedEdit(L"edit", this);
  SetControlId(text_, kText);
  text_->setGeometry(106, 196, kWidth - 116, 22);
  text_->setMaxLength(kMaxChars);
  // The buttons line up at the right edge, 86 px apart.
  auto column = [](int fromRight) { return kWidth - 10 - 80 - 86 * fromRight; };
  auto* add = button(kAdd, MessageId("Add"), column(2), 228);
  modify_ = button(kModify, MessageId("Modify"), column(1), 228);
  delete_ = button(kDelete, MessageId("Delete"), column(0), 228);
  auto* ok = button(kOk, MessageId("OK"), column(1), 270);
  auto* cancel = button(kCancel, MessageId("Cancel"), column(0), 270);
  ok->setDefault(true);

  connect(add, &QAbstractButton::clicked, this, [this] { OnAdd(); });
  connect(modify_, &QAbstractButton::clicked, this, [this] { OnModify(); });
  connect(delete_, &QAbstractButton::clicked, this, [this] { OnDelete(); });
  connect(ok, &QAbstractButton::clicked, this, [this] { accept(); });
  connect(cancel, &QAbstractButton::clicked, this, [this] { reject(); });
  connect(list_, &CEnhancedListCtrl::itemChanged, this, [this](const ListViewChange& change) { OnItemChanged(change); });
  connect(list_, &CEnhancedListCtrl::itemClick, this, [this](const ListItemActivate& click) { OnItemClick(click); });
}

CSmsSignManagerDlg::~CSmsSignManagerDlg() { GetSkinManager().RemoveFonts(this); }

int CSmsSignManagerDlg::DoModal() { return exec() == QDialog::Accepted ? msgbox::kIdOk : msgbox::kIdCancel; }

void CSmsSignManagerDlg::OnInitDialog() {
  // Measured in the font the dialog draws with.
  GetSkinManager().ApplyFonts(this);
  ScaleDialogLayout(this, kLayoutMeasureUnits | kLayoutCentreOnParent);
  SetTitle(Translate("SMS Signatures"));
  setWindowTitle(Text("SMS Signatures"));
  SkinnedDialog::OnInitDialog();
  list_->InsertColumn(kColumnNumber, Translate("No."), 0, kNumberWidth);
  list_->InsertColumn(kColumnText, Translate("Sign Content"), 0, kContentWidth);
  const std::vector<QPixmap> icons = given_ && !given_->empty()
                                         ? *given_
                                         : CutImageList(GetSkinManager().GetBitmap(L"ShareImageList"), 20, 20);
  images_ = QList<QPixmap>(icons.begin(), icons.end());
  list_->SetImageList(&images_);
  list_->ModifyScrollBars();
  ShowRows();
}

void CSmsSignManagerDlg::ShowRows() {
  filling_ = true;
  list_->SetRedraw(false);
  list_->DeleteAllItems();
  const std::vector<std::wstring>& rows = editor_.rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const int at = list_->InsertItem(static_cast<int>(i), SmsSignatureEditor::RowNumber(static_cast<int>(i)), kImage);
    list_->SetItemText(at, kColumnText, rows[i]);
  }
  list_->SetRedraw(true);
  filling_ = false;
}

void CSmsSignManagerDlg::EnableRowButtons(bool on) {
  delete_->setEnabled(on);
  modify_->setEnabled(on);
}

void CSmsSignManagerDlg::OnItemChanged(const ListViewChange& change) {
  if (filling_ || change.item < 0 || !(change.newState & listview::LVIS_SELECTED) ||
      (change.oldState & listview::LVIS_SELECTED))
    return;
  editor_.Select(change.item);
  if (editor_.selected() >= 0)
    text_->setText(QString::fromStdWString(editor_.rows()[static_cast<size_t>(editor_.selected())]));
}

void CSmsSignManagerDlg::OnItemClick(const ListItemActivate& click) { EnableRowButtons(click.item >= 0); }

bool CSmsSignManagerDlg::Apply(SmsSignatureEditor::Result (SmsSignatureEditor::*edit)(const std::wstring&,
                                                                                      std::wstring&)) {
  std::wstring trimmed;
  const SmsSignatureEditor::Result result = (editor_.*edit)(text_->text().toStdWString(), trimmed);
  text_->setText(QString::fromStdWString(trimmed));
  if (result == SmsSignatureEditor::Result::kEmpty || result == SmsSignatureEditor::Result::kExists)
    ShowMessageBox(this, Translate(SmsSignatureEditor::Notice(result)), Translate("Notice"),
                   msgbox::kOk | msgbox::kIconExclamation);
  return result == SmsSignatureEditor::Result::kDone;
}

void CSmsSignManagerDlg::OnAdd() {
  if (!Apply(&SmsSignatureEditor::Add)) return;
  const int row = static_cast<int>(editor_.rows().size()) - 1;
  filling_ = true;
  const int at = list_->InsertItem(row, SmsSignatureEditor::RowNumber(row), kImage);
  list_->SetItemText(at, kColumnText, editor_.rows().back());
  filling_ = false;
}

void CSmsSignManagerDlg::OnModify() {
  // Without a chosen row nothing changes.
  if (!Apply(&SmsSignatureEditor::Modify)) return;
  const int row = editor_.selected();
  list_->SetItemText(row, kColumnText, editor_.rows()[static_cast<size_t>(row)]);
}

void CSmsSignManagerDlg::OnDelete() {
  if (editor_.selected() < 0) {
    ShowMessageBox(this, Translate(SmsSignatureEditor::Notice(SmsSignatureEditor::Result::kNoSelection)),
                   Translate("Notice"), msgbox::kOk | msgbox::kIconExclamation);
    return;
  }
  if (ShowMessageBox(this, Translate("Are you sore to delete this sign"), Translate("Delete"),
                     msgbox::kYesNo | msgbox::kIconQuestion | msgbox::kDefButton2) != msgbox::kIdYes)
    return;
  editor_.Delete();
  ShowRows();
  EnableRowButtons(false);
}

void CSmsSignManagerDlg::accept() {
  // A failed write is not reported: the list in memory is replaced all the same.
  saved_ = editor_.Save(GetFuncCfg());
  SkinnedDialog::accept();
}

std::optional<std::vector<std::wstring>> RunSmsSignManager(std::vector<std::wstring> signatures, QWidget* owner,
                                                           const std::vector<QPixmap>* images) {
  // The composer asks from its own modal run: the manager goes over it.
  QWidget* parent = QApplication::activeModalWidget();
  CSmsSignManagerDlg dialog(std::move(signatures), parent ? parent : owner, images);
  if (dialog.DoModal() != msgbox::kIdOk) return std::nullopt;
  return dialog.saved();
}

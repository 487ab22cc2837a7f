#include "contacts/dialogs/card_class_sel_dlg.h"

#include "app/language.h"
#include "contacts/card_class_manager.h"
#include "contacts/dialogs/card_class_tree_widget.h"
#include "shell/main_window_port.h"

CCardClassSelDlg::CCardClassSelDlg(QWidget* parent, CardClassManager* classes)
    : SkinnedDialog(kTemplateId, parent), classes_(classes), tree_(new CardClassTreeWidget(this)) {
  SetTitle(Translate("Select category"));
  resize(260, 340);
  SetControlId(tree_, kTree);
  tree_->setGeometry(10, 10, 240, 266);
  if (IMainWindowPort* main = MainWindowPort()) tree_->SetImageList(&main->sharedImages());
  auto button = [this](int id, TextId text, int x) {
    auto* b = new SkinnedButton(L"button", QString::fromStdWString(Translate(text)), this);
    SetControlId(b, id);
    b->setGeometry(x, 290, 76, 24);
    return b;
  };
  connect(button(1, MessageId("OK"), 90), &QAbstractButton::clicked, this, &QDialog::accept);
  connect(button(2, MessageId("Cancel"), 174), &QAbstractButton::clicked, this, &QDialog::reject);
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) chosen_ = CardClassTreeWidget::ClassIdOf(item);
  });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] {
    chosen_ = CardClassTreeWidget::ClassIdOf(tree_->currentItem());
    accept();
  });
}

CCardClassSelDlg::~CCardClassSelDlg() = default;

void CCardClassSelDlg::SetImageList(const std::vector<QPixmap>* images) { tree_->SetImageList(images); }

void CCardClassSelDlg::OnInitDialog() {
  SkinnedDialog::OnInitDialog();
  CardClassManager& classes = classes_ ? *classes_ : GetCardClassManager();
  const CardClassInfo* root = classes.FindById(kClassRoot);
  // The root is shown, not selected: OK without a click answers the start value 0.
  const QSignalBlocker quiet(tree_);
  ICardClassTree::Item rootItem = tree_->InsertItem(nullptr, root ? root->name : std::wstring(), 0, 0, kClassRoot);
  classes.FillChildItems(*tree_, rootItem, kClassRoot, true);
}

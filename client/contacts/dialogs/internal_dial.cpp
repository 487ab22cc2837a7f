#include "contacts/dialogs/internal_dial.h"

#include <QLabel>
#include <QSignalBlocker>

#include "app/language.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "platform/msgwin/msgwin.h"
#include "shell/main_window_port.h"
#include "shell/window_registry.h"
#include "ui/enhanced_list.h"
#include "ui/enhanced_list_rules.h"
#include "ui/skinned_edit.h"

namespace mw = platform::msgwin;

namespace {

constexpr std::uintptr_t kRefreshTimer = 0;

CInternalDial::Dialer& DialerSlot() {
  static CInternalDial::Dialer dialer;
  return dialer;
}

}  // namespace

void CInternalDial::SetDialer(Dialer dialer) { DialerSlot() = std::move(dialer); }

CInternalDial::CInternalDial(QWidget* parent, CardManager* cards, CardClassManager* classes)
    : SkinnedDialog(kTemplateId, parent),
      cards_(cards),
      classes_(classes),
      search_(new SkinnedEdit(L"edit", this)),
      list_(new CEnhancedListCtrl(L"", this)) {
  SetTitle(Translate("Internal dial"));
  resize(330, 330);
  auto* label = new QLabel(QString::fromStdWString(Translate("Search:")), this);
  label->setGeometry(10, 13, 60, 18);
  SetControlId(search_, kSearch);
  search_->setGeometry(70, 10, 250, 22);
  SetControlId(list_, kList);
  list_->setGeometry(10, 40, 310, 230);
  auto button = [this](int id, TextId text, int x) {
    auto* b = new SkinnedButton(L"button", QString::fromStdWString(Translate(text)), this);
    SetControlId(b, id);
    b->setGeometry(x, 280, 76, 24);
    return b;
  };
  SkinnedButton* ok = button(1, MessageId("OK"), 160);
  // Enter in the search edit is OK too.
  ok->setDefault(true);
  connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
  connect(button(2, MessageId("Cancel"), 244), &QAbstractButton::clicked, this, &QDialog::reject);
  connect(search_, &QLineEdit::textChanged, this, [this] { OnSearchChange(); });
  connect(list_, &CEnhancedListCtrl::itemDoubleClick, this, [this] { OnOK(); });
  timer_ = std::make_unique<mw::MessageWindow>([this](mw::MessageId message, mw::WParam wparam, mw::LParam) -> mw::LResult {
    if (message != mw::kTimerMessage || wparam != kRefreshTimer) return 0;
    timer_->KillTimer(kRefreshTimer);
    Refresh();
    return 0;
  });
}

CInternalDial::~CInternalDial() {
  if (timer_) timer_->Destroy();
}

void CInternalDial::OnInitDialog() {
  SkinnedDialog::OnInitDialog();
  list_->InsertColumn(0, Translate("FullName"), 0, 150);
  list_->InsertColumn(1, Translate("Phone"), 0, 150);
  list_->SetRowHeight(20);
  timer_->SetTimer(kRefreshTimer, kRefreshDelayMs);
}

void CInternalDial::OnSearchChange() {
  timer_->SetTimer(kRefreshTimer, kRefreshDelayMs);
  const std::wstring typed = search_->text().toStdWString();
  searchText_ = TrimmedText(typed);
  if (typed != searchText_) {
    const QSignalBlocker quiet(search_);
    search_->setText(QString::fromStdWString(searchText_));
  }
}

void CInternalDial::Refresh() {
  ++refreshes_;
  const CardManager& cards = cards_ ? *cards_ : GetCardManager();
  const CardClassManager& classes = classes_ ? *classes_ : GetCardClassManager();
  rows_ = InternalDialRows(searchText_, cards, classes);
  list_->DeleteAllItems();
  for (const InternalDialRow& row : rows_) {
    const int item = list_->InsertItem(list_->GetItemCount(), row.name);
    list_->SetItemText(item, 1, row.extension);
  }
}

void CInternalDial::OnOK() {
  const int row = list_->GetNextItem(-1, listview::LVNI_SELECTED);
  std::optional<std::wstring> extension;
  if (row >= 0) extension = list_->GetItemText(row, 1);
  // The answer does not matter: a refused dial leaves nothing to do here.
  const std::string number = InternalDialNumber(extension, searchText_);
  if (DialerSlot())
    DialerSlot()(number);
  else if (IMainWindowPort* window = MainWindowPort())
    window->DialExtensionNumber(number);
  accept();
}

void InstallInternalDial(WindowRegistry& windows, CardManager* cards, CardClassManager* classes) {
  windows.internalDial = [cards, classes] {
    IMainWindowPort* window = MainWindowPort();
    CInternalDial dialog(window ? window->Window() : nullptr, cards, classes);
    dialog.exec();
  };
}

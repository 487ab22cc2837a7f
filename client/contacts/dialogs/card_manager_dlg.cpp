#include "contacts/dialogs/card_manager_dlg.h"

#include <QScrollBar>
#include <QTimerEvent>

#include "app/common_helpers.h"
#include "app/language.h"
#include "app/signals.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "contacts/dialogs/card_class_tree_widget.h"
#include "mainwnd/call_history_services.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/mini_player_dlg.h"
#include "media/call_register_manager.h"
#include "media/recording_manager.h"
#include "ui/enhanced_header.h"
#include "ui/enhanced_list.h"
#include "ui/enhanced_list_rules.h"
#include "ui/label.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"
#include "ui/skinned_edit.h"

using namespace cardmanagerid;

namespace {

struct ToolbarButton {
  int id;
  const wchar_t* skinKey;
  int x;
};
constexpr ToolbarButton kToolbar[] = {{kBackup, L"ToolBar.Backup", 0},     {kNewFolder, L"ToolBar.NewFolder", 85},
                                      {kNewCard, L"ToolBar.NewLinkMan", 170}, {kEdit, L"ToolBar.Edit", 255},
                                      {kRecover, L"ToolBar.Recover", 340},   {kSearch, L"ToolBar.Search", 542},
                                      {kDelete, L"ToolBar.Delete", 627},     {kDeleteAll, L"ToolBar.DeleteAll", 712}};
constexpr int kToolbarY = 4, kToolbarWidth = 78, kToolbarHeight = 32;
// The right column: the name bar, the two detail lists side by side, the calls and the player.
constexpr int kRightX = 515, kRightWidth = 272, kRightTop = 43, kRightHeight = 470;
constexpr int kDetailWidth = 136, kCaptionWidth = 57, kSmsMarkWidth = 38;

std::function<std::optional<uint32_t>()>& PendingCardTaker() {
  static std::function<std::optional<uint32_t>()> taker;
  return taker;
}

QList<QPixmap> ToList(const std::vector<QPixmap>* images) {
  QList<QPixmap> list;
  if (images)
    for (const QPixmap& image : *images) list.push_back(image);
  return list;
}

}  // namespace

CardManagerDlg::CardManagerDlg(ICardManagerHost& host, CardManagerStores stores, QWidget* parent)
    : SkinnedDialog(kTemplateId, parent), ModuleDlgBase<CardManagerDlg>(host), host_(host) {
  SetChildPage();
  SetModuleViewMode(true);
  resize(kWidth, kHeight);

  // The template: the navigation buttons, the toolbar, the page buttons and the controls.
  for (const NavigationButton& nav : kNavigationButtons) {
    auto* button = new SkinnedButton(L"button", this);
    SetControlId(button, nav.id);
    button->setFocusPolicy(Qt::NoFocus);
  }
  for (const ToolbarButton& tool : kToolbar) {
    auto* button = new SkinnedButton(L"button", this);
    SetControlId(button, tool.id);
    button->setGeometry(tool.x, kToolbarY, kToolbarWidth, kToolbarHeight);
    button->setFocusPolicy(Qt::NoFocus);
    buttons_.push_back(button);
  }
  for (int id : {kPreviousPage, kNextPage}) {
    auto* button = new SkinnedButton(
        L"button", QString::fromStdWString(Translate(id == kPreviousPage ? "Prev Page" : "Next Page")), this);
    SetControlId(button, id);
    button->setFocusPolicy(Qt::NoFocus);
    buttons_.push_back(button);
  }
  tree_ = new CardClassTreeWidget(this);
  SetControlId(tree_, kTree);
  cards_ = new CEnhancedListCtrl(L"", this);
  SetControlId(cards_, kCards);
  nameBar_ = new CLabel(this);
  SetControlId(nameBar_, kNameBar);
  for (size_t i = 0; i < details_.size(); ++i) {
    details_[i] = new CEnhancedListCtrl(L"cardInfo", this);
    SetControlId(details_[i], i == 0 ? kDetailLeft : kDetailRight);
  }
  calls_ = new CEnhancedListCtrl(L"", this);
  SetControlId(calls_, kCalls);
  status_ = new CLabel(this);
  SetControlId(status_, kPagerStatus);
  search_ = new SkinnedEdit(L"edit.cardSearch", this);
  SetControlId(search_, kSearchEdit);
  search_->setMaxLength(kSearchTextLimit);

  CardManagerServices services;
  services.smsModuleOn = [this] { return host_.SmsModuleOn(); };
  services.wantRecordingStop = [this] { host_.WantRecordingStop(); };
  ICardManagerView& shown = *this;
  model_ = std::make_unique<CardManagerModel>(shown, stores, std::move(services), nullptr);

  for (SkinnedButton* button : buttons_) {
    const int id = ControlId(button);
    connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
  }
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item && !treeQuiet_) model_->OnTreeSelectionChanged(CardClassTreeWidget::ClassIdOf(item));
  });
  // A click of either button on the tree gives it the user's attention.
  connect(tree_, &QTreeWidget::itemPressed, this, [this] { model_->SetFocusMode(CardManagerModel::kFocusTree); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { model_->OnTreeDoubleClick(CardClassTreeWidget::ClassIdOf(item)); });
  connect(cards_, &CEnhancedListCtrl::itemChanged, this, [this](const ListViewChange&) { model_->OnCardItemChanged(); });
  connect(cards_, &CEnhancedListCtrl::itemClick, this,
          [this](const ListItemActivate&) { model_->SetFocusMode(CardManagerModel::kFocusCards); });
  connect(cards_, &CEnhancedListCtrl::itemRightClick, this, [this](const ListItemActivate&) {
    model_->SetFocusMode(CardManagerModel::kFocusCards);
    model_->UpdateTrashState();
  });
  connect(cards_, &CEnhancedListCtrl::keyDown, this, [this](int) { model_->SetFocusMode(CardManagerModel::kFocusCards); });
  connect(calls_, &CEnhancedListCtrl::itemChanged, this, [this](const ListViewChange& change) {
    if (change.newState & listview::LVIS_SELECTED) model_->OnCallSelectionChanged(change.item);
  });
  connect(calls_, &CEnhancedListCtrl::itemClick, this,
          [this](const ListItemActivate&) { model_->SetFocusMode(CardManagerModel::kFocusCalls); });
  connect(calls_, &CEnhancedListCtrl::itemRightClick, this,
          [this](const ListItemActivate&) { model_->SetFocusMode(CardManagerModel::kFocusCalls); });
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { searchText_ = text.toStdWString(); });
}

CardManagerDlg::~CardManagerDlg() {
  // The model first (its connections), then the player, the timers and the font registrations.
  model_.reset();
  player_.reset();
  for (QBasicTimer& timer : timers_) timer.stop();
  SkinManager& skins = GetSkinManager();
  for (int id : {kPreviousPage, kNextPage})
    if (SkinnedButton* page = button(id)) skins.UnregisterFontWindow(page);
  skins.UnregisterFontWindow(calls_);
  for (CEnhancedListCtrl* list : details_) skins.UnregisterFontWindow(list);
}

void CardManagerDlg::SetPendingCardTaker(std::function<std::optional<uint32_t>()> taker) {
  PendingCardTaker() = std::move(taker);
}

SkinnedButton* CardManagerDlg::button(int id) const {
  for (SkinnedButton* button : buttons_)
    if (ControlId(button) == id) return button;
  return nullptr;
}

void CardManagerDlg::OnInitDialog() {
  SkinnedDialog::OnInitDialog();
  images_ = ToList(host_.SharedImages());
  images2_ = ToList(host_.SharedImages2());

  // The tree: white, the shared 20 x 20 icons.
  tree_->setGeometry(3, 54, 179, 459);
  tree_->setHeaderHidden(true);
  tree_->setIndentation(14);
  tree_->SetImageList(host_.SharedImages());
  QPalette palette = tree_->palette();
  palette.setColor(QPalette::Base, Qt::white);
  tree_->setPalette(palette);
  tree_->setAutoFillBackground(true);

  // The handler forgets its skinned buttons; the view skins them with its own keys.
  for (SkinnedButton* button : buttons_) {
    UnskinButton(ControlId(button));
    button->SetSkinned(true);
  }
  for (size_t i = 0; i < std::size(kToolbar); ++i) buttons_[i]->SetSkinKey(kToolbar[i].skinKey);
  search_->setGeometry(440, 8, 89, 24);
  search_->setToolTip(QString::fromStdWString(Translate("pinyin initials and fuzzy search are supported")));

  // The right column's heights.
  WidthAllotment heights(kRightHeight);
  const int nameHeight = static_cast<int>(heights.Take(26));
  const int detailHeight = static_cast<int>(heights.Take(180));
  const int callHeight = static_cast<int>(heights.Take(209));
  const int playerHeight = static_cast<int>(heights.TakeRest());
  int y = kRightTop;
  nameBar_->setGeometry(kRightX, y, kRightWidth, nameHeight);
  nameBar_->SetFontSize(15, 96);
  nameBar_->SetFontBold(true);
  nameBar_->SetLeftAlign(true);
  nameBar_->SetBackgroundSkin(CardManagerModel::NameBarBackground(nullptr), QPoint());
  y += nameHeight;
  details_[0]->setGeometry(kRightX, y, kDetailWidth, detailHeight);
  details_[1]->setGeometry(kRightX + kDetailWidth, y, kDetailWidth, detailHeight);
  y += detailHeight;
  calls_->setGeometry(kRightX, y, kRightWidth, callHeight);
  calls_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  y += callHeight;
  player_ = host_.CreateMiniPlayer(this, [this](uint32_t wParam, uint32_t lParam) { model_->OnPlayerNotify(wParam, lParam); });
  model_->SetPlayer(player_.get());
  if (player_ && player_->Widget()) player_->Widget()->setGeometry(kRightX, y, kRightWidth + 2, playerHeight);
  status_->SetBkColor(0x00FFFFFF);

  // The detail panes: caption with the field's icon, value, SMS mark; six rows fill a list.
  LayoutDetailList(details_[0], 0, CardManagerModel::kDetailRows);
  LayoutDetailList(details_[1], CardManagerModel::kDetailRows,
                   CardManagerModel::kDetailItems - CardManagerModel::kDetailRows);

  // The call list's columns.
  if (!images_.isEmpty()) calls_->SetImageList(&images_);
  WidthAllotment callWidths(static_cast<uint32_t>(kRightWidth));
  const int mark = static_cast<int>(callWidths.Take(30));
  const int rec = static_cast<int>(callWidths.Take(30));
  const int time = static_cast<int>(callWidths.Take(95));
  const int duration = static_cast<int>(callWidths.Take(static_cast<uint32_t>(calls_->verticalScrollBar()->sizeHint().width() + 50)));
  const int phone = static_cast<int>(callWidths.TakeRest());
  calls_->InsertColumn(0, Translate("Mark"), listview::LVCFMT_CENTER, mark);
  calls_->InsertColumn(1, Translate("Rec."), listview::LVCFMT_CENTER, rec);
  calls_->InsertColumn(2, Translate("Phone"), listview::LVCFMT_LEFT, phone);
  calls_->InsertColumn(3, Translate("Date/Time"), listview::LVCFMT_LEFT, time);
  calls_->InsertColumn(4, Translate("Duration"), listview::LVCFMT_LEFT, duration);

  SkinManager& skins = GetSkinManager();
  for (CEnhancedListCtrl* list : details_) skins.RegisterFontWindow(list, L"DEFAULT_GUI_FONT", 9);
  skins.RegisterFontWindow(calls_, L"DEFAULT_GUI_FONT", 9);
  for (int id : {kPreviousPage, kNextPage}) skins.RegisterFontWindow(button(id), L"DEFAULT_GUI_FONT", 9);

  // The frame, then the card list's columns in the width it gave.
  const int width = LayoutFrame(tree_, cards_, details_[0], button(kPreviousPage), button(kNextPage), status_);
  if (!images_.isEmpty()) cards_->SetImageList(&images_);
  WidthAllotment widths(static_cast<uint32_t>(std::max(width, 0)));
  const int name = static_cast<int>(widths.TakeShare(317, 1000, 125, UINT32_MAX));
  const int duty = static_cast<int>(widths.TakeShare(266, 1000, 105, UINT32_MAX));
  const int company = static_cast<int>(widths.TakeRest());
  cards_->InsertColumn(0, Translate("FullName"), listview::LVCFMT_LEFT, name);
  cards_->InsertColumn(1, Translate("Duty"), listview::LVCFMT_LEFT, duty);
  cards_->InsertColumn(2, Translate("Company Name"), listview::LVCFMT_LEFT, company);

  model_->RebuildTree();
  CopyServiceList(services_);
  ImportServerData();
}

void CardManagerDlg::LayoutDetailList(CEnhancedListCtrl* list, int first, int count) {
  if (!images2_.isEmpty()) list->SetImageList(&images2_);
  list->SetExtendedStyle(list->GetExtendedStyle() & ~listview::LVS_EX_GRIDLINES);
  list->SetAlternateRowColors(false);
  list->SetAllRowsActive(true);
  list->viewport()->setCursor(Qt::PointingHandCursor);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->GetHeaderCtrl()->hide();
  const int sms = host_.SmsModuleOn() ? kSmsMarkWidth : 0;
  list->InsertColumn(0, L"", listview::LVCFMT_LEFT, kCaptionWidth);
  list->InsertColumn(1, L"", listview::LVCFMT_LEFT, kDetailWidth - kCaptionWidth - sms);
  list->InsertColumn(2, L"", listview::LVCFMT_CENTER, sms);
  list->SetRowHeight((list->height() - 1) / CardManagerModel::kDetailRows);
  const CardFieldNameTable* captions = GetCardFieldNames(1);
  for (int row = 0; row < count; ++row) {
    const int field = CardManagerModel::kDetailFields[static_cast<size_t>(first + row)];
    const std::wstring caption = captions ? std::wstring((*captions)[static_cast<size_t>(field)]) : std::wstring();
    list->InsertItem(row, caption, GetCardFieldIcons()[static_cast<size_t>(field)]);
  }
}

void CardManagerDlg::FocusSearchEdit() {
  search_->setFocus();
  search_->selectAll();
}

void CardManagerDlg::OnCommand(int id) {
  if (OnFrameCommand(id)) return;
  if (id == kPreviousPage) model_->PreviousPage();
  if (id == kNextPage) model_->NextPage();
}

void CardManagerDlg::showEvent(QShowEvent* event) {
  SkinnedDialog::showEvent(event);
  if (const auto& taker = PendingCardTaker())
    if (const std::optional<uint32_t> cardId = taker()) model_->ShowCard(*cardId);
  FocusSearchEdit();
}

void CardManagerDlg::timerEvent(QTimerEvent* event) {
  for (size_t id = 0; id < timers_.size(); ++id) {
    if (event->timerId() == timers_[id].timerId()) {
      model_->OnTimer(static_cast<int>(id));
      return;
    }
  }
  SkinnedDialog::timerEvent(event);
}

bool CardManagerDlg::TimerActive(int id) const {
  return id >= 0 && static_cast<size_t>(id) < timers_.size() && timers_[static_cast<size_t>(id)].isActive();
}

// ---- ICardManagerView ----

ICardClassTree& CardManagerDlg::ClassTree() { return *tree_; }

void CardManagerDlg::BeginTreeRebuild() {
  treeQuiet_ = true;
  tree_->setUpdatesEnabled(false);
  tree_->clear();
}

void CardManagerDlg::EndTreeRebuild() {
  tree_->setUpdatesEnabled(true);
  treeQuiet_ = false;
  tree_->viewport()->update();
}

bool CardManagerDlg::SelectTreeItem(int32_t id) {
  QTreeWidgetItem* item = tree_->FindClassItem(id);
  if (!item) return false;
  tree_->setCurrentItem(item);
  return true;
}

void CardManagerDlg::ExpandTreeItem(int32_t id) {
  if (QTreeWidgetItem* item = tree_->FindClassItem(id)) tree_->expandItem(item);
}

void CardManagerDlg::ShowCardRows(const std::vector<CardRow>& rows) {
  cards_->SetRedraw(false);
  cards_->DeleteAllItems();
  for (size_t i = 0; i < rows.size(); ++i) {
    const int at = cards_->InsertItem(static_cast<int>(i), rows[i].texts[0], rows[i].image);
    cards_->SetItemText(at, 1, rows[i].texts[1]);
    cards_->SetItemText(at, 2, rows[i].texts[2]);
  }
  cards_->SetRedraw(true);
  cards_->viewport()->update();
}

void CardManagerDlg::SelectCardRow(int row) { cards_->SelectItem(row, false); }
int CardManagerDlg::FocusedCardRow() const { return cards_->GetNextItem(-1, listview::LVNI_FOCUSED); }
std::vector<int> CardManagerDlg::SelectedCardRows() const { return cards_->GetSelectedItems(); }

void CardManagerDlg::SetPageButtonsEnabled(bool on) {
  for (int id : {kPreviousPage, kNextPage})
    if (SkinnedButton* page = button(id)) page->setEnabled(on);
}

void CardManagerDlg::SetPagerStatus(const std::wstring& text) { status_->SetText(text); }

void CardManagerDlg::ShowNameBar(const std::wstring& name, const std::wstring& background) {
  nameBar_->SetBackgroundSkin(background, QPoint());
  nameBar_->SetText(name);
}

void CardManagerDlg::ShowDetails(const std::array<DetailValue, 11>& items) {
  for (int i = 0; i < CardManagerModel::kDetailItems; ++i) {
    CEnhancedListCtrl* list = details_[static_cast<size_t>(i / CardManagerModel::kDetailRows)];
    const int row = i % CardManagerModel::kDetailRows;
    list->SetItemText(row, 1, items[static_cast<size_t>(i)].value);
    list->SetItemText(row, 2, items[static_cast<size_t>(i)].smsMark);
  }
}

void CardManagerDlg::ShowCallRows(const std::vector<CallRow>& rows, int highlightRow) {
  calls_->SetRedraw(false);
  calls_->DeleteAllItems();
  calls_->SetHighlightItem(-1);
  for (size_t i = 0; i < rows.size(); ++i) {
    const int at = calls_->InsertItem(static_cast<int>(i), rows[i].texts[0], rows[i].image);
    for (int column = 1; column < 5; ++column) calls_->SetItemText(at, column, rows[i].texts[static_cast<size_t>(column)]);
  }
  calls_->SetHighlightItem(highlightRow);
  calls_->SetRedraw(true);
  calls_->viewport()->update();
}

void CardManagerDlg::SelectCallRow(int row) { calls_->SelectItem(row, true); }
void CardManagerDlg::DeselectCallRow(int row) { calls_->DeselectItem(row); }
void CardManagerDlg::SetCallHighlight(int row) { calls_->SetHighlightItem(row); }

void CardManagerDlg::SetToolbarState(const ToolbarState& state) {
  const std::pair<int, bool> states[] = {
      {kEdit, state.edit}, {kRecover, state.recover}, {kDelete, state.remove}, {kDeleteAll, state.removeAll}};
  for (const auto& [id, on] : states)
    if (SkinnedButton* tool = button(id)) tool->setEnabled(on);
}

void CardManagerDlg::RestartTimer(int id, int ms) {
  if (id >= 0 && static_cast<size_t>(id) < timers_.size()) timers_[static_cast<size_t>(id)].start(ms, this);
}

void CardManagerDlg::KillTimer(int id) {
  if (id >= 0 && static_cast<size_t>(id) < timers_.size()) timers_[static_cast<size_t>(id)].stop();
}

// ---- the program's view ----

namespace {

// The main dialog's side of the view: the frame host it was given, the program's compact player,
// the shared images and the SMS switch.
class ProgramCardManagerHost final : public ICardManagerHost {
 public:
  ProgramCardManagerHost(CLindroDlg& dialog, std::unique_ptr<IModuleFrameHost> frame)
      : dialog_(dialog), frame_(std::move(frame)) {}

  QWidget* CreateCallerPanel(QWidget* view) override {
    return frame_ ? frame_->CreateCallerPanel(view) : CreateModuleCallerPanel(view);
  }
  void RegisterModulePanels(QWidget* view, QWidget* callerPanel, CLabel* logo, CLabel* missedCalls,
                            const std::array<SkinnedButton*, 4>& buttons, QWidget* content) override {
    if (frame_) {
      frame_->RegisterModulePanels(view, callerPanel, logo, missedCalls, buttons, content);
      return;
    }
    // No frame places them: they stay out of the view's way.
    if (callerPanel) callerPanel->hide();
    if (logo) logo->hide();
    for (SkinnedButton* button : buttons)
      if (button) button->hide();
  }
  void ShowModule(int index) override { frame_ ? frame_->ShowModule(index) : dialog_.ShowModule(index); }
  void OpenSettingsDialog(int page) override {
    frame_ ? frame_->OpenSettingsDialog(page) : dialog_.OpenSettingsDialog(page);
  }
  void ShowMissedCalls() override {
    if (frame_) frame_->ShowMissedCalls();
  }
  std::unique_ptr<IMiniPlayerFace> CreateMiniPlayer(QWidget* parent, PlayerNoticeHandler notices) override {
    return MakeProgramMiniPlayer(parent, false, CMiniPlayerDlg::kCompact, std::move(notices));
  }
  const std::vector<QPixmap>* SharedImages() override { return &dialog_.sharedImages(); }
  const std::vector<QPixmap>* SharedImages2() override { return &dialog_.sharedImages2(); }
  bool SmsModuleOn() override { return dialog_.smsModuleOn(); }
  void WantRecordingStop() override { dialog_.PostWantRecordingStop(); }

 private:
  CLindroDlg& dialog_;
  std::unique_ptr<IModuleFrameHost> frame_;
};

// The host is made before the view and goes after it.
struct HostHolder {
  HostHolder(CLindroDlg& dialog, std::unique_ptr<IModuleFrameHost> frame) : host(dialog, std::move(frame)) {}
  ProgramCardManagerHost host;
};

class ProgramCardManagerDlg final : private HostHolder, public CardManagerDlg {
 public:
  ProgramCardManagerDlg(CLindroDlg& dialog, std::unique_ptr<IModuleFrameHost> frame)
      : HostHolder(dialog, std::move(frame)),
        CardManagerDlg(host,
                       CardManagerStores{GetCardManager(), GetCardClassManager(), GetCallRegisterManager(),
                                         &GetRecordingManager(), GetCardEvents(), GetCardClassEvents(),
                                         GetCallRegisterEvents()}) {}
};

}  // namespace

void RegisterContactsModuleView(std::function<std::unique_ptr<IModuleFrameHost>(CLindroDlg&)> frameHostOf) {
  // Ctrl+F reaches the search field; a switch that asks for a card (request 100) hands it over
  // once, when the view is shown.
  CLindroDlg::SetCardSearchFocuser([](QWidget* view) {
    if (auto* cards = dynamic_cast<CardManagerDlg*>(view)) cards->FocusSearchEdit();
  });
  CardManagerDlg::SetPendingCardTaker([]() -> std::optional<uint32_t> {
    CLindroDlg* dialog = MainDialog();
    if (!dialog || !dialog->moduleSwitch_.pending || dialog->moduleSwitch_.code != 100) return std::nullopt;
    dialog->moduleSwitch_ = {};
    return dialog->pendingCard().cardId;
  });
  CLindroDlg::RegisterModuleView(1, [frameHostOf](QWidget* frame) -> QWidget* {
    CLindroDlg* dialog = MainDialog();
    if (!dialog || !frame) return nullptr;
    auto* view = new ProgramCardManagerDlg(*dialog, frameHostOf ? frameHostOf(*dialog) : nullptr);
    view->CreateModeless(frame->parentWidget());
    return view;
  });
}

/*
 * Shows the contact book in one window: a category tree, a paged card list, and a right column
 * with the chosen card's details, calls and player. Clicks, keys, menus and timers go on to model_
 * or commands_, which answer through the view interfaces implemented here by filling lists, moving
 * the selection and enabling buttons. The constructor makes the controls, then the model, then the
 * commands; OnInitDialog places and fills them. Dragging onto the tree is a small state machine
 * over the viewports' mouse events. At the end the window is bound to the program's stores and
 * host and registered as a module view.
 */
#include "contacts/dialogs/card_manager_dlg.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimerEvent>
#include <QUrl>

#include <boost/format.hpp>

#include <algorithm>

#include "app/common_helpers.h"
#include "app/language.h"
#include "app/password_gates.h"
#include "app/signals.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "contacts/dialogs/card_class_tree_widget.h"
#include "contacts/dialogs/card_dialog_entries.h"
#include "contacts/dialogs/import_dialogs.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording_manager.h"
#include "shell/duvoz_note_entry.h"
#include "shell/main_window_port.h"
#include "shell/window_registry.h"
#include "ui/enhanced_header.h"
#include "ui/enhanced_list.h"
#include "ui/enhanced_list_rules.h"
#include "ui/label.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"
#include "ui/skinned_edit.h"

using namespace cardmanagerid;

namespace {

// Only x differs between the toolbar buttons; their y, width and height are shared constants.
struct ToolbarButton {
  int id;
  const wchar_t* skinKey;
  int x;
};
// The order counts: the constructor appends the buttons to buttons_ in this order and OnInitDialog
// pairs buttons_[i] with kToolbar[i] again. The gap after Recover, which ends at 340 + 78 = 418,
// holds the search edit at 440 to 529, before Search at 542.
constexpr ToolbarButton kToolbar[] = {{kBackup, L"ToolBar.Backup", 0},     {kNewFolder, L"ToolBar.NewFolder", 85},
                                      {kNewCard, L"ToolBar.NewLinkMan", 170}, {kEdit, L"ToolBar.Edit", 255},
                                      {kRecover, L"ToolBar.Recover", 340},   {kSearch, L"ToolBar.Search", 542},
                                      {kDelete, L"ToolBar.Delete", 627},     {kDeleteAll, L"ToolBar.DeleteAll", 712}};
constexpr int kToolbarY = 4, kToolbarWidth = 78, kToolbarHeight = 32;
// The right column: the name bar, the two detail lists one above the other, the calls and the
// player; its right edge stays where the toolbar's right group ends.
constexpr int kRightX = 515, kRightWidth = 272, kRightTop = 43, kRightHeight = 470, kPlayerHeight = 55;
constexpr int kRightEnd = kRightX + kRightWidth;
// An upper limit: SmsMarkWidth takes less when the text measures narrower in the list's font.
constexpr int kSmsMarkWidth = 38;
// The longest numbers the detail lists show whole: area code and eight digits with a trunk
// prefix, and a mobile number written with the country code.
constexpr const char16_t* kLongNumbers[] = {u"00000000000000", u"+86 13800138000", u"+8675583456789"};

// One slot for the whole process, made at first use. It is empty until SetPendingCardTaker fills
// it, so showEvent tests it before the call.
std::function<std::optional<uint32_t>()>& PendingCardTaker() {
  static std::function<std::optional<uint32_t>()> taker;
  return taker;
}

// Shared by all views like the slot above; while it is empty, RunMenu shows a real QMenu.
CardManagerDlg::MenuRunner& MenuRunnerSlot() {
  static CardManagerDlg::MenuRunner runner;
  return runner;
}

// A null pointer gives an empty list, which the layout code tests with isEmpty before it sets an
// image list.
QList<QPixmap> ToList(const std::vector<QPixmap>* images) {
  QList<QPixmap> list;
  if (images)
    for (const QPixmap& image : *images) list.push_back(image);
  return list;
}

}  // namespace

CardManagerDlg::CardManagerDlg(ICardManagerHost& host, CardManagerStores stores, QWidget* parent)
    : SkinnedDialog(kTemplateId, parent), ModuleDlgBase<CardManagerDlg>(host), host_(host), stores_(stores) {
  SetChildPage();
  SetModuleViewMode(true);
  resize(kWidth, kHeight);

  // The template: the navigation buttons, the toolbar, the page buttons and the controls.
  for (const NavigationButton& nav : kNavigationButtons) {
    // These buttons are not put in buttons_, so button(id) does not find them and the click
    // connections below leave them out.
    auto* button = new SkinnedButton(L"button", this);
    SetControlId(button, nav.id);
    button->setFocusPolicy(Qt::NoFocus);
  }
  for (const ToolbarButton& tool : kToolbar) {
    auto* button = new SkinnedButton(L"button", this);
    SetControlId(button, tool.id);
    button->setGeometry(tool.x, kToolbarY, kToolbarWidth, kToolbarHeight);
    button->setFocusPolicy(Qt::NoFocus);
    // The toolbar buttons must be the first entries of buttons_, ahead of the page buttons,
    // because OnInitDialog gives out the skin keys by index.
    buttons_.push_back(button);
  }
  for (int id : {kPreviousPage, kNextPage}) {
    auto* button = new SkinnedButton(
        L"button", QString::fromStdWString(id == kPreviousPage ? Translate("Prev Page") : Translate("Next Page")),
        this);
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

  // The callbacks capture this and look at commands_ only when they run. The commands are made
  // after the model, from a reference to it, so the model may not ask for editCategory during its
  // own construction.
  CardManagerServices services;
  services.smsModuleOn = [this] { return host_.SmsModuleOn(); };
  services.wantRecordingStop = [this] { host_.WantRecordingStop(); };
  services.editCategory = [this] { commands_->OnEdit(); };
  ICardManagerView& shown = *this;
  model_ = std::make_unique<CardManagerModel>(shown, stores, std::move(services), nullptr);
  commands_ = std::make_unique<CardManagerCommands>(*model_, shown, static_cast<ICardCommandView&>(*this), stores,
                                                    CommandServices());
  // The column mapping prompt TransferContext falls back on when mappingPrompt_ is not set.
  ownPrompt_ = std::make_unique<ImportRelationPrompt>(&stores.classes);
  setAcceptDrops(true);
  // Both the widget and its viewport need the filter: in a Qt scroll area mouse events arrive at
  // the viewport, key presses at the widget itself. eventFilter tells the cases apart by the
  // watched object.
  tree_->viewport()->installEventFilter(this);
  tree_->installEventFilter(this);
  cards_->viewport()->installEventFilter(this);
  cards_->installEventFilter(this);
  // Enter in the search edit searches, as the Search button does.
  search_->installEventFilter(this);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  // For a scroll area Qt gives this point in viewport coordinates, so both itemAt and the mapping
  // to the screen go by the viewport. A click below the last item opens no menu.
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QTreeWidgetItem* item = tree_->itemAt(at);
    if (!item) return;
    RunMenu(commands_->TreeMenu(CardClassTreeWidget::ClassIdOf(item)), tree_->viewport()->mapToGlobal(at));
  });

  for (SkinnedButton* button : buttons_) {
    const int id = ControlId(button);
    connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
  }
  // The signal also comes while the tree is cleared and refilled, with a null item when nothing is
  // current. Both cases are held back, or the model would react to categories that are still being
  // inserted.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item && !treeQuiet_) model_->OnTreeSelectionChanged(CardClassTreeWidget::ClassIdOf(item));
  });
  // A click of either button on the tree gives it the user's attention.
  connect(tree_, &QTreeWidget::itemPressed, this, [this] { model_->SetFocusMode(CardManagerModel::kFocusTree); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem* item) { model_->OnTreeDoubleClick(CardClassTreeWidget::ClassIdOf(item)); });
  connect(cards_, &CEnhancedListCtrl::itemChanged, this, [this](const ListViewChange&) { model_->OnCardItemChanged(); });
  connect(cards_, &CEnhancedListCtrl::itemClick, this, [this](const ListItemActivate& click) {
    model_->SetFocusMode(CardManagerModel::kFocusCards);
    const Qt::KeyboardModifiers held = QApplication::keyboardModifiers();
    // Ctrl+Shift+click hands the cell's column and text to the commands; Ctrl+Shift+V in OnListKey
    // asks for them back through PasteKeptCell.
    if ((held & Qt::ControlModifier) && (held & Qt::ShiftModifier) && click.item >= 0 && click.subItem >= 0)
      commands_->KeepCell(click.subItem, cards_->GetCellText(click.item, click.subItem));
  });
  connect(cards_, &CEnhancedListCtrl::itemDoubleClick, this, [this](const ListItemActivate& click) {
    model_->SetFocusMode(CardManagerModel::kFocusCards);
    if (click.item >= 0) commands_->OnEdit();
  });
  // The row is passed on as it comes, without the test for a negative index that the double click
  // has, so ListMenu settles what a click off the rows offers.
  connect(cards_, &CEnhancedListCtrl::itemRightClick, this, [this](const ListItemActivate& click) {
    RunMenu(commands_->ListMenu(click.item), cards_->viewport()->mapToGlobal(click.point));
  });
  connect(cards_, &CEnhancedListCtrl::keyDown, this, [this](int) { model_->SetFocusMode(CardManagerModel::kFocusCards); });
  // A click on the detail pane: a number, an address or its SMS mark.
  for (int list = 0; list < 2; ++list) {
    connect(details_[static_cast<size_t>(list)], &CEnhancedListCtrl::itemClick, this,
            [this, list](const ListItemActivate& click) {
              if (click.item >= 0) OpenDetailField(list, click.item, click.subItem);
            });
  }
  // A change of selection reports rows losing the state as well as rows gaining it; only a row
  // whose new state includes selected goes to the model.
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
  // The commands and the model first (its connections), then the player, the timers and the font
  // registrations.
  commands_.reset();
  // The commands hold a reference to the model and the model was given a bare pointer to the
  // player, so each user goes before what it uses.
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

// Finds a toolbar or page button by its control id. Any other id, a navigation button's included,
// gives null, which callers working from an id list test for.
SkinnedButton* CardManagerDlg::button(int id) const {
  for (SkinnedButton* button : buttons_)
    if (ControlId(button) == id) return button;
  return nullptr;
}

// The steps depend on each other: fonts before measuring, the right column's width before the
// positions in it, the detail list's place before LayoutFrame, and the columns before the first
// rows. Moving a step up may measure with the wrong font or lay out against a list that has no
// place yet.
void CardManagerDlg::OnInitDialog() {
  SkinnedDialog::OnInitDialog();
  // Kept in members because the lists below are given the addresses of these two QLists. The tree
  // takes the host's own vector instead.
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
  // Covers only the toolbar entries at the front of buttons_; the page buttons behind them keep
  // the caption they were made with.
  for (size_t i = 0; i < std::size(kToolbar); ++i) buttons_[i]->SetSkinKey(kToolbar[i].skinKey);
  search_->setGeometry(440, 8, 89, 24);
  search_->setToolTip(QString::fromStdWString(Translate("pinyin initials and fuzzy search are supported")));

  // The lists take the skin's font first: the detail lists are measured in it.
  SkinManager& skins = GetSkinManager();
  for (CEnhancedListCtrl* list : details_) skins.RegisterFontWindow(list, L"DEFAULT_GUI_FONT", 9);
  skins.RegisterFontWindow(calls_, L"DEFAULT_GUI_FONT", 9);
  for (int id : {kPreviousPage, kNextPage}) skins.RegisterFontWindow(button(id), L"DEFAULT_GUI_FONT", 9);

  // The detail lists lie one above the other across the right column: side by side, a field's
  // caption, a long number and the SMS mark do not fit beside the other list's. The column widens
  // past 272 pixels only as far as a list needs; the card list in the middle gives way.
  constexpr int kRightRows = CardManagerModel::kDetailItems - CardManagerModel::kDetailRows;
  // If a list needs 300 pixels, the column becomes 300 wide and starts at 787 - 300 = 487 instead
  // of 515. If it needs 250, it stays at 272 and 515. One list is enough to measure, since both
  // are registered with the same font and CaptionColumnWidth looks at the captions of both.
  const int rightWidth = std::max(kRightWidth, DetailListWidth(details_[0]));
  const int rightX = kRightEnd - rightWidth;

  // The right column's heights: the calls take what the name bar, the details and the player leave.
  const int detailRow = std::max(kFrameRowHeight, QFontMetrics(details_[0]->font()).height() + 4);
  // Each Take lessens what remaining() gives later, so the calls, read last, absorb any change in
  // the heights above. With 11 fields in rows of 20 pixels: 470 - 26 - 222 - 55 leaves 167 for the
  // calls.
  WidthAllotment heights(kRightHeight);
  const int nameHeight = static_cast<int>(heights.Take(26));
  // The extra pixel is taken off again in LayoutDetailList, so the row height comes out exactly: 5
  // rows of 20 give 101, and (101 - 1) / 5 is 20.
  const int leftHeight =
      static_cast<int>(heights.Take(static_cast<uint32_t>(CardManagerModel::kDetailRows * detailRow + 1)));
  const int rightHeight = static_cast<int>(heights.Take(static_cast<uint32_t>(kRightRows * detailRow + 1)));
  const int callHeight = static_cast<int>(heights.remaining()) - kPlayerHeight;
  int y = kRightTop;
  nameBar_->setGeometry(rightX, y, rightWidth, nameHeight);
  nameBar_->SetFontSize(15, 96);
  nameBar_->SetFontBold(true);
  nameBar_->SetLeftAlign(true);
  // The background for no card, shown until the model calls ShowNameBar.
  nameBar_->SetBackgroundSkin(CardManagerModel::NameBarBackground(nullptr), QPoint());
  y += nameHeight;
  details_[0]->setGeometry(rightX, y, rightWidth, leftHeight);
  y += leftHeight;
  details_[1]->setGeometry(rightX, y, rightWidth, rightHeight);
  y += rightHeight;
  calls_->setGeometry(rightX, y, rightWidth, callHeight);
  calls_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  y += callHeight;
  player_ = host_.CreateMiniPlayer(this, [this](uint32_t wParam, uint32_t lParam) { model_->OnPlayerNotify(wParam, lParam); });
  // The model only borrows the player; the view owns it and frees it after the model. The host may
  // return none, hence the null test before the widget is placed.
  model_->SetPlayer(player_.get());
  if (player_ && player_->Widget()) player_->Widget()->setGeometry(rightX, y, rightWidth + 2, kPlayerHeight);
  status_->SetBkColor(0x00FFFFFF);

  // The detail panes: caption with the field's icon, value, SMS mark; the rows fill a list.
  LayoutDetailList(details_[0], 0, CardManagerModel::kDetailRows);
  LayoutDetailList(details_[1], CardManagerModel::kDetailRows, kRightRows);

  // The call list's columns.
  if (!images_.isEmpty()) calls_->SetImageList(&images_);
  WidthAllotment callWidths(static_cast<uint32_t>(rightWidth));
  const int mark = static_cast<int>(callWidths.Take(30));
  const int rec = static_cast<int>(callWidths.Take(30));
  const int time = static_cast<int>(callWidths.Take(95));
  // The scroll bar's width is added so that a visible bar over this last column still leaves 50
  // pixels for the text.
  const int duration = static_cast<int>(callWidths.Take(static_cast<uint32_t>(calls_->verticalScrollBar()->sizeHint().width() + 50)));
  // Taken last although it is the third column, since the number gets whatever the fixed widths
  // leave. With a column of 300 pixels and a 17 pixel scroll bar: 300 - 30 - 30 - 95 - 67 = 78.
  const int phone = static_cast<int>(callWidths.TakeRest());
  calls_->InsertColumn(0, Translate("Mark"), listview::LVCFMT_CENTER, mark);
  calls_->InsertColumn(1, Translate("Rec."), listview::LVCFMT_CENTER, rec);
  calls_->InsertColumn(2, Translate("Phone"), listview::LVCFMT_LEFT, phone);
  calls_->InsertColumn(3, Translate("Date/Time"), listview::LVCFMT_LEFT, time);
  calls_->InsertColumn(4, Translate("Duration"), listview::LVCFMT_LEFT, duration);

  // The frame, then the card list's columns in the width it gave.
  const int width = LayoutFrame(tree_, cards_, details_[0], button(kPreviousPage), button(kNextPage), status_);
  if (!images_.isEmpty()) cards_->SetImageList(&images_);
  // The width is held at zero or more before the cast; a negative one would turn into a huge
  // unsigned width.
  WidthAllotment widths(static_cast<uint32_t>(std::max(width, 0)));
  const int name = static_cast<int>(widths.TakeShare(317, 1000, 125, UINT32_MAX));
  const int duty = static_cast<int>(widths.TakeShare(266, 1000, 105, UINT32_MAX));
  // Taken after the two shares, so the three columns together use up the width.
  const int company = static_cast<int>(widths.TakeRest());
  cards_->InsertColumn(0, Translate("FullName"), listview::LVCFMT_LEFT, name);
  cards_->InsertColumn(1, Translate("Duty"), listview::LVCFMT_LEFT, duty);
  cards_->InsertColumn(2, Translate("Company Name"), listview::LVCFMT_LEFT, company);

  // Comes after the columns and the player, because a rebuilt tree can lead the model to fill the
  // card list, the details and the calls.
  model_->RebuildTree();
  CopyServiceList(services_);
  ImportServerData();
}

// Sets up one detail list for good: one row per field, with icon and caption. Later updates in
// ShowDetails change only texts, tooltips and column widths. first is the position in
// kDetailFields of the list's top row, so the second list starts where the first one ends.
void CardManagerDlg::LayoutDetailList(CEnhancedListCtrl* list, int first, int count) {
  if (!images2_.isEmpty()) list->SetImageList(&images2_);
  list->SetExtendedStyle(list->GetExtendedStyle() & ~listview::LVS_EX_GRIDLINES);
  list->SetAlternateRowColors(false);
  list->SetAllRowsActive(true);
  list->viewport()->setCursor(Qt::PointingHandCursor);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->GetHeaderCtrl()->hide();
  const int caption = CaptionColumnWidth(list);
  list->InsertColumn(0, L"", listview::LVCFMT_LEFT, caption);
  list->InsertColumn(1, L"", listview::LVCFMT_LEFT, list->width() - caption);
  // Closed at first; FitDetailColumns opens it when a value carries an SMS mark.
  list->InsertColumn(2, L"", listview::LVCFMT_CENTER, 0);
  list->SetRowHeight((list->height() - 1) / count);
  for (int row = 0; row < count; ++row) {
    // kDetailFields turns a place in the pane into a card field number, and that number picks the
    // icon. DetailCaption makes the same step for the text, so icon and caption belong together.
    const int field = CardManagerModel::kDetailFields[static_cast<size_t>(first + row)];
    list->InsertItem(row, DetailCaption(first + row), GetCardFieldIcons()[static_cast<size_t>(field)]);
  }
}

// Unlike FocusSearch this also selects the old text, so the next typing replaces it.
void CardManagerDlg::FocusSearchEdit() {
  search_->setFocus();
  search_->selectAll();
}

// The frame has the first chance at an id, which covers the navigation; what it does not take goes
// to the commands. Shift is read at this moment and passed on as a flag. Enter in the search edit
// comes this way too.
void CardManagerDlg::OnCommand(int id) {
  if (OnFrameCommand(id)) return;
  commands_->OnCommand(id, QApplication::keyboardModifiers() & Qt::ShiftModifier);
}

void CardManagerDlg::showEvent(QShowEvent* event) {
  SkinnedDialog::showEvent(event);
  // Asked at each showing, not only the first, since another module may switch here again with a
  // new card. The focus goes to the search edit afterwards, whatever ShowCard did with it.
  if (const auto& taker = PendingCardTaker())
    if (const std::optional<uint32_t> cardId = taker()) model_->ShowCard(*cardId);
  FocusSearchEdit();
}

// Turns Qt's timer id back into the index in timers_, which is the id the model knows. A stopped
// QBasicTimer has id 0, which no timer event carries, so idle entries never match.
void CardManagerDlg::timerEvent(QTimerEvent* event) {
  for (size_t id = 0; id < timers_.size(); ++id) {
    if (event->timerId() == timers_[id].timerId()) {
      if (id == kTimerDrag) {
        // The watchdog ends a drag whose button is up or that Tab broke off.
        if (!(QApplication::mouseButtons() & Qt::LeftButton) || tabDown_) FinishDrag(std::nullopt);
        return;
      }
      // A QBasicTimer repeats, so this call comes again at each interval until KillTimer stops it.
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

// Must be paired with EndTreeRebuild. The flag is set before clear(), because clearing changes the
// current item and would send a selection change to the model.
void CardManagerDlg::BeginTreeRebuild() {
  treeQuiet_ = true;
  tree_->setUpdatesEnabled(false);
  tree_->clear();
}

void CardManagerDlg::EndTreeRebuild() {
  tree_->setUpdatesEnabled(true);
  // From here on a new current item is reported to the model again; one chosen before this line
  // changes the tree silently.
  treeQuiet_ = false;
  tree_->viewport()->update();
}

// False means that the category is not in the tree. When the current item really changes outside a
// rebuild, the signal runs the model's OnTreeSelectionChanged before this returns; choosing the
// item that is already current sends nothing.
bool CardManagerDlg::SelectTreeItem(int32_t id) {
  QTreeWidgetItem* item = tree_->FindClassItem(id);
  if (!item) return false;
  tree_->setCurrentItem(item);
  return true;
}

void CardManagerDlg::ExpandTreeItem(int32_t id) {
  if (QTreeWidgetItem* item = tree_->FindClassItem(id)) tree_->expandItem(item);
}

// Replaces all rows, with drawing off so that the half-filled list is not seen. The other two
// texts go to the index InsertItem returned, not to the loop counter.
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
// The search starts before row 0, so that row 0 itself is looked at.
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

// Expects the rows made by LayoutDetailList and writes only their value and mark columns.
void CardManagerDlg::ShowDetails(const std::array<DetailValue, 11>& items) {
  std::array<std::vector<std::wstring>, 2> marks;
  for (int i = 0; i < CardManagerModel::kDetailItems; ++i) {
    // The quotient picks the list and the remainder the row: with 7 rows in the first list, item 8
    // lands in list 1, row 1. This needs the second list to hold no more fields than the first.
    CEnhancedListCtrl* list = details_[static_cast<size_t>(i / CardManagerModel::kDetailRows)];
    const int row = i % CardManagerModel::kDetailRows;
    const std::wstring& value = items[static_cast<size_t>(i)].value;
    list->SetItemText(row, 1, value);
    list->SetItemText(row, 2, items[static_cast<size_t>(i)].smsMark);
    marks[static_cast<size_t>(i / CardManagerModel::kDetailRows)].push_back(items[static_cast<size_t>(i)].smsMark);
    // The row's tooltip names the field and gives its whole value (an address may be cut).
    std::wstring caption = list->GetItemText(row, 0);
    while (!caption.empty() && (caption.back() == L':' || caption.back() == L' ')) caption.pop_back();
    // The caption has lost its trailing colon and spaces, so a value is joined with a single ": "
    // and an empty one leaves the bare field name.
    list->SetItemToolTip(row, value.empty() ? caption : caption + L": " + value);
  }
  // Done once per list after all its marks are known, since one mark opens the column for every
  // row.
  for (size_t i = 0; i < details_.size(); ++i) FitDetailColumns(details_[i], marks[i]);
}

namespace {

// Text measuring 30 pixels gives a column of 30, text measuring 45 is held at 38.
int SmsMarkWidth(const QFont& font) {
  return std::min(kSmsMarkWidth, CEnhancedListCtrl::WholeTextColumnWidth(font, QStringLiteral("SMS")));
}

}  // namespace

std::wstring CardManagerDlg::DetailCaption(int item) {
  const int field = CardManagerModel::kDetailFields[static_cast<size_t>(item)];
  return std::wstring(ShownCardFieldNames(true)[static_cast<size_t>(field)]);
}

// Measures the captions of both lists, not just of the one passed in. That gives the two lists the
// same caption width as long as they share a font, and so their values start at the same x.
int CardManagerDlg::CaptionColumnWidth(const CEnhancedListCtrl* list) const {
  const int icon = images2_.isEmpty() ? 0 : images2_.front().width();
  int caption = 0;
  for (int item = 0; item < CardManagerModel::kDetailItems; ++item)
    caption = std::max(
        caption, CEnhancedListCtrl::WholeTextColumnWidth(list->font(), QString::fromStdWString(DetailCaption(item))));
  return icon + caption;
}

// The width at which nothing important is cut: icon and caption, the widest sample number, and
// room for the mark when the SMS module is on. For example 90 + 170 + 38 = 298, which is more than
// 272 and so widens the right column. The font must be registered before this is called.
int CardManagerDlg::DetailListWidth(const CEnhancedListCtrl* list) const {
  int number = 0;
  for (const char16_t* text : kLongNumbers)
    number = std::max(number, CEnhancedListCtrl::WholeTextColumnWidth(list->font(), QString::fromUtf16(text)));
  // Any number of the first seven items may carry the mark, the extension of the right list too.
  const int sms = host_.SmsModuleOn() ? SmsMarkWidth(list->font()) : 0;
  return CaptionColumnWidth(list) + number + sms;
}

void CardManagerDlg::FitDetailColumns(CEnhancedListCtrl* list, const std::vector<std::wstring>& marks) {
  // The caption stays whole beside its icon, the values of both lists in line; the SMS mark's
  // column is as wide as its mark, and closed while the list shows none; the value takes the rest,
  // which holds a long number whole. Other values (addresses) are cut at their end, whole in the
  // row's tooltip.
  const bool anyMark = std::any_of(marks.begin(), marks.end(), [](const std::wstring& mark) { return !mark.empty(); });
  const int sms = anyMark ? SmsMarkWidth(list->font()) : 0;
  const int caption = CaptionColumnWidth(list);
  list->SetColumnWidth(0, caption);
  // The three widths add up to the list's own, which matters because its horizontal scroll bar is
  // off. At 300 pixels with a caption of 90, the value has 172 beside a mark of 38, and 210
  // without one.
  list->SetColumnWidth(1, list->width() - caption - sms);
  list->SetColumnWidth(2, sms);
}

void CardManagerDlg::ShowCallRows(const std::vector<CallRow>& rows, int highlightRow) {
  calls_->SetRedraw(false);
  calls_->DeleteAllItems();
  // The old highlight is an index into rows that are gone, so it is cleared before the refill and
  // set anew only when the new rows exist.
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

// Only these four buttons follow the state; the other toolbar buttons are not touched.
void CardManagerDlg::SetToolbarState(const ToolbarState& state) {
  const std::pair<int, bool> states[] = {
      {kEdit, state.edit}, {kRecover, state.recover}, {kDelete, state.remove}, {kDeleteAll, state.removeAll}};
  for (const auto& [id, on] : states)
    if (SkinnedButton* tool = button(id)) tool->setEnabled(on);
}

// Starting a running timer begins its interval again, so repeated calls put the timeout off. Ids
// outside timers_ are ignored here, in KillTimer and in TimerActive.
void CardManagerDlg::RestartTimer(int id, int ms) {
  if (id >= 0 && static_cast<size_t>(id) < timers_.size()) timers_[static_cast<size_t>(id)].start(ms, this);
}

void CardManagerDlg::KillTimer(int id) {
  if (id >= 0 && static_cast<size_t>(id) < timers_.size()) timers_[static_cast<size_t>(id)].stop();
}

// ---- the commands ----

CardCommandServices CardManagerDlg::CommandServices() {
  // Called from the constructor before commands_ and the model's first data exist. That works
  // because the lambdas keep only this and read the members when a command runs.
  CardCommandServices services;
  services.parent = this;
  services.ensurePhoneIdle = [this] { return host_.EnsurePhoneIdle(); };
  services.checkAccess = [this](int32_t operation, const std::wstring& prompt) {
    return CheckModuleAccess(this, operation, prompt);
  };
  services.editCard = [this](CardInfo& card) { return EditCardDialog(this, &card); };
  services.newCard = [this](int32_t classId) { return NewCardDialog(std::string(), this, classId); };
  services.editCategory = [this](int32_t classId) {
    // The category may have gone since the command was offered; that counts the same as a
    // cancelled dialog. The lookup also supplies the parent id the dialog needs.
    const CardClassInfo* category = stores_.classes.FindById(classId);
    if (!category) return false;
    auto dialog = MakeCardCategoryDialogs(&stores_.classes)(this, CardCategoryDialogKind::kEdit, classId,
                                                             category->parentId);
    return dialog && dialog->Run();
  };
  // An empty result means no dialog or no OK; ChosenClass is read only after Run succeeded.
  services.newCategory = [this](int32_t parentId) -> std::optional<int32_t> {
    auto dialog = MakeCardCategoryDialogs(&stores_.classes)(this, CardCategoryDialogKind::kNew, parentId, 0);
    if (!dialog || !dialog->Run()) return std::nullopt;
    return dialog->ChosenClass();
  };
  services.askImportOrExport = [this]() -> std::optional<int> {
    CAskImOrOutputCardsInfoDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The single number carries both answers: -1 asks for an import, any other value is the export
    // format. A cancelled dialog gives no number at all.
    return dialog.Export() ? dialog.Format() : -1;
  };
  services.importCards = [this](const std::optional<std::wstring>& path) { ImportCards(path); };
  services.exportCards = [this](int format) { ExportCards(format); };
  services.noteAvailable = [] { return DuvozNoteEntry::Available(); };
  services.openNote = [this](CardInfo* card) { DuvozNoteEntry::Run(this, card, nullptr, std::string()); };
  services.postOpenSettings = [this](int page) { host_.PostOpenSettings(page); };
  services.groupMailSms = [this] { return groupMailSms_; };
  services.batchDialAvailable = [this] { return host_.BatchDialAvailable(); };
  services.smsModuleOn = [this] { return host_.SmsModuleOn(); };
  services.sendMail = [this] { SendMail(); };
  services.sendSms = [this] { SendSms(); };
  services.batchDial = [this] { StartBatchDial(); };
  return services;
}

CardTransferContext CardManagerDlg::TransferContext() {
  CardTransferContext context;
  context.cards = &stores_.cards;
  context.classes = &stores_.classes;
  // A prompt set from elsewhere goes before the view's own; both stay owned by their holders.
  context.mapping = mappingPrompt_ ? mappingPrompt_ : ownPrompt_.get();
  context.parent = this;
  return context;
}

void CardManagerDlg::ImportCards(const std::optional<std::wstring>& path) {
  // The dropped file's path comes from dropEvent, while the menu command may leave it empty. A
  // result names the category to show, and the tree is rebuilt around it; no result leaves the
  // tree as it is.
  const std::optional<int32_t> target = ImportCardsFromCsv(TransferContext(), path, model_->currentCategory());
  if (target) model_->RebuildTreeSelecting(*target);
}

void CardManagerDlg::ExportCards(int format) {
  // With no tree selection the export gets an empty category name but still the model's current
  // category and shown cards.
  const std::optional<int32_t> selected = SelectedTreeId();
  ExportCardsToCsv(TransferContext(), format, model_->currentCategory(), model_->shownCards(),
                   selected ? TreeItemText(*selected) : std::wstring());
}

void CardManagerDlg::SetMenuRunner(MenuRunner runner) { MenuRunnerSlot() = std::move(runner); }

// Id 0 stands both for a separator and for nothing chosen, so a real command cannot use it.
void CardManagerDlg::RunMenu(const std::vector<CardMenuEntry>& entries, const QPoint& at) {
  int chosen = 0;
  if (const MenuRunner& runner = MenuRunnerSlot()) {
    chosen = runner(this, entries, at);
  } else {
    QMenu menu(this);
    for (const CardMenuEntry& entry : entries) {
      if (entry.id == 0) {
        menu.addSeparator();
        continue;
      }
      QAction* action = menu.addAction(QString::fromStdWString(entry.text));
      action->setData(entry.id);
      action->setEnabled(entry.enabled);
    }
    if (QAction* picked = menu.exec(at)) chosen = picked->data().toInt();
  }
  if (chosen == 0) return;
  // Looked up again because a menu runner can return any number; an id that is not in the menu, or
  // is disabled there, does nothing.
  const auto entry = std::find_if(entries.begin(), entries.end(), [chosen](const CardMenuEntry& e) { return e.id == chosen; });
  if (entry == entries.end() || !entry->enabled) return;
  // Goes straight to the commands and not through the view's OnCommand, so the frame does not see
  // menu ids.
  commands_->OnCommand(chosen, QApplication::keyboardModifiers() & Qt::ShiftModifier);
}

// ---- keys ----

bool CardManagerDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Noted for Tab on any watched widget, press and release alike; the drag watchdog in
    // timerEvent reads it.
    if (key->key() == Qt::Key_Tab) tabDown_ = event->type() == QEvent::KeyPress;
    if (event->type() == QEvent::KeyPress) {
      // The handlers' result decides the key's fate: true swallows it, false lets the tree or the
      // list handle it as usual.
      if (watched == tree_) return OnTreeKey(key);
      if (watched == cards_) return OnListKey(key);
      if (watched == search_ && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        OnCommand(kSearch);
        return true;
      }
    }
    return false;
  }
  if (watched == tree_->viewport() || watched == cards_->viewport())
    return OnDragMouse(static_cast<QWidget*>(watched), event);
  return SkinnedDialog::eventFilter(watched, event);
}

bool CardManagerDlg::OnTreeKey(QKeyEvent* key) {
  model_->SetFocusMode(CardManagerModel::kFocusTree);
  // Other modifier bits, such as the keypad's, are masked out, since the comparisons below want an
  // exact match. Ctrl+Shift+M therefore does not count as Ctrl+M.
  const Qt::KeyboardModifiers held = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  const bool ctrl = held == Qt::ControlModifier;
  switch (key->key()) {
    case Qt::Key_Space:
      if (held == (Qt::ControlModifier | Qt::ShiftModifier))
        commands_->ShowCategoryDump();
      else
        commands_->OnEdit();
      return true;
    case Qt::Key_Right:
      // With no cards the key stays with the tree, which uses it to open a branch; otherwise it
      // moves the focus to the card list.
      if (cards_->GetItemCount() == 0) return false;
      cards_->setFocus();
      return true;
    case Qt::Key_Delete:
      commands_->OnDelete(held & Qt::ShiftModifier);
      return true;
    case Qt::Key_D:
      // A bare D deletes, but never with the Shift flag; with a modifier held the key goes on to
      // the tree.
      if (held != Qt::NoModifier) return false;
      commands_->OnDelete(false);
      return true;
    case Qt::Key_F2:
      commands_->OnEdit();
      return true;
    case Qt::Key_M:
      if (!ctrl) return false;
      commands_->OnEdit();
      return true;
    case Qt::Key_C:
      if (!ctrl) return false;
      commands_->CopyCards(true);
      return true;
    case Qt::Key_N:
      if (!ctrl) return false;
      commands_->OnNewCategory();
      return true;
    default:
      return false;
  }
}

bool CardManagerDlg::OnListKey(QKeyEvent* key) {
  // An empty list takes none of these keys, not even Ctrl+N, and the focus mode stays as it was.
  if (cards_->GetItemCount() == 0) return false;
  model_->SetFocusMode(CardManagerModel::kFocusCards);
  const Qt::KeyboardModifiers held = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  if (key->key() == Qt::Key_Delete) {
    commands_->OnDelete(held & Qt::ShiftModifier);
    return true;
  }
  if (key->key() == Qt::Key_F2) {
    commands_->OnEdit();
    return true;
  }
  // Shift may be held along with Ctrl, which Ctrl+Shift+V needs. Alt is ruled out, and with it
  // AltGr, which Windows reports as Ctrl+Alt and which types characters on many keyboards.
  if (!(held & Qt::ControlModifier) || (held & Qt::AltModifier)) return false;
  switch (key->key()) {
    case Qt::Key_Left:
      tree_->setFocus();
      return true;
    case Qt::Key_B:
      commands_->ChangeCardType(kCardBlacklisted);
      return true;
    case Qt::Key_G:
      commands_->ChangeCardType(kCardNormal);
      return true;
    case Qt::Key_V:
      // Ctrl+V makes the cards VIP. Ctrl+Shift+V first tries to paste the kept cell and falls back
      // to VIP only when PasteKeptCell returns false.
      if (!((held & Qt::ShiftModifier) && commands_->PasteKeptCell())) commands_->ChangeCardType(kCardVip);
      return true;
    case Qt::Key_C:
      commands_->CopyCards(false);
      return true;
    case Qt::Key_M:
      commands_->OnEdit();
      return true;
    case Qt::Key_N:
      commands_->OnNewCard();
      return true;
    case Qt::Key_S:
      // The mouse goes along into the search edit (best effort where the cursor cannot be moved).
      QCursor::setPos(search_->mapToGlobal(QPoint(10, search_->height() / 2)));
      FocusSearch();
      return true;
    default:
      return false;
  }
}

// ---- drag and drop inside the window ----

QPixmap CardManagerDlg::PaintCardDragImage(const std::vector<CardInfo*>& cards, int width, const QList<QPixmap>& images) {
  // At least one pixel each way, because a painter cannot work on an empty pixmap.
  const int height = std::max(1, kDragRowHeight * static_cast<int>(cards.size()));
  QPixmap image(std::max(width, 1), height);
  // Pure white is the mask: the background is just off it.
  image.fill(QColor(254, 254, 254));
  QPainter painter(&image);
  for (size_t k = 0; k < cards.size(); ++k) {
    const CardInfo& card = *cards[k];
    const int top = kDragRowHeight * static_cast<int>(k);
    // A card in the trash shows the trash image whatever its type; an index outside the image list
    // draws no icon.
    const int icon = card.trash ? 1 : CardManagerModel::CardImage(card);
    if (icon >= 0 && icon < images.size()) painter.drawPixmap(QRect(5, top + 2, 16, 16), images[icon]);
    const TextId typeName = card.cardType == kCardBlacklisted ? MessageId("Black list")
                            : card.cardType == kCardVip       ? MessageId("VIP")
                                                              : MessageId("Normal");
    const QString type = QString::fromStdWString(L"[" + Translate(typeName) + L"]");
    // 50 pixels from the right edge, or further left when a translation is longer.
    const int typeX = std::min(width - 50, width - 4 - painter.fontMetrics().horizontalAdvance(type));
    // Numbered from 1 with two digits, so the first row reads "01.name", or "01.name(company)"
    // when the card has a company.
    std::wstring text = (boost::wformat(L"%02d.%s") % (k + 1) % card.name).str();
    const std::wstring company = card.GetField(kFieldCompany);
    if (!company.empty()) text += L"(" + company + L")";
    // Ends 6 pixels before the type: a typeX of 250 gives a width of 214, from 30 to 244. A very
    // narrow image gives a width of 0, not a negative one.
    const QRect row(30, top, std::max(typeX - 36, 0), kDragRowHeight);
    painter.setPen(Qt::black);
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(QString::fromStdWString(text), Qt::ElideRight, row.width()));
    const QColor color = card.cardType == kCardBlacklisted ? QColor(255, 0, 0)
                         : card.cardType == kCardVip       ? QColor(0, 150, 0)
                                                           : QColor(0, 0, 255);
    painter.setPen(color);
    painter.drawText(QRect(typeX, top, width - typeX, kDragRowHeight), Qt::AlignLeft | Qt::AlignVCenter, type);
  }
  // The painter must let go of the pixmap before its mask can be set.
  painter.end();
  image.setMask(image.createMaskFromColor(Qt::white));
  return image;
}

QWidget* CardManagerDlg::dragImageWindow() const { return dragImage_; }

// A left press is remembered, a move beyond the start distance begins the drag, further moves
// carry it, and the left release drops. True keeps the event from the tree or list; presses return
// false so that normal selection still happens first.
bool CardManagerDlg::OnDragMouse(QWidget* viewport, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint global = mouse->globalPosition().toPoint();
  if (type == QEvent::MouseButtonPress) {
    // A press of another button clears the mark, so it cannot start a drag.
    pressedIn_ = mouse->button() == Qt::LeftButton ? viewport : nullptr;
    pressedAt_ = mouse->position().toPoint();
    return false;
  }
  if (type == QEvent::MouseButtonRelease) {
    pressedIn_ = nullptr;
    // Either no drag is on, and the click may have changed the selection the trash state depends
    // on, or another button was released, and the drag goes on.
    if (!commands_->dragging() || mouse->button() != Qt::LeftButton) {
      if (viewport == cards_->viewport()) model_->UpdateTrashState();
      return false;
    }
    FinishDrag(global);
    return true;
  }
  // A move.
  if (commands_->dragging()) {
    MoveDrag(global);
    return true;
  }
  // The move must belong to a left press in this same viewport with the button still down.
  if (pressedIn_ != viewport || !(mouse->buttons() & Qt::LeftButton)) return false;
  if ((mouse->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
    // The list would stretch its selection meanwhile; the drag keeps it.
    return viewport == cards_->viewport();
  }
  // Cleared before the commands are asked, so a refused drag is not tried again at each further
  // move, only after a new press.
  pressedIn_ = nullptr;
  if (viewport == cards_->viewport()) {
    if (!commands_->BeginCardDrag()) return false;
    tree_->setFocus();
    const std::vector<CardInfo*> dragged = commands_->DraggedCards();
    const QPixmap image = PaintCardDragImage(dragged, cards_->width(), images_);
    // MoveDrag takes off another 20 pixels, which centres the image on the pointer: at a height of
    // 60 the hot spot is 10 down, so the top lies 10 + 20 = 30 above the pointer. The -1 puts the
    // image one pixel to its right.
    StartDrag(image, QPoint(-1, image.height() / 2 - 20));
  } else {
    // The item under the original press, not under the pointer now, which has already travelled
    // the start distance.
    QTreeWidgetItem* item = tree_->itemAt(pressedAt_);
    if (!item) return false;
    commands_->BeginClassDrag(CardClassTreeWidget::ClassIdOf(item));
    StartDrag(tree_->viewport()->grab(tree_->visualItemRect(item)), QPoint(30, -10));
  }
  MoveDrag(global);
  return true;
}

// Puts up one override cursor and starts the watchdog; FinishDrag takes both back, so each start
// needs one finish. The commands must already have begun their drag.
void CardManagerDlg::StartDrag(QPixmap image, QPoint hotSpot) {
  delete dragImage_;
  // The image follows right at the pointer, so it must let mouse input through and must not take
  // the activation from the window.
  dragImage_ = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
  dragImage_->setAttribute(Qt::WA_ShowWithoutActivating);
  dragImage_->setPixmap(image);
  dragImage_->resize(image.size());
  if (!image.mask().isNull()) dragImage_->setMask(image.mask());
  dragHotSpot_ = hotSpot;
  // Forgets a Tab noted earlier, which would make the watchdog end the new drag at its first tick.
  tabDown_ = false;
  QApplication::setOverrideCursor(Qt::ForbiddenCursor);
  timers_[kTimerDrag].start(kDragWatchMs, this);
}

QTreeWidgetItem* CardManagerDlg::TreeItemAt(const QPoint& global) const {
  const QPoint local = tree_->viewport()->mapFromGlobal(global);
  // Outside the visible part there is no target, so a release elsewhere finds no item.
  if (!tree_->viewport()->rect().contains(local)) return nullptr;
  return tree_->itemAt(local);
}

void CardManagerDlg::MoveDrag(const QPoint& global) {
  // The cursor stays over the tree (5 pixels above its bottom) where it can be moved back.
  QRect clip(tree_->mapToGlobal(QPoint(0, 0)), tree_->size());
  clip.setBottom(clip.bottom() - 5);
  QPoint at = global;
  if (!clip.contains(at)) {
    // With a tree from x 3 to 181, a pointer at 400 is put back to 181. A card drag starts in the
    // list beside the tree, so its first move already brings the cursor over. The corrected point
    // is used below even where setPos has no effect.
    at = QPoint(std::clamp(at.x(), clip.left(), clip.right()), std::clamp(at.y(), clip.top(), clip.bottom()));
    QCursor::setPos(at);
  }
  if (dragImage_) {
    dragImage_->move(at - dragHotSpot_ - QPoint(0, 20));
    if (!dragImage_->isVisible()) dragImage_->show();
  }
  if (!tree_->hasFocus()) tree_->setFocus();
  QTreeWidgetItem* item = TreeItemAt(at);
  const bool allowed = item && commands_->CanDrop(CardClassTreeWidget::ClassIdOf(item));
  // The highlight follows any item under the pointer, also one that refuses the drop; only the
  // cursor shape shows whether it is allowed.
  SetDropHighlight(item);
  // Changes the cursor StartDrag set instead of stacking another, so the single restore in
  // FinishDrag is enough.
  QApplication::changeOverrideCursor(allowed ? Qt::ArrowCursor : Qt::ForbiddenCursor);
}

// At most one item is coloured. An empty brush gives the former one its normal background back,
// and null just clears the highlight.
void CardManagerDlg::SetDropHighlight(QTreeWidgetItem* item) {
  if (item == dropItem_) return;
  if (dropItem_) dropItem_->setBackground(0, QBrush());
  dropItem_ = item;
  if (dropItem_) dropItem_->setBackground(0, tree_->palette().brush(QPalette::Highlight).color().lighter(160));
}

void CardManagerDlg::FinishDrag(std::optional<QPoint> dropAt) {
  timers_[kTimerDrag].stop();
  // Done before the commands act: a drop may delete or rebuild tree items, and dropItem_ must not
  // point at one of them then.
  SetDropHighlight(nullptr);
  delete dragImage_;
  dragImage_ = nullptr;
  if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  // The timer, image and cursor are cleared in any case; only the drop itself depends on a drag
  // still being on in the commands.
  if (!commands_->dragging()) return;
  // This is the real release point, not the corrected one of MoveDrag. Released off the tree or on
  // its empty part, or ended by the watchdog, the drag is dropped without a target.
  QTreeWidgetItem* item = dropAt ? TreeItemAt(*dropAt) : nullptr;
  if (!item) {
    commands_->EndDrag();
    return;
  }
  commands_->Drop(CardClassTreeWidget::ClassIdOf(item), QApplication::keyboardModifiers() & Qt::ShiftModifier);
}

// ---- files dropped from outside ----

void CardManagerDlg::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CardManagerDlg::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) return;
  event->acceptProposedAction();
  // The first file only, a local regular file.
  const QUrl& first = urls.front();
  if (!first.isLocalFile()) return;
  const QFileInfo file(first.toLocalFile());
  if (!file.isFile()) return;
  // A dropped file does not pass through the commands, so the access check is asked for here, and
  // only once the file is known to be usable.
  if (!CheckModuleAccess(this, kOperationImportExportCards, std::wstring())) return;
  ImportCards(file.absoluteFilePath().toStdWString());
}

// ---- ICardCommandView ----

std::wstring CardManagerDlg::TreeItemText(int32_t id) const {
  const QTreeWidgetItem* item = tree_->FindClassItem(id);
  return item ? item->text(0).toStdWString() : std::wstring();
}

std::optional<int32_t> CardManagerDlg::SelectedTreeId() const {
  const QTreeWidgetItem* item = tree_->currentItem();
  if (!item) return std::nullopt;
  return CardClassTreeWidget::ClassIdOf(item);
}

// Deleting a QTreeWidgetItem takes it and its children out of the tree, and an unknown id deletes
// null, which does nothing. If the current item goes, the tree's next choice is reported to the
// model, as treeQuiet_ is not set here.
void CardManagerDlg::RemoveTreeItem(int32_t id) { delete tree_->FindClassItem(id); }

void CardManagerDlg::RemoveTreeChildren(int32_t id) {
  // takeChildren detaches the children first, so the list being deleted does not change during the
  // loop; the category itself stays.
  if (QTreeWidgetItem* item = tree_->FindClassItem(id)) qDeleteAll(item->takeChildren());
}

void CardManagerDlg::RenameTreeItem(int32_t id, const std::wstring& name) {
  if (QTreeWidgetItem* item = tree_->FindClassItem(id)) item->setText(0, QString::fromStdWString(name));
}

void CardManagerDlg::InsertTreeItem(int32_t parentId, const std::wstring& name, int32_t id, bool sortChildren) {
  QTreeWidgetItem* parent = tree_->FindClassItem(parentId);
  auto* item = static_cast<QTreeWidgetItem*>(
      tree_->InsertItem(parent, name, 0, 0, id));
  // Sorts by the shown text, so the new item may end up elsewhere among its siblings. Without a
  // parent item nothing is sorted.
  if (sortChildren && parent && item) parent->sortChildren(0, Qt::AscendingOrder);
}

void CardManagerDlg::SetSelectedCardRows(const std::vector<int>& rows) {
  // Row -1 stands for all rows: the old selection is cleared first, so exactly the given rows
  // remain selected.
  cards_->SetItemState(-1, 0, listview::LVIS_SELECTED);
  for (int row : rows) cards_->SetItemState(row, listview::LVIS_SELECTED, listview::LVIS_SELECTED);
}

int CardManagerDlg::CardRowCount() const { return cards_->GetItemCount(); }

void CardManagerDlg::UpdateCardRow(int row, const ICardManagerView::CardRow& texts) {
  // A row index that no longer exists is ignored. An existing row is changed in place, which keeps
  // selection and scrolling, unlike a refill by ShowCardRows.
  if (row < 0 || row >= cards_->GetItemCount()) return;
  for (int column = 0; column < 3; ++column) cards_->SetItemText(row, column, texts.texts[static_cast<size_t>(column)]);
  cards_->SetItemImage(row, 0, texts.image);
}

void CardManagerDlg::FocusControl(int mode) {
  switch (mode) {
    case CardManagerModel::kFocusTree:
      tree_->setFocus();
      break;
    case CardManagerModel::kFocusCards:
      cards_->setFocus();
      break;
    case CardManagerModel::kFocusCalls:
      calls_->setFocus();
      break;
    default:
      // Any mode other than the three above leads to the search edit.
      FocusSearch();
      break;
  }
}

void CardManagerDlg::FocusSearch() { search_->setFocus(); }

// ---- the program's view ----

namespace {

// The main window's side of the view: its frame host (the side panels only when the view has
// them), the program's compact player, the shared images and the SMS switch.
class ProgramCardManagerHost final : public ICardManagerHost {
 public:
  // The frame host is made even without side panels, since the caller panel, module switches and
  // the settings dialog still go through it.
  ProgramCardManagerHost(IMainWindowPort& window, bool sidePanels)
      : window_(window), frame_(window.MakeModuleFrameHost()), sidePanels_(sidePanels) {}

  QWidget* CreateCallerPanel(QWidget* view) override { return frame_->CreateCallerPanel(view); }
  void RegisterModulePanels(QWidget* view, QWidget* callerPanel, CLabel* logo, CLabel* missedCalls,
                            const std::array<SkinnedButton*, 4>& buttons, QWidget* content) override {
    if (sidePanels_) {
      frame_->RegisterModulePanels(view, callerPanel, logo, missedCalls, buttons, content);
      return;
    }
    // No frame places them: they stay out of the view's way.
    if (callerPanel) callerPanel->hide();
    if (logo) logo->hide();
    for (SkinnedButton* button : buttons)
      if (button) button->hide();
  }
  void ShowModule(int index) override { frame_->ShowModule(index); }
  void OpenSettingsDialog(int page) override { frame_->OpenSettingsDialog(page); }
  void ShowMissedCalls() override {
    if (sidePanels_) frame_->ShowMissedCalls();
  }
  std::unique_ptr<IMiniPlayerFace> CreateMiniPlayer(QWidget* parent, PlayerNoticeHandler notices) override {
    return window_.MakeMiniPlayer(parent, false, player_style::kCompact, std::move(notices));
  }
  // These point into the main window's own vectors, so the window has to outlive the view whose
  // tree was given the first one.
  const std::vector<QPixmap>* SharedImages() override { return &window_.sharedImages(); }
  const std::vector<QPixmap>* SharedImages2() override { return &window_.sharedImages2(); }
  bool SmsModuleOn() override { return window_.smsModuleOn(); }
  void WantRecordingStop() override { window_.PostWantRecordingStop(); }
  bool EnsurePhoneIdle() override { return window_.EnsurePhoneIdle(); }
  void PostOpenSettings(int page) override { window_.PostOpenSettings(page); }
  bool BatchDialAvailable() override { return window_.BatchDialAvailable(); }

 private:
  IMainWindowPort& window_;
  std::unique_ptr<IModuleFrameHost> frame_;
  bool sidePanels_;
};

// The host is made before the view and goes after it.
struct HostHolder {
  HostHolder(IMainWindowPort& window, bool sidePanels) : host(window, sidePanels) {}
  ProgramCardManagerHost host;
};

// The order of the bases matters: HostHolder is built first, so the host reference handed to
// CardManagerDlg names a finished object, and it is destroyed last, after the view and the player
// the host made.
class ProgramCardManagerDlg final : private HostHolder, public CardManagerDlg {
 public:
  ProgramCardManagerDlg(IMainWindowPort& window, bool sidePanels)
      : HostHolder(window, sidePanels),
        CardManagerDlg(host, CardManagerStores{GetCardManager(), GetCardClassManager(), GetCallRegisterManager(),
                                               &GetRecordingManager(), GetCardEvents(), GetCardClassEvents(),
                                               GetCallRegisterEvents()}) {}
};

}  // namespace

void RegisterContactsModuleView(WindowRegistry& windows, bool sidePanels) {
  // Ctrl+F reaches the search field; a switch that asks for a card (request 100) hands it over
  // once, when the view is shown.
  windows.focusCardSearch = [](QWidget* view) {
    // The hook may be handed any module's view; one that is not a card manager is left alone.
    if (auto* cards = dynamic_cast<CardManagerDlg*>(view)) cards->FocusSearchEdit();
  };
  CardManagerDlg::SetPendingCardTaker([]() -> std::optional<uint32_t> {
    // Looked up at each call and not captured, so a showing without a main window simply has no
    // card to open.
    IMainWindowPort* window = MainWindowPort();
    if (!window) return std::nullopt;
    const std::optional<int32_t> card = window->TakeModuleSwitch(kSwitchToCards);
    if (!card) return std::nullopt;
    return static_cast<uint32_t>(*card);
  });
  windows.moduleViews[1] = [sidePanels](IMainWindowPort& window, QWidget* frame) -> QWidget* {
    // The new view is created under the frame's parent widget, so without a frame no view is made.
    if (!frame) return nullptr;
    auto* view = new ProgramCardManagerDlg(window, sidePanels);
    view->CreateModeless(frame->parentWidget());
    return view;
  };
}

/*
 * Builds the controls of the call-history page and passes what happens in them to a presenter,
 * which answers through the ICallHistoryView methods implemented here. The constructor creates the
 * widgets and connects their signals; OnInitDialog then adds categories, images, columns and the
 * player, and starts the presenter as its last step. Button clicks go through OnCommand, while the
 * tree, the list, the search bar and the player call the presenter directly. Several methods
 * address a button by its position in buttons_, so the creation order in the constructor is part
 * of the contract. Three Qt timers are known to the presenter by their index.
 */
#include "mainwnd/call_register_manager_dlg.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QTimerEvent>
#include <QTreeWidget>

#include "app/common_helpers.h"
#include "app/language.h"
#include "ui/enhanced_list.h"
#include "ui/enhanced_list_rules.h"
#include "ui/gen_account_dlg.h"
#include "ui/label.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"

using namespace callhistoryid;

namespace {

constexpr int kSharedMessage = 0x3408;

struct ToolbarButton {
  int id;
  const wchar_t* skinKey;
  int x;
};
// The order here fixes the positions in buttons_: LinkMan is 1 and Dial is 2, and the enabling
// methods rely on that. The x values fit the width of 78 below: 0 + 78 leaves a gap of 7 before
// 85, and 712 + 78 = 790 ends exactly at kWidth.
constexpr ToolbarButton kToolbar[] = {{kExport, L"ToolBar.Export", 0},
                                      {kLinkMan, L"ToolBar.LinkMan", 85},
                                      {kDial, L"ToolBar.Dial", 170},
                                      {kDelete, L"ToolBar.Delete", 627},
                                      {kDeleteAll, L"ToolBar.DeleteAll", 712}};
constexpr int kToolbarY = 4, kToolbarWidth = 78, kToolbarHeight = 32;
// Room around a column title and a cell's text.
constexpr int kTitlePadding = 10, kCellPadding = 12;

}  // namespace

CallRegisterManagerDlg::CallRegisterManagerDlg(ICallHistoryHost& host, CallRegisterManager& callLog,
                                               CallRegisterEvents& events, RecordingManager* recordings,
                                               QWidget* parent)
    : SkinnedDialog(kTemplateId, parent), ModuleDlgBase<CallRegisterManagerDlg>(host), host_(host) {
  SetChildPage();
  SetModuleViewMode(true);
  resize(kWidth, kHeight);

  // The template: the navigation buttons, the toolbar, the page buttons, the tree, the list and
  // the page caption.
  for (const NavigationButton& nav : kNavigationButtons) {
    auto* button = new SkinnedButton(L"button", this);
    SetControlId(button, nav.id);
    button->setFocusPolicy(Qt::NoFocus);
  }
  // Runs on through both loops: the five toolbar buttons take slots 0 to 4, then the previous and
  // next page buttons take 5 and 6, which fills the array of seven.
  size_t next = 0;
  for (const ToolbarButton& tool : kToolbar) {
    auto* button = new SkinnedButton(L"button", this);
    SetControlId(button, tool.id);
    button->setGeometry(tool.x, kToolbarY, kToolbarWidth, kToolbarHeight);
    button->setFocusPolicy(Qt::NoFocus);
    buttons_[next++] = button;
  }
  // The page buttons get no geometry here; OnInitDialog hands them to LayoutFrame together with
  // the tree, the list, the search bar and the caption.
  for (int id : {kPreviousPage, kNextPage}) {
    auto* button = new SkinnedButton(L"button", QString::fromStdWString(Translate(id == kPreviousPage ? "Prev Page" : "Next Page")), this);
    SetControlId(button, id);
    button->setFocusPolicy(Qt::NoFocus);
    buttons_[next++] = button;
  }
  tree_ = new QTreeWidget(this);
  SetControlId(tree_, kTree);
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(false);
  tree_->setIndentation(4);
  list_ = new CEnhancedListCtrl(L"", this);
  SetControlId(list_, kList);
  caption_ = new CLabel(this);
  SetControlId(caption_, kPageCaption);

  searchBar_ = new CGenAccountDlg(this);
  // ICallHistoryView is a private base, so the conversion has to happen inside this class;
  // std::make_unique could not convert the dialog itself.
  ICallHistoryView& shown = *this;
  presenter_ = std::make_unique<CallHistoryPresenter>(shown, host, callLog, events, recordings, nullptr);

  for (SkinnedButton* button : buttons_) {
    // The id is read once and captured by value, so a later click does not depend on the loop
    // variable.
    const int id = ControlId(button);
    connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
  }
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // The item is null when the tree no longer has a current item, and the quiet flag is set while
    // OnInitDialog fills the tree; in both cases the presenter hears nothing.
    if (item && !treeSignalsQuiet_) presenter_->OnCategoryChanged(item->data(0, Qt::UserRole).toInt());
  });
  connect(list_, &CEnhancedListCtrl::itemChanged, this, [this](const ListViewChange&) { presenter_->OnItemChanged(); });
  connect(list_, &CEnhancedListCtrl::itemDoubleClick, this,
          [this](const ListItemActivate& activate) { presenter_->OnListDoubleClick(activate.subItem); });
  connect(list_, &CEnhancedListCtrl::keyDown, this, [this](int key) { presenter_->OnListKeyDown(key); });
  connect(searchBar_, &CGenAccountDlg::AccountMessage, this,
          [this](int code, SkinnedComboBox*) { presenter_->OnSearchBarRequest(code); });
}

CallRegisterManagerDlg::~CallRegisterManagerDlg() {
  // The player first, then the tree and the list, the connections, the search bar and the buttons.
  presenter_->SetPlayer(nullptr);
  // The presenter was given null just before, so it is not left with a pointer to the player
  // destroyed here. The player's notices are delivered through presenter_, so the player has to go
  // while the presenter still exists.
  player_.reset();
  for (QBasicTimer& timer : timers_) timer.stop();
  // Deleting a child widget by hand is allowed in Qt: it removes itself from its parent, so the
  // dialog's own destructor does not delete it a second time.
  delete tree_;
  delete list_;
  presenter_.reset();
  delete searchBar_;
  for (SkinnedButton* button : buttons_) delete button;
  GetSkinManager().UnregisterFontWindow(buttons_[5]);
  GetSkinManager().UnregisterFontWindow(buttons_[6]);
}

void CallRegisterManagerDlg::OnInitDialog() {
  // 1.
  SkinnedDialog::OnInitDialog();
  if (const QList<QPixmap>* images = host_.SharedImages()) list_->SetImageList(images);
  QPalette palette = tree_->palette();
  palette.setColor(QPalette::Base, Qt::white);
  tree_->setPalette(palette);
  tree_->setAutoFillBackground(true);

  // 2. The tree and its categories, each with its index as data and image 7 + index.
  tree_->setGeometry(3, 54, 128, 459);
  const QList<QPixmap>* images = host_.SharedImages();
  // A change of the current item while the categories are being added must not reach the
  // presenter, which is started only at the end of this method.
  treeSignalsQuiet_ = true;
  for (int i = 0; i < CallHistoryPresenter::kCategoryCount; ++i) {
    auto* item = new QTreeWidgetItem(tree_, QStringList(QString::fromStdWString(CallHistoryPresenter::CategoryName(i))));
    // The stored index equals the item's top-level position. SelectTreeItem looks items up by
    // position while the signal handler reads this value, so the two must stay the same.
    item->setData(0, Qt::UserRole, i);
    const int image = CallHistoryPresenter::kFirstTypeImage + i;
    // A missing or short image list leaves the category without an icon. Category 3 uses image 10,
    // for instance, so the list needs at least 11 entries for it.
    if (images && image < images->size()) item->setIcon(0, QIcon((*images)[image]));
  }
  treeSignalsQuiet_ = false;

  // 3. The handler forgets its skinned buttons; the view skins them with its own keys.
  for (SkinnedButton* button : buttons_) {
    UnskinButton(ControlId(button));
    button->SetSkinned(true);
  }
  // Covers only slots 0 to 4, as kToolbar has five entries; the page buttons are given no key
  // here.
  for (size_t i = 0; i < std::size(kToolbar); ++i) buttons_[i]->SetSkinKey(kToolbar[i].skinKey);
  // Link and Dial start disabled and stay so until the presenter calls SetLinkEnabled or
  // SetDialEnabled.
  buttons_[1]->setEnabled(false);
  buttons_[2]->setEnabled(false);

  // 4.
  caption_->SetBkColor(0x00FFFFFF);
  // The host may return null, in which case the presenter is given null as its player and the
  // placement further down is skipped.
  player_ = host_.CreateMiniPlayer(this, false, 0, [this](uint32_t wParam, uint32_t lParam) {
    presenter_->OnPlayerNotify(wParam, lParam);
  });
  presenter_->SetPlayer(player_.get());

  // 5. The search bar and the player on the right.
  searchBar_->typeNames = {Translate("All"), Translate("Missed"), Translate("Answered"), Translate("Dialed")};
  searchBar_->searchFieldNames = {Translate("All"), Translate("FullName"), Translate("Phone"), Translate("Company")};
  searchBar_->CreateModeless(this);
  // The right-hand column is 195 wide and ends at 592 + 195 = 787, inside the page width of 790.
  // The search bar ends at 43 + 355 = 398, two pixels above the player's top at 400.
  searchBar_->setGeometry(592, 43, 195, 355);
  searchBar_->show();
  if (player_ && player_->Widget()) player_->Widget()->setGeometry(592, 400, 195, 114);

  // 6.
  GetSkinManager().RegisterFontWindow(buttons_[5], L"DEFAULT_GUI_FONT", 9);
  GetSkinManager().RegisterFontWindow(buttons_[6], L"DEFAULT_GUI_FONT", 9);

  // 7.
  const int width = LayoutFrame(tree_, list_, searchBar_, buttons_[5], buttons_[6], caption_);

  // 8. The columns, Missed, the focus. The widths are those of the old layout at least, widened
  // where this system's font needs more for a title or a bold date, so nothing is cut; the name
  // column takes the rest.
  QFont boldFont = list_->font();
  boldFont.setBold(true);
  const QFontMetrics titleMetrics(list_->GetHeaderCtrl()->font()), boldMetrics(boldFont);
  // Returns the largest of the minimum, each title's width plus 10 and each sample's bold width
  // plus 12. With a minimum of 30, a title 25 pixels wide gives 35, while one 15 pixels wide needs
  // 25 and leaves 30.
  auto fit = [&](uint32_t minimum, std::initializer_list<std::wstring> titles, std::initializer_list<const char*> samples) {
    int needed = 0;
    for (const std::wstring& title : titles)
      needed = std::max(needed, titleMetrics.horizontalAdvance(QString::fromStdWString(title)) + kTitlePadding);
    for (const char* sample : samples)
      needed = std::max(needed, boldMetrics.horizontalAdvance(QString::fromLatin1(sample)) + kCellPadding);
    return std::max(minimum, static_cast<uint32_t>(needed));
  };
  // A negative width is raised to 0 before the cast, since as an unsigned number it would become
  // huge: -5 would turn into 4294967291.
  WidthAllotment widths(static_cast<uint32_t>(std::max(width, 0)));
  const int mark = static_cast<int>(widths.Take(fit(30, {Translate("Mark")}, {})));
  // Measured for "Memo" and "Record" although the column is created as "Rec.", because
  // SetColumnTitle can change the heading later and does not set a width.
  const int rec = static_cast<int>(widths.Take(fit(28, {Translate("Memo"), Translate("Record")}, {})));
  const int time = static_cast<int>(widths.Take(fit(106, {Translate("Date/Time")}, {"00-00-00 00:00"})));
  const int duration = static_cast<int>(widths.Take(fit(45, {Translate("Duration")}, {"00:00:00"})));
  // Has to follow the four Take calls, since it receives what they leave. The columns are inserted
  // in display order afterwards, with the name as column 2.
  const int name = static_cast<int>(widths.TakeRest());
  list_->InsertColumn(0, Translate("Mark"), listview::LVCFMT_LEFT, mark);
  list_->InsertColumn(1, Translate("Rec."), listview::LVCFMT_LEFT, rec);
  list_->InsertColumn(2, Translate("FullName/Phone"), listview::LVCFMT_LEFT, name);
  list_->InsertColumn(3, Translate("Date/Time"), listview::LVCFMT_LEFT, time);
  list_->InsertColumn(4, Translate("Duration"), listview::LVCFMT_CENTER, duration);
  // Comes last so that the categories, the columns and the player are in place when the presenter
  // calls back into this view.
  presenter_->Start();
}

void CallRegisterManagerDlg::OnCommand(int id) {
  // The frame gets the first look at each command; an id it handles never reaches the switch, and
  // an id unknown to both is ignored.
  if (OnFrameCommand(id)) return;
  switch (id) {
    case kSearch:
      presenter_->Search();
      break;
    case kDial:
      presenter_->DialSelected();
      break;
    case kExport:
      presenter_->ExportCsv();
      break;
    case kPreviousPage:
      presenter_->PreviousPage();
      break;
    case kNextPage:
      presenter_->NextPage();
      break;
    case kDeleteAll:
      presenter_->DeleteAll();
      break;
    case kDelete:
      presenter_->DeleteSelected();
      break;
    case kLinkMan:
      presenter_->LinkCard();
      break;
    default:
      break;
  }
}

intptr_t CallRegisterManagerDlg::OnSharedMessage(uintptr_t, intptr_t) { return 0; }

// Spontaneous events are not filtered out, so a show caused by the window system, such as
// restoring a minimised window, is reported to the presenter too.
void CallRegisterManagerDlg::showEvent(QShowEvent* event) {
  SkinnedDialog::showEvent(event);
  presenter_->OnShowWindow(true);
}

void CallRegisterManagerDlg::hideEvent(QHideEvent* event) {
  SkinnedDialog::hideEvent(event);
  presenter_->OnShowWindow(false);
}

void CallRegisterManagerDlg::timerEvent(QTimerEvent* event) {
  // Translates Qt's timer id into the index the presenter uses. A stopped QBasicTimer has id 0,
  // which no running timer has, so it cannot match; timers that are not in the array go to the
  // base class.
  for (size_t id = 0; id < timers_.size(); ++id) {
    if (event->timerId() == timers_[id].timerId()) {
      presenter_->OnTimer(static_cast<int>(id));
      return;
    }
  }
  SkinnedDialog::timerEvent(event);
}

bool CallRegisterManagerDlg::TimerActive(int id) const {
  return id >= 0 && static_cast<size_t>(id) < timers_.size() && timers_[static_cast<size_t>(id)].isActive();
}

// Normally the presenter is told by the tree's currentItemChanged signal, raised within
// setCurrentItem. An index without an item does nothing.
void CallRegisterManagerDlg::SelectTreeItem(int index) {
  QTreeWidgetItem* item = tree_->topLevelItem(index);
  if (!item) return;
  if (tree_->currentItem() == item) {
    // Selecting the item again reports no change; the presenter compares the index itself.
    presenter_->OnCategoryChanged(index);
    return;
  }
  tree_->setCurrentItem(item);
}

void CallRegisterManagerDlg::SetColumnTitle(int column, const std::wstring& title) {
  list_->SetColumnHeading(column, title);
}

// Replaces the whole page of rows. Redrawing is off meanwhile, and bold marks and highlight are
// cleared first because they would otherwise carry over to new rows at the same positions. The new
// highlight is set only once its row exists.
void CallRegisterManagerDlg::ShowRows(const std::vector<Row>& rows, int highlightRow) {
  list_->SetRedraw(false);
  list_->DeleteAllItems();
  list_->ClearBoldItems();
  list_->SetHighlightItem(-1);
  list_->SetItemCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    // The position returned by the list is used for the other texts and the bold mark, so they
    // follow the row even if it is not placed at i.
    const int at = list_->InsertItem(static_cast<int>(i), row.texts[0], row.image);
    for (int column = 1; column < 5; ++column) list_->SetItemText(at, column, row.texts[static_cast<size_t>(column)]);
    if (row.bold) list_->SetItemBold(at);
  }
  list_->SetHighlightItem(highlightRow);
  list_->SetRedraw(true);
  list_->viewport()->update();
}

void CallRegisterManagerDlg::SetHighlightRow(int row) { list_->SetHighlightItem(row); }
void CallRegisterManagerDlg::SelectRow(int row) { list_->SelectItem(row, true); }
void CallRegisterManagerDlg::DeselectRow(int row) {
  if (row >= 0) list_->DeselectItem(row);
}
int CallRegisterManagerDlg::FocusedRow() const { return list_->GetNextItem(-1, listview::LVNI_FOCUSED); }
std::vector<int> CallRegisterManagerDlg::SelectedRows() const { return list_->GetSelectedItems(); }
std::wstring CallRegisterManagerDlg::RowText(int row, int column) const { return list_->GetItemText(row, column); }
bool CallRegisterManagerDlg::ListHasFocus() const { return list_->hasFocus(); }
void CallRegisterManagerDlg::FocusList() { list_->setFocus(); }
bool CallRegisterManagerDlg::IsShown() const { return isVisible(); }
// Slots 5 and 6 are the previous and next page buttons, which are switched together.
void CallRegisterManagerDlg::SetPageButtonsEnabled(bool on) {
  buttons_[5]->setEnabled(on);
  buttons_[6]->setEnabled(on);
}
void CallRegisterManagerDlg::SetPageCaption(const std::wstring& text) { caption_->SetText(text); }
void CallRegisterManagerDlg::SetLinkEnabled(bool on) { buttons_[1]->setEnabled(on); }
void CallRegisterManagerDlg::SetDialEnabled(bool on) { buttons_[2]->setEnabled(on); }

// Starting a running timer begins its interval anew. A QBasicTimer keeps firing until it is
// stopped, so a single tick needs a KillTimer call; ids outside 0 to 2 are ignored.
void CallRegisterManagerDlg::RestartTimer(int id, int ms) {
  if (id >= 0 && static_cast<size_t>(id) < timers_.size()) timers_[static_cast<size_t>(id)].start(ms, this);
}
void CallRegisterManagerDlg::KillTimer(int id) {
  if (id >= 0 && static_cast<size_t>(id) < timers_.size()) timers_[static_cast<size_t>(id)].stop();
}

int CallRegisterManagerDlg::SearchFieldSelection() const { return searchBar_->GetSearchFieldSelection(); }
void CallRegisterManagerDlg::SetSearchFieldSelection(int index) { searchBar_->SetSearchFieldSelection(index); }
// Without an edit control, the keyword held by the search bar is returned instead.
std::wstring CallRegisterManagerDlg::Keyword() const {
  // The keyword as the edit shows it now.
  return searchBar_->KeywordEdit() ? searchBar_->KeywordEdit()->text().toStdWString() : searchBar_->GetKeyword();
}
void CallRegisterManagerDlg::SetKeyword(const std::wstring& keyword) { searchBar_->SetKeyword(keyword); }
void CallRegisterManagerDlg::Period(int& from, int& to) { searchBar_->GetPeriod(from, to); }
int CallRegisterManagerDlg::TypeSelection() const { return searchBar_->GetTypeSelection(); }

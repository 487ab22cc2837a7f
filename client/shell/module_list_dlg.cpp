/*
 * Builds and drives the child widgets of a list view: category tree, toolbar, list, page buttons,
 * caption, search bar and an optional player. The constructor creates the widgets with their
 * control ids, and Init fills, skins and places them. Connect turns widget signals into handler
 * calls, while ShowRows and the small accessors let the owner work the list without touching the
 * widgets. Destroy takes most of them down early, while the view still exists, so no other method
 * that uses the widgets may run after it.
 */
#include "shell/module_list_dlg.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QTreeWidget>

#include <algorithm>

#include "app/common_helpers.h"
#include "app/language.h"
#include "ui/enhanced_header.h"
#include "ui/enhanced_list.h"
#include "ui/enhanced_list_rules.h"
#include "ui/gen_account_dlg.h"
#include "ui/label.h"
#include "ui/skin_manager.h"
#include "ui/skinned_button.h"

namespace {

constexpr int kToolbarY = 4, kToolbarWidth = 78, kToolbarHeight = 32;
// Room around a column title and a cell's text.
constexpr int kTitlePadding = 10, kCellPadding = 12;

}  // namespace

ModuleListWidgets::ModuleListWidgets(SkinnedDialog& owner, const Ids& controlIds,
                                     const std::vector<ToolbarButton>& buttons, bool navigation)
    : view(owner), ids(controlIds), toolbarKeys(buttons) {
  // The template: the navigation buttons, the toolbar, the page buttons, the tree, the list and
  // the page caption.
  for (const NavigationButton& nav : kNavigationButtons) {
    // module_frame::LayoutFrame looks these buttons up by id and skips those it does not find, so
    // a view without navigation just goes without them.
    if (!navigation) break;
    auto* button = new SkinnedButton(L"button", &view);
    SetControlId(button, nav.id);
    button->setFocusPolicy(Qt::NoFocus);
  }
  for (const ToolbarButton& tool : buttons) {
    auto* button = new SkinnedButton(L"button", &view);
    SetControlId(button, tool.id);
    button->setGeometry(tool.x, kToolbarY, kToolbarWidth, kToolbarHeight);
    // A click on the button leaves the keyboard focus where it was, so ListHasFocus still answers
    // for the list afterwards.
    button->setFocusPolicy(Qt::NoFocus);
    // The order must stay that of the button specs, because Init pairs button i with
    // toolbarKeys[i].
    toolbar.push_back(button);
  }
  previous = new SkinnedButton(L"button", QString::fromStdWString(Translate("Prev Page")), &view);
  SetControlId(previous, ids.previous);
  next = new SkinnedButton(L"button", QString::fromStdWString(Translate("Next Page")), &view);
  SetControlId(next, ids.next);
  for (SkinnedButton* button : {previous, next}) button->setFocusPolicy(Qt::NoFocus);
  tree = new QTreeWidget(&view);
  SetControlId(tree, ids.tree);
  tree->setHeaderHidden(true);
  tree->setRootIsDecorated(false);
  tree->setIndentation(4);
  list = new CEnhancedListCtrl(L"", &view);
  SetControlId(list, ids.list);
  caption = new CLabel(&view);
  SetControlId(caption, ids.caption);
  searchBar = new CGenAccountDlg(&view);
}

// Pointers are cleared as their widgets go, so a second call finds nothing left to delete. The
// caption is not deleted here; it goes with the view as its Qt child.
void ModuleListWidgets::Destroy() {
  // Nothing the widgets report while they go reaches the view.
  for (QObject* sender : {static_cast<QObject*>(tree), static_cast<QObject*>(list), static_cast<QObject*>(searchBar)})
    if (sender) QObject::disconnect(sender, nullptr, &view, nullptr);
  player.reset();
  for (QBasicTimer& timer : timers_) timer.stop();
  delete tree;
  tree = nullptr;
  delete list;
  list = nullptr;
  delete searchBar;
  searchBar = nullptr;
  // Takes back the font registration made at the end of Init, which has to happen while the
  // buttons still exist.
  if (previous) GetSkinManager().UnregisterFontWindow(previous);
  if (next) GetSkinManager().UnregisterFontWindow(next);
  for (SkinnedButton* button : toolbar) delete button;
  toolbar.clear();
  delete previous;
  previous = nullptr;
  delete next;
  next = nullptr;
}

// Each connection keeps its own copy of its handler, so the Handlers object may go after the call.
// The view is the context object, so the connections end with it at the latest. An empty handler
// is allowed and simply means the event is dropped.
void ModuleListWidgets::Connect(const Handlers& handlers) {
  auto all = toolbar;
  QObject::connect(tree, &QTreeWidget::currentItemChanged, &view,
                   [this, category = handlers.category](QTreeWidgetItem* item) {
                     // The item is null when the tree loses its current item, which is no
                     // category. Otherwise the value passed on is the position Init stored in the
                     // item, not its text.
                     if (item && !treeSignalsQuiet && category) category(item->data(0, Qt::UserRole).toInt());
                   });
  QObject::connect(list, &CEnhancedListCtrl::itemChanged, &view,
                   [changed = handlers.itemChanged](const ListViewChange&) {
                     if (changed) changed();
                   });
  if (handlers.click)
    QObject::connect(list, &CEnhancedListCtrl::itemClick, &view,
                     [click = handlers.click](const ListItemActivate& activate) { click(activate.subItem); });
  QObject::connect(list, &CEnhancedListCtrl::itemDoubleClick, &view,
                   [doubleClick = handlers.doubleClick](const ListItemActivate& activate) {
                     if (doubleClick) doubleClick(activate.subItem);
                   });
  QObject::connect(list, &CEnhancedListCtrl::keyDown, &view, [keyDown = handlers.keyDown](int key) {
    if (keyDown) keyDown(key);
  });
  QObject::connect(searchBar, &CGenAccountDlg::AccountMessage, &view,
                   [request = handlers.searchBar](int code, SkinnedComboBox*) {
                     if (request) request(code);
                   });
}

void ModuleListWidgets::Init(IModuleListHost& host, const std::vector<std::pair<std::wstring, int>>& categories,
                             std::vector<std::wstring> typeNames, std::vector<std::wstring> fieldNames,
                             std::optional<PlayerSpec> playerSpec) {
  // The shared images for the list and the tree; the tree on white.
  const QList<QPixmap>* images = host.SharedImages();
  // The list is handed the pointer itself, and a null one is tolerated: the tree items then go
  // without icons too.
  if (images) list->SetImageList(images);
  QPalette palette = tree->palette();
  palette.setColor(QPalette::Base, Qt::white);
  tree->setPalette(palette);
  tree->setAutoFillBackground(true);
  tree->setGeometry(3, 54, 128, 459);
  // Adding items can make the tree report a current item; the flag keeps the category handler from
  // running while the tree is only half filled.
  treeSignalsQuiet = true;
  for (size_t i = 0; i < categories.size(); ++i) {
    auto* item = new QTreeWidgetItem(tree, QStringList(QString::fromStdWString(categories[i].first)));
    // The stored number equals the item's top-level position, so the category handler and
    // SelectTreeItem speak of the same index.
    item->setData(0, Qt::UserRole, static_cast<int>(i));
    const int image = categories[i].second;
    // An image number outside the list, such as -1, leaves the item without an icon.
    if (images && image >= 0 && image < images->size()) item->setIcon(0, QIcon((*images)[image]));
  }
  treeSignalsQuiet = false;

  // The handler forgets its skinned buttons; the view skins them with its own keys.
  for (SkinnedButton* button : toolbar) {
    view.UnskinButton(ControlId(button));
    button->SetSkinned(true);
  }
  for (SkinnedButton* button : {previous, next}) {
    view.UnskinButton(ControlId(button));
    button->SetSkinned(true);
  }
  for (size_t i = 0; i < toolbar.size(); ++i) toolbar[i]->SetSkinKey(toolbarKeys[i].skinKey);

  caption->SetBkColor(0x00FFFFFF);
  // Without a playerSpec the player stays empty, and the placing below is skipped.
  if (playerSpec) player = host.CreateMiniPlayer(&view, playerSpec->allowRecording, 0, std::move(playerSpec->notices));

  // The search bar and the player on the right.
  searchBar->typeNames = std::move(typeNames);
  searchBar->searchFieldNames = std::move(fieldNames);
  searchBar->CreateModeless(&view);
  // The bar ends at 43 + 355 = 398, which leaves two pixels above the player at 400.
  searchBar->setGeometry(592, 43, 195, 355);
  searchBar->show();
  if (player && player->Widget()) {
    player->Widget()->setGeometry(592, 400, 195, 114);
    player->Widget()->show();
  }
  GetSkinManager().RegisterFontWindow(previous, L"DEFAULT_GUI_FONT", 9);
  GetSkinManager().RegisterFontWindow(next, L"DEFAULT_GUI_FONT", 9);
}

// Widths are asked for in column order, and the column with a negative minimum is served last,
// wherever it stands. If several have one, only the last of them gets the rest and the others stay
// at 0.
void ModuleListWidgets::InsertColumns(int listWidth, const std::vector<Column>& columns) {
  // The old layout's widths at least, widened where this system's font needs more for a title or
  // a bold cell, so nothing is cut; the column without a minimum takes the rest.
  QFont boldFont = list->font();
  boldFont.setBold(true);
  const QFontMetrics titleMetrics(list->GetHeaderCtrl()->font()), boldMetrics(boldFont);
  // A negative list width counts as 0; cast directly to unsigned it would become a huge one.
  WidthAllotment widths(static_cast<uint32_t>(std::max(listWidth, 0)));
  std::vector<int> taken(columns.size(), 0);
  int rest = -1;
  for (size_t c = 0; c < columns.size(); ++c) {
    const Column& column = columns[c];
    if (column.minimum < 0) {
      rest = static_cast<int>(c);
      continue;
    }
    // The largest need wins. With a minimum of 60, a title 55 wide and a sample 50 wide, the
    // column asks for max(60, 55 + 10, 50 + 12) = 65.
    int needed = column.minimum;
    for (const std::wstring& title : column.titles)
      needed = std::max(needed, titleMetrics.horizontalAdvance(QString::fromStdWString(title)) + kTitlePadding);
    for (const char* sample : column.samples)
      needed = std::max(needed, boldMetrics.horizontalAdvance(QString::fromLatin1(sample)) + kCellPadding);
    taken[c] = static_cast<int>(widths.Take(static_cast<uint32_t>(needed)));
  }
  if (rest >= 0) taken[static_cast<size_t>(rest)] = static_cast<int>(widths.TakeRest());
  // Insertion waits until all widths are known, since the rest column may stand before columns
  // that take their share first.
  for (size_t c = 0; c < columns.size(); ++c)
    list->InsertColumn(static_cast<int>(c), columns[c].title, columns[c].format, taken[c]);
}

// An index outside the tree is ignored. Either way of selecting ends in a callback with the index:
// sameItem when the item is already current, otherwise the category handler through the tree's
// signal.
void ModuleListWidgets::SelectTreeItem(int index, const std::function<void(int)>& sameItem) {
  QTreeWidgetItem* item = tree->topLevelItem(index);
  if (!item) return;
  if (tree->currentItem() == item) {
    // Selecting the item again reports no change; the presenter compares the index itself.
    if (sameItem) sameItem(index);
    return;
  }
  tree->setCurrentItem(item);
}

void ModuleListWidgets::ShowRows(const std::vector<IModuleListView::Row>& rows, int highlightRow) {
  // Rows are read up to texts[4] at most, however many columns the list has; column 0 goes in with
  // InsertItem.
  const int columns = std::min(list->GetColumnCount(), 5);
  // Redrawing stays off until the rows, bold marks and highlight are all in place, so no
  // half-filled list is painted.
  list->SetRedraw(false);
  list->DeleteAllItems();
  list->ClearBoldItems();
  // The old highlight is a row number of the previous content and would mark an unrelated row
  // while the new ones go in.
  list->SetHighlightItem(-1);
  list->SetItemCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const IModuleListView::Row& row = rows[i];
    // Texts and the bold mark use the row number the list answers with, not the loop index.
    const int at = list->InsertItem(static_cast<int>(i), row.texts[0], row.image);
    for (int column = 1; column < columns; ++column)
      list->SetItemText(at, column, row.texts[static_cast<size_t>(column)]);
    if (row.bold) list->SetItemBold(at);
  }
  list->SetHighlightItem(highlightRow);
  list->SetRedraw(true);
  list->viewport()->update();
}

void ModuleListWidgets::SetHighlightRow(int row) { list->SetHighlightItem(row); }
void ModuleListWidgets::SelectRow(int row) { list->SelectItem(row, true); }
void ModuleListWidgets::DeselectRow(int row) {
  // A negative row means there is nothing to deselect, so a caller need not test for it.
  if (row >= 0) list->DeselectItem(row);
}
int ModuleListWidgets::FocusedRow() const { return list->GetNextItem(-1, listview::LVNI_FOCUSED); }
std::vector<int> ModuleListWidgets::SelectedRows() const { return list->GetSelectedItems(); }
std::wstring ModuleListWidgets::RowText(int row, int column) const { return list->GetItemText(row, column); }
bool ModuleListWidgets::ListHasFocus() const { return list->hasFocus(); }
void ModuleListWidgets::FocusList() { list->setFocus(); }
void ModuleListWidgets::SetPageButtonsEnabled(bool on) {
  previous->setEnabled(on);
  next->setEnabled(on);
}
void ModuleListWidgets::SetPageCaption(const std::wstring& text) { caption->SetText(text); }

// Starting a running timer stops it first, so its period begins anew. Ticks arrive as timer events
// at owner, which turns the Qt id back into the view's own id with TimerOf. An id outside the
// table is ignored.
void ModuleListWidgets::RestartTimer(QObject* owner, int id, int ms) {
  if (id >= 0 && static_cast<size_t>(id) < timers_.size()) timers_[static_cast<size_t>(id)].start(ms, owner);
}
void ModuleListWidgets::KillTimer(int id) {
  if (id >= 0 && static_cast<size_t>(id) < timers_.size()) timers_[static_cast<size_t>(id)].stop();
}
// Qt gives a timer a fresh id at each start, so the table is searched on every tick. The answer -1
// tells the owner that the event belongs to some other timer.
int ModuleListWidgets::TimerOf(int qtTimerId) const {
  for (size_t id = 0; id < timers_.size(); ++id)
    if (timers_[id].isActive() && timers_[id].timerId() == qtTimerId) return static_cast<int>(id);
  return -1;
}
bool ModuleListWidgets::TimerActive(int id) const {
  return id >= 0 && static_cast<size_t>(id) < timers_.size() && timers_[static_cast<size_t>(id)].isActive();
}

std::wstring ModuleListWidgets::Keyword() const {
  // The keyword as the edit shows it now.
  return searchBar->KeywordEdit() ? searchBar->KeywordEdit()->text().toStdWString() : searchBar->GetKeyword();
}
void ModuleListWidgets::SetKeyword(const std::wstring& keyword) { searchBar->SetKeyword(keyword); }
void ModuleListWidgets::Period(int& from, int& to) { searchBar->GetPeriod(from, to); }
int ModuleListWidgets::TypeSelection() const { return searchBar->GetTypeSelection(); }

// Items may carry a field number as data, as SetSearchFields gives them, or none, in which case
// the position is the field. With field 7 on the second item the answer is 7; without data it is
// 1.
int ModuleListWidgets::SearchField() const {
  const QComboBox* combo = searchBar->GetSearchFieldCombo();
  const QVariant data = combo->currentData();
  return data.isValid() ? data.toInt() : combo->currentIndex();
}

void ModuleListWidgets::SetSearchField(int field) {
  QComboBox* combo = searchBar->GetSearchFieldCombo();
  int index = combo->findData(field);
  // The position stands in for the field only when the items carry no data. With fields 3 and 5,
  // asking for 5 selects position 1 and asking for 9 falls back to 0; with three plain items, 2
  // selects position 2 and 3 falls back to 0.
  if (index < 0 && !combo->itemData(0).isValid()) index = field;
  searchBar->SetSearchFieldSelection(index >= 0 && index < combo->count() ? index : 0);
}

void ModuleListWidgets::SetSearchFields(const std::vector<std::pair<std::wstring, int>>& fields) {
  QComboBox* combo = searchBar->GetSearchFieldCombo();
  combo->clear();
  // The field number goes in as item data, so SearchField and SetSearchField keep working whatever
  // order the fields are shown in.
  for (const auto& [name, field] : fields) combo->addItem(QString::fromStdWString(name), field);
  combo->setCurrentIndex(0);
}

// Null for an id the toolbar does not have, and for any id once Destroy has emptied it; the button
// stays owned here.
SkinnedButton* ModuleListWidgets::Toolbar(int id) const {
  for (SkinnedButton* button : toolbar)
    if (ControlId(button) == id) return button;
  return nullptr;
}

/*
 * Carries out the commands of the card manager window. A command id comes in, the model's focus
 * mode decides whether a category or cards are meant, and the stores, the model's shown cards and
 * the view are then brought into step. Deleting, changing a type and moving ask the user first,
 * check access next and change data last. Menus start from complete base lists whose entries are
 * then removed or disabled. A drag is remembered from its beginning to its drop, and the drop runs
 * the same delete and type commands as the menus.
 */
#include "contacts/window/card_manager_commands.h"

#include <boost/format.hpp>

#include <algorithm>
#include <set>

#include "app/clipboard.h"
#include "app/language.h"
#include "app/password_gates.h"
#include "app/phone_text.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "contacts/card_text.h"

using namespace cardcmd;

namespace {

// Relies on the ids from the trash to the search result lying side by side: a new id placed
// between them would count as fixed too.
bool IsFixedCategory(int32_t id) { return id >= kClassTrash && id <= kClassSearchResult; }

// A translated text with its arguments; a catalog text whose place holders do not fit is shown as
// it stands.
template <typename... Args>
std::wstring Format(const std::wstring& pattern, const Args&... args) {
  // Parsing a bad pattern, feeding too many arguments and asking for the text with too few can
  // each throw, so all three steps stand inside the try.
  try {
    boost::wformat format(pattern);
    (format % ... % args);
    return format.str();
  } catch (const boost::io::format_error&) {
    return pattern;
  }
}

CardMenuEntry Entry(int id, TextId text) { return {id, Translate(text), true}; }
// Id 0 is what marks a separator for TidySeparators, so no command can use that id in a menu.
CardMenuEntry Separator() { return {0, L"", true}; }

void Remove(std::vector<CardMenuEntry>& menu, int id) {
  menu.erase(std::remove_if(menu.begin(), menu.end(), [id](const CardMenuEntry& entry) { return entry.id == id; }),
             menu.end());
}

// Null when the id is not in the menu. The pointer leads into the vector's own storage, so use it
// before entries are added or removed.
CardMenuEntry* Find(std::vector<CardMenuEntry>& menu, int id) {
  for (CardMenuEntry& entry : menu)
    if (entry.id == id) return &entry;
  return nullptr;
}

// No separator at either end or beside another one after entries were taken out.
void TidySeparators(std::vector<CardMenuEntry>& menu) {
  // A separator is skipped while the copy is empty or already ends with one; the loop after it
  // takes the trailing one. Separator, A, separator, separator, B, separator thus becomes A,
  // separator, B.
  std::vector<CardMenuEntry> tidy;
  for (const CardMenuEntry& entry : menu) {
    if (entry.id == 0 && (tidy.empty() || tidy.back().id == 0)) continue;
    tidy.push_back(entry);
  }
  while (!tidy.empty() && tidy.back().id == 0) tidy.pop_back();
  menu = std::move(tidy);
}

// The texts follow the list's columns: name 0, position 1, company 2. PasteKeptCell depends on the
// same numbering when it picks a field.
ICardManagerView::CardRow RowOf(const CardInfo& card) {
  ICardManagerView::CardRow row;
  row.image = CardManagerModel::CardImage(card);
  row.texts = {card.name, card.GetField(kFieldPosition), card.GetField(kFieldCompany)};
  return row;
}

}  // namespace

CardManagerCommands::CardManagerCommands(CardManagerModel& model, ICardManagerView& view, ICardCommandView& commandView,
                                         CardManagerStores stores, CardCommandServices services)
    : model_(model), view_(view), commandView_(commandView), stores_(stores), services_(std::move(services)) {}

// A checkAccess given in the services decides alone; the module check runs just when there is
// none.
bool CardManagerCommands::Check(int32_t operation, const std::wstring& prompt) const {
  if (services_.checkAccess) return services_.checkAccess(operation, prompt);
  return CheckModuleAccess(services_.parent, operation, prompt);
}

// Without a callback the phone counts as idle, so deleting is not held up.
bool CardManagerCommands::PhoneIdle() const { return !services_.ensurePhoneIdle || services_.ensurePhoneIdle(); }

int CardManagerCommands::Ask(const std::wstring& text, const std::wstring& caption, uint32_t style) const {
  return ShowMessageBox(services_.parent, text, caption, style);
}

// True means the id is known, not that something was done: a cancelled question or an absent
// callback still gives true. False is returned for unknown ids alone.
bool CardManagerCommands::OnCommand(int id, bool shiftHeld) {
  // The toolbar and its menu twins first give the control of the focus mode the focus; some menu
  // entries set the mode first.
  auto focus = [this](std::optional<int> mode = std::nullopt) {
    // The mode has to be set first, because the next line reads it back from the model to choose
    // the control.
    if (mode) model_.SetFocusMode(*mode);
    commandView_.FocusControl(model_.focusMode());
  };
  switch (id) {
    case kButtonBackup:
    case kBackup:
      focus();
      OnBackup();
      return true;
    case kButtonNewFolder:
    case kNewCategory:
      focus();
      OnNewCategory();
      return true;
    case kButtonNewCard:
    case kNewCard:
      focus();
      OnNewCard();
      return true;
    case kButtonEdit:
      focus();
      OnEdit();
      return true;
    case kEditCard:
      // This entry means a card, so the cards mode is forced; in tree mode OnEdit would open the
      // category instead.
      focus(CardManagerModel::kFocusCards);
      OnEdit();
      return true;
    case kButtonRecover:
      focus();
      OnRecover();
      return true;
    case kRecover:
      focus(CardManagerModel::kFocusCards);
      OnRecover();
      return true;
    case kButtonSearch:
      OnSearch();
      return true;
    case kButtonDelete:
    // No mode is forced here, since TreeMenu sets the tree mode before it offers the category
    // entry. The toolbar button deletes whatever the current mode stands for.
    case kDeleteCategory:
      focus();
      OnDelete(shiftHeld);
      return true;
    case kDeleteCards:
      focus(CardManagerModel::kFocusCards);
      OnDelete(shiftHeld);
      return true;
    case kButtonDeleteAll:
    case kDeleteAll:
      focus();
      OnDeleteAll(shiftHeld);
      return true;
    case kButtonPreviousPage:
      model_.PreviousPage();
      return true;
    case kButtonNextPage:
      model_.NextPage();
      return true;
    case kEditCategory:
      EditCategoryOfClickedRow();
      return true;
    case kSetBlacklisted:
      ChangeCardType(kCardBlacklisted);
      return true;
    case kSetNormal:
      ChangeCardType(kCardNormal);
      return true;
    case kSetVip:
      ChangeCardType(kCardVip);
      return true;
    case kSelectAll:
      SelectAll();
      return true;
    case kInvertSelection:
      InvertSelection();
      return true;
    case kCopySelected:
      CopyCards(false);
      return true;
    case kCopyAll:
      CopyCards(true);
      return true;
    case kSubCategoryCards:
      ToggleSubCategoryCards();
      return true;
    case kNote:
      OpenNote();
      return true;
    case kSmsNotification:
      if (services_.postOpenSettings) services_.postOpenSettings(0);
      return true;
    case kSendMail:
      if (services_.sendMail) services_.sendMail();
      return true;
    case kSendSms:
      if (services_.sendSms) services_.sendSms();
      return true;
    case kBatchDial:
      if (services_.batchDial) services_.batchDial();
      return true;
    default:
      return false;
  }
}

// ---- delete and recover ----

void CardManagerCommands::Purge() {
  // The deleting commands call this last, once they have finished with their card pointers.
  stores_.classes.PurgeDeletedClasses();
  stores_.cards.PurgeRemovedCards();
}

// Tree mode deletes the selected category, cards mode the selected rows. Any other mode marks
// nothing new and just purges. Shift matters for cards alone.
void CardManagerCommands::OnDelete(bool shiftHeld) {
  if (!PhoneIdle()) return;
  switch (model_.focusMode()) {
    case CardManagerModel::kFocusTree:
      DeleteCategory();
      break;
    case CardManagerModel::kFocusCards:
      DeleteCards(shiftHeld);
      break;
    default:
      Purge();
      break;
  }
}

void CardManagerCommands::DeleteCategory() {
  const std::optional<int32_t> id = commandView_.SelectedTreeId();
  if (!id || IsFixedCategory(*id)) {
    Ask(Translate("No category selected"), Translate("Notice"), msgbox::kIconError);
    return;
  }
  // The root itself cannot go, so its question speaks of what lies under it, and further down the
  // tree loses the root's children but keeps its item.
  const std::wstring question =
      *id == kClassRoot ? Translate("Are you sure to delete all sub categories and all card(s) under \"%1%\"")
                        : Translate(
                              "Are you sure to delete category \"%1%\" (including sub categories) and all "
                              "card(s) infomations belongs to them?");
  if (Ask(Format(question, commandView_.TreeItemText(*id)), Translate("Delete"),
          msgbox::kOkCancel | msgbox::kIconWarning | msgbox::kDefButton2) != msgbox::kIdOk)
    return;
  // Access is checked after the question, so a user who cancels is not bothered with an access
  // prompt.
  if (!Check(kOperationEditCard, Translate("Delete card(s)"))) return;
  if (stores_.classes.DeleteClassTree(*id)) {
    if (*id == kClassRoot)
      commandView_.RemoveTreeChildren(kClassRoot);
    else
      commandView_.RemoveTreeItem(*id);
    // Taking an item out can move the tree's selection, so the model is told which category is
    // selected now.
    if (const std::optional<int32_t> now = commandView_.SelectedTreeId()) model_.OnTreeSelectionChanged(*now);
  }
  Purge();
}

bool CardManagerCommands::ConfirmCardDelete(size_t count, bool recoverable) {
  // No cards counts as a refusal, without a question. For 3 cards on their way to the trash the
  // untranslated text reads "(Recoverable)" and "(3 card(s) at total)".
  if (count < 1) return false;
  const std::wstring text = Format(Translate("Are you sure to delete these card(s) (%1%)?\n(%2% card(s) at total)"),
                                   recoverable ? Translate("Recoverable") : Translate("Unrecoverable"), count);
  return Ask(text, Translate("Delete"), msgbox::kOkCancel | msgbox::kIconWarning | msgbox::kDefButton2) ==
         msgbox::kIdOk;
}

void CardManagerCommands::DeleteCards(bool shiftHeld) {
  std::vector<int> rows = view_.SelectedCardRows();
  if (rows.empty()) {
    Ask(Translate("No card selected"), Translate("Notice"), msgbox::kIconError);
    return;
  }
  // Cards go to the trash and can come back, unless the trash is what is shown or Shift is held;
  // either one makes the deletion final.
  const bool recoverable = !(model_.currentCategory() == kClassTrash || shiftHeld);
  if (!ConfirmCardDelete(rows.size(), recoverable)) return;
  if (!Check(kOperationEditCard, Translate("Delete card(s)"))) return;
  // Last row first: the rows before keep their places in the shown cards.
  std::sort(rows.begin(), rows.end());
  // With rows 1 and 3 selected, taking row 1 out first would move the card of row 3 up to row 2,
  // and the wrong card would be deleted next.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    CardInfo* card = model_.CardOfRow(*row);
    if (!card) continue;
    if (!recoverable) {
      // A final deletion sets both flags and takes the card out of the number index while the
      // pointer is still in use. A recoverable one gets the trash flag alone.
      card->removed = true;
      stores_.cards.UnindexCard(card);
    }
    card->trash = true;
    RemoveFromShown(card);
  }
  stores_.cards.MarkModified();
  // One event with null stands for the whole batch, sent after all flags are set.
  stores_.cardEvents.Changed(nullptr);
  Purge();
}

void CardManagerCommands::OnDeleteAll(bool shiftHeld) {
  if (!PhoneIdle() || model_.shown_.empty()) return;
  // The same rule as in DeleteCards, but the count and the loop take the model's whole shown list
  // and not the selected rows.
  const bool recoverable = !(model_.currentCategory() == kClassTrash || shiftHeld);
  if (!ConfirmCardDelete(model_.shown_.size(), recoverable)) return;
  if (!Check(kOperationEditCard, Translate("Delete card(s)"))) return;
  for (CardInfo* card : model_.shown_) {
    if (!recoverable) card->removed = true;
    card->trash = true;
  }
  stores_.cards.MarkModified();
  stores_.cardEvents.Changed(nullptr);
  // The shown list is emptied and drawn again before Purge, so it holds no pointer to a card being
  // purged.
  model_.shown_.clear();
  model_.FillCardList(ListPager::kFirst);
  Purge();
}

void CardManagerCommands::OnRecover() {
  const int focus = model_.focusMode();
  // With the tree on the trash, everything shown is restored. Otherwise tree and cards mode both
  // restore the selected rows, and other modes do nothing.
  if (focus == CardManagerModel::kFocusTree && model_.currentCategory() == kClassTrash) {
    // The loop needs this copy, as the shown list is emptied before the first card is restored.
    const std::vector<CardInfo*> cards = model_.shown_;
    model_.shown_.clear();
    for (CardInfo* card : cards) stores_.classes.RestoreCard(card->cardId);
    return;
  }
  if (focus != CardManagerModel::kFocusTree && focus != CardManagerModel::kFocusCards) return;
  std::vector<int> rows = view_.SelectedCardRows();
  std::sort(rows.begin(), rows.end());
  // Bottom up as in DeleteCards, because each restored card leaves the shown list and the rows
  // after it move up.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    CardInfo* card = model_.CardOfRow(*row);
    // A mixed selection restores just its trashed cards; the others stay in the list untouched.
    if (!card || !card->trash) continue;
    stores_.classes.RestoreCard(card->cardId);
    RemoveFromShown(card);
  }
}

// Drops the pointer from the model's list; neither the card nor the drawn rows are touched here.
void CardManagerCommands::RemoveFromShown(const CardInfo* card) {
  auto& shown = model_.shown_;
  shown.erase(std::remove(shown.begin(), shown.end(), card), shown.end());
}

// Sorting makes the result follow the shown order, whatever order the view reports. Rows without a
// card are left out, so the result can be shorter than the selection.
std::vector<CardInfo*> CardManagerCommands::SelectedCards() const {
  std::vector<int> rows = view_.SelectedCardRows();
  std::sort(rows.begin(), rows.end());
  std::vector<CardInfo*> cards;
  for (int row : rows)
    if (CardInfo* card = model_.CardOfRow(row)) cards.push_back(card);
  return cards;
}

// A drag keeps no list of its own cards: the selection is read again, so it must stay as it was
// until the drop.
std::vector<CardInfo*> CardManagerCommands::DraggedCards() const { return SelectedCards(); }

// ---- new and edit ----

void CardManagerCommands::OnNewCard() {
  const int32_t category = model_.currentCategory();
  // A category with an id below kClassColleague is not offered as the new card's home; the root
  // takes its place.
  const int32_t classId = category >= kClassColleague ? category : kClassRoot;
  CardInfo* card = services_.newCard ? services_.newCard(classId) : nullptr;
  if (!card) return;
  model_.SetFocusMode(CardManagerModel::kFocusCards);
  // The card may come back in another category than the one offered, so its own classId decides
  // whether it joins this list or the tree moves to its category.
  const bool sameCategory = card->classId == model_.currentCategory();
  // The search keeps a card that is already listed from being shown twice.
  if (sameCategory && std::find(model_.shown_.begin(), model_.shown_.end(), card) == model_.shown_.end())
    model_.shown_.push_back(card);
  if (!sameCategory) view_.SelectTreeItem(card->classId);
  // The last page with its last row: the new card.
  model_.currentRow_ = static_cast<int>(CardManagerModel::kPageSize);
  model_.FillCardList(ListPager::kLast);
  // The list has just been filled, so a refresh still waiting is called off.
  view_.KillTimer(CardManagerModel::kTimerRefresh);
  model_.UpdateToolbar();
}

void CardManagerCommands::OnEdit() {
  const int focus = model_.focusMode();
  if (focus == CardManagerModel::kFocusCards) {
    const int row = view_.FocusedCardRow();
    CardInfo* card = model_.CardOfRow(row);
    if (!card || !services_.editCard) return;
    // Category and type are noted before the dialog runs, since it works on the card itself and
    // the old values would be gone.
    const int32_t classId = card->classId;
    const CardType type = card->cardType;
    if (!services_.editCard(*card)) return;
    view_.KillTimer(CardManagerModel::kTimerRefresh);
    const int32_t category = model_.currentCategory();
    const bool typeView = category == kClassVip || category == kClassBlackList;
    // A card with a new category, or with a new type while VIPs or the blacklist are shown, may no
    // longer belong in this list, so a refresh is started. After other changes redrawing its one
    // row is enough.
    if (card->classId != classId || (typeView && card->cardType != type)) {
      view_.RestartTimer(CardManagerModel::kTimerRefresh, 1);
    } else {
      commandView_.UpdateCardRow(row, RowOf(*card));
      model_.ShowCurrentCard();
    }
    return;
  }
  if (focus == CardManagerModel::kFocusTree || model_.shown_.empty()) {
    const int32_t category = model_.currentCategory();
    int32_t classId = category;
    // A fixed category is not edited itself: the current card's category takes its place, or the
    // root when there is no current card.
    if (IsFixedCategory(category)) classId = model_.currentCard() ? model_.currentCard()->classId : kClassRoot;
    EditCategory(classId);
  }
}

void CardManagerCommands::EditCategory(int32_t classId) {
  if (!Check(kOperationEditCard, Translate("Edit category"))) return;
  const CardClassInfo* before = stores_.classes.FindById(classId);
  if (!before || !services_.editCategory) return;
  // The parent id is copied and the category looked up again afterwards, because the dialog may
  // change the stored category; the first pointer is not used after it has run.
  const int32_t parent = before->parentId;
  if (!services_.editCategory(classId)) return;
  const CardClassInfo* after = stores_.classes.FindById(classId);
  // With the same parent the tree keeps its shape and a new name is all it can need. A category
  // that moved, or is no longer found, has the whole tree rebuilt.
  if (after && after->parentId == parent) {
    // The root's item keeps its translated name.
    if (classId != kClassRoot) commandView_.RenameTreeItem(classId, after->name);
  } else {
    model_.RebuildTree();
  }
}

void CardManagerCommands::EditCategoryOfClickedRow() {
  // ListMenu notes the clicked row and sets -1 for a click beside the cards. Without a card there,
  // or outside cards mode, the current category is edited.
  const CardInfo* card = model_.CardOfRow(model_.clickedRow_);
  if (model_.focusMode() != CardManagerModel::kFocusCards || !card) {
    EditCategory(model_.currentCategory());
    return;
  }
  // The member is changed directly, not through SetFocusMode, and put back after the dialog: the
  // edit runs in tree mode while the user's own mode is kept.
  const int focus = model_.focusMode_;
  model_.focusMode_ = CardManagerModel::kFocusTree;
  EditCategory(card->classId);
  model_.focusMode_ = focus;
}

void CardManagerCommands::OnNewCategory() {
  if (!Check(kOperationNewCard, Translate("New category"))) return;
  const int32_t category = model_.currentCategory();
  // Fixed categories and negative ids take no sub categories here, so the new one goes under the
  // root.
  const int32_t parent = IsFixedCategory(category) || category < 0 ? kClassRoot : category;
  const std::optional<int32_t> id = services_.newCategory ? services_.newCategory(parent) : std::nullopt;
  if (!id) return;
  const CardClassInfo* made = stores_.classes.FindById(*id);
  // The item must be in the tree before it can be selected, and its parent is expanded in between
  // so that it can be seen.
  commandView_.InsertTreeItem(parent, made ? made->name : std::wstring(), *id, parent != kClassRoot);
  view_.ExpandTreeItem(parent);
  view_.SelectTreeItem(*id);
}

void CardManagerCommands::OnBackup() {
  if (!Check(kOperationImportExportCards, std::wstring())) return;
  const std::optional<int> answer = services_.askImportOrExport ? services_.askImportOrExport() : std::nullopt;
  if (!answer) return;
  // The sign of the answer gives the direction: a negative one imports, zero or more exports, and
  // the number is then passed on to the exporter. No answer ends the command earlier.
  if (*answer < 0) {
    if (services_.importCards) services_.importCards(std::nullopt);
  } else if (services_.exportCards) {
    services_.exportCards(*answer);
  }
}

void CardManagerCommands::OnSearch() {
  const std::wstring text = commandView_.SearchText();
  // The search field gets the focus even when it is empty, which is all that happens then: the
  // list keeps what it shows.
  commandView_.FocusSearch();
  if (text.empty()) return;
  // A row clicked earlier would now stand for another card, so it is forgotten before the list
  // changes.
  model_.clickedRow_ = -1;
  model_.category_ = kClassSearchResult;
  model_.results_.clear();
  stores_.cards.Search(model_.results_, text);
  // The commands work on the shown cards, so they get a copy; taking a card out of it leaves the
  // results as they were found.
  model_.shown_ = model_.results_;
  model_.FillCardList(ListPager::kFirst);
  // The item is current already: selecting it shows nothing new.
  view_.SelectTreeItem(kClassSearchResult);
  // The card found is selected for every command, as if its row had been clicked.
  if (!model_.shown_.empty()) model_.focusMode_ = CardManagerModel::kFocusCards;
  model_.UpdateTrashState();
}

// ---- type, sub-categories, copies, selection, note ----

void CardManagerCommands::ChangeCardType(CardType type) {
  const int focus = model_.focusMode();
  if (focus != CardManagerModel::kFocusTree && focus != CardManagerModel::kFocusCards) return;
  const int32_t category = model_.currentCategory();
  // Set just for the tree on a category that is not fixed. The question then names that category;
  // in the other cases it speaks of the selected cards.
  const CardClassInfo* stored = focus == CardManagerModel::kFocusTree && !IsFixedCategory(category)
                                    ? stores_.classes.FindById(category)
                                    : nullptr;
  const std::wstring typeName = GetCardTypeName(type);
  // These patterns hold %s where others hold %1%. boost::format takes both and fills %s in the
  // order of the arguments, here the category name and then the type.
  const std::wstring text =
      stored ? Format(Translate("Are you sure to change card(s) in category %s as type %s?"), stored->name, typeName)
             : Format(Translate("Are you sure to change selected card(s) as type %s?"), typeName);
  if (Ask(text, Translate("Card Type Change Confirmation"), msgbox::kYesNo | msgbox::kIconQuestion) != msgbox::kIdYes)
    return;
  if (!Check(kOperationEditCard, std::wstring())) return;
  if (focus == CardManagerModel::kFocusTree) {
    // In tree mode the shown cards change together, on all pages, and a single event with null
    // reports them.
    for (CardInfo* card : model_.shown_) card->cardType = type;
    stores_.cards.MarkModified();
    stores_.cardEvents.Changed(nullptr);
    model_.FillCardList(ListPager::kCurrent);
  }
  // Tree mode runs on into this part too, but the cards it has just changed already have the type
  // and are skipped below.
  std::vector<CardInfo*> cards = SelectedCards();
  for (auto card = cards.rbegin(); card != cards.rend(); ++card) {
    if ((*card)->cardType == type) continue;
    // Modifying goes out while the card still has its old type and Modified once it has the new
    // one, so the change must stay between the two.
    stores_.cardEvents.Modifying(*card);
    (*card)->cardType = type;
    stores_.cardEvents.Modified(*card, true);
  }
}

void CardManagerCommands::ToggleSubCategoryCards() {
  model_.showSubCategoryCards_ = !model_.showSubCategoryCards_;
  model_.shown_.clear();
  stores_.classes.GetCardsOfClass(model_.currentCategory(), model_.shown_, model_.showSubCategoryCards_, false);
  // Back to the first page, since hiding the sub categories' cards can shorten the list until the
  // old page no longer exists.
  model_.FillCardList(ListPager::kFirst);
}

void CardManagerCommands::CopyCards(bool all) {
  const std::vector<CardInfo*> cards = all ? model_.shown_ : SelectedCards();
  // With nothing to copy the command ends before the access check, and the clipboard keeps its
  // content.
  if (cards.empty() || !Check(kOperationImportExportCards, Translate("Copy card(s)"))) return;
  static constexpr wchar_t kSeparator[] = L"-----------------------------\r\n";
  std::wstring text, preview;
  for (size_t i = 0; i < cards.size(); ++i) {
    // The separator leads each card but the first, so three cards get two separators and none is
    // left at the end.
    std::wstring piece = i == 0 ? std::wstring() : std::wstring(kSeparator);
    std::wstring card;
    // This call is used for the card's text; the joined text of all cards goes to the clipboard
    // after the loop.
    CopyCardsToClipboard(cards[i], card, false, false, false);
    piece += card;
    text += piece;
    // The length is tested before the piece is added, so the preview consists of whole cards and
    // can pass the limit by part of the last one. The clipboard text is not shortened.
    if (preview.size() < kCopyPreviewLimit) preview += piece;
  }
  CopyTextToClipboard(text, services_.parent);
  if (preview.size() > kCopyPreviewCut) preview += L"......";
  Ask(preview, Format(Translate("%d card(s) is copied to clipboard"), cards.size()), msgbox::kIconInformation);
}

void CardManagerCommands::SelectAll() {
  // A negative row count would become a huge size in the cast, so it is raised to 0 first.
  std::vector<int> rows(static_cast<size_t>(std::max(commandView_.CardRowCount(), 0)));
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
  commandView_.SetSelectedCardRows(rows);
}

void CardManagerCommands::InvertSelection() {
  const std::vector<int> noted = view_.SelectedCardRows();
  // With five rows and 1 and 3 selected, the new selection is 0, 2 and 4. Just the rows now in the
  // view take part.
  const std::set<int> was(noted.begin(), noted.end());
  std::vector<int> rows;
  for (int row = 0; row < commandView_.CardRowCount(); ++row)
    if (!was.count(row)) rows.push_back(row);
  commandView_.SetSelectedCardRows(rows);
}

void CardManagerCommands::OpenNote() {
  // The same flag enables the menu entry in ListMenu; it is tested again as it may have changed
  // since the menu was built.
  if (!Flag(services_.noteAvailable) || !services_.openNote) return;
  services_.openNote(model_.card_);
}

// ---- menus ----

std::vector<CardMenuEntry> CardManagerCommands::BaseTreeMenu() {
  // TreeMenu finds these entries by id and tidies the separators afterwards, so their order can
  // change without touching its rules.
  return {Entry(kNewCategory, MessageId("New &category...")),
          Entry(kEditCategory, MessageId("&Edit category...")),
          Entry(kDeleteCategory, MessageId("&Delete category")),
          Separator(),
          Entry(kNewCard, MessageId("New c&ard...")),
          Entry(kRecover, MessageId("&Recover")),
          Separator(),
          Entry(kSetBlacklisted, MessageId("Set as &blacklisted")),
          Entry(kSetNormal, MessageId("Set as n&ormal")),
          Entry(kSetVip, MessageId("Set as &VIP")),
          Separator(),
          Entry(kCopyAll, MessageId("Cop&y all card(s)")),
          Entry(kDeleteAll, MessageId("Delete a&ll card(s)")),
          Entry(kBackup, MessageId("&Import or export...")),
          Entry(kSubCategoryCards, MessageId("&Hide card(s) from sub categories"))};
}

// Counted from 0, position 1 edits the category, 5 recovers, and 3 to 14 run from editing the card
// to inverting the selection, separators included. An entry put in or taken out here shifts them,
// so the kList positions must be changed along with it.
std::vector<CardMenuEntry> CardManagerCommands::BaseListMenu() {
  // Positions 1, 3 to 14 and 5 are named by the rules of ListMenu.
  return {Entry(kNewCard, MessageId("New c&ard...")),
          Entry(kEditCategory, MessageId("&Edit category...")),
          Separator(),
          Entry(kEditCard, MessageId("Edit ca&rd...")),
          Entry(kDeleteCards, MessageId("&Delete card(s)")),
          Entry(kRecover, MessageId("&Recover")),
          Separator(),
          Entry(kSetBlacklisted, MessageId("Set as &blacklisted")),
          Entry(kSetNormal, MessageId("Set as n&ormal")),
          Entry(kSetVip, MessageId("Set as &VIP")),
          Separator(),
          Entry(kCopySelected, MessageId("&Copy selected card(s)")),
          Entry(kCopyAll, MessageId("Cop&y all card(s)")),
          Entry(kSelectAll, MessageId("Select &all")),
          Entry(kInvertSelection, MessageId("&Invert selection")),
          Separator(),
          Entry(kNote, MessageId("&Note...")),
          Entry(kDeleteAll, MessageId("Delete a&ll card(s)")),
          Entry(kBackup, MessageId("&Import or export..."))};
}

void CardManagerCommands::AppendMessaging(std::vector<CardMenuEntry>& menu, bool listMenu) const {
  const bool mail = Flag(services_.groupMailSms);
  const bool dial = Flag(services_.batchDialAvailable);
  // With neither service nothing is added, not even the separator, as ListMenu does not tidy its
  // menu afterwards.
  if (!mail && !dial) return;
  menu.push_back(Separator());
  if (mail) {
    menu.push_back(Entry(kSendMail, MessageId("Send e&mail...")));
    menu.push_back(Entry(kSendSms, listMenu ? MessageId("Send &sms...") : MessageId("Send &SMS...")));
  }
  if (dial) menu.push_back(Entry(kBatchDial, MessageId("Batch dia&l...")));
}

std::vector<CardMenuEntry> CardManagerCommands::TreeMenu(int32_t id) {
  // Mode and selection come first, because the rules below read the current category and the shown
  // cards, which must be those of the clicked item.
  model_.SetFocusMode(CardManagerModel::kFocusTree);
  view_.SelectTreeItem(id);
  const int32_t category = model_.currentCategory();
  std::vector<CardMenuEntry> menu = BaseTreeMenu();
  // Recover is offered just for a trash that shows cards.
  if (!(category == kClassTrash && !model_.shown_.empty())) Remove(menu, kRecover);
  if (IsFixedCategory(category)) {
    for (int removed : {kNewCategory, kEditCategory, kDeleteCategory, kNewCard, kSubCategoryCards})
      Remove(menu, removed);
  } else if (CardMenuEntry* sub = Find(menu, kSubCategoryCards)) {
    // The text tells what a click will do: hide while the sub categories' cards are shown, show
    // while they are not.
    sub->text = model_.showSubCategoryCards_ ? Translate("&Hide card(s) from sub categories")
                                             : Translate("&Show card(s) from sub categories");
  }
  if (category == kClassTrash)
    for (int type : {kSetBlacklisted, kSetNormal, kSetVip}) Find(menu, type)->enabled = false;
  if (category == kClassVip) {
    // The cards shown here are VIPs already, so setting that type is not offered; the blacklist
    // loses its own entry in the same way.
    Remove(menu, kSetVip);
    if (Flag(services_.smsModuleOn)) menu.push_back(Entry(kSmsNotification, MessageId("SMS notification se&tting...")));
  }
  if (category == kClassBlackList) Remove(menu, kSetBlacklisted);
  AppendMessaging(menu, false);
  // Has to come last. For a fixed category the first three entries are gone and the menu would
  // otherwise open with a separator.
  TidySeparators(menu);
  return menu;
}

std::vector<CardMenuEntry> CardManagerCommands::ListMenu(int row) {
  model_.SetFocusMode(CardManagerModel::kFocusCards);
  model_.UpdateTrashState();
  // A negative row is a click beside the cards. The menu then keeps its length but has its card
  // entries disabled.
  CardInfo* card = row >= 0 ? model_.CardOfRow(row) : nullptr;
  model_.clickedRow_ = card ? row : -1;
  // Without a card under the click the previous card_ stays; OpenNote and PasteKeptCell work on
  // it.
  if (card) model_.card_ = card;
  std::vector<CardMenuEntry> menu = BaseListMenu();
  if (card && !model_.shown_.empty()) {
    // Recover needs a trashed card in the selection and another look at the clicked card, which
    // must be in the trash itself.
    menu[kListRecoverPosition].enabled = model_.selectionHasTrash() && card->trash;
    AppendMessaging(menu, true);
  } else {
    if (IsFixedCategory(model_.currentCategory())) menu[kListEditCategoryPosition].enabled = false;
    for (int position = kListFirstCardPosition; position <= kListLastCardPosition; ++position)
      menu[static_cast<size_t>(position)].enabled = false;
  }
  // Set after both branches, as the note depends on its service and not on the click.
  if (CardMenuEntry* note = Find(menu, kNote)) note->enabled = Flag(services_.noteAvailable);
  return menu;
}

// ---- the category dump ----

std::wstring CardManagerCommands::CategoryDump() const {
  std::vector<const CardClassInfo*> categories;
  for (const CardClassPtr& category : stores_.classes.Classes()) categories.push_back(category.get());
  // Pointers are sorted, so the store keeps its own order.
  std::stable_sort(categories.begin(), categories.end(),
                   [](const CardClassInfo* a, const CardClassInfo* b) { return a->id < b->id; });
  std::wstring dump;
  // Both numbers carry a sign and are padded to four places: id 12 under parent 3 named Friends
  // gives " +12,  +3   [Friends]".
  for (const CardClassInfo* category : categories)
    dump += (boost::wformat(L"%1$+4d,%2$+4d   [%3%]\n") % category->id % category->parentId % category->name).str();
  return dump;
}

void CardManagerCommands::ShowCategoryDump() const {
  Ask(CategoryDump(), Translate("All category information"), msgbox::kIconInformation);
}

// ---- drag and drop ----

void CardManagerCommands::BeginClassDrag(int32_t id) {
  view_.SelectTreeItem(id);
  model_.SetFocusMode(CardManagerModel::kFocusTree);
  drag_ = Drag::Class;
  // Kept by id for CanDrop and MoveClass, which look the category up in the store when they need
  // it.
  draggedClass_ = id;
  draggingImported_ = false;
}

bool CardManagerCommands::BeginCardDrag() {
  const std::vector<CardInfo*> cards = SelectedCards();
  // False leaves the drag state as it was, so no card drag begins.
  if (cards.empty()) return false;
  model_.SetFocusMode(CardManagerModel::kFocusCards);
  drag_ = Drag::Cards;
  // The cast turns an id with its top bit set negative, so 0xFFFFFFFF counts as -1. One card with
  // a negative id or category is enough for CanDrop to refuse the whole drag.
  draggingImported_ = std::any_of(cards.begin(), cards.end(), [](const CardInfo* card) {
    return static_cast<int32_t>(card->cardId) < 0 || card->classId < 0;
  });
  return true;
}

bool CardManagerCommands::CanDrop(int32_t target) const {
  switch (drag_) {
    case Drag::Cards:
      // Trash, VIP and blacklist are allowed as targets, since Drop turns them into commands; the
      // category already shown would change nothing.
      return target != kClassSearchResult && target >= 0 && target != model_.currentCategory() && !draggingImported_;
    case Drag::Class:
      return stores_.classes.CanMoveClass(draggedClass_, target);
    default:
      return false;
  }
}

void CardManagerCommands::Drop(std::optional<int32_t> target, bool shiftHeld) {
  // CanDrop reads drag_, so it is asked before the state is reset below.
  const bool allowed = target && CanDrop(*target);
  const Drag kind = drag_;
  // The drag ends here whatever follows, so a refused or cancelled drop leaves nothing behind for
  // the next one.
  drag_ = Drag::None;
  if (!allowed) return;
  // These targets return early because their commands ask and check access themselves. They act on
  // the focus mode, which the beginning of the drag set to the tree or the cards.
  switch (*target) {
    case kClassTrash:
      OnDelete(shiftHeld);
      return;
    case kClassVip:
      ChangeCardType(kCardVip);
      return;
    case kClassBlackList:
      ChangeCardType(kCardBlacklisted);
      return;
    default:
      break;
  }
  const CardClassInfo* stored = stores_.classes.FindById(*target);
  const std::wstring name = stored ? stored->name : commandView_.TreeItemText(*target);
  const std::wstring text = kind == Drag::Cards
                                ? Format(Translate("Are you sure to move card(s) to category %s?"), name)
                                : Format(Translate("Are you sure to move category to under category %s?"), name);
  if (Ask(text, Translate("Move Confirmation"), msgbox::kYesNo | msgbox::kIconQuestion) != msgbox::kIdYes) return;
  if (!Check(kOperationEditCard, std::wstring())) return;
  if (kind == Drag::Cards)
    MoveCards(*target);
  else
    MoveClass(*target);
}

void CardManagerCommands::MoveCards(int32_t target) {
  std::vector<CardInfo*> cards = SelectedCards();
  for (auto it = cards.rbegin(); it != cards.rend(); ++it) {
    CardInfo* card = *it;
    card->classId = target;
    // Both flags are cleared, so a card dragged out of the trash becomes an ordinary card of the
    // target category.
    card->trash = false;
    card->removed = false;
    // A card trashed with its category had left the number index: caller ID finds it again now.
    stores_.cards.UnindexCard(card);
    stores_.cards.IndexCard(card);
    stores_.cards.MarkModified();
    stores_.cardEvents.Changed(card);
  }
  // The list is loaded again once, after the last card has moved.
  model_.RefreshCards();
}

void CardManagerCommands::MoveClass(int32_t target) {
  // Looked up at this late point because the category may have gone while the question was open.
  CardClassInfo* category = stores_.classes.FindById(draggedClass_);
  if (!category) return;
  // Sub categories and cards refer to the category by its id, so the whole branch moves with this
  // one change.
  category->parentId = target;
  stores_.classes.MarkModified();
  model_.RebuildTree();
}

// ---- the kept cell ----

void CardManagerCommands::KeepCell(int column, const std::wstring& text) { keptCell_.emplace(column, text); }

// False means there was nothing to paste or no card to take it. A field that already has a text is
// left alone and still gives true.
bool CardManagerCommands::PasteKeptCell() {
  CardInfo* card = model_.card_;
  if (!keptCell_ || keptCell_->second.empty() || !card) return false;
  // Column 2 is the company; a text kept from any other column goes into the position.
  const int field = keptCell_->first == 2 ? kFieldCompany : kFieldPosition;
  if (!card->GetField(field).empty()) return true;
  stores_.cardEvents.Modifying(card);
  card->SetField(field, keptCell_->second);
  stores_.cardEvents.Modified(card, true);
  // Without a current row there is nothing to redraw, though the card has been changed.
  if (model_.currentRow() >= 0) commandView_.UpdateCardRow(model_.currentRow(), RowOf(*card));
  return true;
}

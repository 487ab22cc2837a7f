#pragma once
// The commands of the contacts window without widgets: delete, recover, new and edit of cards and
// categories, type changes, copies, the search, the two context menus, the moves by drag and drop
// and the paste of a kept cell. The window maps its buttons, menus, keys and mouse onto these and
// shows what the model and the view interface below tell it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "contacts/card_info.h"
#include "contacts/window/card_manager_model.h"

// Command ids of the window's two context menus and of its toolbar twins.
namespace cardcmd {
inline constexpr int kDeleteCategory = 32976, kEditCategory = 32979, kNewCategory = 32983, kNewCard = 32982;
inline constexpr int kSetBlacklisted = 32985, kSetNormal = 32986, kSetVip = 32987;
inline constexpr int kEditCard = 32978, kDeleteCards = 32975, kRecover = 32984, kSelectAll = 32973,
                     kInvertSelection = 32972, kCopySelected = 32971, kCopyAll = 32974, kDeleteAll = 32977,
                     kBackup = 32980, kSubCategoryCards = 32981, kNote = 32988, kSmsNotification = 32769,
                     kSendMail = 32780, kSendSms = 32781, kBatchDial = 32782;
// The toolbar's and the pager's buttons.
inline constexpr int kButtonBackup = 1014, kButtonNewFolder = 1043, kButtonNewCard = 1041, kButtonEdit = 1037,
                     kButtonRecover = 1064, kButtonSearch = 1072, kButtonDelete = 1020, kButtonDeleteAll = 1017,
                     kButtonPreviousPage = 1055, kButtonNextPage = 1044;
}  // namespace cardcmd

// What the commands open and ask beyond the window. Empty members: the step is skipped (checks
// pass, dialogs are cancelled), except checkAccess, which defaults to the program's password gates.
struct CardCommandServices {
  PromptParent parent = nullptr;
  // False after its own notice while the phone is busy.
  std::function<bool()> ensurePhoneIdle;
  // The data-protection check of an operation with its prompt (empty: the operation's name).
  std::function<bool(int32_t operation, const std::wstring& prompt)> checkAccess;
  // The card dialog on a stored card; true on OK.
  std::function<bool(CardInfo& card)> editCard;
  // A new card in the category; the stored card on OK, else null.
  std::function<CardInfo*(int32_t classId)> newCard;
  // The category dialog on a stored category (edit) or for a new one under the parent (the new
  // id on OK).
  std::function<bool(int32_t classId)> editCategory;
  std::function<std::optional<int32_t>(int32_t parentId)> newCategory;
  // The import-or-export question: nullopt cancelled, -1 import, else the export layout.
  std::function<std::optional<int>()> askImportOrExport;
  std::function<void(const std::optional<std::wstring>& path)> importCards;
  std::function<void(int format)> exportCards;
  // The notes dialog; the command is off while none is registered.
  std::function<bool()> noteAvailable;
  std::function<void(CardInfo* card)> openNote;
  // WM_OPEN_SETTINGS to the main window.
  std::function<void(int page)> postOpenSettings;
  // Read each time: [ExtParam] EnableGroupMailSms, the main window's batch-dial button, its SMS module.
  std::function<bool()> groupMailSms, batchDialAvailable, smsModuleOn;
  // The messaging commands.
  std::function<void()> sendMail, sendSms, batchDial;
};

// What the commands change in the widgets beyond the model's view.
class ICardCommandView {
 public:
  virtual ~ICardCommandView() = default;
  // The text of the tree item carrying the id; empty when none does.
  virtual std::wstring TreeItemText(int32_t id) const = 0;
  // The id of the selected tree item; nullopt without a selection.
  virtual std::optional<int32_t> SelectedTreeId() const = 0;
  virtual void RemoveTreeItem(int32_t id) = 0;
  virtual void RemoveTreeChildren(int32_t id) = 0;
  virtual void RenameTreeItem(int32_t id, const std::wstring& name) = 0;
  // A new item (image 0) as the parent's last child; the children sorted when asked.
  virtual void InsertTreeItem(int32_t parentId, const std::wstring& name, int32_t id, bool sortChildren) = 0;
  virtual void SetSelectedCardRows(const std::vector<int>& rows) = 0;
  virtual int CardRowCount() const = 0;
  virtual void UpdateCardRow(int row, const ICardManagerView::CardRow& texts) = 0;
  // The control of a focus mode (0 tree, 1 card list, 2 call list) or the search edit takes the focus.
  virtual void FocusControl(int mode) = 0;
  virtual void FocusSearch() = 0;
  virtual std::wstring SearchText() const = 0;
};

struct CardMenuEntry {
  int id = 0;  // 0: a separator
  std::wstring text;
  bool enabled = true;
  bool operator==(const CardMenuEntry&) const = default;
};

class CardManagerCommands {
 public:
  static constexpr int kFocusControlSearch = 3;
  // The list menu's fixed positions.
  static constexpr int kListEditCategoryPosition = 1, kListRecoverPosition = 5, kListFirstCardPosition = 3,
                       kListLastCardPosition = 14;
  static constexpr size_t kCopyPreviewLimit = 640, kCopyPreviewCut = 512;

  CardManagerCommands(CardManagerModel& model, ICardManagerView& view, ICardCommandView& commandView,
                      CardManagerStores stores, CardCommandServices services);

  // A command id of the menus or the toolbar; false for one that is not the window's.
  bool OnCommand(int id, bool shiftHeld = false);

  void OnDelete(bool shiftHeld);
  bool ConfirmCardDelete(size_t count, bool recoverable);
  void OnDeleteAll(bool shiftHeld);
  void OnRecover();
  void OnNewCard();
  void OnEdit();
  void EditCategoryOfClickedRow();
  void OnNewCategory();
  void OnBackup();
  void OnSearch();
  void ChangeCardType(CardType type);
  void ToggleSubCategoryCards();
  void CopyCards(bool all);
  void SelectAll();
  void InvertSelection();
  void OpenNote();

  // The menus: the tree's for the item carrying the id (selecting it), the list's for the clicked
  // row (-1 none).
  std::vector<CardMenuEntry> TreeMenu(int32_t id);
  std::vector<CardMenuEntry> ListMenu(int row);
  // The base entries of the menus, before the run-time rules.
  static std::vector<CardMenuEntry> BaseTreeMenu();
  static std::vector<CardMenuEntry> BaseListMenu();

  // Every stored category, trashed ones too, by id: "%1$+4d,%2$+4d   [%3%]\n".
  std::wstring CategoryDump() const;
  void ShowCategoryDump() const;

  // Drag and drop inside the window.
  void BeginClassDrag(int32_t id);
  // False without a selected row.
  bool BeginCardDrag();
  bool dragging() const { return drag_ != Drag::None; }
  bool draggingCards() const { return drag_ == Drag::Cards; }
  bool draggingImported() const { return draggingImported_; }
  bool CanDrop(int32_t target) const;
  // The button went up over the item carrying the id (nullopt: outside the tree or none).
  void Drop(std::optional<int32_t> target, bool shiftHeld = false);
  // The drag ends without a drop.
  void EndDrag() { drag_ = Drag::None; }
  // The cards the drag carries (the selected rows', in row order).
  std::vector<CardInfo*> DraggedCards() const;

  // Ctrl+Shift+click keeps a cell; Ctrl+Shift+V writes it into the current card. False when there
  // was nothing to paste.
  void KeepCell(int column, const std::wstring& text);
  bool PasteKeptCell();

  bool showSubCategoryCards() const { return model_.showSubCategoryCards_; }
  // The window's services; tests replace some of them.
  CardCommandServices& services() { return services_; }

 private:
  enum class Drag { None, Class, Cards };
  bool Check(int32_t operation, const std::wstring& prompt) const;
  bool PhoneIdle() const;
  int Ask(const std::wstring& text, const std::wstring& caption, uint32_t style) const;
  void Purge();
  void DeleteCategory();
  void DeleteCards(bool shiftHeld);
  void EditCategory(int32_t classId);
  std::vector<CardInfo*> SelectedCards() const;
  void RemoveFromShown(const CardInfo* card);
  void MoveCards(int32_t target);
  void MoveClass(int32_t target);
  bool Flag(const std::function<bool()>& flag) const { return flag && flag(); }
  void AppendMessaging(std::vector<CardMenuEntry>& menu, bool listMenu) const;

  CardManagerModel& model_;
  ICardManagerView& view_;
  ICardCommandView& commandView_;
  CardManagerStores stores_;
  CardCommandServices services_;
  Drag drag_ = Drag::None;
  int32_t draggedClass_ = -1;
  bool draggingImported_ = false;
  std::optional<std::pair<int, std::wstring>> keptCell_;
};

#pragma once
// The rules of the contacts window without widgets: the category tree, the cards of the chosen
// category twenty to a page, the current card's name bar, numbers and call history, the player's
// recording of the chosen call, the toolbar's state, and how the window follows the card,
// category and call-log stores. The view shows what it is told and forwards the user's actions
// and its timers here.
#include <boost/signals2/connection.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/signals.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_info.h"
#include "shell/mini_player_face.h"
#include "ui/layout/list_pager.h"

class CallRegister;
class CallRegisterManager;
class CardManager;
class RecordingManager;

// The widgets, as the model drives them.
class ICardManagerView {
 public:
  virtual ~ICardManagerView() = default;

  // The category tree. Between BeginTreeRebuild and EndTreeRebuild the tree is filled through
  // ClassTree() and reports no selection change.
  virtual ICardClassTree& ClassTree() = 0;
  virtual void BeginTreeRebuild() = 0;
  virtual void EndTreeRebuild() = 0;
  // Selects the item carrying the id; the view reports the change (OnTreeSelectionChanged)
  // before it returns. False when no item carries it.
  virtual bool SelectTreeItem(int32_t id) = 0;
  virtual void ExpandTreeItem(int32_t id) = 0;

  struct CardRow {
    std::array<std::wstring, 3> texts;
    int image = 0;
  };
  // Replaces every row of the card list (none selected).
  virtual void ShowCardRows(const std::vector<CardRow>& rows) = 0;
  // Selects and focuses the row without scrolling; the list reports the change (OnCardItemChanged).
  virtual void SelectCardRow(int row) = 0;
  virtual int FocusedCardRow() const = 0;
  virtual std::vector<int> SelectedCardRows() const = 0;
  virtual void SetPageButtonsEnabled(bool on) = 0;
  virtual void SetPagerStatus(const std::wstring& text) = 0;

  // The name bar: the text on one of the backgrounds "bar.nameNOR", "bar.nameBlack", "bar.nameVIP".
  virtual void ShowNameBar(const std::wstring& name, const std::wstring& background) = 0;
  struct DetailValue {
    std::wstring value;
    std::wstring smsMark;
  };
  // The value and SMS-mark columns of the eleven detail items.
  virtual void ShowDetails(const std::array<DetailValue, 11>& items) = 0;

  struct CallRow {
    std::array<std::wstring, 5> texts;
    int image = 0;
  };
  // Replaces every row of the call list; highlightRow -1 for none.
  virtual void ShowCallRows(const std::vector<CallRow>& rows, int highlightRow) = 0;
  // Selects the row; the list reports the change (OnCallSelectionChanged).
  virtual void SelectCallRow(int row) = 0;
  virtual void DeselectCallRow(int row) = 0;
  virtual void SetCallHighlight(int row) = 0;

  struct ToolbarState {
    bool edit = false, recover = false, remove = false, removeAll = false;
    bool operator==(const ToolbarState&) const = default;
  };
  virtual void SetToolbarState(const ToolbarState& state) = 0;

  // Window timers: a restarted timer fires after ms and again until it is killed.
  virtual void RestartTimer(int id, int ms) = 0;
  virtual void KillTimer(int id) = 0;
};

// What the window asks of the main window.
struct CardManagerServices {
  // The SMS module is on ("ModuleButtons"); read each time.
  std::function<bool()> smsModuleOn;
  // Asks the phone logic to stop recording, before another recording plays.
  std::function<void()> wantRecordingStop;
  // The Edit command on a category (the category dialog); nothing when empty.
  std::function<void()> editCategory;
};

// The stores the window follows.
struct CardManagerStores {
  CardManager& cards;
  CardClassManager& classes;
  CallRegisterManager& callLog;
  // Null: no call shows a recording file.
  RecordingManager* recordings;
  CardEvents& cardEvents;
  CardClassEvents& classEvents;
  CallRegisterEvents& callEvents;
};

class CardManagerModel {
 public:
  static constexpr int kFocusTree = 0, kFocusCards = 1, kFocusCalls = 2;
  static constexpr int kTimerTreeDoubleClick = 2, kTimerRefresh = 4, kTimerRebuildTree = 5, kTimerCurrentRow = 6;
  static constexpr int kTreeDoubleClickMs = 20;
  static constexpr uint32_t kPageSize = 20;
  static constexpr uint32_t kCallRows = 200;
  static constexpr int kDetailItems = 11, kDetailRows = 6;
  // The card field of each detail item: item i lies in list i / 6, row i % 6.
  static constexpr std::array<int, kDetailItems> kDetailFields{
      kFieldOffice1,   kFieldOffice2, kFieldMobile1, kFieldMobile2, kFieldEmail, kFieldHomepage,
      kFieldExtension, kFieldHome,    kFieldFax,     kFieldMsn,     kFieldQq};
  // The first items that may carry the SMS mark.
  static constexpr int kSmsMarkItems = 7;

  // player may be null.
  CardManagerModel(ICardManagerView& view, CardManagerStores stores, CardManagerServices services,
                   IMiniPlayerFace* player);
  ~CardManagerModel();
  CardManagerModel(const CardManagerModel&) = delete;
  CardManagerModel& operator=(const CardManagerModel&) = delete;

  void SetPlayer(IMiniPlayerFace* player) { player_ = player; }

  void RebuildTree();
  // Rebuilds the tree with the category as the current one (after an import).
  void RebuildTreeSelecting(int32_t id) {
    category_ = id;
    RebuildTree();
  }
  void OnTreeSelectionChanged(int32_t id);
  // A double click on the tree item carrying the id.
  void OnTreeDoubleClick(int32_t id);
  void RefreshCards();
  void FillCardList(int action);
  void PreviousPage() { FillCardList(ListPager::kPrevious); }
  void NextPage() { FillCardList(ListPager::kNext); }
  void OnCardItemChanged();
  void SetCurrentRow(int row);
  void ShowCurrentCard();
  void FillCardDetails(const CardInfo& card);
  void FillCallHistory(const CardInfo& card);
  void OnCallSelectionChanged(int row);
  void ShowCallRecording();
  void OnPlayerNotify(uint32_t wParam, uint32_t lParam);
  void SetFocusMode(int mode);
  void UpdateToolbar();
  void UpdateTrashState();
  void OnTimer(int id);
  // Shows the card with the id: its category selected (the root when that is gone), its page and
  // its row. False when no card has the id or the category does not show it.
  bool ShowCard(uint32_t cardId);
  // The cards of the last search, shown under Search Result.
  void SetSearchResults(CardList results) { results_ = std::move(results); }

  // The row image of a card: 41 imported, 1 in the Trash, else blacklisted 4, normal 3, VIP 5.
  static int CardImage(const CardInfo& card);
  static std::wstring NameBarBackground(const CardInfo* card);
  // The number as the call list shows it: without the nation code when it is longer than the
  // internal numbers and starts with it.
  static std::string WithoutNationCode(const std::string& number, const std::string& nationCode, uint32_t insideLength);

  int32_t currentCategory() const { return category_; }
  int focusMode() const { return focusMode_; }
  int currentRow() const { return currentRow_; }
  int callRow() const { return callRow_; }
  bool selectionHasTrash() const { return selectionHasTrash_; }
  const CardInfo* currentCard() const { return card_; }
  const std::vector<CardInfo*>& shownCards() const { return shown_; }
  const std::vector<CardInfo*>& searchResults() const { return results_; }
  const std::vector<CallRegister*>& callRecords() const { return calls_; }
  // The cards of the rows of the page (the rows' item data).
  const std::vector<CardInfo*>& pageCards() const { return page_; }
  const CallRegister* playingRecord() const { return playing_; }
  const ListPager& pager() const { return pager_; }
  const CardManagerStores& stores() const { return stores_; }
  // Refreshes of the card list, for tests.
  uint64_t refreshCount() const { return refreshes_; }

 private:
  // The window's commands change the shown cards, the category and the clicked row.
  friend class CardManagerCommands;
  CardInfo* CardOfRow(int row);
  void OnCardsCleared();
  void OnCallLogCleared();

  ICardManagerView& view_;
  CardManagerStores stores_;
  CardManagerServices services_;
  IMiniPlayerFace* player_;

  int32_t category_ = -1;
  bool hasTreeItem_ = false;
  int clickedRow_ = -1;
  int currentRow_ = -1;
  int focusMode_ = kFocusTree;
  int callRow_ = -1;
  bool selectionHasTrash_ = false;
  bool showSubCategoryCards_ = true;
  std::vector<CardInfo*> shown_;
  std::vector<CardInfo*> results_;
  std::vector<CardInfo*> page_;
  std::vector<CallRegister*> calls_;
  CallRegister* playing_ = nullptr;
  CardInfo* card_ = nullptr;
  ListPager pager_;
  uint64_t refreshes_ = 0;
  std::vector<boost::signals2::scoped_connection> connections_;
};

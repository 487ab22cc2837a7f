#pragma once
// The rules of the call-history view, without widgets: the call log by category twenty rows to a
// page, the search, the selection with the mini player and the search bar following it, dialling,
// linking a card, deleting with the related recordings, and the export. The view shows what it is
// told and forwards the user's actions and its timers here.
#include <boost/signals2/connection.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "app/signals.h"
#include "mainwnd/mini_player_face.h"
#include "ui/layout/list_pager.h"

class CallRegister;
class CallRegisterManager;
class CardInfo;
class RecordingManager;

// What the call history needs of the main window and its neighbours.
class ICallHistoryServices {
 public:
  virtual ~ICallHistoryServices() = default;
  virtual bool IsPhoneBusy() = 0;
  virtual void ShowHomeModule() = 0;
  // Dials a number picked from a list; the tag is the card id of the entry.
  virtual bool DialListNumber(const std::string& number, int32_t tag) = 0;
  // Tells the user when the phone is not idle.
  virtual bool EnsurePhoneIdle() = 0;
  // Asks the phone logic to stop playback.
  virtual void StopPlayback() = 0;
  // Whether the contacts offer their card dialog for an entry; the link button stays disabled
  // without it.
  virtual bool CanLinkCards() const = 0;
  // Edits the entry's card or makes one for its number; the card, or null when the user cancelled.
  virtual CardInfo* OpenCardForCallRecord(PromptParent parent, CallRegister& record) = 0;
  // A modal dialog of the view begins (true) or ends (false): the main window holds it as its
  // current modal dialog meanwhile.
  virtual void SetModalDialogRunning(bool running) = 0;
};

// The widgets, as the presenter drives them.
class ICallHistoryView {
 public:
  virtual ~ICallHistoryView() = default;
  // Selects the tree item; the view reports the change (OnCategoryChanged) before it returns.
  virtual void SelectTreeItem(int index) = 0;
  virtual void SetColumnTitle(int column, const std::wstring& title) = 0;

  struct Row {
    std::array<std::wstring, 5> texts;
    int image = 0;
    bool bold = false;
  };
  // Replaces every row with redrawing off; no row selected, bold or highlighted but those given.
  virtual void ShowRows(const std::vector<Row>& rows, int highlightRow) = 0;
  virtual void SetHighlightRow(int row) = 0;
  // Selects and focuses the row; the list reports the change (OnItemChanged).
  virtual void SelectRow(int row) = 0;
  virtual void DeselectRow(int row) = 0;
  virtual int FocusedRow() const = 0;
  // Ascending.
  virtual std::vector<int> SelectedRows() const = 0;
  virtual std::wstring RowText(int row, int column) const = 0;
  virtual bool ListHasFocus() const = 0;
  virtual void FocusList() = 0;
  virtual bool IsShown() const = 0;

  virtual void SetPageButtonsEnabled(bool on) = 0;
  virtual void SetPageCaption(const std::wstring& text) = 0;
  // "ToolBar.LinkMan" and "ToolBar.Dial".
  virtual void SetLinkEnabled(bool on) = 0;
  virtual void SetDialEnabled(bool on) = 0;

  // Window timers: a restarted timer fires after ms and again until it is killed.
  virtual void RestartTimer(int id, int ms) = 0;
  virtual void KillTimer(int id) = 0;

  // The search bar.
  virtual int SearchFieldSelection() const = 0;
  virtual void SetSearchFieldSelection(int index) = 0;
  virtual std::wstring Keyword() const = 0;
  virtual void SetKeyword(const std::wstring& keyword) = 0;
  // Day numbers since 2000.
  virtual void Period(int& from, int& to) = 0;
  virtual int TypeSelection() const = 0;

  // The parent of message boxes.
  virtual PromptParent Parent() = 0;
};

class CallHistoryPresenter {
 public:
  static constexpr int kMissed = 0, kAnswered = 1, kDialed = 2, kStatistics = 3;
  static constexpr int kCategoryCount = 4;
  static constexpr int kTimerSeen = 0, kTimerRefresh = 1, kTimerSelection = 2;
  static constexpr int kSeenDelayMs = 3000;
  static constexpr int kPageSize = 20;
  static constexpr int kUnseenImage = 6;
  static constexpr int kFirstTypeImage = 7;  // + the type; also the tree's images by index
  static constexpr uint32_t kExportProtectionItem = 4;
  // The search bar's request for the keyword of the selection.
  static constexpr int kKeywordFromSelection = 2;

  // player may be null (no player to show recordings in); recordings may be null (no recordings
  // list: no entry shows one).
  CallHistoryPresenter(ICallHistoryView& view, ICallHistoryServices& services, CallRegisterManager& callLog,
                       CallRegisterEvents& events, RecordingManager* recordings, IMiniPlayerFace* player);
  ~CallHistoryPresenter();
  CallHistoryPresenter(const CallHistoryPresenter&) = delete;
  CallHistoryPresenter& operator=(const CallHistoryPresenter&) = delete;

  // The end of the dialog initialisation: Missed on its first page.
  void Start();
  void SetPlayer(IMiniPlayerFace* player) { player_ = player; }

  void SelectCategory(int index);
  void OnCategoryChanged(int index);
  void Refresh();
  void RebuildList(int action);
  void OnSelectionChanged();
  void OnItemChanged();
  // column: the column under the mouse (-1 none).
  void OnListDoubleClick(int column);
  // The old toolkit's virtual-key code.
  void OnListKeyDown(int virtualKey);
  void PreviousPage();
  void NextPage();
  void OnShowWindow(bool shown);
  void OnTimer(int id);
  void DialSelected();
  void LinkCard();
  void DeleteSelected();
  void DeleteAll();
  void Search();
  int OnSearchBarRequest(int code);
  int OnPlayerNotify(uint32_t wParam, uint32_t lParam);
  int FindNextWithRecording(int start, bool forward) const;
  void ExportCsv();

  // The row texts and the image of an entry. A recording id that names no recording is cleared.
  ICallHistoryView::Row BuildRowTexts(CallRegister& record) const;

  // The keyword a selected number gives: without the nation code when the number is longer than
  // the internal numbers and starts with it.
  static std::wstring KeywordOfNumber(const std::string& number, const std::string& nationCode, int insideLength);
  // The keyword the search bar takes from a row's name text ("name(number)") by search field.
  static std::wstring KeywordOfRowText(const std::wstring& text, int searchField, const CardInfo* card);
  // The translated name of a category.
  static std::wstring CategoryName(int index);

  int currentCategory() const { return category_; }
  int selectedRow() const { return selectedRow_; }
  const std::vector<CallRegister*>& shownRecords() const { return shown_; }
  const std::vector<CallRegister*>& searchResults() const { return results_; }
  const std::vector<CallRegister*>& pageRecords() const { return page_; }
  const ListPager& pager() const { return pager_; }
  const CallRegister* playingRecord() const { return playing_; }
  const CardInfo* selectedCard() const { return card_; }
  // Rebuilds of the list, for tests and the benchmark.
  uint64_t rebuildCount() const { return rebuilds_; }

 private:
  CallRegister* SelectedRecord() const;
  void OnCleared();
  void OnRemoved(const CallRegister* entry);
  void HandleSelectionTimer();
  // Deletes the entries with the ids, from the first given; skips any that is gone meanwhile.
  void DeleteByIds(const std::vector<uint32_t>& ids);

  ICallHistoryView& view_;
  ICallHistoryServices& services_;
  CallRegisterManager& callLog_;
  RecordingManager* recordings_;
  IMiniPlayerFace* player_;

  int category_ = -1;
  std::vector<CallRegister*> shown_;
  std::vector<CallRegister*> results_;
  // The records of the rows of the page (the rows' item data).
  std::vector<CallRegister*> page_;
  ListPager pager_;
  int selectedRow_ = -1;
  CardInfo* card_ = nullptr;
  CallRegister* playing_ = nullptr;
  uint64_t rebuilds_ = 0;
  std::vector<boost::signals2::scoped_connection> connections_;
};

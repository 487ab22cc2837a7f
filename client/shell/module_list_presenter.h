#pragma once
// What the twin record views (call history, recordings) share, without widgets: a category's
// records twenty rows to a page, the three window timers (seen, refresh, selection), the
// selection following the focused row, the player's notices with stepping to another record,
// and delete runs that take the records' ids before the first question. A presenter derives
// from ModuleListPresenter<Record> and adds its own columns, buttons and commands.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "app/datetime.h"
#include "app/message_box.h"
#include "shell/mini_player_face.h"
#include "ui/layout/list_pager.h"

// The widgets of a record view as its presenter drives them.
class IModuleListView {
 public:
  virtual ~IModuleListView() = default;
  // Selects the tree item; the view reports the change (OnCategoryChanged) before it returns.
  virtual void SelectTreeItem(int index) = 0;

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

  // Window timers: a restarted timer fires after ms and again until it is killed.
  virtual void RestartTimer(int id, int ms) = 0;
  virtual void KillTimer(int id) = 0;

  // The search bar. The search field is the chosen entry's field number (its item data).
  virtual int SearchFieldSelection() const = 0;
  virtual void SetSearchFieldSelection(int field) = 0;
  virtual std::wstring Keyword() const = 0;
  virtual void SetKeyword(const std::wstring& keyword) = 0;
  // Day numbers since 2000.
  virtual void Period(int& from, int& to) = 0;
  virtual int TypeSelection() const = 0;

  // The parent of message boxes.
  virtual PromptParent Parent() = 0;
};

// A record's time in its row: "yy-mm-dd hh:mm".
inline std::wstring FormatListTime(const DateTimeInfo& time) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%02d-%02d-%02d %02d:%02d", time.year % 100, time.month, time.day, time.hour, time.minute);
  return text;
}

template <typename Record>
class ModuleListPresenter {
 public:
  static constexpr int kStatistics = 3;
  static constexpr int kTimerSeen = 0, kTimerRefresh = 1, kTimerSelection = 2;
  static constexpr int kSeenDelayMs = 3000;
  static constexpr int kPageSize = 20;
  // The Delete key's virtual-key code.
  static constexpr int kDeleteKey = 46;

  ModuleListPresenter(const ModuleListPresenter&) = delete;
  ModuleListPresenter& operator=(const ModuleListPresenter&) = delete;

  void SetPlayer(IMiniPlayerFace* player) { player_ = player; }

  void SelectCategory(int index) {
    view_.SelectTreeItem(index);
    RebuildList(ListPager::kFirst);
  }
  // The shown records again: the search results in Statistics, else the category's query.
  void Refresh() {
    if (category_ == kStatistics)
      shown_ = results_;
    else if (category_ >= 0)
      shown_ = Query(category_);
    else
      shown_.clear();
    RebuildList(ListPager::kCurrent);
  }
  void RebuildList(int action);
  // The list reported a changed item: the selection handling runs once the changes are over.
  void OnItemChanged() {
    view_.KillTimer(kTimerSelection);
    view_.RestartTimer(kTimerSelection, 1);
  }
  void PreviousPage() {
    if (pager_.pageCount() > 1) RebuildList(ListPager::kPrevious);
  }
  void NextPage() {
    if (pager_.pageCount() > 1) RebuildList(ListPager::kNext);
  }
  void OnShowWindow(bool) {
    view_.KillTimer(kTimerSeen);
    view_.RestartTimer(kTimerSeen, kSeenDelayMs);
  }
  void OnTimer(int id) {
    view_.KillTimer(id);
    if (id == kTimerSeen)
      OnSeenTimer();
    else if (id == kTimerRefresh)
      Refresh();
    else if (id == kTimerSelection)
      HandleSelectionTimer();
  }

  int currentCategory() const { return category_; }
  int selectedRow() const { return selectedRow_; }
  const std::vector<Record*>& shownRecords() const { return shown_; }
  const std::vector<Record*>& searchResults() const { return results_; }
  const std::vector<Record*>& pageRecords() const { return page_; }
  const ListPager& pager() const { return pager_; }
  const Record* playingRecord() const { return playing_; }
  // Rebuilds of the list, for tests and the benchmark.
  uint64_t rebuildCount() const { return rebuilds_; }

 protected:
  explicit ModuleListPresenter(IModuleListView& view, IMiniPlayerFace* player) : view_(view), player_(player) {
    pager_.SetPageSize(kPageSize);
  }
  virtual ~ModuleListPresenter() = default;

  // The records of a category other than Statistics, newest first.
  virtual std::vector<Record*> Query(int category) = 0;
  virtual IModuleListView::Row RowOf(Record& record) const = 0;
  // Marks the rows of the page (its first index in the whole list) that are new to the user.
  virtual void MarkUnheard(std::vector<IModuleListView::Row>& rows, uint32_t first) const = 0;
  // The rows were replaced and a row is about to be selected again.
  virtual void OnRowsReplaced() {}
  virtual void OnSeenTimer() = 0;
  // The selection handling found a new selected row (selectedRow_ holds it).
  virtual void OnNewSelectedRow() = 0;
  // The end of the selection handling, before the seen timer is restarted.
  virtual void AfterSelectionHandling(bool /*newRow*/) {}
  virtual void OnSelectionChanged() = 0;

  Record* SelectedRecord() const {
    if (selectedRow_ < 0 || static_cast<size_t>(selectedRow_) >= page_.size()) return nullptr;
    return page_[static_cast<size_t>(selectedRow_)];
  }
  // The list the player steps through: the search results in Statistics, else the shown records.
  const std::vector<Record*>& PlayList() const { return category_ == kStatistics ? results_ : shown_; }

  // Playing began or ended; false for the other notices.
  bool NotePlaying(uint32_t lParam) {
    if (lParam == player_notice::kPlayingStarted) {
      playing_ = SelectedRecord();
      view_.SetHighlightRow(playing_ ? selectedRow_ : -1);
      return true;
    }
    if (lParam == player_notice::kPlayingStopped) {
      view_.SetHighlightRow(-1);
      playing_ = nullptr;
      return true;
    }
    return false;
  }
  // Stops a running recording, brings the record at the index of the play list onto the page,
  // selects it and plays it.
  void PlayAt(uint32_t index) {
    if (player_) player_->RequestRecordingStop();
    uint32_t offset = 0;
    const uint32_t page = pager_.PageOf(index, offset);
    if (page != pager_.currentPage()) {
      pager_.SetCurrentPage(page);
      RebuildList(ListPager::kCurrent);
      view_.DeselectRow(0);
    }
    view_.DeselectRow(selectedRow_);
    selectedRow_ = static_cast<int>(offset);
    view_.SelectRow(selectedRow_);
    OnSelectionChanged();
    AfterStep();
    if (player_) player_->RequestPlayStart();
  }
  // After PlayAt selected another record, before it plays.
  virtual void AfterStep() {}

  // The search's records become Statistics: on its first page, or selected when elsewhere.
  void ShowSearchResults(std::vector<Record*> results) {
    results_ = std::move(results);
    if (category_ == kStatistics) {
      pager_.SetCurrentPage(0);
      Refresh();
    } else {
      SelectCategory(kStatistics);
    }
  }

  // The ids of the selected rows' records, from the last selected row to the first; taken before
  // a deleter asks anything, since its questions run a nested loop in which the list may be
  // rebuilt or the records dropped.
  std::vector<uint32_t> SelectedIds() {
    std::vector<uint32_t> ids;
    const std::vector<int> rows = view_.SelectedRows();
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
      // The row's own record (its item data), which a record gone meanwhile has left empty.
      if (*row < 0 || static_cast<size_t>(*row) >= page_.size()) continue;
      if (const Record* record = page_[static_cast<size_t>(*row)]) ids.push_back(record->id);
    }
    return ids;
  }
  // Every shown record's id, the last first.
  std::vector<uint32_t> ShownIds() const {
    std::vector<uint32_t> ids;
    ids.reserve(shown_.size());
    for (auto record = shown_.rbegin(); record != shown_.rend(); ++record) ids.push_back((*record)->id);
    return ids;
  }
  // Deletes the records with the ids in order; one gone meanwhile (lookUp gives null) is skipped,
  // the first refusal ends the run, and each deletion marks the records modified.
  template <typename LookUp, typename Delete, typename MarkModified>
  static void RunDeletion(const std::vector<uint32_t>& ids, LookUp lookUp, Delete deleteOne, MarkModified mark) {
    for (uint32_t id : ids) {
      Record* record = lookUp(id);
      if (!record) continue;
      if (!deleteOne(record)) break;
      mark();
    }
  }

  IModuleListView& view_;
  IMiniPlayerFace* player_;
  int category_ = -1;
  std::vector<Record*> shown_;
  std::vector<Record*> results_;
  // The records of the rows of the page (the rows' item data).
  std::vector<Record*> page_;
  ListPager pager_;
  int selectedRow_ = -1;
  Record* playing_ = nullptr;
  uint64_t rebuilds_ = 0;

 private:
  void HandleSelectionTimer() {
    const int focused = view_.FocusedRow();
    const bool newRow = focused != selectedRow_;
    if (newRow) {
      selectedRow_ = focused;
      OnNewSelectedRow();
    }
    AfterSelectionHandling(newRow);
    view_.RestartTimer(kTimerSeen, kSeenDelayMs);
  }
};

template <typename Record>
void ModuleListPresenter<Record>::RebuildList(int action) {
  ++rebuilds_;
  const int remembered = selectedRow_;
  pager_.SetItemCount(static_cast<uint32_t>(shown_.size()));
  uint32_t first = 0, end = 0;
  pager_.Navigate(first, end, action);
  view_.SetPageButtonsEnabled(pager_.pageCount() > 1);

  std::vector<IModuleListView::Row> rows;
  page_.clear();
  int highlight = -1;
  for (uint32_t i = first; i < end && i < shown_.size(); ++i) {
    Record* record = shown_[i];
    if (record == playing_) highlight = static_cast<int>(rows.size());
    rows.push_back(RowOf(*record));
    page_.push_back(record);
  }
  MarkUnheard(rows, first);
  view_.ShowRows(rows, highlight);

  const int n = static_cast<int>(rows.size());
  if (n == 0) {
    // The player and the search bar follow the empty selection.
    view_.RestartTimer(kTimerSelection, 1);
  } else {
    const int row = std::min(remembered < 1 ? 0 : remembered, n - 1);
    selectedRow_ = -1;
    OnRowsReplaced();
    view_.SelectRow(row);
  }
  std::wstring caption;
  pager_.FormatStatus(caption, L"");
  view_.SetPageCaption(caption);
}

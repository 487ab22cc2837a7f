/*
 * Decides what the recordings page lists, which buttons are enabled and what the search bar and
 * player hold. A category choice or a search picks the recordings, and BuildRowTexts turns each
 * into a row. A click only arms a timer; the selection handlers later load the player, the card
 * and the search bar. Model signals mostly arm a refresh timer, but clearing and removal drop
 * pointers at once, because results_, selected_, shown_, page_ and playing_ point at recordings
 * the manager frees.
 */
#include "media/dialogs/recordings_presenter.h"

#include <algorithm>

#include "app/language.h"
#include "app/password_gates.h"
#include "app/phone_text.h"
#include "media/dialogs/call_history_presenter.h"
#include "media/dialogs/recording_rename.h"
#include "media/records/call_log_cards.h"
#include "media/records/call_register.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording.h"
#include "media/records/recording_manager.h"
#include "media/records/relative_deleter.h"
#include "shell/module_dlg_base.h"

namespace {

// CategoryName looks names up by category number, so the order here must follow that numbering.
constexpr TextId kCategoryIds[RecordingsPresenter::kCategoryCount] = {
    MessageId("Memo Recording"), MessageId("Call Recording"), MessageId("Self Recording"), MessageId("Statistics")};

// What lies inside the last parentheses of a "name(number)" text, without the closing one; the
// whole text without them.
std::wstring NumberInParentheses(const std::wstring& text) {
  // The last parenthesis counts, so "Ann (Office)(555)" gives "555". The final character is cut
  // whatever it is, and a text that ends in "(" gives an empty string.
  const size_t open = text.rfind(L'(');
  if (open == std::wstring::npos) return text;
  std::wstring after = text.substr(open + 1);
  if (!after.empty()) after.pop_back();
  return after;
}

}  // namespace

RecordingsPresenter::RecordingsPresenter(IRecordingsView& view, IRecordingsServices& services,
                                         RecordingManager& recordings, RecordingEvents& events,
                                         CallRegisterManager& callLog, CallRegisterEvents& callLogEvents,
                                         IMiniPlayerFace* player)
    : ModuleListPresenter<Recording>(view, player),
      recordingsView_(view),
      services_(services),
      recordings_(recordings),
      callLog_(callLog) {
  // The list never rebuilds inside a model signal: the signal arms the refresh timer.
  connections_.emplace_back(events.Loaded.connect([this] { view_.RestartTimer(kTimerRefresh, 1); }));
  // Cleared and Removed are handled directly and not through the timer, as the recordings are
  // freed once the signal is over.
  connections_.emplace_back(events.Cleared.connect([this] { OnCleared(); }));
  connections_.emplace_back(events.Removed.connect([this](const Recording* recording) { OnRemoved(recording); }));
  connections_.emplace_back(events.Changed.connect([this](const Recording* recording) { OnChanged(recording); }));
  // A new or finished recording brings its category into view.
  auto show = [this](const Recording* recording) {
    // A recording's type is also the number of its category.
    if (recording) SelectCategory(recording->type);
  };
  connections_.emplace_back(events.Added.connect(show));
  connections_.emplace_back(events.Updated.connect(show));
  // The caller of a recording in progress is named as soon as the line gives the number.
  connections_.emplace_back(callLogEvents.Loaded.connect([this] { OnCallLogChanged(nullptr); }));
  // The entry is passed on so that only a page showing a recording of that call is refreshed;
  // Loaded passes null, which stands for any call.
  connections_.emplace_back(
      callLogEvents.Changed.connect([this](const CallRegister* entry) { OnCallLogChanged(entry); }));
}

RecordingsPresenter::~RecordingsPresenter() = default;

void RecordingsPresenter::Start() {
  recordingsView_.SetExportEnabled(services_.CanExportRecordings());
  recordingsView_.SetRenameEnabled(false);
  recordingsView_.SetLinkEnabled(false);
  // No category has this number, so OnCategoryChanged cannot take kMemo for the one already shown
  // and skip the first refresh.
  category_ = -1;
  SelectCategory(kMemo);
  view_.FocusList();
}

// A number outside the categories gives an empty name.
std::wstring RecordingsPresenter::CategoryName(int index) {
  if (index < 0 || index >= kCategoryCount) return {};
  return Translate(kCategoryIds[index]);
}

// The types have consecutive images in type order; Statistics has one of its own.
int RecordingsPresenter::TreeImage(int index) {
  return index == kStatistics ? kStatisticsImage : kFirstTypeImage + index;
}

std::vector<std::wstring> RecordingsPresenter::TypeNames() {
  return {Translate("All"), Translate("Memo Recording"), Translate("Call Recording"), Translate("Self Recording")};
}

// Turns a place in TypeNames into a recording type. "All" and no selection give -1, and "Call
// Recording" at index 2 gives type 1.
int RecordingsPresenter::TypeOfSelection(int typeIndex) { return typeIndex <= 0 ? -1 : typeIndex - 1; }

// Self recordings have no caller, so only the name is offered beside "All". Each label carries its
// RecordingSearchField number, which Search casts back, so the place in the list does not matter.
std::vector<std::pair<std::wstring, int>> RecordingsPresenter::SearchFields(int typeIndex) {
  if (typeIndex == kSelfTypeIndex)
    return {{Translate("All"), kRecordingSearchAll}, {Translate("Recording Name"), kRecordingSearchName}};
  return {{Translate("All"), kRecordingSearchAll},
          {Translate("FullName"), kRecordingSearchFullName},
          {Translate("Phone"), kRecordingSearchPhone},
          {Translate("Company"), kRecordingSearchCompany},
          {Translate("Recording Name"), kRecordingSearchName}};
}

void RecordingsPresenter::OnCategoryChanged(int index) {
  // The selection is dropped even when the category stays the same.
  selected_.clear();
  if (index == category_) return;
  category_ = index;
  // The old page number belongs to another list, so the new category opens at its first page.
  pager_.SetCurrentPage(0);
  Refresh();
}

std::vector<Recording*> RecordingsPresenter::Query(int category) {
  return recordings_.QueryRecordings(static_cast<int8_t>(category));
}

// A callRegisterId of 0 means no linked call. The result may be null, also for a null recording,
// so callers can pass SelectedRecord() straight in but must test what they get.
CallRegister* RecordingsPresenter::EntryOf(const Recording* recording) const {
  if (!recording || recording->callRegisterId == 0) return nullptr;
  return callLog_.FindRecord(static_cast<uint32_t>(recording->callRegisterId));
}

IModuleListView::Row RecordingsPresenter::BuildRowTexts(const Recording& recording) const {
  IModuleListView::Row row;
  row.image = kFirstTypeImage + recording.type;
  const PathBuffer file = recordings_.GetRecordingFilePath(recording);
  row.texts[kNameColumn] = file.IsEmpty() ? Translate("Missing recording file") : file.BaseName();
  // Tested before the call lookup, so a self recording shows its own label and never "Unknown
  // Number".
  if (recording.type == kRecordingSelf) {
    row.texts[kCallerColumn] = Translate("Self Recording");
  } else if (CallRegister* entry = EntryOf(&recording)) {
    row.texts[kCallerColumn] = CallRegister::GetDisplayName(entry, true, false);
  } else {
    row.texts[kCallerColumn] = Translate("Unknown Number");
  }
  // Places 2 and 3 are the date and duration columns, as the dialog inserts them.
  row.texts[2] = FormatListTime(recording.time);
  row.texts[3] = FormatDuration(recording.duration);
  return row;
}

void RecordingsPresenter::MarkUnheard(std::vector<IModuleListView::Row>& rows, uint32_t first) const {
  // The newest memos not yet heard.
  const uint32_t unheard = RecordingManager::UnheardMemoCount;
  if (category_ != kMemo || unheard <= first) return;
  // first is the list index of the page's top row. With 12 unheard memos and a page from index 10,
  // rows 0 and 1 turn bold and row 2 does not, as 10 + 2 is no longer below 12.
  for (size_t row = 0; row < rows.size() && first + row < unheard; ++row) rows[row].bold = true;
}

void RecordingsPresenter::OnSeenTimer() {
  // Memos count as heard only while their category is on screen; otherwise they would lose their
  // bold rows without having been shown.
  if (category_ == kMemo && view_.IsShown()) recordings_.MarkMemosHeard();
}

void RecordingsPresenter::OnNewSelectedRow() {
  OnSelectionChanged();
  const Recording* recording = SelectedRecord();
  recordingsView_.SetRenameEnabled(recording != nullptr);
  const CallRegister* entry = EntryOf(recording);
  // The null test comes first because the number is read from the entry. The result is kept for
  // OnListDoubleClick, which opens a card only when the button would.
  linkEnabled_ =
      entry && services_.CanLinkCards() && IsCallableNumber(UpperAnsiCopyOfAnsi(std::string(entry->Number())));
  recordingsView_.SetLinkEnabled(linkEnabled_);
}

void RecordingsPresenter::AfterSelectionHandling(bool newRow) {
  // clicked_ is the column of the last click and applied_ the one the search bar follows. Clicking
  // the same column of the same row again leaves the bar alone, so a keyword typed there survives.
  if (clicked_ != applied_) {
    applied_ = clicked_;
    SyncSearchBar();
  } else if (newRow) {
    SyncSearchBar();
  }
}

void RecordingsPresenter::OnSelectionChanged() {
  // Reset first, so a recording without a call does not keep the card of the row before.
  card_ = nullptr;
  Recording* recording = SelectedRecord();
  if (player_) {
    if (recording) {
      const PathBuffer file = recordings_.GetRecordingFilePath(*recording);
      player_->SetRecording(file.ToWString(), file.BaseName(), recording->duration);
    } else {
      // With nothing selected the player is emptied, so it cannot play the previous recording.
      player_->SetRecording(L"", L"", 0);
    }
  }
  if (const CallRegister* entry = EntryOf(recording)) card_ = call_log_cards::FindById(entry->cardId);
  selected_.clear();
  // The row numbers come from the view and may not fit page_, hence the range check. A slot is
  // null when OnRemoved has dropped its recording.
  for (int row : view_.SelectedRows()) {
    if (row >= 0 && static_cast<size_t>(row) < page_.size() && page_[static_cast<size_t>(row)])
      selected_.push_back(page_[static_cast<size_t>(row)]);
  }
}

void RecordingsPresenter::SyncSearchBar() {
  // In Statistics the bar follows the selection only while the list has the focus, so work in the
  // bar itself is not overwritten.
  if (category_ == kStatistics && !view_.ListHasFocus()) return;
  if (!SelectedRecord()) {
    view_.SetSearchFieldSelection(kRecordingSearchAll);
    view_.SetKeyword(L"");
    return;
  }
  // After a click on the caller column the bar searches by phone: a row text "Ann(555)" gives the
  // keyword "555". Otherwise, and for self recordings, it searches by recording name.
  if (applied_ == kCallerColumn && category_ != kSelf) {
    view_.SetSearchFieldSelection(kRecordingSearchPhone);
    view_.SetKeyword(NumberInParentheses(view_.RowText(selectedRow_, kCallerColumn)));
  } else {
    view_.SetSearchFieldSelection(kRecordingSearchName);
    view_.SetKeyword(view_.RowText(selectedRow_, kNameColumn));
  }
}

void RecordingsPresenter::OnListClick(int column) {
  // Only noted here; the timer leads to AfterSelectionHandling, which compares it with applied_.
  clicked_ = column;
  view_.KillTimer(kTimerSelection);
  view_.RestartTimer(kTimerSelection, 1);
}

void RecordingsPresenter::OnListDoubleClick(int column) {
  Recording* recording = SelectedRecord();
  if (!recording) return;
  // The caller column opens the card when linking is enabled. In other cases the double click
  // plays the recording, or stops it if it is the one playing.
  if (column == kCallerColumn && EntryOf(recording) && linkEnabled_) {
    LinkCard();
    view_.FocusList();
    return;
  }
  // Loads the player now, as the timer armed by a click may not have fired yet and the player
  // could still hold another recording.
  OnSelectionChanged();
  if (recording == playing_) {
    services_.StopPlayback();
    return;
  }
  if (player_ && player_->HasPlayable()) player_->RequestPlayStart();
  view_.FocusList();
}

void RecordingsPresenter::OnListKeyDown(int virtualKey) {
  if (virtualKey == kDeleteKey) DeleteSelected();
}

void RecordingsPresenter::LinkCard() {
  // The conditions are checked again here and not taken from linkEnabled_, since they may have
  // changed after the row was selected.
  if (selectedRow_ < 0 || category_ == kSelf || shown_.empty()) return;
  const Recording* recording = SelectedRecord();
  if (!recording || recording->type == kRecordingSelf) return;
  CallRegister* entry = EntryOf(recording);
  if (!entry || !services_.CanLinkCards()) return;
  // The caller texts may change with the card, so the current page is built again.
  if (services_.OpenCardForCallRecord(view_.Parent(), *entry)) RebuildList(ListPager::kCurrent);
}

void RecordingsPresenter::RenameRecording() {
  Recording* recording = SelectedRecord();
  if (!recording) {
    ShowMessageBox(view_.Parent(), Translate("No recording file selected"), Translate("Notice"),
                   msgbox::kOk | msgbox::kIconWarning);
    return;
  }
  if (!services_.EnsurePhoneIdle()) return;
  if (!CheckModuleAccess(view_.Parent(), kOperationRenameRecording, std::wstring())) return;
  const int row = selectedRow_;
  // The id is kept because the pointer may no longer be valid once the dialog has run; it also
  // tells whether the same recording is still selected afterwards.
  const uint32_t id = recording->id;
  RecordingRenameServices rename;
  // Returning nothing counts as a cancel, so RenameRecordingFile leaves without touching its
  // reference to a recording that may be gone.
  rename.ask = [this, id, recording](const std::wstring& name) {
    services_.SetModalDialogRunning(true);
    std::optional<std::wstring> answer = services_.AskRecordingName(view_.Parent(), name);
    services_.SetModalDialogRunning(false);
    // The dialog's loop may have deleted the recording or dropped the list: nothing to rename then.
    if (recordings_.FindRecording(static_cast<int32_t>(id)) != recording) return std::optional<std::wstring>();
    return answer;
  };
  rename.move = MoveRecordingFile;
  if (!RenameRecordingFile(recordings_, *recording, view_.RowText(row, kNameColumn), view_.Parent(), rename)) return;
  // The dialog's loop may have rebuilt the page meanwhile.
  if (SelectedRecord() && SelectedRecord()->id == id)
    recordingsView_.SetRowText(selectedRow_, kNameColumn, SelectedRecord()->GetCustomName());
  // Hands the player the new path and name. SyncSearchBar comes last because it reads the row text
  // that was just replaced.
  OnSelectionChanged();
  SyncSearchBar();
}

void RecordingsPresenter::DeleteSelected() { DeleteByIds(SelectedIds()); }

void RecordingsPresenter::DeleteAll() { DeleteByIds(ShownIds()); }

void RecordingsPresenter::DeleteByIds(const std::vector<uint32_t>& ids) {
  if (ids.empty()) return;
  // The lambda below holds this local by reference, so it must not be called after the function
  // returns.
  RecordingDeleter deleter(
      static_cast<int>(ids.size()), [this] { return services_.EnsurePhoneIdle(); }, recordings_, callLog_,
      view_.Parent());
  // Each id is looked up when its turn comes, since a pointer collected beforehand could point at
  // a recording already freed.
  RunDeletion(
      ids, [this](uint32_t id) { return recordings_.FindRecording(static_cast<int32_t>(id)); },
      [&deleter](Recording* recording) { return deleter.Delete(recording); }, [this] { recordings_.MarkModified(); });
}

void RecordingsPresenter::OpenExportDialog() {
  if (!services_.CanExportRecordings()) return;
  RecordingExportSource source;
  // Functions instead of ready lists: each call copies the list as it is then, without recordings
  // that OnRemoved or OnCleared dropped while the export dialog was open.
  source.searchResults = [this] { return results_; };
  source.selected = [this] { return selected_; };
  source.clearSelected = [this] { selected_.clear(); };
  services_.SetModalDialogRunning(true);
  services_.ExportRecordings(view_.Parent(), category_, source);
  services_.SetModalDialogRunning(false);
}

void RecordingsPresenter::Search() {
  int from = 0, to = 0;
  view_.Period(from, to);
  const auto field = static_cast<RecordingSearchField>(view_.SearchFieldSelection());
  // The type comes from the search bar and not from category_, so a search can cover other
  // categories than the one shown.
  const int type = TypeOfSelection(view_.TypeSelection());
  ShowSearchResults(recordings_.SearchRecordings(static_cast<int8_t>(type), from, to, field, view_.Keyword()));
}

// The type choice decides which fields make sense, so a type change fills them again. A request
// for a keyword without a selected recording does nothing.
int RecordingsPresenter::OnSearchBarRequest(int code) {
  if (code == 0) {
    Search();
  } else if (code == kTypeChanged) {
    recordingsView_.SetSearchFields(SearchFields(view_.TypeSelection()));
  } else if (code == kKeywordFromSelection && SelectedRecord()) {
    // By the chosen field itself, not its place: the self recordings' list has two entries.
    const int field = view_.SearchFieldSelection();
    if (field == kRecordingSearchName)
      view_.SetKeyword(view_.RowText(selectedRow_, kNameColumn));
    else
      view_.SetKeyword(
          CallHistoryPresenter::KeywordOfRowText(view_.RowText(selectedRow_, kCallerColumn), field, card_));
  }
  return 0;
}

int RecordingsPresenter::OnPlayerNotify(uint32_t wParam, uint32_t lParam) {
  // A notice that NotePlaying takes goes no further, so it cannot start another recording.
  if (NotePlaying(lParam)) return 0;
  if (lParam == player_notice::kRecordingStarted) {
    services_.ShowRecordingsModule();
    return 0;
  }
  const std::vector<Recording*>& list = PlayList();
  // Without this the upper bound below would be -1.
  if (list.empty()) return 0;
  // The row counts within the page, the play list over all pages. With no row selected the index
  // starts at -1, so kNext reaches item 0.
  int index = selectedRow_ >= 0 ? static_cast<int>(pager_.ToItemIndex(static_cast<uint32_t>(selectedRow_))) : -1;
  if (wParam == player_notice::kPrevious)
    --index;
  else if (wParam == player_notice::kNext)
    ++index;
  ClampOrWrap(index, 0, static_cast<int>(list.size()) - 1, true);
  PlayAt(static_cast<uint32_t>(index));
  return 0;
}

void RecordingsPresenter::OnCleared() {
  // The recordings are freed right after: no row, search result or playing recording may point
  // at them.
  results_.clear();
  selected_.clear();
  shown_.clear();
  playing_ = nullptr;
  card_ = nullptr;
  // page_ still points at the recordings, so it is rebuilt here and not left to the timer.
  RebuildList(ListPager::kCurrent);
}

void RecordingsPresenter::OnRemoved(const Recording* recording) {
  if (!recording) {
    results_.clear();
    selected_.clear();
    return;
  }
  // Drops the pointer from a list; the recording itself is not touched.
  auto drop = [recording](std::vector<Recording*>& list) {
    list.erase(std::remove(list.begin(), list.end(), recording), list.end());
  };
  drop(results_);
  drop(selected_);
  // The recording is freed after this signal; the page keeps its rows until the refresh timer rebuilds it.
  drop(shown_);
  // The slot becomes null and is not erased, so the later rows keep their numbers and still match
  // the view. The const_cast only gives the pointer the type page_ holds.
  std::replace(page_.begin(), page_.end(), const_cast<Recording*>(recording), static_cast<Recording*>(nullptr));
  if (playing_ == recording) playing_ = nullptr;
}

void RecordingsPresenter::OnChanged(const Recording* recording) {
  // A change to a type that is not on screen needs no refresh; Statistics refreshes for each type,
  // and so does a null recording.
  if (recording && recording->type != category_ && category_ != kStatistics) return;
  view_.RestartTimer(kTimerRefresh, 1);
}

void RecordingsPresenter::OnCallLogChanged(const CallRegister* entry) {
  // Looks only at the page, as other rows are built when they are shown. Null slots and recordings
  // without a call are skipped; a null entry matches any recording with a call.
  const bool shown = std::any_of(page_.begin(), page_.end(), [entry](const Recording* recording) {
    return recording && recording->callRegisterId != 0 &&
           (!entry || static_cast<uint32_t>(recording->callRegisterId) == entry->id);
  });
  if (shown) view_.RestartTimer(kTimerRefresh, 1);
}

/*
 * Drives the call-history list from the call log and turns the user's actions into playback,
 * dialling, card links, deletion, search and export. A category change or a search fills the list
 * with pointers to call-log entries, and a new selection then feeds the mini player, the search
 * bar and the buttons. Those pointers belong to the log, so its signals either arm a refresh timer
 * or drop them at once. Deletion works from ids, and export copies the list only after its file
 * dialog has closed, because entries may vanish meanwhile.
 */
#include "media/dialogs/call_history_presenter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

#include "app/datetime.h"
#include "app/file_picker.h"
#include "app/language.h"
#include "app/password_gates.h"
#include "app/phone_text.h"
#include "app/settings.h"
#include "app/text.h"
#include "media/dialogs/call_history_export.h"
#include "media/records/call_log_cards.h"
#include "media/records/call_register.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording.h"
#include "media/records/recording_manager.h"
#include "media/records/relative_deleter.h"
#include "platform/codepage/codepage.h"
#include "shell/module_dlg_base.h"

namespace cp = platform::codepage;

namespace {

constexpr TextId kCategoryIds[CallHistoryPresenter::kCategoryCount] = {MessageId("Missed"), MessageId("Answered"),
                                                                       MessageId("Dialed"), MessageId("Statistics")};

}  // namespace

CallHistoryPresenter::CallHistoryPresenter(ICallHistoryView& view, ICallHistoryServices& services,
                                           CallRegisterManager& callLog, CallRegisterEvents& events,
                                           RecordingManager* recordings, IMiniPlayerFace* player)
    : ModuleListPresenter<CallRegister>(view, player),
      historyView_(view),
      services_(services),
      callLog_(callLog),
      recordings_(recordings) {
  // The list never rebuilds inside a model signal: the signal arms the refresh timer.
  connections_.emplace_back(events.Loaded.connect([this] { view_.RestartTimer(kTimerRefresh, 1); }));
  // Clearing and removal are handled at once instead of by the timer, since the pointers held here
  // would dangle until it fired.
  connections_.emplace_back(events.Cleared.connect([this] { OnCleared(); }));
  connections_.emplace_back(events.Removed.connect([this](const CallRegister* entry) { OnRemoved(entry); }));
  connections_.emplace_back(events.Changed.connect([this](const CallRegister*) { view_.RestartTimer(kTimerRefresh, 1); }));
}

CallHistoryPresenter::~CallHistoryPresenter() = default;

void CallHistoryPresenter::Start() {
  // -1 equals no category index, so the equality test in OnCategoryChanged cannot swallow the
  // first selection.
  category_ = -1;
  SelectCategory(kMissed);
  view_.FocusList();
}

std::wstring CallHistoryPresenter::CategoryName(int index) {
  if (index < 0 || index >= kCategoryCount) return {};
  return Translate(kCategoryIds[index]);
}

void CallHistoryPresenter::OnCategoryChanged(int index) {
  if (index == category_) return;
  category_ = index;
  // The page of the old category may not exist in the new one, so the index returns to the first
  // page before Refresh.
  pager_.SetCurrentPage(0);
  historyView_.SetColumnTitle(1, category_ == kMissed ? Translate("Memo") : Translate("Record"));
  Refresh();
}

std::vector<CallRegister*> CallHistoryPresenter::Query(int category) {
  return callLog_.QueryRecords(static_cast<int8_t>(category), 0, 0);
}

IModuleListView::Row CallHistoryPresenter::BuildRowTexts(CallRegister& record) const {
  IModuleListView::Row row;
  row.image = kFirstTypeImage + record.type;
  // A stale id is cleared in the entry itself, so callers can rely on recordingId != 0 after this
  // call.
  if (record.recordingId != 0 && !callLog_.GetRecording(record.recordingId)) record.recordingId = 0;
  if (record.recordingId != 0) row.texts[1] = Translate("Y");
  row.texts[2] = CallRegister::GetDisplayName(&record, true, false);
  row.texts[3] = FormatListTime(record.time);
  row.texts[4] = FormatDuration(record.duration);
  return row;
}

void CallHistoryPresenter::MarkUnheard(std::vector<IModuleListView::Row>& rows, uint32_t first) const {
  // The newest missed calls not yet seen.
  const uint32_t unseen = CallRegisterManager::UnseenMissedCount;
  // first is the list index of the page's top row. With 25 unseen and first 20, rows 0 to 4 are
  // marked; with 20 or fewer unseen, that page has none.
  if (category_ != kMissed || unseen <= first) return;
  for (size_t row = 0; row < rows.size() && first + row < unseen; ++row) {
    rows[row].image = kUnseenImage;
    rows[row].bold = true;
  }
}

void CallHistoryPresenter::OnNewSelectedRow() {
  // Runs first, so the player, the search bar and card_ already match the row when the buttons are
  // set; without a selection both buttons go off.
  OnSelectionChanged();
  const CallRegister* record = SelectedRecord();
  const bool callable = record && IsCallableNumber(std::string(record->Number()));
  historyView_.SetLinkEnabled(callable && services_.CanLinkCards());
  historyView_.SetDialEnabled(callable);
}

void CallHistoryPresenter::OnSeenTimer() {
  // Calls are marked seen only while the Missed list is on screen; otherwise calls the user never
  // had in view would lose their mark.
  if (category_ == kMissed && view_.IsShown()) callLog_.MarkMissedSeen();
}

void CallHistoryPresenter::OnSelectionChanged() {
  // Reset first, so a lost selection or an entry without a card leaves no pointer to the earlier
  // card.
  card_ = nullptr;
  CallRegister* record = SelectedRecord();
  if (player_) {
    Recording* recording =
        record && record->recordingId != 0 && recordings_ ? recordings_->FindRecording(record->recordingId) : nullptr;
    if (recording) {
      const std::filesystem::path path(recordings_->GetRecordingFilePath(*recording).Native());
      player_->SetRecording(cp::WidePath(path), cp::WidePath(path.stem()), recording->duration);
    } else {
      player_->SetRecording(L"", L"", 0);
    }
  }
  // In Statistics the search bar follows the selection only while the list has the focus, so a
  // selection change made from elsewhere leaves the user's search entries alone.
  if (category_ != kStatistics || view_.ListHasFocus()) {
    if (!record) {
      view_.SetSearchFieldSelection(kSearchAll);
      view_.SetKeyword(L"");
    } else {
      const SettingsRecord& settings = CurrentSettings();
      view_.SetSearchFieldSelection(kSearchPhone);
      view_.SetKeyword(KeywordOfNumber(std::string(record->Number()), settings.sp_ationcode,
                                       static_cast<int>(settings.sp_insidephlen)));
    }
  }
  if (record) card_ = call_log_cards::FindById(record->cardId);
}

std::wstring CallHistoryPresenter::KeywordOfNumber(const std::string& number, const std::string& nationCode,
                                                   int insideLength) {
  std::string keyword = number;
  // The code is cut only from numbers longer than the internal length, and it is compared without
  // regard to case. With code "0086" and length 5, "0086123456" gives "123456", while "00861" has
  // five characters and stays whole.
  if (static_cast<int>(number.size()) > insideLength && !nationCode.empty() && number.size() >= nationCode.size() &&
      cp::UpperNarrow(number.substr(0, nationCode.size()), cp::kAnsi) == cp::UpperNarrow(nationCode, cp::kAnsi)) {
    keyword.erase(0, nationCode.size());
  }
  return WidenStoredNumber(keyword);
}

std::wstring CallHistoryPresenter::KeywordOfRowText(const std::wstring& text, int searchField, const CardInfo* card) {
  // The last opening parenthesis counts, since a name may hold some itself: "Shop(A)(123)" gives
  // "123" for the phone field and "Shop(A)" for the default case. Text without one comes back
  // whole.
  const size_t open = text.rfind(L'(');
  if (open == std::wstring::npos) return text;
  switch (searchField) {
    case kSearchPhone: {
      std::wstring after = text.substr(open + 1);
      if (!after.empty()) after.pop_back();
      return after;
    }
    case kSearchCompany:
      return card ? call_log_cards::CompanyOf(*card) : text;
    default:
      return text.substr(0, open);
  }
}

void CallHistoryPresenter::OnListDoubleClick(int column) {
  CallRegister* record = SelectedRecord();
  if (!record) return;
  // Column 2 holds the name and number, so a double click there dials even when the entry has a
  // recording.
  if (record->recordingId != 0 && column != 2) {
    // Loads this row's recording into the player before HasPlayable is asked.
    OnSelectionChanged();
    if (record == playing_) {
      services_.StopPlayback();
      return;
    }
    if (player_ && player_->HasPlayable()) player_->RequestPlayStart();
  } else {
    DialSelected();
  }
  view_.FocusList();
}

void CallHistoryPresenter::OnListKeyDown(int virtualKey) {
  if (virtualKey == kDeleteKey) DeleteSelected();
}

void CallHistoryPresenter::DialSelected() {
  CallRegister* record = SelectedRecord();
  if (!record) return;
  const std::string number = UpperAnsiCopyOfAnsi(std::string(record->Number()));
  if (!IsCallableNumber(number)) return;
  // Refused while the phone is busy, but never in silence: the button stays, the user is told why.
  if (services_.IsPhoneBusy()) {
    services_.TellNotDialled();
    return;
  }
  services_.ShowHomeModule();
  if (!services_.DialListNumber(number, record->cardId)) services_.TellNotDialled();
}

void CallHistoryPresenter::LinkCard() {
  CallRegister* record = SelectedRecord();
  if (!record || !services_.CanLinkCards()) return;
  // A cancelled dialog returns null and leaves the list alone; otherwise the row texts are
  // rebuilt, as the card can change the shown name.
  if (services_.OpenCardForCallRecord(view_.Parent(), *record)) RebuildList(ListPager::kCurrent);
}

void CallHistoryPresenter::DeleteSelected() { DeleteByIds(SelectedIds()); }

void CallHistoryPresenter::DeleteAll() { DeleteByIds(ShownIds()); }

void CallHistoryPresenter::DeleteByIds(const std::vector<uint32_t>& ids) {
  if (ids.empty()) return;
  // Pointers are looked up once, and again after a drop of the call log.
  std::unordered_map<uint32_t, CallRegister*> byId;
  // One more than the current count, so the first lookup finds a difference and builds the map:
  // with a count of 3, mapped starts at 4 and becomes 3. A later drop changes the count and forces
  // a rebuild, as the old pointers are dead.
  uint64_t mapped = callLog_.DropCount() + 1;
  auto lookUp = [&](uint32_t id) -> CallRegister* {
    if (mapped != callLog_.DropCount()) {
      byId.clear();
      for (const CallRegister& entry : callLog_.Entries()) byId.emplace(entry.id, const_cast<CallRegister*>(&entry));
      mapped = callLog_.DropCount();
    }
    auto found = byId.find(id);
    return found == byId.end() || found->second->deleted ? nullptr : found->second;
  };
  CallRegisterDeleter deleter(static_cast<int>(ids.size()), [this] { return services_.EnsurePhoneIdle(); }, callLog_,
                              view_.Parent());
  RunDeletion(
      ids, lookUp, [&deleter](CallRegister* record) { return deleter.Delete(record); },
      [this] { callLog_.MarkModified(); });
}

void CallHistoryPresenter::Search() {
  int from = 0, to = 0;
  view_.Period(from, to);
  const auto field = static_cast<CallRegisterSearchField>(view_.SearchFieldSelection());
  // The selection is shifted by one: 1 gives kMissed (0), and 0 gives -1, which is no category
  // index.
  const int type = view_.TypeSelection() - 1;
  ShowSearchResults(callLog_.SearchRecords(static_cast<int8_t>(type), from, to, field, view_.Keyword()));
}

int CallHistoryPresenter::OnSearchBarRequest(int code) {
  if (code == 0) {
    Search();
  } else if (code == kKeywordFromSelection && SelectedRecord()) {
    view_.SetKeyword(KeywordOfRowText(view_.RowText(selectedRow_, 2), view_.SearchFieldSelection(), card_));
  }
  return 0;
}

int CallHistoryPresenter::OnPlayerNotify(uint32_t wParam, uint32_t lParam) {
  // Only with a selected row.
  if (!SelectedRecord() || NotePlaying(lParam)) return 0;
  // Turns the row on the page into an index in the whole list: page 2 with 20 rows a page and row
  // 3 gives 43.
  const uint32_t start = pager_.currentPage() * pager_.pageSize() + static_cast<uint32_t>(selectedRow_);
  const int found = FindNextWithRecording(static_cast<int>(start), wParam != player_notice::kPrevious);
  if (found >= 0 && static_cast<size_t>(found) < shown_.size()) PlayAt(static_cast<uint32_t>(found));
  return 0;
}

int CallHistoryPresenter::FindNextWithRecording(int start, bool forward) const {
  const std::vector<CallRegister*>& list = PlayList();
  if (list.empty() || start > static_cast<int>(list.size()) - 1) return -1;
  const int last = static_cast<int>(list.size()) - 1;
  int index = start;
  // One step more than the list has entries, so the walk wraps round, can come back to the start
  // itself and still ends when no entry has a recording. From 1 in a list of 3 going forward it
  // visits 2, 0, 1, 2.
  for (size_t step = 0; step <= list.size(); ++step) {
    index += forward ? 1 : -1;
    ClampOrWrap(index, 0, last, true);
    if (list[static_cast<size_t>(index)]->recordingId != 0) return index;
  }
  return -1;
}

void CallHistoryPresenter::ExportCsv() {
  const std::wstring notice = Translate("Notice");
  if (shown_.empty()) {
    ShowMessageBox(view_.Parent(), Translate("No call history to export"), notice, msgbox::kIconWarning);
    return;
  }
  if (!CheckModuleAccess(view_.Parent(), static_cast<int32_t>(kExportProtectionItem), std::wstring())) return;

  const std::wstring category = CategoryName(category_);
  CEnFileDialog dialog(false, L"csv", category + L".csv", ofn::kHideReadOnly | ofn::kOverwritePrompt,
                       Translate("All Files (*.*)|*.*||"), view_.Parent());
  services_.SetModalDialogRunning(true);
  const int answer = dialog.DoModal();
  services_.SetModalDialogRunning(false);
  if (answer != msgbox::kIdOk) return;

  // The records as they are now: the dialog's loop may have rebuilt or emptied the list.
  const std::vector<CallRegister*> records = shown_;
  const CallHistoryExportLine headings{Translate("Recording"), Translate("FullName/Number"), Translate("Date/Time"),
                                       Translate("Duration")};
  std::vector<CallHistoryExportLine> lines;
  lines.reserve(records.size());
  for (CallRegister* record : records) {
    // Runs before recordingId is read below, because it clears an id whose recording is gone; such
    // an entry is then exported with N.
    IModuleListView::Row row = BuildRowTexts(*record);
    lines.push_back(
        {record->recordingId != 0 ? Translate("Y") : Translate("N"), row.texts[2], row.texts[3], row.texts[4]});
  }
  const std::wstring path = dialog.GetPathName();
  const std::string bytes = FormatCallHistoryExport(Translate("%4s,%30s,%20s,%16s\n"), headings, lines);
  if (!WriteCallHistoryExport(cp::NativePath(path), bytes)) {
    ShowMessageBox(view_.Parent(), FillFormat(Translate("Can not write the file [%s]!"), {}, {path}), notice,
                   msgbox::kIconError);
    return;
  }
  ShowMessageBox(view_.Parent(), FillFormat(Translate("%u of %s exported"), {static_cast<int64_t>(records.size())}, {category}),
                 notice, msgbox::kIconInformation);
}

void CallHistoryPresenter::OnCleared() {
  // The entries are gone at once: no row, search result or playing record may point at them.
  results_.clear();
  shown_.clear();
  playing_ = nullptr;
  card_ = nullptr;
  RebuildList(ListPager::kCurrent);
}

void CallHistoryPresenter::OnRemoved(const CallRegister* entry) {
  // Null names no single entry, so all search results are dropped.
  if (!entry) {
    results_.clear();
    return;
  }
  results_.erase(std::remove(results_.begin(), results_.end(), entry), results_.end());
}

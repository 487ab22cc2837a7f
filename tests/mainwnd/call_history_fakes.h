#pragma once
// The call-history presenter over a call log and recordings list of its own, with a fake view
// (rows, selection, timers and the search bar as plain fields), fake services of the main window,
// a fake mini player, scripted message boxes and a scripted file picker.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/file_picker.h"
#include "app/message_box.h"
#include "media/dialogs/call_history_presenter.h"
#include "platform/codepage/codepage.h"
#include "tests/media/recordings_fixture.h"

namespace lindro::test {

struct ScriptedMessageBoxes : IMessageBoxPresenter {
  struct Shown {
    std::wstring text;
    std::wstring caption;
    uint32_t style;
  };
  int Show(PromptParent, const std::wstring& text, const std::wstring& caption, uint32_t style) override {
    shown.push_back({text, caption, style});
    if (onShow) onShow(text);
    if (answers.empty()) return msgbox::kIdOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<int> answers;  // OK when none is left
  std::vector<Shown> shown;
  // Runs inside the box, as the nested loop of a real one would run timers and signals.
  std::function<void(const std::wstring& text)> onShow;
};

struct ScriptedFilePicker : IFilePicker {
  std::optional<std::wstring> PickFolder(const FolderPickRequest&) override { return std::nullopt; }
  std::optional<FilePickResult> PickFiles(const FilePickRequest& request) override {
    requests.push_back(request);
    if (!answer) return std::nullopt;
    FilePickResult result;
    result.paths.push_back(*answer);
    return result;
  }
  std::optional<std::wstring> answer;  // nothing: cancelled
  std::vector<FilePickRequest> requests;
};

// The shared part of a record view: rows, selection, timers and the search bar as plain fields.
template <typename Base, typename Presenter>
class FakeListView : public Base {
 public:
  using Row = IModuleListView::Row;
  Presenter* presenter = nullptr;
  int tree = -1;
  std::vector<Row> rows;
  int highlight = -1;
  std::set<int> selected;
  int focused = -1;
  bool listFocus = false;
  bool shown = true;
  bool pageButtons = false;
  std::wstring caption;
  std::map<int, int> timers;  // id -> period
  int searchField = 0;
  std::wstring keyword;
  int from = 0, to = 0;
  int type = 0;

  void SelectTreeItem(int index) override {
    tree = index;
    presenter->OnCategoryChanged(index);
  }
  void ShowRows(const std::vector<Row>& shownRows, int highlightRow) override {
    rows = shownRows;
    highlight = highlightRow;
    selected.clear();
    focused = -1;
  }
  void SetHighlightRow(int row) override { highlight = row; }
  void SelectRow(int row) override {
    selected = {row};
    focused = row;
    presenter->OnItemChanged();
  }
  void DeselectRow(int row) override {
    if (selected.erase(row)) presenter->OnItemChanged();
  }
  int FocusedRow() const override { return focused; }
  std::vector<int> SelectedRows() const override { return {selected.begin(), selected.end()}; }
  std::wstring RowText(int row, int column) const override {
    return row >= 0 && static_cast<size_t>(row) < rows.size() ? rows[static_cast<size_t>(row)].texts[static_cast<size_t>(column)]
                                                                : std::wstring();
  }
  bool ListHasFocus() const override { return listFocus; }
  void FocusList() override { listFocus = true; }
  bool IsShown() const override { return shown; }
  void SetPageButtonsEnabled(bool on) override { pageButtons = on; }
  void SetPageCaption(const std::wstring& text) override { caption = text; }
  void RestartTimer(int id, int ms) override { timers[id] = ms; }
  void KillTimer(int id) override { timers.erase(id); }
  int SearchFieldSelection() const override { return searchField; }
  void SetSearchFieldSelection(int index) override { searchField = index; }
  std::wstring Keyword() const override { return keyword; }
  void SetKeyword(const std::wstring& text) override { keyword = text; }
  void Period(int& f, int& t) override {
    f = from;
    t = to;
  }
  int TypeSelection() const override { return type; }
  PromptParent Parent() override { return this; }

  bool Armed(int id) const { return timers.count(id) != 0; }
  // Fires the 1-ms timers (refresh first) until none is armed, as the event loop would.
  void Settle() {
    for (int guard = 0; guard < 100; ++guard) {
      if (Armed(Presenter::kTimerRefresh)) {
        presenter->OnTimer(Presenter::kTimerRefresh);
      } else if (Armed(Presenter::kTimerSelection)) {
        presenter->OnTimer(Presenter::kTimerSelection);
      } else {
        return;
      }
    }
    ADD_FAILURE() << "the timers never settle";
  }
  // The user clicks a row: it becomes the only selected and the focused one.
  void Click(int row) {
    SelectRow(row);
    Settle();
  }
  std::vector<bool> Bold() const {
    std::vector<bool> bold;
    for (const Row& row : rows) bold.push_back(row.bold);
    return bold;
  }
};

class FakeCallHistoryView : public FakeListView<ICallHistoryView, CallHistoryPresenter> {
 public:
  std::map<int, std::wstring> titles;
  bool linkEnabled = false, dialEnabled = false;

  void SetColumnTitle(int column, const std::wstring& title) override { titles[column] = title; }
  void SetLinkEnabled(bool on) override { linkEnabled = on; }
  void SetDialEnabled(bool on) override { dialEnabled = on; }
};

class FakeCallHistoryServices : public ICallHistoryServices {
 public:
  bool busy = false;
  bool idle = true;
  int homeShown = 0;
  std::vector<std::pair<std::string, int32_t>> dialled;
  int playbackStops = 0;
  bool canLink = false;
  CardInfo* linkedCard = nullptr;
  std::vector<bool> modal;
  bool dials = true;       // what DialListNumber answers
  int toldNotDialled = 0;  // times the user was told why nothing was dialled

  bool IsPhoneBusy() override { return busy; }
  void ShowHomeModule() override { ++homeShown; }
  bool DialListNumber(const std::string& number, int32_t tag) override {
    dialled.emplace_back(number, tag);
    return dials;
  }
  void TellNotDialled() override { ++toldNotDialled; }
  bool EnsurePhoneIdle() override { return idle; }
  void StopPlayback() override { ++playbackStops; }
  bool CanLinkCards() const override { return canLink; }
  CardInfo* OpenCardForCallRecord(PromptParent, CallRegister&) override { return linkedCard; }
  void SetModalDialogRunning(bool running) override { modal.push_back(running); }
};

class FakeMiniPlayer : public IMiniPlayerFace {
 public:
  struct Set {
    std::wstring path, title;
    uint32_t seconds;
  };
  std::vector<Set> sets;
  int playStarts = 0;
  int recordingStops = 0;

  void SetRecording(const std::wstring& path, const std::wstring& title, uint32_t seconds) override {
    sets.push_back({path, title, seconds});
  }
  bool RequestPlayStart() override {
    ++playStarts;
    return true;
  }
  void RequestRecordingStop() override { ++recordingStops; }
  bool HasPlayable() const override { return !sets.empty() && !sets.back().path.empty(); }
  QWidget* Widget() override { return nullptr; }
};

class CallHistoryTest : public RecordingsTest {
 protected:
  CallHistoryTest() {
    SetMessageBoxPresenter(boxes_);
    SetFilePicker(picker_);
  }
  ~CallHistoryTest() override {
    presenter_.reset();
    SetFilePicker(nullptr);
    SetMessageBoxPresenter(nullptr);
  }

  // The view as its dialog initialisation leaves it: Missed on page 1, the timers settled.
  CallHistoryPresenter& Open() {
    presenter_ = std::make_unique<CallHistoryPresenter>(view_, services_, *manager_, events_, recordings_.get(), &player_);
    view_.presenter = presenter_.get();
    presenter_->Start();
    view_.Settle();
    return *presenter_;
  }
  // count calls of the type, numbered from first; the newest is the last added.
  // Numbers of four digits are internal: stored and shown as they are.
  std::vector<CallRegister*> Calls(int count, CallRegisterType type, int first = 1000) {
    std::vector<CallRegister*> calls;
    for (int i = 0; i < count; ++i) {
      calls.push_back(Add(std::to_wstring(first + i), type));
      calls.back()->duration = static_cast<uint16_t>(i);
    }
    return calls;
  }
  void WithRecording(CallRegister* entry) { manager_->LinkRecording(entry, recordings_->AddRecording(kRecordingCall)); }
  std::wstring RowName(int row) const { return view_.RowText(row, 2); }

  std::shared_ptr<ScriptedMessageBoxes> boxes_ = std::make_shared<ScriptedMessageBoxes>();
  std::shared_ptr<ScriptedFilePicker> picker_ = std::make_shared<ScriptedFilePicker>();
  FakeCallHistoryView view_;
  FakeCallHistoryServices services_;
  FakeMiniPlayer player_;
  std::unique_ptr<CallHistoryPresenter> presenter_;
};

}  // namespace lindro::test

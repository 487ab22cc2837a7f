#pragma once
// The recordings presenter over a recordings list and call log of their own, with a fake view,
// fake services of the main window, the fake mini player and scripted message boxes.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/dialogs/recordings_presenter.h"
#include "tests/mainwnd/call_history_fakes.h"

namespace lindro::test {

class FakeRecordingsView : public FakeListView<IRecordingsView, RecordingsPresenter> {
 public:
  bool renameEnabled = false, linkEnabled = false, exportEnabled = false;
  std::vector<std::pair<std::wstring, int>> fields = RecordingsPresenter::SearchFields(0);

  void SetRenameEnabled(bool on) override { renameEnabled = on; }
  void SetLinkEnabled(bool on) override { linkEnabled = on; }
  void SetExportEnabled(bool on) override { exportEnabled = on; }
  void SetRowText(int row, int column, const std::wstring& text) override {
    rows.at(static_cast<size_t>(row)).texts.at(static_cast<size_t>(column)) = text;
  }
  void SetSearchFields(const std::vector<std::pair<std::wstring, int>>& choices) override {
    fields = choices;
    searchField = fields.front().second;
  }
  // Fields the search bar offers now, by number.
  std::vector<int> FieldNumbers() const {
    std::vector<int> numbers;
    for (const auto& field : fields) numbers.push_back(field.second);
    return numbers;
  }
};

class FakeRecordingsServices : public IRecordingsServices {
 public:
  bool idle = true;
  int playbackStops = 0;
  bool canLink = false;
  CardInfo* linkedCard = nullptr;
  std::vector<CallRegister*> linked;
  std::vector<bool> modal;
  std::vector<std::wstring> askedNames;
  std::vector<std::optional<std::wstring>> names;  // answers of the rename dialog, in order
  std::function<void()> onAsk;                     // runs inside the rename dialog
  bool canExport = false;
  std::vector<int32_t> exports;
  int modulesShown = 0;

  bool EnsurePhoneIdle() override { return idle; }
  void StopPlayback() override { ++playbackStops; }
  bool CanLinkCards() const override { return canLink; }
  CardInfo* OpenCardForCallRecord(PromptParent, CallRegister& record) override {
    linked.push_back(&record);
    return linkedCard;
  }
  void SetModalDialogRunning(bool running) override { modal.push_back(running); }
  std::optional<std::wstring> AskRecordingName(PromptParent, const std::wstring& name) override {
    askedNames.push_back(name);
    if (onAsk) onAsk();
    if (names.empty()) return std::nullopt;
    std::optional<std::wstring> answer = names.front();
    names.erase(names.begin());
    return answer;
  }
  bool CanExportRecordings() const override { return canExport; }
  void ExportRecordings(PromptParent, int32_t category, const RecordingExportSource&) override {
    exports.push_back(category);
  }
  void ShowRecordingsModule() override { ++modulesShown; }
};

class RecordingsViewTest : public RecordingsTest {
 protected:
  RecordingsViewTest() { SetMessageBoxPresenter(boxes_); }
  ~RecordingsViewTest() override {
    presenter_.reset();
    SetMessageBoxPresenter(nullptr);
  }

  // The view as its dialog initialisation leaves it: the memos on page 1, the timers settled.
  RecordingsPresenter& Open() {
    presenter_ = std::make_unique<RecordingsPresenter>(view_, services_, *recordings_, recordingEvents_, *manager_,
                                                       events_, &player_);
    view_.presenter = presenter_.get();
    presenter_->Start();
    view_.Settle();
    return *presenter_;
  }
  // count recordings of the type; the newest is the last added. Durations count from 1.
  std::vector<Recording*> Make(int count, RecordingType type) {
    std::vector<Recording*> made;
    for (int i = 0; i < count; ++i) {
      made.push_back(recordings_->AddRecording(type));
      made.back()->duration = static_cast<uint32_t>(i + 1);
    }
    return made;
  }
  // A call recording linked to a new call-log entry of the number.
  Recording* CallRecording(const std::wstring& number) {
    Recording* recording = recordings_->AddRecording(kRecordingCall);
    manager_->LinkRecording(Add(number, kCallAnswered), recording);
    return recording;
  }
  std::vector<std::wstring> Boxes() const {
    std::vector<std::wstring> texts;
    for (const auto& box : boxes_->shown) texts.push_back(box.text);
    return texts;
  }

  std::shared_ptr<ScriptedMessageBoxes> boxes_ = std::make_shared<ScriptedMessageBoxes>();
  FakeRecordingsView view_;
  FakeRecordingsServices services_;
  FakeMiniPlayer player_;
  std::unique_ptr<RecordingsPresenter> presenter_;
};

}  // namespace lindro::test

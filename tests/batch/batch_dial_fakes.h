/*
 * Lets a test play the surroundings of a batch-dial run by hand. The run's calls land in public
 * fields that the test reads, and other fields set beforehand decide the answers. In the other
 * direction, the test pushes device events in with Send, while timers are merely noted and never
 * elapse, so the test has to call the run's timer handler itself.
 */
#pragma once
// Fakes of what the batch-dial run talks to: the main window, the device, the recordings and the
// dialog's view. Each records what it was asked and answers from what the test put in.
#include <boost/signals2/signal.hpp>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/settings.h"
#include "batch/batch_dial_run.h"
#include "logic/driver/event.h"

namespace lindro::test {

class FakeBatchWindow : public IBatchDialMainWindow {
 public:
  struct Dial {
    std::string number;
    int32_t cardId;
  };
  bool DialNumber(const std::string& number, int32_t cardId) override {
    dials.push_back({number, cardId});
    // A refused dial is listed in dials but not counted here. Tests also raise the counter by hand
    // to act a dial made by somebody else.
    if (dialAnswer) ++acceptedDials;
    return dialAnswer;
  }
  uint32_t AcceptedDials() override { return acceptedDials; }
  // Takes the setting's value at the moment of the call, so a change that is put back afterwards
  // still shows.
  void ReloadPhoneLogicParameters() override { reloadedAutoRecord.push_back(CurrentSettings().sp_autorecord); }
  bool PlayFileIntoLine(const std::wstring& path) override {
    linePlays.push_back(path);
    // The hook runs while the run is still inside its call, which lets a test act a file that ends
    // at once. The path is noted first, so the hook can see it.
    if (onPlayIntoLine) onPlayIntoLine();
    return true;
  }
  void PostWantPlayStart() override {
    ++playStarts;
    if (onPlayStart) onPlayStart();
  }
  void PostWantPlayStop() override {
    ++playStops;
    if (onPlayStop) onPlayStop();
  }
  bool IsFlashing() override { return flashing; }
  void GiveUpFlashDial() override { ++givenUpFlashDials; }
  bool DialWaitsForLine() override { return dialWaits; }
  bool DialWaitsBehindFlash() override { return dialWaitsBehindFlash; }
  bool SpeakerHoldsLine() override { return speakerHoldsLine; }
  bool CheckModuleAccess(PromptParent, int32_t operation) override {
    // Noted before the answer, so refused checks are listed too.
    checkedOperations.push_back(operation);
    return accessGranted;
  }

  bool dialAnswer = true;
  bool accessGranted = true;
  bool flashing = false;
  bool speakerHoldsLine = false;
  uint32_t acceptedDials = 0;
  int givenUpFlashDials = 0;
  bool dialWaits = false;
  bool dialWaitsBehindFlash = false;
  std::vector<Dial> dials;
  std::vector<bool> reloadedAutoRecord;
  std::vector<std::wstring> linePlays;
  std::vector<int32_t> checkedOperations;
  int playStarts = 0, playStops = 0;
  // Empty unless a test sets them; they are tested before use because calling an empty
  // std::function throws.
  std::function<void()> onPlayStart, onPlayStop, onPlayIntoLine;
};

class FakeBatchDevice : public IBatchDialDevice {
 public:
  Logic::DeviceEventConnection ConnectEvents(EventSlot slot) override {
    boost::signals2::connection connection = events.connect(std::move(slot));
    // The lambda keeps its own copy of the connection. That copy does not own the signal, so
    // disconnecting after the signal is gone does nothing.
    return Logic::DeviceEventConnection([connection] { connection.disconnect(); });
  }
  void HangUp() override { ++hangUps; }
  bool Send(int32_t code) {
    const auto answer = events(Logic::Phone::Driver::Event(code, false));
    // With several slots the last one's answer counts; with none there is no answer, which reads
    // as false.
    return answer.value_or(false);
  }
  boost::signals2::signal<bool(const Logic::Phone::Driver::Event&)> events;
  int hangUps = 0;
};

class FakeBatchRecordings : public IBatchDialRecordings {
 public:
  bool Knows(int32_t id) override { return files.count(id) != 0; }
  std::wstring FilePath(int32_t id) override {
    // Looked up with find, because operator[] would add the unknown id and make Knows answer true
    // from then on.
    auto found = files.find(id);
    return found == files.end() ? std::wstring() : found->second;
  }
  // Kept apart from files, so a recording can be known and have a path while its file is missing.
  bool FileExists(const std::wstring& path) override { return existing.count(path) != 0; }
  int PlayFile(bool onDevice, const std::wstring& path) override {
    plays.push_back({onDevice, path});
    return playAnswer;
  }
  void StopPlaying() override { ++stops; }
  unsigned long CurrentPlayer() override { return player; }
  int SoundLengthSeconds(const std::wstring&) override { return soundLength; }

  std::map<int32_t, std::wstring> files;
  std::set<std::wstring> existing;
  std::vector<std::pair<bool, std::wstring>> plays;
  int playAnswer = 3000;
  int stops = 0;
  // Does not follow PlayFile or StopPlaying. It is non-zero so that tests can tell it from the 0
  // of a run that plays nothing.
  unsigned long player = 0x51;
  int soundLength = 0;
};

class FakeBatchView : public IBatchDialView {
 public:
  PromptParent Parent() override { return this; }
  void SetRowCount(int count) override { rows.resize(static_cast<std::size_t>(count)); }
  void WriteRow(int row, const BatchDialRow& texts) override {
    // Not range-checked: SetRowCount must already have made room, so after a count of 3 only rows
    // 0 to 2 may be written.
    rows[static_cast<std::size_t>(row)] = texts;
    ++writes;
  }
  void SelectOnlyRow(int row) override {
    selected.clear();
    // A negative row leaves nothing selected. Tests fill the list directly when they need several
    // rows.
    if (row >= 0) selected.push_back(row);
  }
  std::vector<int> SelectedRows() override { return selected; }
  void ApplyControls(const BatchDialControlStates& states) override {
    controls = states;
    // The button's text arrives by two ways, here and through SetAudioButtonText; audioText holds
    // whichever came last.
    audioText = states.audioText;
  }
  void SetAudioButtonText(const std::wstring& text) override { audioText = text; }
  std::wstring NameText() override { return name; }
  std::wstring AudioPathText() override { return audioPath; }
  void SetAudioPathText(const std::wstring& text) override { audioPath = text; }
  bool RecordCallsChecked() override { return recordCalls; }
  void SetRecordCallsChecked(bool on) override { recordCalls = on; }
  // One entry for each id: starting a timer again replaces its interval, and killing one that is
  // not armed changes nothing.
  void StartTimer(int id, int milliseconds) override { timers[id] = milliseconds; }
  void KillTimer(int id) override { timers.erase(id); }
  std::optional<std::vector<BatchDialPickedNumber>> PickNumbers() override { return picked; }
  void EndDialog(int result) override { ended = result; }

  bool Armed(int id) const { return timers.count(id) != 0; }
  // Columns 0 to 3 are serial, name, number and status; any other index gives the recorded mark.
  std::vector<std::wstring> Column(int column) const {
    std::vector<std::wstring> texts;
    for (const BatchDialRow& row : rows)
      texts.push_back(column == 0   ? row.serial
                      : column == 1 ? row.name
                      : column == 2 ? row.number
                      : column == 3 ? row.status
                                    : row.recorded);
    return texts;
  }

  std::vector<BatchDialRow> rows;
  int writes = 0;
  std::vector<int> selected;
  BatchDialControlStates controls;
  std::wstring audioText, name, audioPath;
  bool recordCalls = false;
  std::map<int, int> timers;
  // Stays set after a pick, so a second pick returns the same numbers until the test changes it.
  std::optional<std::vector<BatchDialPickedNumber>> picked;
  // Empty until EndDialog is called, which tells a dialog still open from one closed with some
  // result.
  std::optional<int> ended;
};

}  // namespace lindro::test

#pragma once
// Stand-ins for the call record's neighbours: the main dialog's face (timers and caller displays
// written down), the observer as the keeper's host, a clock on a manual loop, and a recorder whose
// "sound" is the seconds it ran, written as text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "logic/device_link.h"
#include "mainwnd/call_record_keeper.h"
#include "mainwnd/call_record_keeper_impl.h"
#include "mainwnd/caller_display.h"
#include "mainwnd/main_dialog_face.h"
#include "platform/codepage/codepage.h"
#include "platform/msgwin/manual_loop.h"

namespace lindro::test {

inline std::filesystem::path Native(const std::wstring& path) {
  return std::filesystem::path(platform::codepage::ToNarrow(path, platform::codepage::kUtf8));
}

// Milliseconds since 1601 as the system clock gives them, moved by the loop's virtual clock.
class LoopClock final : public Logic::IClock {
 public:
  static constexpr int64_t kBase = 13'400'000'000'000;
  explicit LoopClock(platform::msgwin::ManualLoop& loop) : loop_(loop) {}
  int64_t NowMs() const override { return kBase + loop_.Now().count(); }

 private:
  platform::msgwin::ManualLoop& loop_;
};

class FakeCallerDisplay final : public ICallerDisplay {
 public:
  void SetCard(const CardInfo*) override {}
  void SetCallRegister(const CallRegister*) override {}
  void SetCallState(int32_t, int32_t, const std::string&) override {}
  void SetStatusTexts(const std::wstring& text1, const std::wstring& text2) override {
    texts = {text1, text2};
  }
  std::pair<std::wstring, std::wstring> texts;
};

class FakeFace final : public IMainDialogFace {
 public:
  bool HasControl(int) const override { return false; }
  void SetSkinKey(int, const std::wstring&) override {}
  void SetTooltip(int, const std::wstring&) override {}
  void EnableControl(int, bool) override {}
  void SetPressed(int, bool) override {}
  void ShowControl(int, bool) override {}
  void RedrawControl(int) override {}
  bool HasSeparateRedialButton() const override { return false; }
  bool MeetingCallRunning() const override { return false; }
  std::wstring ReadDialText() override { return {}; }
  void WriteDialText(const std::wstring&) override {}
  void SetDialAppendOnly(bool) override {}
  void MoveDialCaretToEnd() override {}
  void SetDeviceLabel(const std::wstring&) override {}
  void BringToFront() override {}
  void FlashTaskbar() override {}
  void ShowModule(int index) override { modulesShown.push_back(index); }
  void SetSpeakerIndicator(bool) override {}
  void SetTimer(uintptr_t id, uint32_t milliseconds) override { timers[id] = milliseconds; }
  void KillTimer(uintptr_t id) override { timers.erase(id); }
  void RunTimerNow(uintptr_t id) override {
    ++ticks[id];
    if (onTick) onTick(id);
  }
  void ArmPendingModuleSwitch() override {}
  int32_t PlayFeatureSound(int32_t) override { return 0; }
  void StopFeatureSound(int32_t) override {}
  void RefreshStatusTexts() override {}
  void SendUnheardMemoSwitch() override {}
  void OnRecordingChanged() override {}
  void CreateDevices() override {}
  void ApplyDeviceVolumes() override {}
  void SelectDefaultDevices(bool) override {}
  ICallerDisplay* CallerPopup() override { return &popup; }
  ICallerDisplay* CallerPanel(int slot) override { return slot == 1 ? &panel : nullptr; }
  void ShowCallerPanel(int, bool) override {}
  int RunBox(const FaceBoxRequest&, const std::function<void(IOpenBox*)>&) override { return 0; }
  bool AskDataAccessPassword(const std::wstring&) override { return true; }
  SelfUsingStatusSignal& OnSelfUsingStatus() override { return selfUsing; }

  bool Armed(uintptr_t id) const { return timers.count(id) != 0; }

  std::map<uintptr_t, uint32_t> timers;
  std::map<uintptr_t, int> ticks;
  std::function<void(uintptr_t)> onTick;
  std::vector<int> modulesShown;
  FakeCallerDisplay popup, panel;
  SelfUsingStatusSignal selfUsing;
};

class FakeHost final : public ICallRecordHost {
 public:
  const CardInfo* CallCard() const override { return callCard; }
  const CardInfo* CallerCard() const override { return callerCard; }
  void SetCallerCard(const CardInfo* card) override { callerCard = card; }
  void UpdateRecordButton() override { ++recordButtonRedraws; }
  IMainDialogFace& Face() override { return face; }
  void NotifySubscribers(const std::wstring& name, const std::vector<std::wstring>& arguments) override {
    events.push_back({name, arguments});
  }

  struct Event {
    std::wstring name;
    std::vector<std::wstring> arguments;
  };
  FakeFace face;
  const CardInfo* callCard = nullptr;
  const CardInfo* callerCard = nullptr;
  int recordButtonRedraws = 0;
  std::vector<Event> events;
};

// A recorder that writes the seconds each part ran as one line of its file; the length of a
// file is the sum of its lines (a joined file sums its parts), -1 for a file holding anything
// else. Starts can be refused by number.
class FakeCallAudio final : public ICallAudio {
 public:
  explicit FakeCallAudio(const Logic::IClock& clock) : clock_(clock) {}
  bool StartRecording(bool, const std::wstring& path) override {
    ++starts;
    if (refuseStart == starts) return false;
    path_ = path;
    startMs_ = clock_.NowMs();
    std::ofstream(Native(path), std::ios::binary | std::ios::trunc);
    return true;
  }
  void StopRecording() override {
    if (path_.empty()) return;
    std::ofstream(Native(path_), std::ios::binary | std::ios::app) << (clock_.NowMs() - startMs_) / 1000 << "\n";
    path_.clear();
  }
  int GetRecordError() const override { return 3; }
  int GetSoundLength(const std::wstring& path, int unit) override {
    std::ifstream in(Native(path), std::ios::binary);
    if (!in) return -1;
    long total = 0, seconds = 0;
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      if (!(words >> seconds)) return -1;
      total += seconds;
    }
    return static_cast<int>(total * 1000 / unit);
  }
  bool recording() const { return !path_.empty(); }

  int starts = 0;
  int refuseStart = 0;

 private:
  const Logic::IClock& clock_;
  std::wstring path_;
  int64_t startMs_ = 0;
};

// A concatenation that appends the files' bytes, as the library would join sound.
inline int ConcatenateFiles(const wchar_t* output, const wchar_t* const* parts, int count) {
  std::ofstream out(Native(output), std::ios::binary | std::ios::trunc);
  for (int i = 0; i < count; ++i) {
    std::ifstream in(Native(parts[i]), std::ios::binary);
    if (!in) return -2;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return count;
}

}  // namespace lindro::test

#pragma once
// Stand-ins for the call record's neighbours: the observer as the keeper's host (over the
// recording face of the main dialog), a clock on a manual loop, and a recorder whose "sound" is
// the seconds it ran, written as text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "logic/driver/device_link.h"
#include "mainwnd/call_record_keeper.h"
#include "mainwnd/call_record_keeper_impl.h"
#include "mainwnd/caller_display.h"
#include "platform/codepage/codepage.h"
#include "platform/msgwin/manual_loop.h"
#include "shell/main_dialog_face.h"
#include "tests/mainwnd/fake_main_dialog_face.h"
#include "tests/mainwnd/loop_clock.h"

namespace lindro::test {

inline std::filesystem::path DiskPath(const std::wstring& path) {
  return std::filesystem::path(platform::codepage::ToNarrow(path, platform::codepage::kUtf8));
}

class FakeHost final : public ICallRecordHost {
 public:
  explicit FakeHost(platform::msgwin::MessageLoop& loop) : face(loop) {}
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
  FakeMainDialogFace face;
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
    std::ofstream(DiskPath(path), std::ios::binary | std::ios::trunc);
    return true;
  }
  void StopRecording() override {
    if (path_.empty()) return;
    std::ofstream(DiskPath(path_), std::ios::binary | std::ios::app) << (clock_.NowMs() - startMs_) / 1000 << "\n";
    path_.clear();
  }
  int GetRecordError() const override { return 3; }
  int GetSoundLength(const std::wstring& path, int unit) override {
    std::ifstream in(DiskPath(path), std::ios::binary);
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
  std::ofstream out(DiskPath(output), std::ios::binary | std::ios::trunc);
  for (int i = 0; i < count; ++i) {
    std::ifstream in(DiskPath(parts[i]), std::ios::binary);
    if (!in) return -2;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  return count;
}

}  // namespace lindro::test

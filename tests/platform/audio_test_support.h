#pragma once
// Shared by the sound tests: reference tools (python3's wave, lame), a fake sound system on a
// manual loop, and a window that keeps the notices it receives.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/audio/backend.h"
#include "platform/audio/fake_backend.h"
#include "platform/audio/player.h"
#include "platform/msgwin/manual_loop.h"
#include "support/test_support.h"

namespace lindro::test::audio {

inline std::filesystem::path ReferenceScript() { return SourceDir() / "tests/platform/sound_reference.py"; }

inline std::vector<long> ReferenceNumbers(const std::vector<std::string>& args) {
  std::vector<std::string> argv{Python3(), ReferenceScript().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  EXPECT_EQ(RunProcess(argv, &out), 0) << "sound_reference.py " << args.front();
  std::istringstream in(out);
  std::vector<long> numbers;
  long n;
  while (in >> n) numbers.push_back(n);
  return numbers;
}

struct Decoded {
  long frames = -1;
  long rate = 0;
  long channels = 0;
  double seconds() const { return rate ? double(frames) / double(rate) : -1; }
};

// What `lame --decode` makes of a file, as python3's wave counts it.
inline Decoded LameDecode(const std::filesystem::path& file) {
  auto n = ReferenceNumbers({"frames", file.string()});
  if (n.size() != 3) return {};
  return {n[0], n[1], n[2]};
}

inline void MakeTone(const std::filesystem::path& out, int rate, int channels, double seconds) {
  ReferenceNumbers({"tone", out.string(), std::to_string(rate), std::to_string(channels), std::to_string(seconds)});
}

struct Notice {
  std::uint32_t message;
  std::uintptr_t wparam;
  std::intptr_t lparam;
  std::int64_t atMs;
};

// A window on the test's loop that records what is posted to it, with the loop's time.
class NoticeWindow {
 public:
  explicit NoticeWindow(platform::msgwin::ManualLoop& loop)
      : loop_(loop), window_(loop.loop(), [this](auto message, auto wparam, auto lparam) {
          notices.push_back({message, wparam, lparam, loop_.Now().count()});
          return platform::msgwin::LResult{0};
        }) {}
  MessagePort port() const { return window_.port(); }
  std::vector<Notice> notices;

 private:
  platform::msgwin::ManualLoop& loop_;
  platform::msgwin::MessageWindow window_;
};

// A manual loop with the fake sound system set as the process's backend, reset afterwards.
class FakeAudioTest : public ::testing::Test {
 protected:
  FakeAudioTest() : fake(std::make_shared<platform::audio::FakeBackend>(loop.loop())) {
    platform::audio::SetBackend(fake);
    platform::audio::ResetSilentOutputLog();
    platform::audio::SetLogSink([this](std::string_view line) { log.emplace_back(line); });
  }
  ~FakeAudioTest() override {
    platform::audio::SetBackend(nullptr);
    platform::audio::SetLogSink(nullptr);
  }

  platform::msgwin::ManualLoop loop;
  std::shared_ptr<platform::audio::FakeBackend> fake;
  std::vector<std::string> log;
  TempDir dir;
};

}  // namespace lindro::test::audio

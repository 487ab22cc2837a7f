// A recording survives the death of its process; ALSA's "null" device plays and captures.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <condition_variable>
#include <mutex>

#include "platform/audio/alsa_backend.h"
#include "platform/audio/sound_file.h"
#include "support/child_process.h"
#include "tests/platform/audio_test_support.h"

namespace {

using namespace platform::audio;
using lindro::test::TempDir;
namespace ta = lindro::test::audio;

TEST(RecordingCrash, AKilledRecorderLeavesWhatItRecorded) {
  TempDir dir;
  const auto path = dir / "killed.mp3";
  lindro::test::ChildProcess child({LINDRO_PLATFORM_TEST_HELPER, "record-and-stop", path.string(), "5000"});
  // The helper stops itself once 5 s are recorded; it is killed there, before finishing.
  int status = 0;
  ASSERT_EQ(::waitpid(child.pid(), &status, WUNTRACED), child.pid());
  ASSERT_TRUE(WIFSTOPPED(status)) << "the helper ended instead: " << status;
  child.Signal(SIGKILL);
  ::kill(child.pid(), SIGCONT);
  EXPECT_TRUE(lindro::test::KilledBy(child.Wait(std::chrono::seconds(30)), SIGKILL));

  const ta::Decoded decoded = ta::LameDecode(path);
  EXPECT_EQ(decoded.rate, 11025);
  EXPECT_GE(decoded.seconds(), 4.0);
  EXPECT_LE(decoded.seconds(), 5.06);
  EXPECT_NEAR(double(SoundLengthMs(path)), decoded.seconds() * 1000, 60);
}

// Counts what a capture delivers and wakes the test once enough has come.
class CountingSink : public PcmSink {
 public:
  explicit CountingSink(std::size_t want) : want_(want) {}
  AudioError Write(const std::int16_t* samples, std::size_t frames) override {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < frames; ++i) silent_ &= samples[i] == 0;
    frames_ += frames;
    if (frames_ >= want_) cv_.notify_all();
    return AudioError::kNone;
  }
  bool WaitForEnough() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [&] { return frames_ >= want_; });
  }
  bool silent() {
    std::lock_guard lock(mutex_);
    return silent_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t want_;
  std::size_t frames_ = 0;
  bool silent_ = true;
};

class EmptySource : public PcmSource {
 public:
  std::size_t Read(std::int16_t*, std::size_t) override { return 0; }
};

class AlsaNullTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogSink([this](std::string_view line) {
      std::lock_guard lock(mutex);
      log.emplace_back(line);
    });
    AudioError error;
    if (!alsa->OpenOutput("null", {11025, 1}, std::make_unique<EmptySource>(), {}, &error))
      GTEST_SKIP() << "the ALSA configuration here has no \"null\" device (" << AudioErrorText(error) << ")";
  }
  void TearDown() override {
    SetBackend(nullptr);
    SetLogSink(nullptr);
  }

  std::shared_ptr<AlsaBackend> alsa = std::make_shared<AlsaBackend>();
  std::mutex mutex;
  std::vector<std::string> log;
  TempDir dir;
};

TEST_F(AlsaNullTest, AShortFilePlaysToItsEnd) {
  platform::msgwin::ManualLoop loop;
  ta::NoticeWindow notices(loop);
  SetBackend(alsa);
  ta::MakeTone(dir / "short.wav", 11025, 1, 0.3);
  SoundPlayer player(notices.port(), 0x0B12, {"null", false, {}});
  AudioError error;
  ASSERT_EQ(player.Open(dir / "short.wav", &error), 300) << AudioErrorText(error);
  const auto play = player.Play(0);
  while (notices.notices.empty()) {
    ASSERT_TRUE(loop.WaitForWork(std::chrono::seconds(30)));
    loop.Pump();
  }
  ASSERT_EQ(notices.notices.size(), 1u);
  EXPECT_EQ(notices.notices[0].wparam, play);
  EXPECT_EQ(static_cast<PlayEnd>(notices.notices[0].lparam), PlayEnd::kEnded);
  EXPECT_EQ(player.PositionMs(), 300);
}

TEST_F(AlsaNullTest, CaptureGivesSilence) {
  CountingSink sink(11025);
  AudioError error;
  auto stream = alsa->OpenInput("null", {11025, 1}, &sink, {}, &error);
  ASSERT_TRUE(stream) << AudioErrorText(error);
  ASSERT_TRUE(sink.WaitForEnough());
  stream.reset();
  EXPECT_TRUE(sink.silent());
}

TEST_F(AlsaNullTest, MissingDevicesAreValuesAndAlsaComplainsIntoTheLog) {
  AudioError error = AudioError::kNone;
  EXPECT_FALSE(alsa->OpenOutput(PlugDeviceForCard("NoSuchCard"), {11025, 1}, std::make_unique<EmptySource>(), {}, &error));
  EXPECT_EQ(error, AudioError::kNoDevice);
  EXPECT_FALSE(alsa->OpenMixer("NoSuchCard", {}, &error));
  EXPECT_EQ(error, AudioError::kNoDevice);
  for (const auto& card : alsa->Cards()) EXPECT_FALSE(card.id.empty());
  std::lock_guard lock(mutex);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().rfind("ALSA: ", 0), 0u) << log.front();
}

}  // namespace

// Joining recording parts: by frames for parts of our recorder's format (byte for byte under one
// Info frame), by decoding otherwise, and nothing written or touched when a join fails. The task
// that runs a join on a worker thread.
#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

#include "platform/audio/join.h"
#include "platform/audio/mp3_frames.h"
#include "platform/audio/sound_file.h"
#include "tests/platform/audio_test_support.h"

namespace {

using namespace platform::audio;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
namespace fs = std::filesystem;
namespace ta = lindro::test::audio;

// A part as our recorder writes it: a tone of the given length.
void WritePart(const fs::path& path, double seconds, double frequency) {
  // A failed ASSERT returns from this helper alone, so the caller's next line still runs. The cast
  // drops a part sample: 2.5 s at 11025 Hz would give 27562 samples, not 27562.5.
  auto writer = SoundWriter::Create(path, {kMp3Rate, 1}, nullptr);
  ASSERT_TRUE(writer);
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * kMp3Rate));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * frequency * double(i) / kMp3Rate));
  ASSERT_EQ(writer->Write(samples.data(), samples.size()), AudioError::kNone);
  ASSERT_EQ(writer->Finish(), AudioError::kNone);
}

// The span borrows the string's bytes and does not keep them alive. A temporary string passed here
// lasts only to the end of the full expression, so read just plain values from a scan made that
// way.
std::span<const std::uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// An empty answer becomes -1, so a check that printed nothing cannot pass for the 0 the tests
// expect.
int Mpg123Check(const fs::path& file) {
  auto n = ta::ReferenceNumbers({"check", file.string()});
  return n.empty() ? -1 : int(n[0]);
}

// The folder is a member, so it exists before the constructor body writes the three parts into it.
// Their lengths add up to 1.0 + 2.5 + 0.7 = 4.2 s, the figure the length checks below rest on.
class JoinTest : public ::testing::Test {
 protected:
  JoinTest() {
    WritePart(dir / "p1.mp3", 1.0, 440);
    WritePart(dir / "p2.mp3", 2.5, 550);
    WritePart(dir / "p3.mp3", 0.7, 660);
  }
  std::vector<fs::path> Parts() const { return {dir / "p1.mp3", dir / "p2.mp3", dir / "p3.mp3"}; }

  // Every file of the folder with its bytes, to show that a failed join touched nothing.
  std::map<std::string, std::string> Snapshot() const {
    // The map sorts by path, so two snapshots compare equal whatever order the directory walk
    // returns the files in.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
      if (entry.is_regular_file()) files[entry.path().string()] = ReadFileBytes(entry.path());
    return files;
  }

  TempDir dir;
};

TEST_F(JoinTest, OurPartsAreJoinedFrameByFrameUnderOneInfoFrame) {
  const fs::path out = dir / "call.mp3";
  // Success is the number of parts joined, here 3; failures come back as the kJoin values.
  ASSERT_EQ(JoinSoundFiles(out, Parts()), 3);
  const std::string joined = ReadFileBytes(out);
  const auto scan = mp3::ScanFrames(Bytes(joined));
  ASSERT_TRUE(scan.info && scan.first);
  EXPECT_TRUE(scan.clean && scan.uniform && !scan.cutLastFrame);

  std::string audio;
  std::uint32_t frames = 0;
  int firstDelay = -1, lastPadding = -1;
  // The expected result is built from the parts themselves: the audio ranges without their Info
  // frames, laid end to end, and the sum of their frame counts.
  for (const auto& part : Parts()) {
    const std::string bytes = ReadFileBytes(part);
    const auto p = mp3::ScanFrames(Bytes(bytes));
    ASSERT_TRUE(p.info && p.info->hasLame);
    audio += bytes.substr(p.audioBegin, p.audioEnd - p.audioBegin);
    frames += p.frameCount;
    // The -1 start value lets the first part alone set the delay, while the padding is overwritten
    // on each pass and ends as the last part's. The joined file has one Info frame, which can
    // describe only its own two ends.
    if (firstDelay < 0) firstDelay = p.info->encoderDelay;
    lastPadding = p.info->encoderPadding;
  }
  EXPECT_EQ(joined.substr(scan.audioBegin), audio);  // exactly the parts' frames, in order
  EXPECT_EQ(scan.audioBegin, scan.first->frameBytes);  // one Info frame and nothing else before them
  EXPECT_EQ(scan.frameCount, frames);
  EXPECT_EQ(scan.info->frames, frames);
  EXPECT_EQ(scan.info->bytes, joined.size());
  EXPECT_EQ(scan.info->encoderDelay, firstDelay);
  EXPECT_EQ(scan.info->encoderPadding, lastPadding);
  EXPECT_TRUE(IsRecorderMp3(out));

  EXPECT_EQ(Mpg123Check(out), 0);
  const double ours = double(SoundLengthMs(out)) / 1000;
  const double decoded = ta::LameDecode(out).seconds();
  // The range reaches above 4.2 s because copied frames keep the encoder's delay and padding at
  // the two inner seams, where the single Info frame cannot trim them.
  for (double length : {ours, decoded}) {
    EXPECT_GE(length, 4.2);
    EXPECT_LE(length, 4.6);
  }
  // The parts are the caller's to delete.
  for (const auto& part : Parts()) EXPECT_TRUE(fs::exists(part));
}

TEST_F(JoinTest, OtherPartsAreDecodedAndEncodedOnce) {
  // One part at another bit rate (made by lame), or a WAV at another rate and in stereo.
  ta::MakeTone(dir / "p2.wav", 11025, 1, 2.5);
  // Called for the file it makes; the numbers are ignored, but a non-zero exit of the script still
  // fails the test.
  ta::ReferenceNumbers({"lame24", (dir / "p2.wav").string(), (dir / "p2_24k.mp3").string()});
  ta::MakeTone(dir / "p2_stereo.wav", 22050, 2, 2.5);
  EXPECT_TRUE(IsRecorderMp3(dir / "p2_24k.mp3"));  // our format, but not our bit rate
  EXPECT_FALSE(IsRecorderMp3(dir / "p2_stereo.wav"));
  for (const char* middle : {"p2_24k.mp3", "p2_stereo.wav"}) {
    SCOPED_TRACE(middle);
    const fs::path out = dir / (std::string("joined_") + middle + ".mp3");
    ASSERT_EQ(JoinSoundFiles(out, {dir / "p1.mp3", dir / middle, dir / "p3.mp3"}), 3);
    EXPECT_TRUE(IsRecorderMp3(out));
    EXPECT_EQ(Mpg123Check(out), 0);
    // Decoding lets the seams be trimmed, so the tolerance is tighter than for the join by frames:
    // 0.1 s around 4.2.
    EXPECT_NEAR(double(SoundLengthMs(out)) / 1000, 4.2, 0.1);
    EXPECT_NEAR(ta::LameDecode(out).seconds(), 4.2, 0.1);
  }
}

TEST_F(JoinTest, OnePartOrACutPartStillJoins) {
  ASSERT_EQ(JoinSoundFiles(dir / "one.mp3", {dir / "p2.mp3"}), 1);
  EXPECT_NEAR(double(SoundLengthMs(dir / "one.mp3")), 2500, 60);
  // A part cut mid-frame counts to its last whole frame.
  const std::string whole = ReadFileBytes(dir / "p3.mp3");
  // At 32 kbit/s and 11025 Hz a frame of 576 samples takes about 209 bytes, so dropping 50 bytes
  // cuts into the last frame and leaves those before it whole.
  lindro::test::WriteFileBytes(dir / "p3cut.mp3", whole.substr(0, whole.size() - 50));
  ASSERT_EQ(JoinSoundFiles(dir / "cut.mp3", {dir / "p1.mp3", dir / "p3cut.mp3"}), 2);
  const auto scan = mp3::ScanFrames(Bytes(ReadFileBytes(dir / "cut.mp3")));
  EXPECT_FALSE(scan.cutLastFrame);
  EXPECT_EQ(Mpg123Check(dir / "cut.mp3"), 0);
}

TEST_F(JoinTest, AFailedJoinLeavesNoOutputAndThePartsUntouched) {
  lindro::test::WriteFileBytes(dir / "text.mp3", "words, not sound\n");
  lindro::test::WriteFileBytes(dir / "afile", "a file where a folder should be");
  ta::MakeTone(dir / "p2.wav", 11025, 1, 2.5);
  // The inner lambda copies the limit and the error, since it is called during the join, after
  // this helper has returned. Three parts of 4.2 s make about 16800 bytes at 32 kbit/s, so a limit
  // of 5000 strikes in the middle of the output.
  auto failAfter = [](std::uint64_t bytes, AudioError failure) {
    JoinOptions options;
    options.wrapOutput = [=](std::unique_ptr<ByteSink> sink) { return LimitedSink(std::move(sink), bytes, failure); };
    return options;
  };
  struct Case {
    const char* name;
    fs::path output;
    std::vector<fs::path> parts;
    JoinOptions options;
    int expected;
  };
  const Case cases[] = {
      {"missing part", dir / "out.mp3", {dir / "p1.mp3", dir / "gone.mp3"}, {}, kJoinPartMissing},
      {"unreadable part", dir / "out.mp3", {dir / "p1.mp3", dir / "text.mp3"}, {}, kJoinPartUnreadable},
      {"folder is a file", dir / "afile/out.mp3", Parts(), {}, kJoinCannotCreate},
      {"no parts", dir / "out.mp3", {}, {}, kJoinBadArgument},
      {"write fails by frames", dir / "out.mp3", Parts(), failAfter(5000, AudioError::kCannotWrite), kJoinCannotWrite},
      {"disk full by frames", dir / "out.mp3", Parts(), failAfter(5000, AudioError::kDiskFull), kJoinDiskFull},
      {"write fails decoding", dir / "out.mp3", {dir / "p1.mp3", dir / "p2.wav"}, failAfter(5000, AudioError::kCannotWrite),
       kJoinCannotWrite},
  };
  // Taken after the helper files are written and before the first join, so that later differences
  // can come only from the joins.
  const auto before = Snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JoinSoundFiles(c.output, c.parts, c.options), c.expected);
    EXPECT_FALSE(fs::exists(c.output));
    EXPECT_EQ(Snapshot(), before);  // parts byte-identical, no temporary file left
  }
}

// ---- the task ----

class JoinTaskTest : public JoinTest {
 protected:
  // The join runs on a real thread, which the loop's virtual clock does not drive, so this waits
  // in real time, up to 30 s for each piece of work. A timeout returns from this helper only; the
  // count check in the test then reports the missing notice.
  void WaitForNotice(ta::NoticeWindow& notices) {
    while (notices.notices.empty()) {
      ASSERT_TRUE(loop.WaitForWork(std::chrono::seconds(30)));
      loop.Pump();
    }
  }
  platform::msgwin::ManualLoop loop;
};

TEST_F(JoinTaskTest, TheResultComesAsOnePostedMessage) {
  // Declared outside the block so that the window outlives the task and can still receive what it
  // posted.
  ta::NoticeWindow notices(loop);
  {
    // The last argument, 42, comes back as the notice's wparam and the join's result as its
    // lparam.
    SoundJoinTask task(notices.port(), 0x0B20, dir / "call.mp3", Parts(), 42);
    WaitForNotice(notices);
  }
  // Pumped once more after the task is gone, so that a second notice would show up in the count.
  loop.Pump();
  ASSERT_EQ(notices.notices.size(), 1u);
  EXPECT_EQ(notices.notices[0].message, 0x0B20u);
  EXPECT_EQ(notices.notices[0].wparam, 42u);
  EXPECT_EQ(notices.notices[0].lparam, 3);
  EXPECT_TRUE(fs::exists(dir / "call.mp3"));
}

TEST_F(JoinTaskTest, DestroyingTheTaskWaitsForARunningJoin) {
  ta::NoticeWindow notices(loop);
  std::promise<void> started, release;
  bool finished = false;
  std::thread releaser;
  {
    // This form runs the given function in place of a join, which lets the test hold the worker at
    // a known point. Its return value, 7, becomes the notice's lparam.
    SoundJoinTask task(notices.port(), 0x0B20, [&] {
      started.set_value();
      release.get_future().wait();
      finished = true;
      return 7;
    });
    started.get_future().wait();
    EXPECT_TRUE(notices.notices.empty());
    // The release must come from another thread, because the task's destructor at the end of this
    // block keeps the current one waiting.
    releaser = std::thread([&] { release.set_value(); });
  }
  // A plain bool is enough here: the destructor has waited for the worker, so its write comes
  // before this read.
  EXPECT_TRUE(finished);
  releaser.join();
  loop.Pump();
  ASSERT_EQ(notices.notices.size(), 1u);
  EXPECT_EQ(notices.notices[0].lparam, 7);
}

}  // namespace

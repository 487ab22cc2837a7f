// Sound files made by independent tools (python3's wave, lame) read by content, their lengths
// against `lame --decode`, reading from a position, and the writer against the same tools.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

#include "platform/audio/mp3_frames.h"
#include "platform/audio/sound_file.h"
#include "support/other_user.h"
#include "tests/platform/audio_test_support.h"

namespace {

using namespace platform::audio;
using lindro::test::TempDir;
namespace ta = lindro::test::audio;

// One folder of fixtures for the whole program: making them runs lame several times.
class SoundFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempDir();
    ta::ReferenceNumbers({"make", folder_->path().string()});
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static std::filesystem::path File(const std::string& name) { return folder_->path() / name; }

  static std::vector<std::int16_t> ReadAll(SoundReader& reader) {
    std::vector<std::int16_t> all, block(4096 * reader.format().channels);
    while (std::size_t n = reader.Read(block.data(), 4096)) all.insert(all.end(), block.begin(), block.begin() + n * reader.format().channels);
    return all;
  }

  static TempDir* folder_;
};
TempDir* SoundFiles::folder_ = nullptr;

TEST_F(SoundFiles, LengthsAgreeWithTheReferenceDecoderWithinOneFrame) {
  struct Case {
    const char* file;
    SoundReader::Kind kind;
    unsigned rate, channels;
    long frameSamples;  // one MP3 frame at the file's rate (the tolerance); 0 for exact
  };
  const Case cases[] = {
      {"cbr11k.mp3", SoundReader::Kind::kMp3, 11025, 1, 576},
      {"stereo44.mp3", SoundReader::Kind::kMp3, 44100, 2, 1152},
      {"vbr_xing.mp3", SoundReader::Kind::kMp3, 44100, 2, 1152},
      {"vbr_noxing.mp3", SoundReader::Kind::kMp3, 44100, 2, 1152},
      {"cut.mp3", SoundReader::Kind::kMp3, 11025, 1, 576},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    AudioError error = AudioError::kBadArgument;
    auto reader = SoundReader::Open(File(c.file), &error);
    ASSERT_TRUE(reader) << AudioErrorText(error);
    EXPECT_EQ(reader->kind(), c.kind);
    EXPECT_EQ(reader->format(), (StreamFormat{c.rate, c.channels}));
    const ta::Decoded ref = ta::LameDecode(File(c.file));
    ASSERT_EQ(ref.rate, long(c.rate));
    EXPECT_NEAR(double(reader->frameCount()), double(ref.frames), double(c.frameSamples));
    EXPECT_NEAR(double(reader->LengthMs()), ref.seconds() * 1000, c.frameSamples * 1000.0 / c.rate);
    // What can be read is what the length says.
    const auto samples = ReadAll(*reader);
    EXPECT_NEAR(double(samples.size() / c.channels), double(reader->frameCount()), double(c.frameSamples));
  }
}

TEST_F(SoundFiles, ACutFileReadsToItsLastWholeFrame) {
  auto whole = SoundReader::Open(File("cbr11k.mp3"), nullptr);
  auto cut = SoundReader::Open(File("cut.mp3"), nullptr);
  ASSERT_TRUE(whole && cut);
  // The Info frame promises the whole file; the cut one has one frame less.
  EXPECT_LT(cut->frameCount(), whole->frameCount());
  EXPECT_GE(cut->frameCount() + 2 * 576, whole->frameCount());
  const std::string bytes = lindro::test::ReadFileBytes(File("cut.mp3"));
  auto scan = mp3::ScanFrames({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_TRUE(scan.cutLastFrame);
  EXPECT_TRUE(scan.clean);
}

TEST_F(SoundFiles, AnInfoCountTheFileCannotHoldIsNotBelieved) {
  // A damaged 1 KB file whose Info frame counts almost a billion frames: its length is what
  // decodes, so nothing (a seek to the middle, a player) walks hours of promised sound.
  const auto file = lindro::test::SourceDir() / "tests/fuzz/corpus/sound_file/damaged_info_count.mp3";
  auto reader = SoundReader::Open(file, nullptr);
  ASSERT_TRUE(reader);
  EXPECT_LT(reader->LengthMs(), 1000);
  EXPECT_TRUE(reader->SeekMs(reader->LengthMs() / 2));
}

TEST_F(SoundFiles, ContentDecidesNotTheName) {
  AudioError error;
  auto wavNamedMp3 = SoundReader::Open(File("wav_named.mp3"), &error);
  ASSERT_TRUE(wavNamedMp3) << AudioErrorText(error);
  EXPECT_EQ(wavNamedMp3->kind(), SoundReader::Kind::kOther);
  EXPECT_EQ(wavNamedMp3->frameCount(), 22050u);
  EXPECT_EQ(wavNamedMp3->LengthMs(), 2000);

  EXPECT_FALSE(SoundReader::Open(File("text.mp3"), &error));
  EXPECT_EQ(error, AudioError::kUnreadable);
  EXPECT_FALSE(SoundReader::Open(File("missing.mp3"), &error));
  EXPECT_EQ(error, AudioError::kNotFound);
  EXPECT_FALSE(SoundReader::Open(folder_->path(), &error));
  EXPECT_EQ(error, AudioError::kUnreadable);
  EXPECT_EQ(SoundLengthMs(File("text.mp3")), -1);
  EXPECT_EQ(SoundLengthMs(File("tone11k.wav")), 2000);
}

TEST_F(SoundFiles, ReadingFromAPositionGivesTheSameSoundAsReadingThrough) {
  for (const char* name : {"tone11k.wav", "cbr11k.mp3", "stereo44.mp3"}) {
    SCOPED_TRACE(name);
    auto reader = SoundReader::Open(File(name), nullptr);
    ASSERT_TRUE(reader);
    const auto all = ReadAll(*reader);
    const unsigned ch = reader->format().channels;
    ASSERT_TRUE(reader->SeekMs(500));
    std::vector<std::int16_t> part(2000 * ch);
    ASSERT_EQ(reader->Read(part.data(), 2000), 2000u);
    const std::size_t at = std::size_t(reader->format().rate / 2) * ch;
    int worst = 0;
    for (std::size_t i = 0; i < part.size(); ++i) worst = std::max(worst, std::abs(part[i] - all[at + i]));
    // PCM is exact; a decoder resuming mid-stream may differ in its last bits.
    EXPECT_LE(worst, reader->kind() == SoundReader::Kind::kMp3 ? 64 : 0);
  }
}

TEST(SoundWriter, WavIsReadByPythonsWaveWithTheSamples) {
  TempDir dir;
  const auto path = dir / "out.WAV";
  AudioError error;
  auto writer = SoundWriter::Create(path, {8000, 2}, &error);
  ASSERT_TRUE(writer) << AudioErrorText(error);
  std::vector<std::int16_t> samples(8000 * 2 * 3 / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 7);
  ASSERT_EQ(writer->Write(samples.data(), samples.size() / 2), AudioError::kNone);
  ASSERT_EQ(writer->Finish(), AudioError::kNone);
  EXPECT_EQ(ta::ReferenceNumbers({"wav", path.string()}), (std::vector<long>{12000, 8000, 2, 2}));
  auto reader = SoundReader::Open(path, nullptr);
  ASSERT_TRUE(reader);
  std::vector<std::int16_t> back(samples.size());
  EXPECT_EQ(reader->Read(back.data(), 12000), 12000u);
  EXPECT_EQ(back, samples);
}

TEST(SoundWriter, Mp3IsOurFormatWhateverTheInput) {
  TempDir dir;
  struct Case {
    StreamFormat input;
    double seconds;
  };
  for (const Case& c : {Case{{11025, 1}, 1.5}, Case{{44100, 2}, 1.0}, Case{{8000, 1}, 0.7}}) {
    SCOPED_TRACE(c.input.rate);
    const auto path = dir / ("out" + std::to_string(c.input.rate) + ".mp3");
    auto writer = SoundWriter::Create(path, c.input, nullptr);
    ASSERT_TRUE(writer);
    const std::size_t frames = std::size_t(c.input.rate * c.seconds);
    std::vector<std::int16_t> samples(frames * c.input.channels);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(8000 * std::sin(double(i) / 9));
    ASSERT_EQ(writer->Write(samples.data(), frames), AudioError::kNone);
    ASSERT_EQ(writer->Finish(), AudioError::kNone);

    const std::string bytes = lindro::test::ReadFileBytes(path);
    auto scan = mp3::ScanFrames({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(scan.first && scan.info);
    EXPECT_TRUE(scan.clean && scan.uniform && !scan.cutLastFrame);
    EXPECT_EQ(scan.first->version, mp3::Version::kMpeg25);
    EXPECT_EQ(scan.first->sampleRate, 11025);
    EXPECT_EQ(scan.first->channels(), 1);
    EXPECT_EQ(scan.first->bitrateKbps, 32);
    EXPECT_EQ(scan.info->frames, scan.frameCount);
    EXPECT_TRUE(scan.info->hasLame);

    const ta::Decoded ref = ta::LameDecode(path);
    EXPECT_EQ(ref.rate, 11025);
    EXPECT_EQ(ref.channels, 1);
    EXPECT_NEAR(ref.seconds(), c.seconds, 576.0 / 11025);
  }
}

TEST(SoundWriter, AWriteFailureIsKeptAndReported) {
  TempDir dir;
  for (AudioError failure : {AudioError::kCannotWrite, AudioError::kDiskFull}) {
    AudioError error;
    auto sink = LimitedSink(CreateFileSink(dir / "x.mp3", &error), 1000, failure);
    auto writer = SoundWriter::Create(std::move(sink), SoundWriter::Kind::kMp3, {11025, 1}, &error);
    ASSERT_TRUE(writer);
    std::vector<std::int16_t> second(11025, 1000);
    AudioError first = AudioError::kNone;
    for (int i = 0; i < 3 && first == AudioError::kNone; ++i) first = writer->Write(second.data(), second.size());
    EXPECT_EQ(first, failure);
    EXPECT_EQ(writer->Write(second.data(), second.size()), failure);
    EXPECT_EQ(writer->Finish(), failure);
  }
  AudioError error;
  EXPECT_FALSE(SoundWriter::Create(dir / "no/such/folder.mp3", {11025, 1}, &error));
  EXPECT_EQ(error, AudioError::kCannotCreate);
}

// A recording goes only into a file of the user's own: not through a link at its name, not into a
// folder, not into a file another user put there (which could read it).
TEST(SoundWriter, ASoundGoesOnlyIntoAFileOfTheUsersOwn) {
  TempDir dir;
  lindro::test::WriteFileBytes(dir / "victim", "the user's own");
  std::filesystem::create_symlink(dir / "victim", dir / "link.mp3");
  std::filesystem::create_directory(dir / "folder.mp3");
  std::vector<std::string> names = {"link.mp3", "folder.mp3"};
  if (!lindro::test::SkipWithoutRoot("a file another user owns")) {
    lindro::test::WriteFileBytes(dir / "theirs.mp3", "");
    ASSERT_EQ(::chown((dir / "theirs.mp3").c_str(), lindro::test::kOtherUser, lindro::test::kOtherUser), 0);
    names.push_back("theirs.mp3");
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    AudioError error = AudioError::kNone;
    EXPECT_FALSE(CreateFileSink(dir / name, &error));
    EXPECT_EQ(error, AudioError::kCannotCreate);
  }
  EXPECT_EQ(lindro::test::ReadFileBytes(dir / "victim"), "the user's own");
  AudioError error = AudioError::kNone;
  EXPECT_TRUE(CreateFileSink(dir / "mine.mp3", &error));
  EXPECT_EQ(error, AudioError::kNone);
}

}  // namespace

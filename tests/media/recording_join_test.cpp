// Joining a recording's parts through the audio-control library: parts made by lame joined into
// one file of their summed length (measured by mpg123 and python3's wave), the parts gone; long
// lists joined in rounds of 100; any failure keeping every part.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "media/records/recording_join.h"
#include "platform/codepage/codepage.h"
#include "tests/media/audio_families.h"

namespace lindro::test {
namespace {

namespace fs = std::filesystem;

std::wstring Wide(const fs::path& path) {
  return platform::codepage::ToWide(path.string(), platform::codepage::kUtf8);
}

std::vector<long> Peer(const std::vector<std::string>& args) {
  std::vector<std::string> argv{Python3(), (SourceDir() / "tests/mainwnd/call_record_peer.py").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  EXPECT_EQ(RunProcess(argv, &out), 0) << "call_record_peer.py " << args.front();
  std::istringstream in(out);
  std::vector<long> numbers;
  for (long n; in >> n;) numbers.push_back(n);
  return numbers;
}

TEST(RecordingJoinTest, LameMadePartsJoinIntoOneFileOfTheirLength) {
  TempDir dir;
  Peer({"parts", dir.path().string(), "1.0", "2.0", "1.5"});
  const std::vector<std::wstring> parts{Wide(dir / "p1.mp3"), Wide(dir / "p2.mp3"), Wide(dir / "p3.mp3")};
  const fs::path output = dir / "call.mp3.mp3";

  audio::LinkedAudioControl control(dir.path());
  ASSERT_TRUE(JoinRecordingParts(Wide(output), parts));
  for (const auto& part : {"p1.mp3", "p2.mp3", "p3.mp3"}) EXPECT_FALSE(fs::exists(dir / part));

  const auto decoded = Peer({"length", output.string()});
  ASSERT_EQ(decoded.size(), 2u);
  const double seconds = double(decoded[0]) / double(decoded[1]);
  // Joined by frames, each joint keeps one part's padding and the next one's encoder delay: about
  // 0.13 s to 0.16 s a joint.
  EXPECT_GE(seconds, 4.5 + 2 * 0.1);
  EXPECT_LE(seconds, 4.5 + 2 * 0.16);
}

// Writes down every call of the concatenation and appends the parts' bytes.
struct RecordingCat {
  std::vector<std::vector<std::wstring>> calls;
  int failAtCall = 0;
  int operator()(const wchar_t* output, const wchar_t* const* parts, int count) {
    calls.emplace_back(parts, parts + count);
    if (static_cast<int>(calls.size()) == failAtCall) return -5;
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += ReadFileBytes(platform::codepage::ToNarrow(parts[i], platform::codepage::kUtf8));
    WriteFileBytes(platform::codepage::ToNarrow(output, platform::codepage::kUtf8), bytes);
    return count;
  }
};

class RoundsTest : public ::testing::Test {
 protected:
  RoundsTest() {
    for (int i = 1; i <= 101; ++i) {
      const fs::path part = dir / ("tmp" + std::to_string(i) + ".mp3");
      WriteFileBytes(part, std::to_string(i) + ";");
      parts.push_back(Wide(part));
      expected += std::to_string(i) + ";";
    }
  }
  std::size_t FilesLeft() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()));
  }
  TempDir dir;
  std::vector<std::wstring> parts;
  std::string expected;
  std::wstring output = Wide(dir / "call.mp3.mp3");
};

TEST_F(RoundsTest, MoreThanAHundredPartsAreJoinedInRounds) {
  auto cat = std::make_shared<RecordingCat>();
  ASSERT_TRUE(JoinRecordingParts([cat](auto... a) { return (*cat)(a...); }, output, parts));
  ASSERT_EQ(cat->calls.size(), 2u);
  EXPECT_EQ(cat->calls[0].size(), 100u);
  ASSERT_EQ(cat->calls[1].size(), 2u);
  EXPECT_EQ(cat->calls[1][1], parts[100]);
  EXPECT_EQ(ReadFileBytes(platform::codepage::ToNarrow(output, platform::codepage::kUtf8)), expected);
  EXPECT_EQ(FilesLeft(), 1u);  // the output alone: parts and the round's file are gone
}

TEST_F(RoundsTest, AnyFailureKeepsEveryPartAndNothingElse) {
  for (int failAt : {1, 2}) {
    SCOPED_TRACE(failAt);
    auto cat = std::make_shared<RecordingCat>();
    cat->failAtCall = failAt;
    EXPECT_FALSE(JoinRecordingParts([cat](auto... a) { return (*cat)(a...); }, output, parts));
    EXPECT_EQ(FilesLeft(), 101u);
  }
  // A result of 0 is no success either; nor are an empty list, an empty output or no library.
  EXPECT_FALSE(JoinRecordingParts([](auto...) { return 0; }, output, parts));
  EXPECT_FALSE(JoinRecordingParts([](auto...) { return 1; }, output, {}));
  EXPECT_FALSE(JoinRecordingParts([](auto...) { return 1; }, L"", parts));
  EXPECT_FALSE(JoinRecordingParts(AudioCatFunction{}, output, parts));
  EXPECT_EQ(FilesLeft(), 101u);
}

}  // namespace
}  // namespace lindro::test

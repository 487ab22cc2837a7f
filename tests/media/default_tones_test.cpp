// The default tones the program ships, as the build made them into the program folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/paths.h"
#include "app/settings.h"
#include "media/records/ring_tone_library.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"
#include "tests/platform/audio_test_support.h"

namespace lindro::test {
namespace {

namespace fs = std::filesystem;
namespace cp = platform::codepage;

std::vector<DefaultToneEntry> ShippedList() { return ParseDefaultToneList(ReadFileBytes(DistDir() / "SysDefMusic.ini")); }

// The length in seconds as the reference tools decode the file.
double DecodedSeconds(const fs::path& file) {
  std::string ext = file.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".mp3") return audio::LameDecode(file).seconds();
  auto n = audio::ReferenceNumbers({"wav", file.string()});
  return n.size() == 4 && n[1] > 0 ? double(n[0]) / double(n[1]) : -1;
}

TEST(DefaultTonesTest, EveryListedFileDecodesToItsListedLength) {
  const std::vector<DefaultToneEntry> tones = ShippedList();
  ASSERT_GE(tones.size(), 9u);
  for (const DefaultToneEntry& tone : tones) {
    const std::string name = cp::ToNarrow(tone.name, cp::kUtf8);
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find_first_of(" \t\r\n"), std::string::npos);
    const double seconds = DecodedSeconds(DistDir() / "SysdefMusic" / name);
    EXPECT_GT(seconds, 0.5);
    EXPECT_LE(std::fabs(seconds - tone.seconds), 1.0) << seconds << " s against " << tone.seconds;
  }
  EXPECT_EQ(tones[0].name, L"Ringin.WAV");
}

// The settings' default sounds are tones of the list under the same names, whatever the ANSI code
// page of the interface language: the music chooser then shows the chosen default among its tones.
TEST(DefaultTonesTest, TheSettingsDefaultsAreTheListedTonesOfTheirCategories) {
  const SettingsRecord defaults;
  const unsigned old = cp::AnsiCodePage();
  for (unsigned page : {cp::kWestern, cp::kGbk, cp::kBig5}) {
    SCOPED_TRACE(page);
    cp::SetAnsiCodePage(page);
    const std::vector<DefaultToneEntry> tones = ShippedList();
    ASSERT_GE(tones.size(), static_cast<size_t>(kToneCategoryCount));
    EXPECT_EQ(tones[kToneIncomingRinging].name, defaults.sp_deffringmusic);
    EXPECT_EQ(tones[kToneGreetingChinese].name, defaults.sp_defmemomusic);
    EXPECT_EQ(tones[kToneIncomingSmsNote].name, defaults.sp_defshortmsgnote);
  }
  cp::SetAnsiCodePage(old);
}

TEST(DefaultTonesTest, EveryCategoryResolvesToAShippedFileWithTheSettingsDefaults) {
  IsolatedFolders folders;
  ScopedEnv app("LINDRO_APP_DIR", DistDir().string());
  TempDir rec;
  PathBuffer recordings;
  recordings.AssignString(cp::ToWide(rec.path().string(), cp::kUtf8));
  RingToneLibrary library(AppDirectory(), DataDirectory(), RecordingFolders{[=] { return recordings; }, [=] { return recordings; }});
  const SettingsRecord defaults;
  const std::wstring chosen[kToneCategoryCount] = {defaults.sp_deffringmusic, L"", L"", defaults.sp_defmemomusic,
                                                    L"", defaults.sp_defshortmsgnote, defaults.sp_vipmodefakebusysound};
  for (int category = 0; category < kToneCategoryCount; ++category) {
    SCOPED_TRACE(category);
    PathBuffer path = library.ResolveSoundFile(category, chosen[category]);
    EXPECT_TRUE(path.IsFile()) << path.Native();
    EXPECT_EQ(path.FileName(), library.GetDefaultToneName(category));
    // A named default is found under its own name, not through the category's fallback.
    if (!chosen[category].empty()) {
      EXPECT_EQ(path.FileName(), chosen[category]);
    }
  }
  // Names the tones had before, still held by settings saved then, play their category's tone.
  EXPECT_EQ(library.ResolveSoundFile(kToneGreetingChinese, L"GreetingCN.mp3").FileName(), defaults.sp_defmemomusic);
  EXPECT_EQ(library.ResolveSoundFile(kToneIncomingSmsNote, L"SmsNote.wav").FileName(), defaults.sp_defshortmsgnote);
}

TEST(DefaultTonesTest, TheGeneratorWritesTheSameBytesEveryRun) {
  TempDir first, second;
  ASSERT_EQ(RunProcess({LINDRO_TONE_GENERATOR, first.path().string()}), 0);
  ASSERT_EQ(RunProcess({LINDRO_TONE_GENERATOR, second.path().string()}), 0);
  std::vector<std::string> names{"SysDefMusic.ini"};
  for (const DefaultToneEntry& tone : ParseDefaultToneList(ReadFileBytes(first / "SysDefMusic.ini")))
    names.push_back("SysdefMusic/" + cp::ToNarrow(tone.name, cp::kUtf8));
  ASSERT_GE(names.size(), 10u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string a = ReadFileBytes(first / name);
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == ReadFileBytes(second / name));
    EXPECT_TRUE(a == ReadFileBytes(DistDir() / name));
  }
  // Nothing else: no scratch file left behind.
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(first.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, names.size());
}

}  // namespace
}  // namespace lindro::test

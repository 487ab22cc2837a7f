// The ring-tone library over temporary program and data folders, with list files written by
// python3 in the code pages of the Windows program.
#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "app/paths.h"
#include "app/settings.h"
#include "app/signals.h"
#include "media/records/ring_tone_library.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/damaged_files.h"
#include "support/test_support.h"

namespace lindro::test {
namespace {

namespace fs = std::filesystem;
namespace cp = platform::codepage;

// Both statics are set up on the first call, folder before made, so the script runs once per
// process and writes its lists there. Later calls only build a path, but they report a failed
// script again because the result is remembered.
fs::path ListFixture(const std::string& codec, const std::string& name) {
  static TempDir folder;
  static const bool made = RunProcess({Python3(), (SourceDir() / "tests/media/make_tone_lists.py").string(),
                                       folder.path().string()}) == 0;
  EXPECT_TRUE(made) << "make_tone_lists.py failed";
  return folder / codec / name;
}

std::string Utf8(const std::wstring& text) { return cp::ToNarrow(text, cp::kUtf8); }
fs::path Native(const PathBuffer& path) { return path.Native(); }

// Gives each test its own program, data and recording folders. The program folder is passed
// through LINDRO_APP_DIR, so the variable has to be set before Make asks for AppDirectory().
class RingToneLibraryTest : public ::testing::Test {
 protected:
  RingToneLibraryTest() : app_("LINDRO_APP_DIR", (root_ / "app").string()) {
    fs::create_directories(root_ / "app" / "SysdefMusic");
    fs::create_directories(folders_.data() / "ImportedMusic");
    fs::create_directories(root_ / "rec");
    fs::create_directories(root_ / "defrec");
  }
  ~RingToneLibraryTest() override {
    // The code page and the tone source belong to the process, not to the test. The source may
    // capture a library local to the test, so it must not be left in place.
    cp::SetAnsiCodePage(cp::kWestern);
    SetDefaultToneSource({});
  }

  // Builds a fresh library on each call. Tests put SysDefMusic.ini in place before this, while the
  // imported list is taken in by ReloadImportedMusic. The recording folders are passed as
  // callbacks, so the library gets them by asking and not as fixed paths.
  RingToneLibrary Make() {
    return RingToneLibrary(AppDirectory(), DataDirectory(),
                           RecordingFolders{[this] { return Path(root_ / "rec"); }, [this] { return Path(root_ / "defrec"); }});
  }
  // Converts through UTF-8 whatever ANSI code page the test has set, so that Chinese or accented
  // paths come through unchanged.
  static PathBuffer Path(const fs::path& path) {
    PathBuffer buffer;
    buffer.AssignString(cp::ToWide(path.string(), cp::kUtf8));
    return buffer;
  }
  // One byte is enough, since the lookups tested here go by name and not by content.
  void Touch(const fs::path& path) { WriteFileBytes(path, "x"); }
  fs::path App(const std::string& name) const { return root_ / "app" / name; }
  fs::path Data(const std::string& name) const { return folders_.data() / name; }

  // Declared before app_, whose initializer already uses this folder; members are built in the
  // order of declaration.
  TempDir root_;
  IsolatedFolders folders_;
  ScopedEnv app_;
};

// Runs the same checks on a Chinese and a Western list. In the file the number comes before the
// name, while an entry holds the name first.
TEST_F(RingToneLibraryTest, DefaultListReadsPairsUntilANumberIsMissingInTheAnsiCodePage) {
  struct Case {
    const char* codec;
    unsigned codePage;
    std::wstring third;
  };
  for (const Case& c : {Case{"cp936", cp::kGbk, L"中文提示.mp3"}, Case{"cp1252", cp::kWestern, L"Café.mp3"}}) {
    SCOPED_TRACE(c.codec);
    // Set before Make, so that the list is decoded in the code page it was written in.
    cp::SetAnsiCodePage(c.codePage);
    // The second round works in the same folders, so it has to replace the list of the first.
    fs::copy_file(ListFixture(c.codec, "SysDefMusic.ini"), App("SysDefMusic.ini"), fs::copy_options::overwrite_existing);
    RingToneLibrary library = Make();
    const std::vector<DefaultToneEntry> expected{{L"Ringin.WAV", 12}, {L"Dial.wav", 3}, {c.third, 7}};
    EXPECT_EQ(library.DefaultTones(), expected);
    EXPECT_EQ(library.GetDefaultToneName(2), c.third);
    // The list has three entries, so 3 is the first index past the end. It gives an empty name, as
    // a negative index does.
    EXPECT_EQ(library.GetDefaultToneName(3), L"");
    EXPECT_EQ(library.GetDefaultToneName(-1), L"");
    // No Dial.wav was put there: the path is built from the list without checking that the file
    // exists.
    EXPECT_EQ(Native(library.GetDefaultTonePath(1)), root_ / "app" / "SysdefMusic" / "Dial.wav");
  }
}

// Pairs are read from the front and reading stops at the first one that is not whole, keeping
// those before it. It does not pick up again later: "x 1 a.wav" gives nothing although "1 a.wav"
// would be a pair. A sign is accepted, so -5 is kept as it stands, and a number too large for an
// int ends the list like a word would.
TEST(DefaultToneListTest, EdgesOfThePairs) {
  struct Case {
    std::string text;
    std::vector<DefaultToneEntry> expected;
  };
  const Case cases[] = {
      {"", {}},
      {"12", {}},                                        // a length without a name
      {"12 a.wav 3", {{L"a.wav", 12}}},                  // the last length has no name
      {"x 1 a.wav", {}},                                 // the first value is no number
      {"-5 a.wav +2 b.wav", {{L"a.wav", -5}, {L"b.wav", 2}}},
      {"99999999999 a.wav", {}},                         // past the range of an int
      {"\xEF\xBB\xBF" "4 \xE6\xAD\x8C.wav", {{L"歌.wav", 4}}},  // UTF-8 with its mark
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDefaultToneList(c.text), c.expected) << c.text;
}

TEST_F(RingToneLibraryTest, MissingDefaultListFallsBackToTheBareFolder) {
  RingToneLibrary library = Make();
  EXPECT_TRUE(library.DefaultTones().empty());
  EXPECT_EQ(library.GetDefaultToneName(0), L"");
  // An empty name adds nothing to the folder, so the result is the folder itself. Callers cannot
  // take a returned path as proof of a file.
  EXPECT_EQ(Native(library.GetDefaultTonePath(0)), root_ / "app" / "SysdefMusic");
  // A sound found nowhere falls back to the default path of its category, which here is again the
  // bare folder.
  EXPECT_EQ(Native(library.ResolveSoundFile(0, L"none")), root_ / "app" / "SysdefMusic");
}

TEST_F(RingToneLibraryTest, ImportedListKeepsBareNamesOnceInEitherCodePage) {
  struct Case {
    const char* codec;
    unsigned codePage;
    std::wstring first;
  };
  for (const Case& c : {Case{"cp936", cp::kGbk, L"歌曲.mp3"}, Case{"cp1252", cp::kWestern, L"Chanson été.mp3"}}) {
    SCOPED_TRACE(c.codec);
    cp::SetAnsiCodePage(c.codePage);
    fs::copy_file(ListFixture(c.codec, "ImportedMusic.ini"), Data("ImportedMusic.ini"),
                  fs::copy_options::overwrite_existing);
    RingToneLibrary library = Make();
    // Stops the round on failure, as the save below would otherwise write a list that was never
    // read.
    ASSERT_TRUE(library.ReloadImportedMusic());
    const std::vector<std::wstring> expected{c.first, L"song.mp3", L"last.wav"};
    EXPECT_EQ(library.ImportedMusic(), expected);

    // Written back in the same code page, CR LF after every name.
    ASSERT_TRUE(library.SaveImportedMusic());
    std::string bytes = ReadFileBytes(Data("ImportedMusic.ini"));
    // Comparing all the bytes also shows that no UTF-8 mark is written while the code page can
    // hold every name.
    EXPECT_EQ(bytes, cp::ToNarrow(c.first, c.codePage) + "\r\nsong.mp3\r\nlast.wav\r\n");
  }
}

TEST_F(RingToneLibraryTest, MissingImportedListIsEmpty) {
  RingToneLibrary library = Make();
  EXPECT_TRUE(library.AddImportedMusic(L"a.mp3"));
  // A failed reload still empties the list, so the name added just before, but not saved, is gone.
  EXPECT_FALSE(library.ReloadImportedMusic());
  EXPECT_TRUE(library.ImportedMusic().empty());
}

TEST_F(RingToneLibraryTest, AddAndRemoveCompareWithoutCase) {
  RingToneLibrary library = Make();
  std::vector<std::wstring> removed;
  // Declared after removed, so the connection ends before the vector it writes to is destroyed.
  boost::signals2::scoped_connection watch =
      SoundFileRemovedSignal().connect([&](const std::wstring& name) { removed.push_back(name); });
  EXPECT_TRUE(library.AddImportedMusic(L"song.mp3"));
  EXPECT_FALSE(library.AddImportedMusic(L"Song.MP3"));
  EXPECT_FALSE(library.AddImportedMusic(L""));
  // An entry is a bare file name that gets joined to the ImportedMusic folder. With separators or
  // dot names it could point outside that folder, so these are refused.
  for (const wchar_t* unsafe : {L"../x.mp3", L"a/b.mp3", L"a\\b.mp3", L".", L".."}) EXPECT_FALSE(library.AddImportedMusic(unsafe)) << Utf8(unsafe);
  EXPECT_FALSE(library.RemoveImportedMusic(L"other.mp3"));
  // Removing a name that is not in the list sends no signal.
  EXPECT_TRUE(removed.empty());
  EXPECT_TRUE(library.RemoveImportedMusic(L"SONG.mp3"));
  // The signal carries the spelling stored in the list, "song.mp3", and not the "SONG.mp3" that
  // was asked for.
  EXPECT_EQ(removed, std::vector<std::wstring>{L"song.mp3"});
  EXPECT_TRUE(library.ImportedMusic().empty());
}

// One name is enough to switch the encoding of the whole file: Western can hold "café.mp3" but not
// "铃声.mp3", and both end up in UTF-8.
TEST_F(RingToneLibraryTest, NameTheAnsiCodePageCannotHoldMakesTheListUtf8) {
  cp::SetAnsiCodePage(cp::kWestern);
  {
    RingToneLibrary library = Make();
    ASSERT_TRUE(library.AddImportedMusic(L"café.mp3"));
    ASSERT_TRUE(library.AddImportedMusic(L"铃声.mp3"));
    ASSERT_TRUE(library.SaveImportedMusic());
  }
  const std::string bytes = ReadFileBytes(Data("ImportedMusic.ini"));
  std::string decoded;
  // Python decodes the file independently of the library's own conversion code. The utf-8-sig
  // codec drops the mark, and repr spells CR LF as \r\n, which is why the expected text below has
  // escaped backslashes.
  ASSERT_EQ(RunProcess({Python3(), "-c",
                        "import sys; sys.stdout.write(repr(open(sys.argv[1], 'rb').read().decode('utf-8-sig')))",
                        Data("ImportedMusic.ini").string()},
                       &decoded),
            0);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(decoded, "'café.mp3\\r\\n铃声.mp3\\r\\n'");

  Touch(Data("ImportedMusic") / "铃声.mp3");
  RingToneLibrary again = Make();
  // The code page is still Western, so the names come back right only because the mark takes
  // precedence over it.
  ASSERT_TRUE(again.ReloadImportedMusic());
  EXPECT_EQ(again.ImportedMusic(), (std::vector<std::wstring>{L"café.mp3", L"铃声.mp3"}));
  // Category -1 has no default to fall back on, so this path can only come from finding the file.
  EXPECT_EQ(Native(again.ResolveSoundFile(-1, L"铃声.mp3")), Data("ImportedMusic") / "铃声.mp3");
}

// A list larger than the largest the library writes (its head a whole list, the rest sparse) is not
// read at all: no name of it is taken, it is told as damaged, and the next save keeps it by its
// name, never copied.
TEST_F(RingToneLibraryTest, AListLargerThanAnyIsDamagedUnreadAndKeptByItsName) {
  WriteFileBytes(Data("ImportedMusic.ini"), "old.mp3\r\n");
  // One byte past the limit, the smallest size that must be refused.
  lindro::test::GrowSparse(Data("ImportedMusic.ini"), kMaxToneListBytes + 1);
  // A rename keeps the inode and a copy gets a new one, so the comparison at the end tells the two
  // apart.
  const uint64_t inode = lindro::test::InodeAt(Data("ImportedMusic.ini"));
  RingToneLibrary library = Make();
  EXPECT_FALSE(library.ReloadImportedMusic());
  EXPECT_TRUE(library.ImportedMusic().empty()) << "nothing of it is read";
  const auto notices = platform::paths::TakeDamagedFileNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].file, Data("ImportedMusic.ini"));
  ASSERT_TRUE(library.AddImportedMusic(L"new.mp3"));
  ASSERT_TRUE(library.SaveImportedMusic());
  // The new list starts from nothing: "old.mp3" is not carried over from the file that was set
  // aside.
  EXPECT_EQ(ReadFileBytes(Data("ImportedMusic.ini")), "new.mp3\r\n");
  EXPECT_EQ(lindro::test::InodeAt(Data("ImportedMusic.ini.damaged")), inode);
}

TEST_F(RingToneLibraryTest, FailedSaveKeepsTheOldList) {
  WriteFileBytes(Data("ImportedMusic.ini"), "old.mp3\r\n");
  RingToneLibrary library = Make();
  ASSERT_TRUE(library.ReloadImportedMusic());
  ASSERT_TRUE(library.AddImportedMusic(L"new.mp3"));
  // Plays a write that fails without touching the disk. The old file then survives only if
  // SaveImportedMusic itself does not remove or empty it beforehand.
  library.SetListWriter([](const PathBuffer&, const std::string&) { return false; });
  EXPECT_FALSE(library.SaveImportedMusic());
  EXPECT_EQ(ReadFileBytes(Data("ImportedMusic.ini")), "old.mp3\r\n");
}

TEST_F(RingToneLibraryTest, ResolvingSearchesTheFoldersInOrderThenTheDefault) {
  // The position in the list is the category: 0 gives Ringin.WAV and 1 gives Dial.wav.
  WriteFileBytes(App("SysDefMusic.ini"), "6 Ringin.WAV 3 Dial.wav");
  RingToneLibrary library = Make();
  const fs::path rec = root_ / "rec", defrec = root_ / "defrec", imported = Data("ImportedMusic"),
                 sysdef = root_ / "app" / "SysdefMusic";
  // "ring" is looked up as ring.wav; each folder wins over the ones after it.
  EXPECT_EQ(Native(library.ResolveSoundFile(0, L"ring")), sysdef / "Ringin.WAV");
  EXPECT_EQ(Native(library.ResolveSoundFile(1, L"ring")), sysdef / "Dial.wav");
  // With category -1 there is no default, so a sound that is not found gives an empty path.
  EXPECT_TRUE(library.ResolveSoundFile(-1, L"ring").IsEmpty());
  // HasSoundFile looks for a real file only; the default that ResolveSoundFile would return does
  // not count.
  EXPECT_FALSE(library.HasSoundFile(L"ring"));
  // Goes from the last folder searched to the first and leaves the files in place, so each new
  // file must win over all those already there. The search order is thus rec, defrec,
  // ImportedMusic, SysdefMusic.
  for (const fs::path& folder : {sysdef, imported, defrec, rec}) {
    Touch(folder / "ring.wav");
    EXPECT_EQ(Native(library.ResolveSoundFile(0, L"ring")), folder / "ring.wav");
  }
  EXPECT_TRUE(library.HasSoundFile(L"ring"));

  // A name with a "." anywhere keeps its extension.
  Touch(imported / "song.mp3");
  EXPECT_EQ(Native(library.ResolveSoundFile(0, L"song.mp3")), imported / "song.mp3");
  // The name has a dot, so no ".wav" is added. No file is called that, and category 0 gives its
  // default.
  EXPECT_EQ(Native(library.ResolveSoundFile(0, L"song.mp3.old")), sysdef / "Ringin.WAV");
  EXPECT_FALSE(library.HasSoundFile(L"v1.2"));

  // An empty name is ".wav".
  EXPECT_FALSE(library.HasSoundFile(L""));
  EXPECT_EQ(Native(library.ResolveSoundFile(1, L"")), sysdef / "Dial.wav");
  Touch(imported / ".wav");
  EXPECT_TRUE(library.HasSoundFile(L""));
}

TEST_F(RingToneLibraryTest, NameDifferingInLetterCaseFindsTheFile) {
  Touch(root_ / "app" / "SysdefMusic" / "Ringin.WAV");
  RingToneLibrary library = Make();
  // No file has this exact spelling, so the match that ignores case finds it and returns the name
  // as it is on disk.
  EXPECT_EQ(Native(library.ResolveSoundFile(-1, L"ringin.wav")), root_ / "app" / "SysdefMusic" / "Ringin.WAV");
  // The exact name wins over an earlier folder's other spelling.
  Touch(root_ / "rec" / "RINGIN.wav");
  Touch(Data("ImportedMusic") / "ringin.wav");
  // The rec folder is searched first but matches only when case is ignored. Exact names are
  // therefore tried in all folders before any looser match.
  EXPECT_EQ(Native(library.ResolveSoundFile(-1, L"ringin.wav")), Data("ImportedMusic") / "ringin.wav");
}

TEST_F(RingToneLibraryTest, RemovingTheImportedRingGivesTheSettingTheShippedRing) {
  // Four entries, so that the two settings get different defaults: the ring takes the one at index
  // 0 and the memo sound the one at index 3.
  WriteFileBytes(App("SysDefMusic.ini"), "6 Ringin.WAV 3 Dial.wav 2 Reminder.wav 5 GreetingCN.mp3");
  RingToneLibrary library = Make();
  // The source holds a reference to the local library and is cleared only in the fixture's
  // destructor, after the library is gone. Nothing may ask for a default name in between.
  SetDefaultToneSource([&library](int category) { return library.GetDefaultToneName(category); });
  SettingsRecord settings;
  // Both settings differ in case from the imported "mine.mp3", so they are replaced only if the
  // comparison ignores case.
  settings.sp_deffringmusic = L"Mine.mp3";
  settings.sp_defmemomusic = L"mine.MP3";
  boost::signals2::scoped_connection watch = SoundFileRemovedSignal().connect(
      [&](const std::wstring& name) { settings.ReplaceRemovedSound(name, DefaultToneName); });
  ASSERT_TRUE(library.AddImportedMusic(L"mine.mp3"));
  // The signal runs its handler inside this call: ReplaceRemovedSound asks DefaultToneName, which
  // comes back to the same library through the source. The library must therefore be ready for
  // GetDefaultToneName while a removal is still under way.
  ASSERT_TRUE(library.RemoveImportedMusic(L"mine.mp3"));
  EXPECT_EQ(settings.sp_deffringmusic, L"Ringin.WAV");
  EXPECT_EQ(settings.sp_defmemomusic, L"GreetingCN.mp3");
}

// The program's library is made once per process; only this test makes it.
TEST(ProgramRingToneLibraryTest, FirstUseLoadsTheImportedListAndServesTheSettingsDefaults) {
  IsolatedFolders folders;
  // Both folder settings have to be in place before GetRingToneLibrary is first called, because
  // the library made then stays for the rest of the process.
  ScopedEnv app("LINDRO_APP_DIR", DistDir().string());
  fs::create_directories(folders.data());
  WriteFileBytes(folders.data() / "ImportedMusic.ini", "a.mp3\r\nA.MP3\r\n");
  RingToneLibrary& library = GetRingToneLibrary();
  EXPECT_EQ(&library, &RingToneLibrary::Instance());
  // Nothing here calls ReloadImportedMusic, so the first use has read the list. The second line
  // differs only in case and is dropped, which keeps the first spelling.
  EXPECT_EQ(library.ImportedMusic(), std::vector<std::wstring>{L"a.mp3"});
  // The test installs no tone source either; making the library has done it.
  EXPECT_EQ(DefaultToneName(kToneIncomingRing), L"Ringin.WAV");
  EXPECT_EQ(DefaultToneName(kToneVipBusy), library.GetDefaultToneName(kToneVipBusy));
  EXPECT_FALSE(DefaultToneName(kToneVipBusy).empty());
  // Leaves no source behind, so later tests do not get their default names from this library.
  SetDefaultToneSource({});
}

// Categories run from 0 to 6. The numbers just outside, -1 and 7, give an empty name and not a
// neighbour's.
TEST(ToneCategoryTest, Names) {
  EXPECT_STREQ(ToneCategoryName(0).c_str(), "Incoming Ringing Tone");
  EXPECT_STREQ(ToneCategoryName(4).c_str(), "Answering Machine Message (English)");
  EXPECT_STREQ(ToneCategoryName(6).c_str(), "VIP Mode Fake Busy Tone");
  EXPECT_TRUE(ToneCategoryName(-1).empty());
  EXPECT_TRUE(ToneCategoryName(7).empty());
}

}  // namespace
}  // namespace lindro::test

#include "duvoz/config.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "duvoz/exception.h"
#include "support/test_support.h"
#include "support/wait.h"

namespace {

using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;
namespace fs = std::filesystem;

class ConfigTest : public ::testing::Test {
 protected:
  // Loads the given file text into a fresh Config.
  duvoz::Config Load(const std::string& text, int expected = 0) {
    WriteFileBytes(file(), text);
    duvoz::Config config(file().string());
    EXPECT_EQ(config.Init(), expected);
    return config;
  }
  std::string Read(const duvoz::Config& config, const std::string& section, const std::string& key) {
    std::string value = "<none>";
    config.ReadItem(section, key, "", value);
    return value;
  }
  std::vector<std::string> Sections(const duvoz::Config& config) {
    std::vector<std::string> names;
    EXPECT_EQ(config.getSectionList(names), 0);
    return names;
  }
  fs::path file() const { return dir_ / "quick.ini"; }

  TempDir dir_;
};

TEST_F(ConfigTest, ParsesItemsWithTheFileRules) {
  duvoz::Config config = Load(
      "lost=before any header\n"
      "[a]\r\n"
      "k = v\r\n"
      "kv=v=w\n"
      "tab\t= x\n"
      "  spaced  =  \t value \t  \n"
      "        \n"
      "\r\n"
      "\r\r\n"
      "; comment=no\n"
      "# comment=no\n"
      "not an item\n"
      "empty=\n"
      "num=12abc\n"
      "neg=  -7\n"
      "big=99999999999\n"
      "=novalue\n"
      "[ s ]\n"
      "x=1\n");
  EXPECT_EQ(Read(config, "a", "k"), "v");
  EXPECT_EQ(Read(config, "a", "kv"), "v=w");
  EXPECT_EQ(Read(config, "a", "tab\t"), "x");
  EXPECT_EQ(Read(config, "a", "spaced"), "\t value \t");
  EXPECT_EQ(Read(config, "a", "empty"), "");
  EXPECT_EQ(Read(config, "a", ""), "novalue");
  EXPECT_EQ(Read(config, "a", "; comment"), "<none>");
  EXPECT_EQ(Read(config, "a", "lost"), "<none>");
  EXPECT_EQ(Read(config, " s ", "x"), "1");
  EXPECT_THAT(Sections(config), ::testing::ElementsAre(" s ", "a"));

  int number = -1;
  EXPECT_EQ(config.ReadItem("a", "empty", "", number), 0);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(config.ReadItem("a", "num", "", number), 0);
  EXPECT_EQ(number, 12);
  EXPECT_EQ(config.ReadItem("a", "neg", "", number), 0);
  EXPECT_EQ(number, -7);
  EXPECT_EQ(config.ReadItem("a", "big", "", number), 0);
  EXPECT_EQ(number, 2147483647);
  number = 5;
  EXPECT_EQ(config.ReadItem("a", "missing", "", number), -1);
  EXPECT_EQ(config.ReadItem("nosuch", "k", "", number), -1);
  EXPECT_EQ(number, 5);
}

TEST_F(ConfigTest, HeadersFollowTheBracketRules) {
  duvoz::Config config = Load(
      "[]\n"
      "e=1\n"
      ";x[y]\n"
      "c=2\n"
      "[dup]\n"
      "first=1\n"
      "]x[z\n"
      "d=3\n"
      "[dup]\n"
      "second=2\n"
      "[a[b]c]\n"
      "n=4\n"
      "[]\n"
      "dropped=1\n");
  EXPECT_THAT(Sections(config), ::testing::ElementsAre("", "a[b]c", "dup", "y", "z"));
  EXPECT_EQ(Read(config, "", "e"), "1");
  EXPECT_EQ(Read(config, "y", "c"), "2");
  EXPECT_EQ(Read(config, "z", "d"), "3");
  EXPECT_EQ(Read(config, "dup", "first"), "<none>");
  EXPECT_EQ(Read(config, "dup", "second"), "2");
  EXPECT_EQ(Read(config, "", "dropped"), "<none>");
}

TEST_F(ConfigTest, HeaderWithoutClosingBracketFailsButKeepsStoredSections) {
  duvoz::Config config = Load("[a]\nk=1\n[b]\nj=2\n[broken\n[c]\nm=3\n", -1);
  EXPECT_THAT(Sections(config), ::testing::ElementsAre("a"));
  EXPECT_EQ(Read(config, "a", "k"), "1");
  EXPECT_EQ(Read(config, "b", "j"), "<none>");
}

TEST_F(ConfigTest, MissingFileFailsAndLoadingMergesWholeSections) {
  duvoz::Config missing((dir_ / "absent.ini").string());
  EXPECT_EQ(missing.Init(), -1);
  duvoz::Config unnamed;
  EXPECT_EQ(unnamed.Init(), -1);

  duvoz::Config config = Load("[a]\nk=1\nj=2\n[b]\nx=1\n");
  WriteFileBytes(file(), "[a]\nk=9\n[c]\ny=1\n");
  EXPECT_EQ(config.Init(), 0);
  EXPECT_THAT(Sections(config), ::testing::ElementsAre("a", "b", "c"));
  EXPECT_EQ(Read(config, "a", "k"), "9");
  EXPECT_EQ(Read(config, "a", "j"), "<none>");
}

// A FIFO or a device at the file's name is no file to load: Init fails at once instead of waiting
// for a writer or taking the device's bytes.
TEST_F(ConfigTest, AFifoOrADeviceIsNotLoadedAndNothingWaits) {
  for (const auto kind : {lindro::test::Unending::kFifo, lindro::test::Unending::kDevice}) {
    const fs::path path = dir_ / (kind == lindro::test::Unending::kFifo ? "fifo.ini" : "device.ini");
    ASSERT_TRUE(lindro::test::MakeUnending(path, kind));
    duvoz::Config config(path.string());
    lindro::test::HangGuard guard("loading " + path.string());
    EXPECT_EQ(config.Init(), -1) << path;
  }
}

TEST_F(ConfigTest, WriteItemRewritesTheWholeFileSortedWithCrLf) {
  duvoz::Config config = Load("; dropped comment\n[zeta]\nb=2\na = 1\n[alpha]\nx=1\n");
  EXPECT_EQ(config.WriteItem("\xc4mid", "k", "v"), 0);
  EXPECT_EQ(config.WriteItem("beta", "k", "v 1"), 0);
  EXPECT_EQ(config.WriteItem("alpha", "x", "2"), 0);
  EXPECT_EQ(ReadFileBytes(file()),
            "[alpha]\r\nx=2\r\n"
            "[beta]\r\nk=v 1\r\n"
            "[zeta]\r\na=1\r\nb=2\r\n"
            "[\xc4mid]\r\nk=v\r\n");

  ::testing::internal::CaptureStdout();
  config.dumpinfo();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), ReadFileBytes(file()));

  duvoz::Config reread(file().string());
  ASSERT_EQ(reread.Init(), 0);
  duvoz::Config::Items items;
  ASSERT_EQ(reread.getSection("zeta", items), 0);
  EXPECT_EQ(items, (duvoz::Config::Items{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(Read(reread, "beta", "k"), "v 1");
}

// Lines are read up to 1023 bytes (a line end's carriage return not counted); a longer line ends
// the reading as the end of the file would, with result 0. What came after it is not in memory, so
// the file is never written over: each write keeps its change in memory and fails (EOVERFLOW),
// until an Init reads the file whole.
TEST_F(ConfigTest, ALineLongerThan1023BytesEndsTheReadingAndTheFileIsNotWrittenOver) {
  const std::string fits = "k=" + std::string(1021, 'x');  // 1023 bytes
  struct Case {
    const char* name;
    std::string text;
    bool whole;
  };
  const Case cases[] = {
      {"1023 bytes", "[a]\n" + fits + "\nafter=1\n", true},
      {"1023 bytes and a carriage return", "[a]\r\n" + fits + "\r\nafter=1\r\n", true},
      {"1023 bytes at the end", "[a]\nafter=1\n" + fits, true},
      {"1024 bytes", "[a]\n" + fits + "x\nafter=1\n", false},
      {"3000 bytes", "[a]\nlong=" + std::string(3000, 'x') + "\nafter=1\n[b]\nj=2\n", false},
      {"a header of 1024 bytes", "[a]\nbefore=1\n[" + std::string(1022, 'h') + "]\nafter=1\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    duvoz::Config config = Load(c.text);
    EXPECT_EQ(Read(config, "a", "after"), c.whole ? "1" : "<none>");
    EXPECT_THAT(Sections(config), ::testing::ElementsAre("a"));
    errno = 0;
    EXPECT_EQ(config.WriteItem("c", "k", "3"), c.whole ? 0 : -1);
    if (c.whole) continue;
    EXPECT_EQ(errno, EOVERFLOW);
    EXPECT_EQ(ReadFileBytes(file()), c.text) << "nothing of it lost";
    EXPECT_EQ(Read(config, "c", "k"), "3") << "the change is kept in memory";
    // Mended, the file is read whole and written again.
    WriteFileBytes(file(), "[a]\nafter=1\n");
    ASSERT_EQ(config.Init(), 0);
    EXPECT_EQ(config.WriteItem("c", "k", "4"), 0);
    EXPECT_EQ(ReadFileBytes(file()), "[a]\r\nafter=1\r\n[c]\r\nk=4\r\n");
  }
}

// A file larger than 1 MiB is no configuration: Init refuses it (EFBIG) without reading a byte,
// whatever its size, and no write replaces it. One of 1 MiB is read.
TEST_F(ConfigTest, AFileOverOneMebibyteIsRefusedUnreadAndNotWrittenOver) {
  const std::string item = "[a]\nk=1\n";
  WriteFileBytes(file(), item + std::string((1u << 20) - item.size(), '\n'));
  duvoz::Config fits(file().string());
  ASSERT_EQ(fits.Init(), 0);
  EXPECT_EQ(Read(fits, "a", "k"), "1");

  for (const std::uint64_t size : {std::uint64_t{1} << 20 | 1, std::uint64_t{2} << 30}) {
    SCOPED_TRACE(size);
    WriteFileBytes(file(), item);
    lindro::test::GrowSparse(file(), size);
    const std::uint64_t inode = lindro::test::InodeAt(file());
    duvoz::Config config(file().string());
    lindro::test::HangGuard guard("loading a file of " + std::to_string(size) + " bytes");
    errno = 0;
    EXPECT_EQ(config.Init(), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(duvoz::NativeError().getCode(), EFBIG) << "the library's error says why";
    EXPECT_TRUE(Sections(config).empty()) << "nothing read";
    EXPECT_EQ(config.WriteItem("a", "k", "2"), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(lindro::test::InodeAt(file()), inode);
    EXPECT_EQ(fs::file_size(file()), size);
  }
}

// What the reader would stop at or refuse is never written: an item whose line would be longer
// than 1023 bytes (EINVAL), or one that would make the file larger than 1 MiB (EFBIG), is refused
// with nothing changed.
TEST_F(ConfigTest, NoWriteMakesALineOrAFileTheReaderWouldNotTake) {
  duvoz::Config config = Load("[a]\r\nk=1\r\n");
  EXPECT_EQ(config.WriteItem("a", "k", std::string(1021, 'v')), 0) << "a line of 1023 bytes";
  EXPECT_EQ(config.WriteItem("a", "k", std::string(1022, 'v')), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(config.WriteItem(std::string(1022, 's'), "k", "v"), -1);
  EXPECT_EQ(Read(config, "a", "k"), std::string(1021, 'v'));
  EXPECT_THAT(Sections(config), ::testing::ElementsAre("a"));

  // A file written 239 bytes short of 1 MiB once a short item is in: a line of 1008 bytes more does
  // not fit.
  std::string text = "[big]\n";
  for (int i = 0; i < 1040; ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "k%04d", i);
    text += std::string(key) + "=" + std::string(1000, 'v') + "\n";
  }
  duvoz::Config big = Load(text);
  EXPECT_EQ(big.WriteItem("a", "k", "1"), 0);
  EXPECT_EQ(fs::file_size(file()), (1u << 20) - 239);
  errno = 0;
  EXPECT_EQ(big.WriteItem("big", "k9999", std::string(1000, 'v')), -1);
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(Read(big, "big", "k9999"), "<none>") << "the refused item is not kept";
  EXPECT_EQ(fs::file_size(file()), (1u << 20) - 239);
}

TEST_F(ConfigTest, RefusesItemsThatWouldNotReadBack) {
  const std::string original = "[a]\r\nk=1\r\n";
  duvoz::Config config = Load(original);
  struct Case {
    std::string section, key, value;
  } refused[] = {
      {"a", "k[", "1"},   {"a", "k", "[x]"},  {"a", "k\r", "1"},  {"a", "k", "1\r"},   {"a", "k\n", "1"},
      {"a", "k", "1\nj=2"}, {"a", "k=j", "1"}, {"a", ";k", "1"},  {"a", "  #k", "1"}, {"", "k", "1"},
      {"a\nb", "k", "1"}, {"a\r", "k", "1"},
      // Spaces around a key or a value are trimmed when the file is read.
      {"a", " ", "1"},    {"a", " k", "1"},   {"a", "k ", "1"},   {"a", "k", " 1"},    {"a", "k", "1 "},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(config.WriteItem(c.section, c.key, c.value), -1) << c.section << "/" << c.key << "/" << c.value;
  }
  EXPECT_THAT(Sections(config), ::testing::ElementsAre("a"));
  EXPECT_EQ(Read(config, "a", "k"), "1");
  EXPECT_EQ(ReadFileBytes(file()), original);

  // The current section starts empty, which no file can hold.
  EXPECT_EQ(config.WriteItem("k", "2"), -1);
  // Brackets in section names and other bytes in values do read back.
  EXPECT_EQ(config.WriteItem("x[y]", "k", "a]b;#=c\t"), 0);
  duvoz::Config reread(file().string());
  ASSERT_EQ(reread.Init(), 0);
  EXPECT_EQ(Read(reread, "x[y]", "k"), "a]b;#=c\t");
}

TEST_F(ConfigTest, FailedWriteKeepsTheChangeInMemoryAndTheOldFile) {
  duvoz::Config nowhere((dir_ / "no" / "such" / "dir.ini").string());
  EXPECT_EQ(nowhere.WriteItem("a", "k", "v"), -1);
  EXPECT_EQ(Read(nowhere, "a", "k"), "v");

  // A folder in place of the file: the rename fails and no temporary file is left behind.
  fs::create_directory(file());
  duvoz::Config blocked(file().string());
  EXPECT_EQ(blocked.WriteItem("a", "k", "v"), -1);
  EXPECT_EQ(Read(blocked, "a", "k"), "v");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST_F(ConfigTest, ReplacingKeepsLinksAndPermissions) {
  WriteFileBytes(dir_ / "real.ini", "[a]\nk=1\n");
  ::chmod((dir_ / "real.ini").c_str(), 0640);
  fs::create_symlink("real.ini", file());
  duvoz::Config config(file().string());
  ASSERT_EQ(config.Init(), 0);
  ASSERT_EQ(config.WriteItem("a", "j", "2"), 0);
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(ReadFileBytes(dir_ / "real.ini"), "[a]\r\nj=2\r\nk=1\r\n");
  struct stat info;
  ASSERT_EQ(::stat((dir_ / "real.ini").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 2);
}

TEST_F(ConfigTest, CurrentSectionAndCopies) {
  duvoz::Config config = Load("[a]\nk=1\nn=5\n[b]\nk=2\n");
  EXPECT_EQ(config.getSection(), "");
  EXPECT_EQ(config.setSection("a"), "");
  EXPECT_EQ(config.setSection("b"), "a");
  std::string value;
  EXPECT_EQ(config.ReadItem("k", "ignored", value), 0);
  EXPECT_EQ(value, "2");
  config.setSection("a");
  int number = 0;
  EXPECT_EQ(config.ReadItem("n", "", number), 0);
  EXPECT_EQ(number, 5);
  EXPECT_EQ(config.WriteItem("m", "6"), 0);
  EXPECT_EQ(Read(config, "a", "m"), "6");

  duvoz::Config::Items items{{"stale", "x"}};
  EXPECT_EQ(config.getSection("nosuch", items), -1);
  EXPECT_EQ(items.size(), 1u);

  std::vector<std::string> names{"kept"};
  config.getSectionList(names);
  EXPECT_THAT(names, ::testing::ElementsAre("kept", "a", "b"));

  duvoz::Config copy(config);
  EXPECT_EQ(copy.getSection(), "");
  EXPECT_EQ(Read(copy, "a", "m"), "6");

  duvoz::Config target;
  target.setSection("b");
  target = config;
  EXPECT_EQ(target.getSection(), "b");
  EXPECT_EQ(Read(target, "a", "m"), "6");
  // The copy writes to the same file.
  EXPECT_EQ(target.WriteItem("c", "k", "1"), 0);
  duvoz::Config reread(file().string());
  ASSERT_EQ(reread.Init(), 0);
  EXPECT_EQ(Read(reread, "a", "m"), "6");
  EXPECT_EQ(Read(reread, "c", "k"), "1");
}

}  // namespace

// The number-location library: its data file, its results, and how the program loads and asks it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "area_data.h"
#include "app/language.h"
#include "app/text.h"
#include "media/area_location_library.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using lindro::test::DistDir;
using lindro::test::Python3;
using lindro::test::ReadFileBytes;
using lindro::test::RunProcess;
using lindro::test::SourceDir;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

using QueryFunction = int32_t (*)(const char*, char*, const char*);

// Tests the number-location library at three levels. The fixture opens the built shared library
// and calls its exported function directly, so result codes and GBK answers are seen as they come.
// The writer's tests build data files in memory, one of them compared with a file that a Python
// script wrote from the same entries. The last tests go through the program's loader, which turns
// results into wide text, keeps recent answers and reports a failed load through a callback; fake
// libraries force the results and missing symbols that the built library does not give.
fs::path LibraryFile() { return DistDir() / "bin" / kAreaLocationLibraryName; }
fs::path DataFile() { return DistDir() / "data" / "AreaLocation.dat"; }
fs::path FakeLibrary(const char* variant) {
  return fs::path(LINDRO_FAKE_LIBRARY_DIR) / (std::string("libfake_arealocation_") + variant + ".so");
}

// The built library, called directly.
class LibraryTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test calls a null query_.
  void SetUp() override {
    module_ = dlopen(LibraryFile().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    query_ = reinterpret_cast<QueryFunction>(dlsym(module_, "QueryNumArea"));
    ASSERT_NE(query_, nullptr);
    // QueryVersion is only looked up, never called: the loader refuses a library that lacks it, as
    // the no_version case below shows.
    ASSERT_NE(dlsym(module_, "QueryVersion"), nullptr);
  }

  // Result and answer (converted from GBK).
  std::pair<int32_t, std::string> Ask(const char* number, const fs::path& data) {
    char answer[100];
    // The zeroed buffer makes a query that writes nothing compare as an empty answer, and strnlen
    // below keeps the read inside the 100 bytes.
    std::memset(answer, 0, sizeof answer);
    int32_t result = query_(number, answer, data.c_str());
    return {result, WStringToMultiByte(StringToWString(std::string(answer, strnlen(answer, 100)), 936), 65001)};
  }

  // Each line of entries is tab-separated: the table, the leading digits, the answer, then "place"
  // or "range". A place is answered with result 0, a range with -3. A failed assertion here leaves
  // only this helper, not the test that called it.
  void MakeData(const fs::path& out, const std::string& entries, const std::string& option = {}) {
    std::vector<std::string> argv{Python3(), (SourceDir() / "tests/media/make_area_data.py").string(), out.string()};
    if (!option.empty()) argv.push_back(option);
    ASSERT_EQ(RunProcess(argv, nullptr, entries), 0);
  }

  void* module_ = nullptr;
  QueryFunction query_ = nullptr;
  TempDir folder_;
};

TEST_F(LibraryTest, ResultCodesWithTheShippedData) {
  struct Case {
    const char* number;
    int32_t result;
    std::string answer;
  };
  // Result 0 is a known place, -3 a mobile range known only by its operator, -4 a well-formed
  // number without an entry and -5 text that is no number, such as one with a dash, a lone plus or
  // 40 digits. The longest matching prefix decides: 1349 makes 13491234567 a satellite number
  // although 13481234567 is China Mobile's. A mobile number one digit short gives -4.
  for (const Case& c : std::vector<Case>{{"075512345678", 0, "广东 深圳"},
                                         {"01012345678", 0, "北京"},
                                         {"010", 0, "北京"},
                                         {"+8675512345678", 0, "广东 深圳"},
                                         {"0086075512345678", 0, "广东 深圳"},
                                         {"13912345678", -3, "中国移动"},
                                         {"+8613012345678", -3, "中国联通"},
                                         {"13312345678", -3, "中国电信"},
                                         {"19212345678", -3, "中国广电"},
                                         {"13491234567", -3, "中国电信 卫星电话"},
                                         {"13481234567", -3, "中国移动"},
                                         {"1391234567", -4, ""},
                                         {"12345678", -4, ""},
                                         {"06001234567", -4, ""},
                                         {"0012125551234", -4, ""},
                                         {"+12125551234", -4, ""},
                                         {"0", -4, ""},
                                         {"0755-1234", -5, ""},
                                         {"", -5, ""},
                                         {"+", -5, ""},
                                         {"0755123456780755123456780755123456780755", -5, ""}}) {
    auto [result, answer] = Ask(c.number, DataFile());
    EXPECT_EQ(result, c.result) << c.number;
    EXPECT_EQ(answer, c.answer) << c.number;
  }
  char answer[100] = {};
  // "010" with the shipped file gives 0 in the table above, so the null argument alone accounts
  // for each -1.
  EXPECT_EQ(query_(nullptr, answer, DataFile().c_str()), -1);
  EXPECT_EQ(query_("010", nullptr, DataFile().c_str()), -1);
  EXPECT_EQ(query_("010", answer, nullptr), -1);
}

TEST_F(LibraryTest, MissingOrDamagedDataFiles) {
  const std::string entries = "area\t10\t北京\tplace\nmobile\t139\t中国移动\trange\n";
  EXPECT_EQ(Ask("01012345678", folder_ / "none.dat").first, -2);
  WriteFileBytes(folder_ / "empty.dat", "");
  EXPECT_EQ(Ask("01012345678", folder_ / "empty.dat").first, -2);
  for (const char* option : {"--unsorted", "--bad-crc", "--truncate"}) {
    // The option without its two dashes names the file, so "--bad-crc" makes bad-crc.dat. The
    // added entry gives the area table two rows, since a single row has no order to upset.
    MakeData(folder_ / (std::string(option + 2) + ".dat"), entries + "area\t21\t上海\tplace\n", option);
    EXPECT_EQ(Ask("01012345678", folder_ / (std::string(option + 2) + ".dat")).first, -2) << option;
  }
  std::string bytes = ReadFileBytes(DataFile());
  // One changed bit leaves the size as it was, so the file can only be refused for its content.
  bytes[bytes.size() / 2] ^= 0x20;
  WriteFileBytes(folder_ / "flipped.dat", bytes);
  EXPECT_EQ(Ask("01012345678", folder_ / "flipped.dat").first, -2);
}

TEST_F(LibraryTest, ReadsAFileWrittenFromTheLayout) {
  MakeData(folder_ / "made.dat",
           "area\t10\t北京\tplace\narea\t755\t广东 深圳\tplace\nmobile\t139\t中国移动\trange\n"
           "mobile\t1391234\t江苏 南京\tplace\nmobile\t1349\t卫星\trange\n");
  EXPECT_EQ(Ask("075512345678", folder_ / "made.dat"), (std::pair<int32_t, std::string>{0, "广东 深圳"}));
  // 1391234 and 139 both fit this number and the longer one wins. The next number begins with
  // 1391235, which has no entry, so it falls back to the range 139 and its -3.
  EXPECT_EQ(Ask("13912345678", folder_ / "made.dat"), (std::pair<int32_t, std::string>{0, "江苏 南京"}));
  EXPECT_EQ(Ask("13912355678", folder_ / "made.dat"), (std::pair<int32_t, std::string>{-3, "中国移动"}));
  EXPECT_EQ(Ask("13491234567", folder_ / "made.dat"), (std::pair<int32_t, std::string>{-3, "卫星"}));
  EXPECT_EQ(Ask("02112345678", folder_ / "made.dat").first, -4);
  // The C++ writer and the layout agree byte for byte.
  std::string error;
  // The writer takes answers already in GBK, while the script is handed the text of this source;
  // the two files can only be equal if both encode it alike.
  auto gbk = [](const wchar_t* text) { return platform::codepage::ToNarrow(text, 936); };
  const std::string built = arealocation::BuildDataFile(
      {{"10", gbk(L"北京"), false}, {"755", gbk(L"广东 深圳"), false}},
      {{"139", gbk(L"中国移动"), true}, {"1391234", gbk(L"江苏 南京"), false}, {"1349", gbk(L"卫星"), true}}, &error);
  EXPECT_EQ(built, ReadFileBytes(folder_ / "made.dat")) << error;
}

TEST(AreaDataWriter, RefusesBadEntries) {
  std::string error;
  // The leading zero counts: "10" and "010" are two different keys, so this is no duplicate and a
  // file is built.
  EXPECT_EQ(arealocation::BuildDataFile({{"10", "a", false}, {"010", "b", false}}, {}, &error).size(), 60u);
  // An empty result means refusal, with the reason in error. Refused here are a key given twice,
  // eight digits (seven are accepted above), a character that is no digit, and an empty answer.
  EXPECT_TRUE(arealocation::BuildDataFile({{"10", "a", false}, {"10", "b", false}}, {}, &error).empty());
  EXPECT_NE(error.find("twice"), std::string::npos);
  EXPECT_TRUE(arealocation::BuildDataFile({{"12345678", "a", false}}, {}, &error).empty());
  EXPECT_TRUE(arealocation::BuildDataFile({{"1x", "a", false}}, {}, &error).empty());
  EXPECT_TRUE(arealocation::BuildDataFile({}, {{"139", "", true}}, &error).empty());
  EXPECT_TRUE(arealocation::BuildDataFile({}, {{"139", std::string(100, 'a'), true}}, &error).empty());
  // The longest answer accepted is 99 bytes, one less than the 100-byte buffer the queries in
  // these tests hand over.
  EXPECT_FALSE(arealocation::BuildDataFile({}, {{"139", std::string(99, 'a'), true}}, &error).empty());
}

// The program's loader.
struct Notices {
  std::vector<std::pair<std::wstring, std::wstring>> shown;
  // The callback holds a pointer to this object, so each test declares its Notices before the
  // library that keeps the callback.
  AreaLocationNotice Sink() {
    return [this](const std::wstring& text, const std::wstring& caption) { shown.emplace_back(text, caption); };
  }
};

TEST(AreaLocationLibraryTest, AnswersFromTheLibraryAndKeepsRecentAnswers) {
  Notices notices;
  // The cache holds two answers. After three different numbers the first has been dropped and the
  // last two remain, which is what the call counts below follow.
  AreaLocationLibrary library(LibraryFile(), notices.Sink(), 2);
  EXPECT_TRUE(library.SetDataPath(DataFile().wstring()));
  EXPECT_EQ(library.QueryArea("075512345678"), L"广东 深圳");
  EXPECT_EQ(library.QueryArea("13912345678"), L"中国移动");
  EXPECT_EQ(library.QueryArea("12345678"), L"");
  EXPECT_EQ(library.LibraryCalls(), 3u);
  // An empty answer is cached like any other, so a number without an entry is not looked up again.
  EXPECT_EQ(library.QueryArea("12345678"), L"");
  EXPECT_EQ(library.QueryArea("13912345678"), L"中国移动");
  EXPECT_EQ(library.LibraryCalls(), 3u);  // both still in the cache
  EXPECT_EQ(library.QueryArea("075512345678"), L"广东 深圳");
  EXPECT_EQ(library.LibraryCalls(), 4u);  // dropped as the least recently used
  library.SetDataPath(DataFile().wstring());
  library.QueryArea("075512345678");
  EXPECT_EQ(library.LibraryCalls(), 4u);  // the same file: the cache stays
  TempDir folder;
  library.SetDataPath((folder / "none.dat").wstring());
  // A different path empties the cache: the number answered from it a moment ago now costs a fifth
  // call and finds nothing. A missing data file raises no notice.
  EXPECT_EQ(library.QueryArea("075512345678"), L"");
  EXPECT_EQ(library.LibraryCalls(), 5u);
  EXPECT_TRUE(notices.shown.empty());
}

TEST(AreaLocationLibraryTest, OnlyResultsZeroAndMinusThreeGiveAnAnswer) {
  Notices notices;
  AreaLocationLibrary library(FakeLibrary("scripted"), notices.Sink());
  // The character outside ASCII makes the encoding visible when the fake library checks the path
  // it was given.
  library.SetDataPath(L"/program/data/\x4e2d.dat");
  EXPECT_EQ(library.QueryArea("r0"), L"北京");
  EXPECT_EQ(library.QueryArea("r3"), L"北京");
  EXPECT_EQ(library.QueryArea("r4"), L"");
  EXPECT_EQ(library.QueryArea("other"), L"");
  EXPECT_EQ(library.QueryArea("full").size(), 100u);  // never beyond the buffer
  // The path reaches the library as the system spells it (UTF-8).
  EXPECT_EQ(library.QueryArea("path"), L"utf-8");
}

TEST(AreaLocationLibraryTest, ALoadFailureIsShownOnceAndLeavesNoAnswer) {
  struct Case {
    fs::path library;
    const char* messageId;
  };
  TempDir folder;
  for (const Case& c : std::vector<Case>{{folder / "missing.so", "Failed to load AreaLocation.dll"},
                                         {FakeLibrary("no_version"), "Failed to get symbol QueryVersion"},
                                         {FakeLibrary("no_query"), "Failed to get symbol QueryNumArea"}}) {
    // Each case starts with an empty list, so the count of one covers both queries: the second
    // does not report the failure again.
    Notices notices;
    AreaLocationLibrary library(c.library, notices.Sink());
    library.SetDataPath(DataFile().wstring());
    EXPECT_EQ(library.QueryArea("01012345678"), L"");
    EXPECT_EQ(library.QueryArea("02112345678"), L"");
    ASSERT_EQ(notices.shown.size(), 1u) << c.library;
    // In whatever language the process's language manager found first.
    EXPECT_EQ(notices.shown[0].first, Translate(std::string(c.messageId)));
    EXPECT_EQ(notices.shown[0].second, Translate("Error"));
    // Only queries that reach the library are counted, and a failed load lets none through.
    EXPECT_EQ(library.LibraryCalls(), 0u);
  }
}

}  // namespace

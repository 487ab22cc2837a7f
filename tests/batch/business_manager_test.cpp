/*
 * Checks how BusinessManager reads and writes its lists of service numbers, reminders and picked
 * numbers, each a binary file in a folder of its own. A Python script or the test itself prepares
 * the files, a manager is opened on the temporary folder, and what it saves is compared with the
 * expected bytes. Saves are asked for with SaveFile or through the DataStore's SavingAll, and the
 * DataStore keeps the list of failing saves. Built-in rows also depend on the interface language
 * and the ANSI code page. Because the DataStore is one object for the process, the fixture resets
 * it before and after each of its tests.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <iterator>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/data_store.h"
#include "app/language.h"
#include "batch/business_manager.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/damaged_files.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using lindro::test::ReadFileBytes;

// Holds another ANSI code page for a scope. The initializer of old reads the present page before
// the constructor's body replaces it.
struct AnsiGuard {
  unsigned old = platform::codepage::AnsiCodePage();
  explicit AnsiGuard(unsigned page) { platform::codepage::SetAnsiCodePage(page); }
  ~AnsiGuard() { platform::codepage::SetAnsiCodePage(old); }
};

// Gives each test its own folders: the managers work in folder, while scratch takes the files made
// only for comparison, so these never appear among the manager's data.
class BusinessStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { DataStore::Instance().Reset(); }
  void TearDown() override { DataStore::Instance().Reset(); }

  // Writes a fixture of the script's kind where the manager reads that list.
  void Fixture(const std::string& kind, const std::string& list) {
    // A list lives in a folder of the same name, so "SerTel" becomes SerTel/SerTel.DAT.
    fs::create_directories(folder.path() / list);
    Script(kind, folder.path() / list / (list + ".DAT"));
  }
  // ASSERT_EQ needs a function that returns void. When it fails it leaves only this function: the
  // test is marked as failed, but the caller goes on.
  static void Script(const std::string& kind, const fs::path& file) {
    const fs::path script = lindro::test::SourceDir() / "tests" / "batch" / "make_business_files.py";
    ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), script.string(), kind, file.string()}), 0);
  }
  std::string Expected(const std::string& kind) {
    const fs::path file = scratch.path() / kind;
    Script(kind, file);
    return ReadFileBytes(file);
  }
  // Each call makes a new manager, so a test can save with one and see with the next what really
  // reached the disk. Fixtures are written before it is called.
  std::unique_ptr<BusinessManager> Open(BusinessManager::FileWriter writer = {}) {
    return std::make_unique<BusinessManager>(DataStore::Instance(), folder.path(), std::move(writer));
  }

  lindro::test::IsolatedFolders isolated;
  lindro::test::TempDir folder, scratch;
};

TEST_F(BusinessStoreTest, ServiceNumbersLoadAndSaveBackTheSameBytes) {
  Fixture("sertel", "SerTel");
  const std::string before = ReadFileBytes(folder.path() / "SerTel" / "SerTel.DAT");
  auto manager = Open();
  ASSERT_EQ(manager->ServiceNumbers().size(), 2u);
  const SerTelInfo& first = *manager->ServiceNumbers()[0];
  // Compared as raw bytes, so the result does not hang on the code page in force.
  EXPECT_EQ(FieldText(first.name), "\xBF\xCD\xBB\xA7\xB7\xFE\xCE\xF1");
  EXPECT_EQ(FieldText(first.number), "95555");
  EXPECT_EQ(FieldText(manager->ServiceNumbers()[1]->name), "Taxi");
  ASSERT_TRUE(manager->SaveFile(BusinessManager::kServiceNumbers));
  // Equal bytes mean that the count, the order of the records and the parts of them not looked at
  // above all survive the round trip.
  EXPECT_EQ(ReadFileBytes(folder.path() / "SerTel" / "SerTel.DAT"), before);
}

TEST_F(BusinessStoreTest, RemindersLoadWithTheirFiredFlagClearAndShortFilesKeepTheWholeRecords) {
  Fixture("cals", "Cals");
  {
    // This manager ends with its scope, before the file it read is replaced by the short one.
    auto manager = Open();
    ASSERT_EQ(manager->Calendar().size(), 1u);
    const CalendarInfo& record = *manager->Calendar()[0];
    EXPECT_EQ(record.fired, 0);
    EXPECT_EQ(record.period, CalendarInfo::kWeekly);
    // Bits 0 and 6: Sunday and Saturday.
    EXPECT_EQ(record.weekdays, 0x41);
    EXPECT_EQ(record.year, 2024);
    EXPECT_EQ(FieldText(record.tone), "Reminder.wav");
    EXPECT_EQ(record.playTone, 1);
  }
  Fixture("short", "Cals");
  auto manager = Open();
  ASSERT_EQ(manager->Calendar().size(), 3u);
  EXPECT_EQ(FieldText(manager->Calendar()[2]->title), "three");
}

TEST_F(BusinessStoreTest, AMissingServiceFileGivesTheEightBuiltInRowsWrittenAtTheNextSave) {
  lindro::test::ScopedEnv program("LINDRO_APP_DIR", lindro::test::DistDir().string());
  // Has to exist before the manager is opened and live until the save, because the built-in rows
  // take their names from the language.
  LanguageManager language(lindro::test::DistDir(), kLanguageChineseSimplified);
  auto manager = Open();
  ASSERT_EQ(manager->ServiceNumbers().size(), 8u);
  EXPECT_TRUE(manager->Calendar().empty());
  EXPECT_TRUE(manager->NumberGroups().empty());
  const fs::path file = folder.path() / "SerTel" / "SerTel.DAT";
  // Loading alone writes nothing: the built-in rows are only in memory until a save.
  EXPECT_FALSE(fs::exists(file));
  DataStore::Instance().SavingAll();
  // In Simplified Chinese, the GBK bytes the list has always had.
  EXPECT_EQ(ReadFileBytes(file), Expected("defaults"));
  // An empty list is written too, as a count of zero in four bytes with no record after it.
  EXPECT_EQ(ReadFileBytes(folder.path() / "Cals" / "Cals.DAT"), std::string(4, '\0'));
}

// The texts in a code page, as iconv writes them (one run for all).
std::vector<std::string> Iconv(const std::vector<std::string>& utf8, const std::string& charset) {
  std::string joined, out;
  // Each text gets a line of its own, so one run of iconv can be split again. A newline byte is
  // never the second byte of a GBK or Big5 character, so the split cannot cut one in half.
  for (const std::string& text : utf8) joined += text + "\n";
  EXPECT_EQ(lindro::test::RunProcess({"iconv", "-f", "UTF-8", "-t", charset}, &out, joined), 0) << charset;
  std::vector<std::string> texts;
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    texts.push_back(out.substr(at, end - at));
  EXPECT_EQ(texts.size(), utf8.size());
  // If iconv failed there may be too few texts. Empty ones fill the gap, so callers can index the
  // result without leaving its bounds.
  texts.resize(utf8.size());
  return texts;
}

// A fresh data folder names the built-in numbers in the installation's language, written in its
// ANSI code page, and reads them back as they were named; a code page set apart from the language
// that cannot hold its names gets the English ones.
TEST_F(BusinessStoreTest, TheBuiltInNumbersAreNamedInTheLanguageAndWrittenInItsCodePage) {
  // The numbers are the same in every language; only names and remarks are translated.
  const char* const numbers[] = {"110", "122", "119", "120", "114", "10000", "10086", "1001"};
  const std::vector<std::string> english = {"Police",       "Traffic accidents",   "Fire",
                                            "Ambulance",    "Directory enquiries", "China Telecom",
                                            "China Mobile", "China Unicom",        "Customer service hotline"};
  struct Case {
    uint16_t language;
    std::optional<unsigned> codePage;  // set apart from the language
    const char* charset;
    std::vector<std::string> names;  // the eight names, then the remark of the last three
  } cases[] = {
      {kLanguageChineseSimplified,
       std::nullopt,
       "GBK",
       {"警匪电话", "交通事故", "火警", "急救电话", "信息查询", "中国电信", "中国移动", "中国联通", "客户服务热线"}},
      {kLanguageChineseTraditional,
       std::nullopt,
       "BIG5",
       {"警匪電話", "交通事故", "火警", "急救電話", "查號臺", "中國電信", "中國移動", "中國聯通", "客戶服務熱線"}},
      {kLanguageEnglishUs, std::nullopt, "CP1252", english},
      {kLanguageChineseSimplified, 1252u, "CP1252", english},
  };
  lindro::test::ScopedEnv program("LINDRO_APP_DIR", lindro::test::DistDir().string());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.language) + " " + c.charset);
    LanguageManager language(lindro::test::DistDir(), c.language);
    // Set after the language manager is made, so that this page stands and not the one that goes
    // with the language.
    if (c.codePage) platform::codepage::SetAnsiCodePage(*c.codePage);
    lindro::test::TempDir data;
    const std::vector<std::string> bytes = Iconv(c.names, c.charset);
    std::string expected;
    const uint32_t count = 8;
    // The file starts with the number of records, as the four bytes of a uint32_t.
    expected.append(reinterpret_cast<const char*>(&count), 4);
    for (size_t row = 0; row < 8; ++row) {
      const std::string& name = bytes[row];
      // The first five rows repeat their name as the remark, and the last three share the ninth
      // text.
      const std::string& remark = row < 5 ? name : bytes[8];
      // The expected record is laid out by hand, not through SerTelInfo, so a change in the
      // structure's layout would show here. The name starts at byte 6, the number at 38 and the
      // remark at 62; the rest stays zero. Each replace puts in as many bytes as it takes out, so
      // the length stays 352 and the file is 4 + 8 * 352 = 2820 bytes.
      std::string record(352, '\0');
      record.replace(6, name.size(), name);
      record.replace(38, std::strlen(numbers[row]), numbers[row]);
      record.replace(62, remark.size(), remark);
      expected += record;
    }
    {
      // The writing manager is gone before the reader below is opened, so the reader can know the
      // rows only from the file.
      BusinessManager manager(DataStore::Instance(), data.path());
      ASSERT_TRUE(manager.SaveFile(BusinessManager::kServiceNumbers));
    }
    EXPECT_EQ(ReadFileBytes(data.path() / "SerTel" / "SerTel.DAT"), expected);
    BusinessManager reader(DataStore::Instance(), data.path());
    ASSERT_EQ(reader.ServiceNumbers().size(), 8u);
    for (size_t row = 0; row < 8; ++row) {
      const SerTelInfo& record = *reader.ServiceNumbers()[row];
      const auto wide = [](const std::string& utf8) {
        return platform::codepage::ToWide(utf8, platform::codepage::kUtf8);
      };
      EXPECT_EQ(AnsiFieldText(record.name), wide(c.names[row])) << row;
      EXPECT_EQ(FieldText(record.number), numbers[row]);
      EXPECT_EQ(AnsiFieldText(record.remark), wide(row < 5 ? c.names[row] : c.names[8])) << row;
    }
  }
}

// Without a folder argument the manager takes the program's data folder, which the fixture has
// redirected to a temporary place.
TEST_F(BusinessStoreTest, TheProgramsFilesLiveInTheDataFolder) {
  BusinessManager manager(DataStore::Instance());
  EXPECT_EQ(manager.FilePath(BusinessManager::kCalendar), isolated.data() / "Cals" / "Cals.DAT");
  EXPECT_EQ(manager.FilePath(BusinessManager::kNumberGroups), isolated.data() / "BatchDials" / "BatchDials.DAT");
}

// The process may write files of at most this many bytes while it lives: a full disk on demand.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit fails with
    // an error that the code under test can handle, so this comes before the limit is set.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit is lowered. The hard limit stays, since a process without privileges
    // could not raise it again in the destructor.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    // The handler comes back only after the limit is lifted, the reverse of the constructor's
    // order.
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

TEST_F(BusinessStoreTest, ASaveThatCannotWriteKeepsTheOldFile) {
  Fixture("sertel", "SerTel");
  const fs::path file = folder.path() / "SerTel" / "SerTel.DAT";
  const std::string before = ReadFileBytes(file);
  auto manager = Open();
  // Adds the eight built-in rows to the two loaded ones. The list now needs 4 + 10 * 352 = 3524
  // bytes, well over the 1000 allowed below.
  manager->AddDefaultServiceNumbers();
  std::vector<std::wstring> told;
  DataStore::Instance().SaveFailed.connect([&](const std::wstring& name) { told.push_back(name); });
  testing::internal::CaptureStderr();
  {
    // The limit holds for the whole process, so it is confined to this scope and lifted before the
    // test goes on.
    FileSizeLimit full(1000);
    EXPECT_FALSE(manager->SaveFile(BusinessManager::kServiceNumbers));
    // The second failure is there to show that SaveFailed is not sent again while the list is
    // still failing.
    EXPECT_FALSE(manager->SaveFile(BusinessManager::kServiceNumbers));
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadFileBytes(file), before);
  // One entry in the folder: the failed save left no partial or temporary file beside the old one.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
  // The store knows, and tells once.
  EXPECT_EQ(told, std::vector<std::wstring>{L"SerTel"});
  EXPECT_EQ(DataStore::Instance().FailingSaves(), std::vector<std::wstring>{L"SerTel"});
  // 3 is not the index of a list, so there is nothing to save and the answer is false.
  EXPECT_FALSE(manager->SaveFile(3));
  // With room again the same manager saves all ten rows, so the failure cost no data in memory,
  // and the list leaves FailingSaves.
  EXPECT_TRUE(manager->SaveFile(BusinessManager::kServiceNumbers));
  EXPECT_EQ(ReadFileBytes(file).size(), 4 + 10 * sizeof(SerTelInfo));
  EXPECT_TRUE(DataStore::Instance().FailingSaves().empty());
}

// A list file larger than the largest the list writes (its head a whole list, the rest sparse) is
// not read at all, as if there were none (the service numbers get their built-in rows, the
// reminders none), it is told as damaged, and the next save keeps it by its name, never copied.
TEST_F(BusinessStoreTest, AListFileLargerThanAnyIsDamagedUnreadAndKeptByItsName) {
  struct Case {
    const char* kind;
    const char* list;
    int index;
    uint64_t max;
    size_t loaded;
  } cases[] = {{"sertel", "SerTel", BusinessManager::kServiceNumbers, kMaxListFileBytes<SerTelInfo>, 8},
               {"cals", "Cals", BusinessManager::kCalendar, kMaxListFileBytes<CalendarInfo>, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // Damaged files are remembered for the whole process. Forgetting them keeps the notices of one
    // case out of the count of the next.
    platform::paths::ForgetDamagedFiles();
    Fixture(c.kind, c.list);
    const fs::path file = folder.path() / c.list / (std::string(c.list) + ".DAT");
    // One byte over the largest size is enough to be refused.
    lindro::test::GrowSparse(file, c.max + 1);
    // A rename keeps the inode and a copy would get a new one, so the comparison at the end tells
    // the two apart.
    const uint64_t inode = lindro::test::InodeAt(file);
    auto manager = Open();
    EXPECT_EQ(manager->Count(c.index), c.loaded) << "nothing of it is read";
    const auto notices = platform::paths::TakeDamagedFileNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].file, file);
    EXPECT_EQ(notices[0].read.data, c.list);
    EXPECT_EQ(notices[0].read.records, 0) << "the built-in rows are not read from it";
    ASSERT_TRUE(manager->SaveFile(c.index));
    // The new file holds only the rows in memory: 2820 bytes for the eight service numbers, 4 for
    // the empty calendar.
    EXPECT_LT(fs::file_size(file), 4096u);
    EXPECT_EQ(lindro::test::InodeAt(file.string() + ".damaged"), inode);
  }
}

TEST_F(BusinessStoreTest, AfterTheFinalSaveNothingIsWrittenAgain) {
  Fixture("sertel", "SerTel");
  const fs::path file = folder.path() / "SerTel" / "SerTel.DAT";
  const std::string before = ReadFileBytes(file);
  auto manager = Open();
  // After this the manager has dropped its lists. A later save has to be refused, or it would
  // replace the good file with an empty list.
  DataStore::Instance().AppSaved();
  EXPECT_FALSE(manager->IsLoaded());
  EXPECT_EQ(manager->Count(BusinessManager::kServiceNumbers), 0u);
  DataStore::Instance().SavingAll();
  EXPECT_FALSE(manager->SaveFile(BusinessManager::kServiceNumbers));
  EXPECT_EQ(ReadFileBytes(file), before);
  EXPECT_TRUE(DataStore::Instance().FailingSaves().empty()) << "nothing was to be written, so nothing failed";
}

TEST_F(BusinessStoreTest, PickedNumbersRoundTripThroughTheirFile) {
  {
    // The first manager lives only in this block, so the record checked below was read from the
    // file.
    auto manager = Open();
    auto record = std::make_shared<GenSelTelInfo>();
    record->SetName(L"Alice");
    record->SetNumber(L"13800001111");
    record->cardId = 7;
    manager->AddNumberGroup(record);
    ASSERT_TRUE(manager->SaveFile(BusinessManager::kNumberGroups));
  }
  auto manager = Open();
  ASSERT_EQ(manager->NumberGroups().size(), 1u);
  EXPECT_EQ(manager->NumberGroups()[0]->Name(), L"Alice");
  EXPECT_EQ(manager->NumberGroups()[0]->cardId, 7u);
}

TEST(BusinessRecordText, FieldsAreCutAtACharacterBoundaryOfTheAnsiCodePage) {
  AnsiGuard ansi(936);
  SerTelInfo record{};
  // Filled with 'x' first, so that a terminating zero found later must have been written by
  // SetAnsiField.
  std::memset(record.name, 'x', sizeof record.name);
  // Sixteen two-byte characters: 32 bytes, of which 31 fit and 30 end on a character.
  SetAnsiField(record.name, std::wstring(16, L'\u4E2D'));
  EXPECT_EQ(FieldText(record.name).size(), 30u);
  EXPECT_EQ(AnsiFieldText(record.name), std::wstring(15, L'\u4E2D'));
  EXPECT_EQ(record.name[31], '\0');
  // 27 digits for a field of 24 bytes: 23 are kept and the last byte is left for the terminating
  // zero.
  SetAnsiField(record.number, L"123456789012345678901234567");
  EXPECT_EQ(FieldText(record.number), "12345678901234567890123");
}

}  // namespace

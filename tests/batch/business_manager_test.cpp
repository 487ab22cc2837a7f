#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <iterator>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/data_store.h"
#include "batch/business_manager.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using lindro::test::ReadFileBytes;

struct AnsiGuard {
  unsigned old = platform::codepage::AnsiCodePage();
  explicit AnsiGuard(unsigned page) { platform::codepage::SetAnsiCodePage(page); }
  ~AnsiGuard() { platform::codepage::SetAnsiCodePage(old); }
};

class BusinessStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { DataStore::Instance().Reset(); }
  void TearDown() override { DataStore::Instance().Reset(); }

  // Writes a fixture of the script's kind where the manager reads that list.
  void Fixture(const std::string& kind, const std::string& list) {
    fs::create_directories(folder.path() / list);
    Script(kind, folder.path() / list / (list + ".DAT"));
  }
  static void Script(const std::string& kind, const fs::path& file) {
    const fs::path script = lindro::test::SourceDir() / "tests" / "batch" / "make_business_files.py";
    ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), script.string(), kind, file.string()}), 0);
  }
  std::string Expected(const std::string& kind) {
    const fs::path file = scratch.path() / kind;
    Script(kind, file);
    return ReadFileBytes(file);
  }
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
  EXPECT_EQ(FieldText(first.name), "\xBF\xCD\xBB\xA7\xB7\xFE\xCE\xF1");
  EXPECT_EQ(FieldText(first.number), "95555");
  EXPECT_EQ(FieldText(manager->ServiceNumbers()[1]->name), "Taxi");
  ASSERT_TRUE(manager->SaveFile(BusinessManager::kServiceNumbers));
  EXPECT_EQ(ReadFileBytes(folder.path() / "SerTel" / "SerTel.DAT"), before);
}

TEST_F(BusinessStoreTest, RemindersLoadWithTheirFiredFlagClearAndShortFilesKeepTheWholeRecords) {
  Fixture("cals", "Cals");
  {
    auto manager = Open();
    ASSERT_EQ(manager->Calendar().size(), 1u);
    const CalendarInfo& record = *manager->Calendar()[0];
    EXPECT_EQ(record.fired, 0);
    EXPECT_EQ(record.period, CalendarInfo::kWeekly);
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
  auto manager = Open();
  ASSERT_EQ(manager->ServiceNumbers().size(), 8u);
  EXPECT_TRUE(manager->Calendar().empty());
  EXPECT_TRUE(manager->NumberGroups().empty());
  const fs::path file = folder.path() / "SerTel" / "SerTel.DAT";
  EXPECT_FALSE(fs::exists(file));
  DataStore::Instance().SavingAll();
  EXPECT_EQ(ReadFileBytes(file), Expected("defaults"));
  EXPECT_EQ(ReadFileBytes(folder.path() / "Cals" / "Cals.DAT"), std::string(4, '\0'));
}

TEST_F(BusinessStoreTest, TheProgramsFilesLiveInTheDataFolder) {
  BusinessManager manager(DataStore::Instance());
  EXPECT_EQ(manager.FilePath(BusinessManager::kCalendar), isolated.data() / "Cals" / "Cals.DAT");
  EXPECT_EQ(manager.FilePath(BusinessManager::kNumberGroups), isolated.data() / "BatchDials" / "BatchDials.DAT");
}

// The process may write files of at most this many bytes while it lives: a full disk on demand.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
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
  manager->AddDefaultServiceNumbers();
  std::vector<std::wstring> told;
  DataStore::Instance().SaveFailed.connect([&](const std::wstring& name) { told.push_back(name); });
  testing::internal::CaptureStderr();
  {
    FileSizeLimit full(1000);
    EXPECT_FALSE(manager->SaveFile(BusinessManager::kServiceNumbers));
    EXPECT_FALSE(manager->SaveFile(BusinessManager::kServiceNumbers));
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(ReadFileBytes(file), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
  // The store knows, and tells once.
  EXPECT_EQ(told, std::vector<std::wstring>{L"SerTel"});
  EXPECT_EQ(DataStore::Instance().FailingSaves(), std::vector<std::wstring>{L"SerTel"});
  EXPECT_FALSE(manager->SaveFile(3));
  EXPECT_TRUE(manager->SaveFile(BusinessManager::kServiceNumbers));
  EXPECT_EQ(ReadFileBytes(file).size(), 4 + 10 * sizeof(SerTelInfo));
  EXPECT_TRUE(DataStore::Instance().FailingSaves().empty());
}

TEST_F(BusinessStoreTest, AfterTheFinalSaveNothingIsWrittenAgain) {
  Fixture("sertel", "SerTel");
  const fs::path file = folder.path() / "SerTel" / "SerTel.DAT";
  const std::string before = ReadFileBytes(file);
  auto manager = Open();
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
  std::memset(record.name, 'x', sizeof record.name);
  // Sixteen two-byte characters: 32 bytes, of which 31 fit and 30 end on a character.
  SetAnsiField(record.name, std::wstring(16, L'\u4E2D'));
  EXPECT_EQ(FieldText(record.name).size(), 30u);
  EXPECT_EQ(AnsiFieldText(record.name), std::wstring(15, L'\u4E2D'));
  EXPECT_EQ(record.name[31], '\0');
  SetAnsiField(record.number, L"123456789012345678901234567");
  EXPECT_EQ(FieldText(record.number), "12345678901234567890123");
}

}  // namespace

// The program's data as the program starts it: every section that migrates is held once and saved
// once, and every data file the program rewrites gives, when damaged, what it holds before the
// damage and keeps its original before it is first written again. The files come from
// make_program_data.py (python3 struct, from the documented layouts).
#include "mainwnd/rules/program_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/archive.h"
#include "app/data_store.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "app/settings.h"
#include "batch/batch_dial_manager.h"
#include "batch/business_manager.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording.h"
#include "media/records/recording_manager.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/damaged_files.h"
#include "sms/sms_manager.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using lindro::test::IsolatedFolders;
using lindro::test::ReadFileBytes;
using lindro::test::ScopedEnv;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

using Ids = std::vector<int64_t>;

fs::path Scenarios() {
  static TempDir folder;
  static const bool made =
      lindro::test::RunProcess({lindro::test::Python3(),
                                (lindro::test::SourceDir() / "tests/mainwnd/rules/make_program_data.py").string(),
                                folder.path().string()}) == 0;
  EXPECT_TRUE(made) << "the fixture script failed";
  return folder.path();
}

class ProgramData : public ::testing::Test {
 protected:
  void SetUp() override {
    // The users of the old files ran the Chinese program: the ANSI code page is 936.
    fs::create_directory(program_.path() / "res-2052");
    WriteFileBytes(program_.path() / "langid", "2052");
    ResetLanguageManager();
    ResetFuncCfg();
    DataStore::Instance().Reset();
    DropWhatTheStoresHold();
    ResetSettings();
  }
  void TearDown() override {
    // Nothing is left for the store to write into folders that go with the test.
    DataStore::Instance().Reset();
    ResetSettings();
    ResetFuncCfg();
    ResetLanguageManager();
  }

  // The program's stores are process-wide: what an earlier test left in them (loaded or not) goes,
  // through each section's own drop, in the still empty folders.
  static void DropWhatTheStoresHold() {
    DataStore& store = DataStore::Instance();
    RegisterProgramDataSections();
    for (const wchar_t* name : {kSettingsSectionName, kCardsSectionName, kCardClassSectionName, kBatchDialSectionName,
                                CallRegisterManager::kSectionName, RecordingManager::kSectionName})
      store.Unload(name);
    store.Reset();
  }

  // A scenario's "app" and "data" into the program and data folders.
  void Place(const std::string& scenario) {
    const std::pair<const char*, fs::path> sides[] = {{"app", program_.path()}, {"data", folders_.data()}};
    for (const auto& [side, target] : sides) {
      const fs::path from = Scenarios() / scenario / side;
      if (!fs::exists(from)) continue;
      fs::create_directories(target);
      fs::copy(from, target, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
  }

  // As the program starts: the initialisers register, the configuration step migrates and reads
  // the settings, the data step loads its stores.
  static void Start() {
    RegisterProgramDataSections();
    DataStore::Instance().MigrateOldFiles();
    CurrentSettings();
    LoadProgramData();
  }

  static void MarkEverySectionModified() {
    for (const wchar_t* name : {kSettingsSectionName, kCardsSectionName, kCardClassSectionName, kBatchDialSectionName,
                                CallRegisterManager::kSectionName, RecordingManager::kSectionName})
      DataStore::Instance().MarkModified(name);
  }

  fs::path Data(const std::string& name) const { return folders_.data() / name; }

  IsolatedFolders folders_;
  TempDir program_;
  ScopedEnv app_{"LINDRO_APP_DIR", program_.path().string()};
};

// What the sections hold, as ids.
Ids HeldCallLog() {
  Ids ids;
  for (const CallRegister& entry : CallRegisterManager::Instance().Entries()) ids.push_back(entry.id);
  return ids;
}
Ids HeldRecordings() {
  Ids ids;
  for (const auto& recording : RecordingManager::Instance().Recordings()) ids.push_back(recording->id);
  return ids;
}
Ids HeldCards() {
  Ids ids;
  for (const auto& card : CardManager::Instance().Cards()) ids.push_back(card->cardId);
  return ids;
}
Ids HeldClasses() {
  Ids ids;
  for (const auto& category : CardClassManager::Instance().Classes()) ids.push_back(category->id);
  return ids;
}
Ids HeldTasks() {
  Ids ids;
  for (const BatchDialTaskInfo& task : BatchDialManager::Instance().TaskList()) ids.push_back(task.taskid);
  return ids;
}

// What the saved files hold, read with the readers alone.
Ids SavedSettings(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  SettingsRecord record;
  EXPECT_TRUE(record.LoadFromArchive(in, 65001));
  return {record.sp_dwruncount};
}
Ids SavedCallLog(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  Ids ids;
  for (const CallRegister& entry : ReadCallLogStream(in).entries) ids.push_back(entry.id);
  return ids;
}
Ids SavedRecordings(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  Ids ids;
  for (const Recording& recording : ReadRecordingStream(in).recordings) ids.push_back(recording.id);
  return ids;
}
Ids SavedCards(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::unique_ptr<CardInfo>> cards;
  uint32_t next = 0;
  ReadCardArchive(in, 65001, cards, next);
  Ids ids;
  for (const auto& card : cards) ids.push_back(card->cardId);
  return ids;
}
Ids SavedClasses(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<CardClassPtr> classes;
  int32_t next = 0;
  ReadClassArchive(in, 65001, classes, next);
  Ids ids;
  for (const auto& category : classes) ids.push_back(category->id);
  return ids;
}
Ids SavedTasks(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<BatchDialTaskInfo> tasks;
  uint32_t next = 0;
  ReadBatchDialArchive(in, 65001, tasks, next);
  Ids ids;
  for (const BatchDialTaskInfo& task : tasks) ids.push_back(task.taskid);
  return ids;
}

// The same file or folder name in the same folder, however the folder is spelled.
bool SamePlace(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return a.filename() == b.filename() && fs::equivalent(a.parent_path(), b.parent_path(), ec);
}

std::set<std::string> NoticeNames(const std::vector<platform::paths::DamagedFile>& notices) {
  std::set<std::string> names;
  for (const auto& notice : notices) names.insert(notice.file.filename().string());
  return names;
}

TEST_F(ProgramData, EverySectionThatMigratesIsHeldOnceAndSavedOnce) {
  Place("old");
  Start();
  struct Row {
    const char* section;
    std::function<Ids()> held;
    std::function<Ids(const fs::path&)> saved;
    std::string file;  // the current file, in the data folder
    fs::path old;
    Ids ids;
  };
  const Row rows[] = {
      // The settings count their loads: loaded once, the run count goes up once.
      {"settings",
       [] { return Ids{RawSettings().sp_dwruncount}; },
       SavedSettings,
       "SettingsU.DAT",
       Data("Settings.DAT"),
       {42}},
      {"call log",
       HeldCallLog,
       SavedCallLog,
       "CallRegister-v150.dat",
       program_.path() / "PhoneRec" / "PhoneRec.DAT",
       {1, 2, 8}},
      {"recordings",
       HeldRecordings,
       SavedRecordings,
       "Recording-v150.dat",
       program_.path() / "VoiceRec" / "VoiceRec.DAT",
       {17}},
      {"cards", HeldCards, SavedCards, "CardsInfoU.DAT", Data("CardsInfo.DAT"), {3, 11}},
      {"categories", HeldClasses, SavedClasses, "CardClassU.DAT", Data("CardClass.DAT"), {0, 5, 1024}},
      {"batch-dial tasks", HeldTasks, SavedTasks, "BatchDialTaskU.DAT", Data("AutoDialTask.DAT"), {5, 6}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.section);
    EXPECT_EQ(row.held(), row.ids);
    EXPECT_FALSE(fs::exists(row.old)) << "migrated and removed";
  }
  EXPECT_EQ(RawSettings().sp_skinname, L"蓝色经典");

  // Saved: each record once.
  MarkEverySectionModified();
  ASSERT_TRUE(DataStore::Instance().SaveAllModified());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.section);
    EXPECT_EQ(row.saved(Data(row.file)), row.ids);
    EXPECT_EQ(row.held(), row.ids);
  }
  EXPECT_TRUE(fs::exists(Data("Recording") / "20240105-093000-000017.mp3")) << "the recordings folder moved along";
  EXPECT_TRUE(platform::paths::TakeDamagedFileNotices().empty()) << "nothing here was damaged";
}

TEST_F(ProgramData, DamagedFilesGiveWhatTheyHoldAndKeepTheirOriginalBeforeTheFirstSave) {
  Place("damaged");
  // A copy an earlier run kept: the new one takes the next number and this one stays.
  WriteFileBytes(Data("CardsInfoU.DAT.damaged"), "an earlier copy");
  struct File {
    std::string name;
    std::string copy;
    platform::paths::DamagedFileRead read;  // what the notice says was read of it
    std::string original;
  };
  std::vector<File> damaged = {
      {"SettingsU.DAT", "SettingsU.DAT.damaged", {"Settings", -1}, ""},
      {"CardsInfoU.DAT", "CardsInfoU.DAT.damaged.1", {"CardsInfo", 2}, ""},
      {"CardClassU.DAT", "CardClassU.DAT.damaged", {"CardClass", 3}, ""},
      {"BatchDialTaskU.DAT", "BatchDialTaskU.DAT.damaged", {"BatchDialTask", 2}, ""},
      {"CallRegister-v150.dat", "CallRegister-v150.dat.damaged", {"CallRegister", 3}, ""},
      {"Recording-v150.dat", "Recording-v150.dat.damaged", {"Recording", 2}, ""},
      {"ShortMsg/ShortMsg.DAT", "ShortMsg/ShortMsg.DAT.damaged", {"ShortMsg", 2}, ""},
      {"Cals/Cals.DAT", "Cals/Cals.DAT.damaged", {"Cals", 3}, ""},
      {"BatchDials/BatchDials.DAT", "BatchDials/BatchDials.DAT.damaged", {"BatchDials", 0}, ""},
  };
  for (File& file : damaged) file.original = ReadFileBytes(Data(file.name));

  Start();
  DataStore& store = DataStore::Instance();
  // Read where the program reads them: the categories with the contacts, the tasks with the
  // batch-dial window, the SMS store and the business assistant as the main window starts.
  for (const wchar_t* name : {kCardsSectionName, kCardClassSectionName, kBatchDialSectionName})
    if (!store.IsLoaded(name)) store.Load(name);
  SmsManager sms(Data("ShortMsg"));
  ASSERT_TRUE(sms.Load());
  sms.ConnectSavingAll(store);
  BusinessManager business(store);

  // Everything before the damage is held.
  const SettingsRecord& settings = RawSettings();
  EXPECT_EQ(settings.sp_skinname, L"蓝色经典");
  EXPECT_EQ(settings.sp_dwruncount, 42u);
  EXPECT_EQ(settings.clearSchedules[0].st_cleartype, 0);
  EXPECT_EQ(settings.clearSchedules[0].st_clearindex, 10u) << "the clear array was cut in its second entry";
  EXPECT_EQ(settings.clearSchedules[1].st_clearindex, SettingsRecord().clearSchedules[1].st_clearindex);
  EXPECT_EQ(settings.extraKeys.count(L"sp_newerkey"), 0u) << "after the cut";
  ASSERT_EQ(HeldCards(), (Ids{3, 11})) << "the second card was cut inside its name";
  EXPECT_EQ(CardManager::Instance().Cards()[0]->name, L"张三");
  EXPECT_EQ(CardManager::Instance().Cards()[0]->Number(kFieldMobile1), "13800138000");
  EXPECT_EQ(CardManager::Instance().Cards()[1]->classId, 7);
  EXPECT_EQ(HeldClasses(), (Ids{0, 5, 1024}));
  ASSERT_EQ(HeldTasks(), (Ids{5, 6}));
  ASSERT_EQ(BatchDialManager::Instance().TaskList()[1].targets.size(), 2u);
  EXPECT_EQ(BatchDialManager::Instance().TaskList()[1].targets[0].n_number, "01087654321");
  EXPECT_EQ(BatchDialManager::Instance().TaskList()[1].targets[1].numberid, 2u);
  EXPECT_EQ(HeldCallLog(), (Ids{1, 2, 3}));
  EXPECT_EQ(HeldRecordings(), (Ids{1, 2}));
  EXPECT_EQ(sms.Records().size(), 2u);
  EXPECT_EQ(business.Calendar().size(), 3u);
  EXPECT_EQ(business.NumberGroups().size(), 0u);
  EXPECT_EQ(business.ServiceNumbers().size(), 1u);

  // Told once: each damaged file, with what was read of it and where its original will be kept.
  const auto notices = platform::paths::TakeDamagedFileNotices();
  std::set<std::string> expected;
  for (const File& file : damaged) expected.insert(fs::path(file.name).filename().string());
  EXPECT_EQ(NoticeNames(notices), expected);
  for (const auto& notice : notices) {
    for (const File& file : damaged) {
      if (notice.file.filename() == fs::path(file.name).filename()) {
        EXPECT_TRUE(SamePlace(notice.copy, Data(file.copy))) << file.name;
        EXPECT_EQ(notice.read.data, file.read.data) << file.name;
        EXPECT_EQ(notice.read.records, file.read.records) << file.name;
        EXPECT_FALSE(notice.kept) << file.name << ": nothing is written yet";
      }
    }
  }
  EXPECT_TRUE(platform::paths::TakeDamagedFileNotices().empty());
  for (const File& file : damaged) EXPECT_FALSE(fs::exists(Data(file.copy))) << "nothing is written yet";

  // The first save keeps every original beside its file, then writes what is held, whole: the
  // sections that loaded damaged are marked for it, the SMS index and the business files are
  // written at every save.
  for (const wchar_t* name : {kSettingsSectionName, kCardsSectionName, kCardClassSectionName, kBatchDialSectionName,
                              CallRegisterManager::kSectionName, RecordingManager::kSectionName})
    EXPECT_TRUE(store.IsModified(name)) << platform::codepage::ToNarrow(name, platform::codepage::kUtf8);
  store.SaveAllModified();
  for (const File& file : damaged) {
    SCOPED_TRACE(file.name);
    EXPECT_EQ(ReadFileBytes(Data(file.copy)), file.original);
    EXPECT_NE(ReadFileBytes(Data(file.name)), file.original);
  }
  EXPECT_EQ(ReadFileBytes(Data("CardsInfoU.DAT.damaged")), "an earlier copy");
  EXPECT_FALSE(fs::exists(Data("SerTel/SerTel.DAT.damaged"))) << "a whole file keeps no copy";
  EXPECT_TRUE(IsWholeArchiveFile(Data("CardsInfoU.DAT"), "Card"));
  EXPECT_TRUE(IsWholeArchiveFile(Data("CardClassU.DAT"), "CardClass"));
  EXPECT_TRUE(IsWholeArchiveFile(Data("BatchDialTaskU.DAT"), "BatchDialTask"));
  EXPECT_TRUE(IsWholeArchiveFile(Data("SettingsU.DAT"), "SysParam"));
  EXPECT_EQ(fs::file_size(Data("CallRegister-v150.dat")), 8u + 3 * 60);
  EXPECT_EQ(fs::file_size(Data("Recording-v150.dat")), 8u + 2 * 48);
  EXPECT_EQ(fs::file_size(Data("ShortMsg/ShortMsg.DAT")), 8u + 2 * 24);
  EXPECT_EQ(fs::file_size(Data("Cals/Cals.DAT")), 4u + 3 * 556);
  EXPECT_EQ(ReadFileBytes(Data("BatchDials/BatchDials.DAT")), std::string(4, '\0'));

  // Later saves keep no further copy.
  MarkEverySectionModified();
  store.SaveAllModified();
  for (const File& file : damaged)
    EXPECT_FALSE(fs::exists(Data(file.copy + ".1")) || fs::exists(Data(file.copy + ".2")));
  EXPECT_FALSE(fs::exists(Data("CardsInfoU.DAT.damaged.2")));
}

TEST_F(ProgramData, AnOldCardFileWithAPartialRecordIsKeptWhenItsMigrationRemovesIt) {
  Place("partial_old");
  const std::string original = ReadFileBytes(Data("CardsInfo-v150.dat"));
  Start();
  EXPECT_EQ(HeldCards(), (Ids{3, 4}));
  EXPECT_EQ(SavedCards(Data("CardsInfoU.DAT")), (Ids{3, 4}));
  EXPECT_FALSE(fs::exists(Data("CardsInfo-v150.dat")));
  EXPECT_EQ(ReadFileBytes(Data("CardsInfo-v150.dat.damaged")), original);
  const auto notices = platform::paths::TakeDamagedFileNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(SamePlace(notices[0].file, Data("CardsInfo-v150.dat")));
  EXPECT_TRUE(SamePlace(notices[0].copy, Data("CardsInfo-v150.dat.damaged")));
}

}  // namespace

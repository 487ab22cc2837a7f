// The program's data as the program starts it: every section that migrates is held once and saved
// once. The files come from make_program_data.py (python3 struct, from the documented layouts).
#include "mainwnd/program_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/archive.h"
#include "app/data_store.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "app/settings.h"
#include "batch/batch_dial_manager.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "media/call_register_manager.h"
#include "media/recording.h"
#include "media/recording_manager.h"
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
                                (lindro::test::SourceDir() / "tests/mainwnd/make_program_data.py").string(),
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
    ResetSettings();
  }
  void TearDown() override {
    // Nothing is left for the store to write into folders that go with the test.
    DataStore::Instance().Reset();
    ResetSettings();
    ResetFuncCfg();
    ResetLanguageManager();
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
}

}  // namespace

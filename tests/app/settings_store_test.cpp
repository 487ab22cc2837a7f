// The settings record as a section of the process-wide data-file store. The store and the record
// are process-wide: each test starts them again in its own folders.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/data_store.h"
#include "app/funccfg.h"
#include "app/language.h"
#include "app/protect.h"
#include "app/settings.h"
#include "app/signals.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/damaged_files.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using boost::signals2::scoped_connection;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

fs::path Fixture(const std::string& name) {
  static TempDir folder;
  static bool made = [] {
    auto script = lindro::test::SourceDir() / "tests" / "app" / "fixtures" / "settings" / "make_settings.py";
    return lindro::test::RunProcess({lindro::test::Python3(), script.string(), folder.path().string()}) == 0;
  }();
  EXPECT_TRUE(made) << "the fixture script failed";
  return folder / name;
}

class SettingsSection : public ::testing::Test {
 protected:
  void SetUp() override {
    // The language and the function-configuration file are settled once a process; each test
    // settles them afresh from its own folders.
    ResetLanguageManager();
    ResetFuncCfg();
    DataStore::Instance().Reset();
    ResetSettings();
  }
  void TearDown() override {
    // Nothing may be left for the store to write at exit, when the folders are no longer ours.
    std::error_code ec;
    if (fs::is_directory(ProtectionKeyPath(), ec)) fs::remove_all(ProtectionKeyPath(), ec);
    DataStore::Instance().SaveAllModified();
    DataStore::Instance().UnloadAll();
    EXPECT_FALSE(DataStore::Instance().IsModified(kSettingsSectionName));
    DataStore::Instance().Reset();
    ResetSettings();
    ResetFuncCfg();
    ResetLanguageManager();
  }

  fs::path File() const { return folders_.data() / "SettingsU.DAT"; }
  bool Modified() const { return DataStore::Instance().IsModified(kSettingsSectionName); }

  lindro::test::IsolatedFolders folders_;
};

TEST_F(SettingsSection, CurrentSettingsLoadsOnceAndProtectsPlainPasswords) {
  fs::create_directories(folders_.data());
  WriteFileBytes(File(), ReadFileBytes(Fixture("settings_utf8.dat")));
  int loads = 0;
  std::wstring seenByListener;
  // A listener of the first load may ask for the settings again.
  scoped_connection watch = SettingsChangedSignal().connect([&] {
    ++loads;
    seenByListener = CurrentSettings().sp_skinname;
  });
  RegisterSettingsSection();
  EXPECT_EQ(loads, 0);

  SettingsRecord& settings = CurrentSettings();
  EXPECT_EQ(&settings, &RawSettings());
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(seenByListener, L"蓝色经典");
  EXPECT_EQ(settings.sp_dwruncount, 42u);
  EXPECT_EQ(settings.sp_password, L"开门 123");
  EXPECT_TRUE(DataStore::Instance().IsLoaded(kSettingsSectionName));
  CurrentSettings();
  EXPECT_EQ(loads, 1);

  // Read in the clear: saved protected at the next save, although no setting changed.
  EXPECT_TRUE(Modified());
  ASSERT_TRUE(DataStore::Instance().SaveAllModified());
  const std::string file = ReadFileBytes(File());
  EXPECT_EQ(file.find("开门"), std::string::npos);
  EXPECT_NE(file.find("{aes256gcm}"), std::string::npos);
  EXPECT_NE(file.find("sp_newerkey"), std::string::npos);
  EXPECT_FALSE(Modified());
}

// A settings file larger than the largest the program writes (its head a whole settings file, the
// rest sparse) is not read at all: the settings keep their defaults, the file is told as damaged,
// and the next save keeps it by its name, never copied.
TEST_F(SettingsSection, AFileLargerThanAnySettingsIsDamagedUnreadAndKeptByItsName) {
  fs::create_directories(folders_.data());
  WriteFileBytes(File(), ReadFileBytes(Fixture("settings_utf8.dat")));
  lindro::test::GrowSparse(File(), kMaxSettingsFileBytes + 1);
  const uint64_t inode = lindro::test::InodeAt(File());
  RegisterSettingsSection();
  EXPECT_EQ(CurrentSettings().sp_skinname, SettingsRecord().sp_skinname) << "nothing of it is read";
  const auto notices = platform::paths::TakeDamagedFileNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].file, File());
  EXPECT_TRUE(Modified());
  ASSERT_TRUE(DataStore::Instance().SaveAllModified());
  EXPECT_LT(fs::file_size(File()), kMaxSettingsFileBytes);
  EXPECT_EQ(lindro::test::InodeAt(File().string() + ".damaged"), inode);
}

TEST_F(SettingsSection, FirstRunWithoutFileKeepsDefaults) {
  int loads = 0;
  scoped_connection watch = SettingsChangedSignal().connect([&] { ++loads; });
  RegisterSettingsSection();
  SettingsRecord& settings = CurrentSettings();
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(settings.sp_dwruncount, 0u);
  EXPECT_EQ(settings.sp_skinname, L"default");
  EXPECT_FALSE(Modified());

  settings.sp_skinname = L"blue";
  MarkSettingsModified();
  ASSERT_TRUE(DataStore::Instance().SaveAllModified());
  SettingsRecord reread;
  std::wstring base;
  ASSERT_TRUE(reread.ServeStoreRequest(1, 210, 65001, File(), base));
  EXPECT_EQ(reread.sp_skinname, L"blue");
  EXPECT_EQ(lindro::test::TemporarySavesIn(File().parent_path()), std::vector<std::string>{});
}

// A user of language 2052 whose old settings hold Chinese texts in GBK. Nothing sets the code page
// here: registering the section settles it from the language before the store migrates.
TEST_F(SettingsSection, OldChineseSettingsAreMigratedInTheLanguagesCodePage) {
  platform::codepage::SetAnsiCodePage(1252);  // as a process starts
  TempDir program;
  fs::create_directory(program / "res-2052");
  WriteFileBytes(program / "langid", "2052");
  lindro::test::ScopedEnv appDir("LINDRO_APP_DIR", program.path().string());
  fs::create_directories(folders_.data());
  const fs::path old = folders_.data() / "PhoneParam-v150.dat";
  WriteFileBytes(old, ReadFileBytes(Fixture("phoneparam.dat")));

  RegisterSettingsSection();  // the first registration migrates
  EXPECT_EQ(platform::codepage::AnsiCodePage(), 936u);
  EXPECT_FALSE(fs::exists(old));
  ASSERT_TRUE(fs::exists(File()));
  const SettingsRecord& settings = RawSettings();
  EXPECT_EQ(settings.sp_ationcode, "0044");
  EXPECT_EQ(settings.sp_ipdialaccount, L"账户");
  EXPECT_EQ(settings.sp_lastpassword, L"lastpw");
  const std::string file = ReadFileBytes(File());
  for (const char* secret : {"secret1", "ip-secret", "sms-secret", "datapw", "lastpw"})
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;

  // The new file gives back every value as the old one held it.
  SettingsRecord reread;
  std::wstring base;
  ASSERT_TRUE(reread.ServeStoreRequest(1, 210, 65001, File(), base));
  --reread.sp_dwruncount;  // a load of the current file counts a run
  EXPECT_TRUE(reread == settings);

  // Loaded once, by the migration (a legacy record counts no run): the accessor reads nothing
  // again. The converted file is the one loaded from now on.
  EXPECT_EQ(CurrentSettings().sp_dwruncount, 12u);
  EXPECT_EQ(CurrentSettings().sp_password, L"secret1");
  DataStore::Instance().UnloadAll();
  ResetSettings();
  EXPECT_EQ(CurrentSettings().sp_dwruncount, 13u);
  EXPECT_EQ(CurrentSettings().sp_password, L"secret1");
}

TEST_F(SettingsSection, FailedSaveKeepsTheOldFileAndStaysModified) {
  fs::create_directories(folders_.data());
  WriteFileBytes(File(), ReadFileBytes(Fixture("settings_utf8.dat")));
  RegisterSettingsSection();
  CurrentSettings().sp_password = L"fresh-pw";
  MarkSettingsModified();
  fs::create_directories(ProtectionKeyPath());  // no key can be kept
  EXPECT_FALSE(DataStore::Instance().SaveAllModified());
  EXPECT_TRUE(Modified());
  EXPECT_EQ(ReadFileBytes(File()), ReadFileBytes(Fixture("settings_utf8.dat")));
  EXPECT_EQ(lindro::test::TemporarySavesIn(File().parent_path()), std::vector<std::string>{});

  fs::remove_all(ProtectionKeyPath());
  EXPECT_TRUE(DataStore::Instance().SaveAllModified());
  EXPECT_FALSE(Modified());
}

TEST_F(SettingsSection, RestoreDefaultsCountsAsLoadedAndChanged) {
  RegisterSettingsSection();
  DataStore::Instance().Unload(kSettingsSectionName);
  SettingsRecord& settings = RawSettings();
  settings.sp_skinname = L"blue";
  settings.sp_checkpassword_exit = true;
  settings.sp_password_exit = L"exit-pw";
  int changes = 0;
  scoped_connection watch = SettingsChangedSignal().connect([&] { ++changes; });

  EXPECT_TRUE(settings.RestoreDefaults());
  EXPECT_EQ(settings.sp_skinname, L"default");
  EXPECT_TRUE(settings.sp_checkpassword_exit);
  EXPECT_EQ(settings.sp_password_exit, L"exit-pw");
  EXPECT_TRUE(DataStore::Instance().IsLoaded(kSettingsSectionName));
  EXPECT_TRUE(Modified());
  EXPECT_EQ(changes, 1);
}

TEST_F(SettingsSection, RemovedSoundFileFallsBackAndMarksModified) {
  RegisterSettingsSection();
  ConnectSettingsToSoundFileRemoved();
  CurrentSettings().sp_deffringmusic = L"ImportedMusic/Mine.wav";
  SoundFileRemovedSignal()(L"ImportedMusic/other.wav");
  EXPECT_FALSE(Modified());
  SoundFileRemovedSignal()(L"importedmusic/MINE.WAV");
  EXPECT_EQ(CurrentSettings().sp_deffringmusic, DefaultToneName(kToneIncomingRing));
  EXPECT_TRUE(Modified());
}

TEST_F(SettingsSection, AutomaticBackupGoesToTheChosenFolder) {
  RegisterSettingsSection();
  const fs::path chosen = folders_.documents() / "my backups" / "lindro";
  CurrentSettings().sp_databackuppath = chosen.wstring();
  EXPECT_TRUE(DataStore::Instance().AutoBackup());
  EXPECT_TRUE(fs::is_directory(chosen));
  // The settings themselves are not part of a backup.
  EXPECT_FALSE(fs::exists(chosen / "SettingsU.DAT"));
}

}  // namespace

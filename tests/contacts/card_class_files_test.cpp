// The category files: the old record file and the archives, made independently by
// make_class_files.py, and the migration of older files through the data-file store.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "app/paths.h"
#include "card_class_fixture.h"
#include "platform/paths/damaged_files.h"

namespace fs = std::filesystem;

namespace {

using lindro::test::CardClassStoreTest;
using lindro::test::ReadFileBytes;
using lindro::test::SourceDir;
using lindro::test::TempDir;

class CardClassFilesTest : public CardClassStoreTest {
 protected:
  void SetUp() override {
    CardClassStoreTest::SetUp();
    const std::string script = (SourceDir() / "tests/contacts/make_class_files.py").string();
    ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), script, files_.path().string()}), 0);
  }

  fs::path File(const std::string& name) const { return files_ / name; }
  static fs::path DataFile(const std::string& name) { return fs::path(DataDirectory().Native()) / name; }

  TempDir files_;
};

TEST_F(CardClassFilesTest, OldClassFileWithCorrectionsAndTheTrash) {
  CardInfo* inDeleted = AddIn(1030, L"In deleted");
  CardInfo* inSub = AddIn(1031, L"In sub");
  CardInfo* kept = AddIn(5, L"Kept");
  int loaded = 0;
  boost::signals2::scoped_connection connection = GetCardClassEvents().Loaded.connect([&] { ++loaded; });

  ASSERT_TRUE(Request(OpLoad, 150, File("old_classes.dat")));
  EXPECT_EQ(loaded, 1);
  // A count of twelve, eight whole records: the virtual ids 2 and 4 and the negative id skipped.
  EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 5, 9, 1030, 1031}));
  EXPECT_EQ(classes->NextId(), 2000);
  const auto& c = classes->Classes();
  EXPECT_EQ(c[0]->parentId, -1);  // the root never has a parent
  EXPECT_EQ(c[0]->name, L"名片");
  EXPECT_EQ(c[0]->layerCount, 0u);
  EXPECT_EQ(c[1]->ringMusic, L"ring5.wav");
  EXPECT_FALSE(c[1]->useDefaultRing);
  EXPECT_EQ(c[1]->ringId, 7u);
  EXPECT_EQ(c[1]->recNoteId, 8u);
  EXPECT_EQ(c[2]->parentId, 0);  // was its own parent
  EXPECT_FALSE(c[2]->useDefaultSms);
  EXPECT_EQ(c[2]->smsMusic, L"sms9.wav");
  EXPECT_TRUE(c[3]->deleted);
  EXPECT_EQ(c[4]->name, L"一二三四五六七八九十甲乙丙丁戊己");  // 32 bytes without a NUL
  EXPECT_EQ(c[4]->leaveWordMusic, L"留言.wav");
  EXPECT_FALSE(c[4]->useDefaultLeaveWord);
  EXPECT_FALSE(c[4]->enableAddSub);
  EXPECT_EQ(c[4]->parentId, 1030);

  // The deleted category's cards and those of its sub-category go to the Trash.
  EXPECT_TRUE(inDeleted->trash);
  EXPECT_TRUE(inSub->trash);
  EXPECT_FALSE(kept->trash);
  EXPECT_TRUE(dataStore->IsModified(kCardsSectionName));
}

TEST_F(CardClassFilesTest, OldClassFileMissingOrShortLoadsNothing) {
  EXPECT_TRUE(Request(OpLoad, 100, File("missing.dat")));
  lindro::test::WriteFileBytes(File("short.dat"), std::string("\x01\x00\x00", 3));
  EXPECT_TRUE(Request(OpLoad, 100, File("short.dat")));
  EXPECT_TRUE(classes->Classes().empty());
  EXPECT_EQ(classes->NextId(), kEmptyStoreNextId);
}

TEST_F(CardClassFilesTest, Utf8ArchiveWithNodesToCorrect) {
  ASSERT_TRUE(Request(OpLoad, 210, File("loose_utf8.dat")));
  // Id 3 is dropped; the reading stops at the gap after node 3.
  EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 1500, 1501}));
  EXPECT_EQ(classes->NextId(), 2000);
  const auto& c = classes->Classes();
  EXPECT_EQ(c[0]->parentId, -1);
  EXPECT_EQ(c[0]->name, L"名片");
  EXPECT_EQ(c[1]->parentId, 0);  // was its own parent
  EXPECT_EQ(c[1]->extraItems, (std::map<std::wstring, std::wstring>{{L"aa_extra", L"a"}, {L"zz_extra", L"额外"}}));
  // Missing items keep the values of a new category.
  EXPECT_TRUE(c[2]->useDefaultRing && c[2]->useDefaultSms && c[2]->useDefaultLeaveWord && c[2]->enableAddSub);
  EXPECT_EQ(c[2]->layerCount, 0u);
  EXPECT_FALSE(c[2]->deleted);
}

TEST_F(CardClassFilesTest, WellFormedFilesSaveBackTheSameBytes) {
  const struct {
    const char* file;
    int32_t version;
  } cases[] = {{"well_formed_utf8.dat", 210}, {"well_formed_ansi.dat", 200}, {"well_formed_ansi.dat", 201}};
  for (const auto& c : cases) {
    Request(OpDrop, c.version, {});
    ASSERT_TRUE(Request(OpLoad, c.version, File(c.file)));
    ASSERT_EQ(Ids(), (std::vector<int32_t>{0, 5, 1024, -5})) << c.file;
    EXPECT_EQ(classes->Classes()[1]->ringMusic, L"铃声.wav");
    EXPECT_EQ(classes->Classes()[3]->parentId, INT32_MIN);
    EXPECT_EQ(classes->NextId(), 1026);
    ASSERT_TRUE(Request(OpSave, c.version, File("saved.dat")));
    EXPECT_EQ(ReadFileBytes(File("saved.dat")), ReadFileBytes(File(c.file))) << c.file;
    EXPECT_TRUE(Request(OpVerify, c.version, File("saved.dat")));
    classes->Classes()[2]->name = L"Changed";
    EXPECT_FALSE(Request(OpVerify, c.version, File("saved.dat")));
  }
}

TEST_F(CardClassFilesTest, OldFormatsAreNeverWrittenAndUnknownRequestsRefused) {
  Append(0, -1, L"Cards");
  EXPECT_FALSE(Request(OpSave, 150, File("old.dat")));
  EXPECT_FALSE(Request(OpSave, 100, File("old.dat")));
  EXPECT_FALSE(Request(OpVerify, 150, File("old_classes.dat")));
  EXPECT_FALSE(Request(OpLoad, 211, File("well_formed_utf8.dat")));
  EXPECT_FALSE(Request(OpBaseName, 210, File("x")));
  EXPECT_FALSE(fs::exists(File("old.dat")));
  EXPECT_FALSE(Request(OpLoad, 210, File("missing.dat")));
  EXPECT_FALSE(Request(OpVerify, 210, File("missing.dat")));
}

// A file of categories larger than the largest the program writes (its head a whole file, the rest
// sparse) is not read at all: the default tree is built, as without a file, the file is told as
// damaged, and the next save keeps it by its name, never copied.
TEST_F(CardClassFilesTest, AFileLargerThanAnyOfCategoriesIsDamagedUnreadAndKeptByItsName) {
  classes->Load();  // the default tree
  Append(2000, 0, L"Mine");
  ASSERT_TRUE(dataStore->Save(kCardClassSectionName));
  ASSERT_TRUE(dataStore->Unload(kCardClassSectionName));
  const fs::path file = DataFile("CardClassU.DAT");
  lindro::test::GrowSparse(file, kMaxCardClassFileBytes + 1);
  const uint64_t inode = lindro::test::InodeAt(file);
  classes->Load();
  EXPECT_EQ(classes->FindById(2000), nullptr) << "nothing of it is read";
  EXPECT_NE(classes->FindById(kClassFriend), nullptr) << "the default tree";
  const auto notices = platform::paths::TakeDamagedFileNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].file, file);
  ASSERT_TRUE(dataStore->SaveAllModified());
  EXPECT_LT(fs::file_size(file), 65536u);
  EXPECT_EQ(lindro::test::InodeAt(file.string() + ".damaged"), inode);
}

TEST_F(CardClassFilesTest, AFailedSaveKeepsTheOldFile) {
  classes->Load();  // the default tree
  ASSERT_TRUE(dataStore->Save(kCardClassSectionName));
  const fs::path file = DataFile("CardClassU.DAT");
  const std::string before = ReadFileBytes(file);
  ASSERT_FALSE(before.empty());

  Append(2000, 0, L"Lost");
  // What stands at the name a save once used keeps no save from being made.
  fs::create_directory(file.string() + ".saving");
  {
    lindro::test::ScopedFileSizeLimit full(16);  // the new file cannot be written whole
    EXPECT_FALSE(dataStore->Save(kCardClassSectionName));
  }
  EXPECT_EQ(ReadFileBytes(file), before);
  EXPECT_TRUE(dataStore->IsModified(kCardClassSectionName));
  EXPECT_TRUE(dataStore->Save(kCardClassSectionName));
  EXPECT_NE(ReadFileBytes(file), before);
  EXPECT_TRUE(fs::is_directory(file.string() + ".saving"));
}

TEST_F(CardClassFilesTest, LoadedThroughTheStoreStaysMarkedSoThatARestoreReloads) {
  classes->Load();
  classes->AddClass(std::make_unique<CardClassInfo>());
  ASSERT_TRUE(dataStore->Save(kCardClassSectionName));
  ASSERT_TRUE(dataStore->Unload(kCardClassSectionName));
  EXPECT_TRUE(classes->Classes().empty());

  ASSERT_TRUE(dataStore->Load(kCardClassSectionName));
  EXPECT_TRUE(dataStore->IsLoaded(kCardClassSectionName));
  EXPECT_EQ(Ids(), (std::vector<int32_t>{0, 5, 6, 7, 8, 1024}));
  // A second load through the store drops what it held first: nothing twice.
  ASSERT_TRUE(dataStore->Load(kCardClassSectionName));
  EXPECT_EQ(classes->Classes().size(), 6u);
  EXPECT_TRUE(dataStore->IsLoaded(kCardClassSectionName));
  classes->Classes()[5]->name = L"Not saved";
  ASSERT_TRUE(dataStore->ReloadAll());
  EXPECT_EQ(classes->Classes().size(), 6u);
  EXPECT_EQ(classes->Classes()[5]->name, L"");
}

// Each older file policy: its file is converted into "CardClassU.DAT", which then holds what was
// read, and the older file goes.
TEST_F(CardClassFilesTest, OlderFilesAreMigratedAndRemovedOnceVerified) {
  TempDir program;
  lindro::test::ScopedEnv appDir("LINDRO_APP_DIR", program.path().string());
  const struct {
    fs::path oldPath;
    const char* fixture;
    std::vector<int32_t> ids;
  } cases[] = {
      {program.path() / "CardClass" / "CardClass.DAT", "old_classes.dat", {0, 5, 9, 1030, 1031}},
      {DataFile("CardClass-v150.dat"), "old_classes.dat", {0, 5, 9, 1030, 1031}},
      {DataFile("CardClass.DAT"), "well_formed_ansi.dat", {0, 5, 1024, -5}},
  };
  const fs::path current = DataFile("CardClassU.DAT");
  for (const auto& c : cases) {
    dataStore->Unload(kCardClassSectionName);
    fs::remove(current);
    fs::create_directories(c.oldPath.parent_path());
    fs::copy_file(File(c.fixture), c.oldPath, fs::copy_options::overwrite_existing);

    dataStore->MigrateOldFiles();
    EXPECT_FALSE(fs::exists(c.oldPath)) << c.oldPath;
    ASSERT_TRUE(fs::exists(current)) << c.oldPath;
    EXPECT_EQ(Ids(), c.ids) << c.oldPath;
    EXPECT_TRUE(dataStore->IsLoaded(kCardClassSectionName));

    Request(OpDrop, 210, {});
    ASSERT_TRUE(Request(OpLoad, 210, current));
    EXPECT_EQ(Ids(), c.ids) << c.oldPath;
  }
  EXPECT_EQ(classes->Classes()[1]->ringMusic, L"铃声.wav");  // the ANSI texts arrive as UTF-8
}

}  // namespace

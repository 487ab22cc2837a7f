/*
 * Checks how batch dial tasks travel between bytes, the manager and the data folder. The archive
 * tests pass bytes through a reader and a formatter with no store involved, and compare both the
 * tasks and the bytes written again. The store tests build a DataStore, a manager on top of it and
 * then the section registration, and watch files being migrated, saved, reloaded or set aside as
 * damaged. The running task id travels with the tasks through both paths, so most checks look at
 * it too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/data_store.h"
#include "app/paths.h"
#include "batch/batch_dial_manager.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/damaged_files.h"
#include "support/test_support.h"
#include "tests/batch/batch_dial_manager_access.h"

namespace {

namespace fs = std::filesystem;
using lindro::test::ReadFileBytes;

// The archive fixtures, written once per program by the layout script.
const fs::path& Fixtures() { return lindro::test::FilesWrittenBy("tests/app/fixtures/make_archives.py"); }

// Pins the process-wide ANSI code page to 936 so that decoding the ANSI fixtures does not depend
// on the host. The initializer of old runs before the constructor body, so it captures the page
// that was in force, and the destructor puts that one back even when an ASSERT leaves the test
// early.
struct AnsiGuard {
  unsigned old = platform::codepage::AnsiCodePage();
  AnsiGuard() { platform::codepage::SetAnsiCodePage(936); }
  ~AnsiGuard() { platform::codepage::SetAnsiCodePage(old); }
};

// nextId is read and written: it takes the id stored in the archive, but keeps the caller's value
// when the archive is not accepted.
std::vector<BatchDialTaskInfo> Read(const std::string& bytes, int codePage, uint32_t& nextId) {
  return ReadBatchDialBytes(bytes, codePage, nextId);
}

// An empty result counts as a failure to format. The check is an EXPECT, so the caller still goes
// on with the empty string and its own comparisons fail as well.
std::string Write(const std::vector<BatchDialTaskInfo>& tasks, int codePage, uint32_t nextId) {
  std::string written = FormatBatchDialArchive(tasks, codePage, nextId);
  EXPECT_TRUE(!written.empty());
  return written;
}

TEST(BatchDialArchive, AFileLoadsAndSavesBackTheSameBytesUnknownItemsIncluded) {
  AnsiGuard ansi;
  // 65001 is UTF-8 and 0 selects the ANSI code page, which is why the guard above has to be alive
  // here. Both fixtures hold the same task, so one set of expectations serves both encodings.
  for (const auto& [file, codePage] : {std::pair{"batch_utf8.bin", 65001}, std::pair{"batch_ansi.bin", 0}}) {
    SCOPED_TRACE(file);
    const std::string bytes = ReadFileBytes(Fixtures() / file);
    uint32_t nextId = 0;
    const auto tasks = Read(bytes, codePage, nextId);
    ASSERT_EQ(tasks.size(), 1u);
    const BatchDialTaskInfo& task = tasks[0];
    EXPECT_EQ(nextId, 5u);
    EXPECT_EQ(task.taskid, 5u);
    EXPECT_EQ(task.t_begintime, 1700000000);
    EXPECT_EQ(task.t_position, -1);
    EXPECT_EQ(task.t_state, kTaskDialUnfinished);
    EXPECT_EQ(task.t_name, L"客户回访");
    EXPECT_EQ(task.t_recording, L"/录音/问候.wav");
    // Items the program does not know are kept by name in extraItems, on the task and on its
    // targets. Without them the byte comparison at the end could not hold, and a file would lose
    // data by being loaded and saved.
    EXPECT_EQ(task.extraItems.at(L"zz_future"), L"保留");
    ASSERT_EQ(task.TargetCount(), 2u);
    EXPECT_EQ(task.targets[0].n_cardid, 7);
    EXPECT_EQ(task.targets[0].n_name, L"张三");
    EXPECT_EQ(task.targets[0].n_status, kTargetDialSucceeded);
    EXPECT_EQ(task.targets[0].extraItems.at(L"x_later"), L"新");
    EXPECT_FALSE(task.targets[1].n_selected);
    EXPECT_EQ(task.targets[1].n_number, "01087654321");
    EXPECT_EQ(Write(tasks, codePage, nextId), bytes);
  }
}

TEST(BatchDialArchive, EnumerationsLoadByNameOrKnownNumber) {
  uint32_t nextId = 0;
  // A state is accepted as a name or as a decimal number that has a name. "2" passes, "7" is a
  // number without a name, and "finished" is not the full name "dialfinished", so the last two
  // fall back to undialed.
  const auto tasks = Read(ReadFileBytes(Fixtures() / "batch_states.bin"), 65001, nextId);
  ASSERT_EQ(tasks.size(), 3u);
  EXPECT_EQ(tasks[0].t_state, kTaskDialUnfinished);  // "2"
  EXPECT_EQ(tasks[1].t_state, kTaskUndialed);        // "7"
  EXPECT_EQ(tasks[2].t_state, kTaskUndialed);        // "finished"
  EXPECT_EQ(tasks[0].t_position, 3);
  // Target ids are not stored beyond the targets: new ones skip those loaded (1, 2, 5).
  BatchDialTaskInfo reloaded = tasks[0];
  std::vector<uint32_t> given;
  for (int i = 0; i < 3; ++i) given.push_back(reloaded.AddTarget(BatchDialTargetInfo(0, L"", "99887766")));
  EXPECT_EQ(given, (std::vector<uint32_t>{3, 4, 6}));

  // A value in no table is saved as the name of value 0.
  std::vector<BatchDialTaskInfo> odd(1);
  odd[0].t_state = static_cast<BatchDialTaskState>(9);
  const auto back = Read(Write(odd, 65001, 1), 65001, nextId);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].t_state, kTaskUndialed);
}

TEST(BatchDialArchive, AnotherRootLoadsNothingAndMissingItemsKeepDefaults) {
  // Starting from 4 rather than 0 lets the test tell an untouched id from one that was reset.
  uint32_t nextId = 4;
  EXPECT_TRUE(Read(ReadFileBytes(Fixtures() / "wrong_root.bin"), 65001, nextId).empty());
  EXPECT_EQ(nextId, 4u);

  std::vector<BatchDialTaskInfo> one(1);
  one[0].taskid = 3;
  one[0].AppendTarget(BatchDialTargetInfo(2, L"n", "55"));
  std::string bytes = Write(one, 65001, 3);
  const auto back = Read(bytes, 65001, nextId);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].t_name, L"");  // a saved empty name stays empty
  EXPECT_EQ(back[0].targets.size(), 1u);
}

// Gives each test its own data folder. The explicit order in TearDown matters: by plain member
// destruction folders_, declared last, would go first, while the store and the manager were still
// alive.
class BatchDialStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The isolated folders have to exist before DataDirectory() is asked, or data_ would name a
    // folder outside them.
    folders_ = std::make_unique<lindro::test::IsolatedFolders>();
    data_ = fs::path(DataDirectory().Native());
    fs::create_directories(data_);
  }
  void TearDown() override {
    manager.reset();
    dataStore.reset();
    folders_.reset();
  }
  // The store, the manager, then the registration, which migrates older files at once.
  void Start() {
    // Registration migrates at once, so an older file must already lie in data_ when a test calls
    // Start().
    dataStore = std::make_unique<DataStore>();
    manager = BatchDialManagerTestAccess::Create(*dataStore);
    dataStore->RegisterSection(kBatchDialSectionName, kBatchDialSectionVersion, &ServeBatchDialTaskSection, true,
                               kMaxBatchDialFileBytes);
  }

  fs::path data_;
  std::unique_ptr<DataStore> dataStore;
  std::unique_ptr<BatchDialManager> manager;

 private:
  std::unique_ptr<lindro::test::IsolatedFolders> folders_;
};

TEST_F(BatchDialStoreTest, OlderFilesMigrateToTheCurrentFileAndGoOnceItHoldsThem) {
  AnsiGuard ansi;
  struct Case {
    const char* oldName;
    const char* fixture;
  } cases[] = {
      {"AutoDialTask.DAT", "batch_ansi.bin"},   // 200
      {"BatchDialTask.DAT", "batch_ansi.bin"},  // 201
      {"AutoDialTaskU.DAT", "batch_utf8.bin"},  // 210
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oldName);
    // Whatever the encoding of the old file, the result must equal the UTF-8 fixture byte for
    // byte. The old file is gone by the time Start() returns, without an explicit save.
    fs::copy_file(Fixtures() / c.fixture, data_ / c.oldName);
    Start();
    EXPECT_FALSE(fs::exists(data_ / c.oldName));
    ASSERT_TRUE(fs::exists(data_ / "BatchDialTaskU.DAT"));
    EXPECT_EQ(ReadFileBytes(data_ / "BatchDialTaskU.DAT"), ReadFileBytes(Fixtures() / "batch_utf8.bin"));
    ASSERT_EQ(manager->TaskList().size(), 1u);
    EXPECT_EQ(manager->TaskList()[0].t_name, L"客户回访");
    manager.reset();
    dataStore.reset();
    // Removing the current file makes the next case start from its own old file alone.
    fs::remove(data_ / "BatchDialTaskU.DAT");
  }
}

TEST_F(BatchDialStoreTest, TasksAreSavedByTheStoreAndLoadedBack) {
  Start();
  BatchDialTaskInfo task(L"回访", L"");
  task.AddTarget(BatchDialTargetInfo(7, L"张", "13800001111"));
  task.t_position = -1;
  ASSERT_TRUE(manager->AddTask(task));
  // AddTask takes the task by reference and writes the id it gave into the caller's object.
  EXPECT_EQ(task.taskid, 1u);
  EXPECT_TRUE(dataStore->IsModified(kBatchDialSectionName));
  ASSERT_TRUE(dataStore->SaveAllModified());

  // Destroyed first on purpose: the assignment alone would build the new manager while the old one
  // still existed.
  manager.reset();
  manager = BatchDialManagerTestAccess::Create(*dataStore);  // loads on construction
  ASSERT_EQ(manager->TaskList().size(), 1u);
  // NextId() is the last id given, not the next free one: after one task it is 1, and the task
  // added below gets 2.
  EXPECT_EQ(manager->NextId(), 1u);
  EXPECT_EQ(manager->TaskList()[0].t_position, -1);
  EXPECT_EQ(manager->TaskList()[0].targets[0].n_name, L"张");

  BatchDialTaskInfo second(L"b", L"");
  manager->AddTask(second);
  EXPECT_EQ(second.taskid, 2u);
  EXPECT_NE(manager->FindTask(2), manager->End());
}

// A file of tasks larger than the largest the program writes (its head a whole file, the rest
// sparse) is not read at all: no task of it is loaded, it is told as damaged, and the next save
// keeps it by its name, never copied.
TEST_F(BatchDialStoreTest, AFileLargerThanAnyOfTasksIsDamagedUnreadAndKeptByItsName) {
  Start();
  BatchDialTaskInfo task(L"回访", L"");
  task.AddTarget(BatchDialTargetInfo(7, L"张", "13800001111"));
  ASSERT_TRUE(manager->AddTask(task));
  ASSERT_TRUE(dataStore->SaveAllModified());
  const fs::path file = data_ / "BatchDialTaskU.DAT";
  // One byte over the limit is the smallest size that must be refused.
  lindro::test::GrowSparse(file, kMaxBatchDialFileBytes + 1);
  // The inode is taken before the reload and compared with the ".damaged" file at the end. A
  // rename keeps it, whereas a copy would have another.
  const uint64_t inode = lindro::test::InodeAt(file);
  manager.reset();
  manager = BatchDialManagerTestAccess::Create(*dataStore);  // loads on construction
  EXPECT_TRUE(manager->TaskList().empty()) << "nothing of it is read";
  const auto notices = platform::paths::TakeDamagedFileNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].file, file);
  BatchDialTaskInfo second(L"b", L"");
  ASSERT_TRUE(manager->AddTask(second));
  ASSERT_TRUE(dataStore->SaveAllModified());
  // The old path now holds a newly written file with just the second task.
  EXPECT_LT(fs::file_size(file), 4096u);
  EXPECT_EQ(lindro::test::InodeAt(file.string() + ".damaged"), inode);
}

TEST_F(BatchDialStoreTest, RemovingAnUnknownTaskMarksNothing) {
  Start();
  BatchDialTaskInfo task(L"a", L"");
  manager->AddTask(task);
  // Adding the same object again stores a second task under a new id, overwriting the id in the
  // object. The list therefore holds ids 1 and 2.
  manager->AddTask(task);
  // Saving clears the modified mark, so the checks below see the effect of RemoveTask alone.
  ASSERT_TRUE(dataStore->SaveAllModified());
  EXPECT_FALSE(manager->RemoveTask(42));
  EXPECT_FALSE(dataStore->IsModified(kBatchDialSectionName));
  EXPECT_TRUE(manager->RemoveTask(1));
  EXPECT_TRUE(dataStore->IsModified(kBatchDialSectionName));
  ASSERT_EQ(manager->TaskList().size(), 1u);
  EXPECT_EQ(manager->TaskList()[0].taskid, 2u);
}

TEST_F(BatchDialStoreTest, RequestsOfOtherVersionsAreRefusedAndDropForgets) {
  Start();
  BatchDialTaskInfo task(L"a", L"");
  manager->AddTask(task);
  DataStoreRequest request;
  request.operation = OpLoad;
  request.version = 150;
  EXPECT_FALSE(manager->OnStoreRequest(request));
  request.operation = OpBaseName;
  request.version = 201;
  // Filled in beforehand to show that a refused request leaves the base name as the caller set it.
  request.baseName = kBatchDialSectionName;
  EXPECT_FALSE(manager->OnStoreRequest(request));
  EXPECT_EQ(request.baseName, kBatchDialSectionName);
  // Dropping clears the tasks and also takes the running id back to 0.
  request.operation = OpDrop;
  EXPECT_TRUE(manager->OnStoreRequest(request));
  EXPECT_TRUE(manager->TaskList().empty());
  EXPECT_EQ(manager->NextId(), 0u);
}

}  // namespace

/*
 * Exercises replacing several files of one folder as a batch, and recognising a changed file by
 * its identity, on real files in a temporary folder. A batch takes new contents name by name,
 * leaving the targets as they were, and puts them in place together at the commit, which returns
 * the names it replaced. Until then staged contents lie in the same folder under names of their
 * own, so folder listings show whether any were left behind. A refused name does not spoil the
 * others.
 */
#include "platform/paths/batch_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/other_user.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace pp = platform::paths;
using lindro::test::FolderNames;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

// Follows links. When the call fails the test is marked failed but goes on with an all-zero
// result.
struct stat StatOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// The modification time is set one second and 500 ns after the access time, so swapped times or
// lost nanoseconds show: 1000000000 gives 1000000001.000000500. A failed assertion here leaves
// only this helper, not the calling test.
void SetTimes(const fs::path& path, time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds + 1, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

}  // namespace

TEST(FileBatchReplacer, ReplacesEveryStagedFileWholeKeepingModesAndOnRequestTimes) {
  TempDir temp;
  WriteFileBytes(temp / "a.txt", "old a");
  WriteFileBytes(temp / "b.txt", "old b");
  WriteFileBytes(temp / "untouched.txt", "same");
  // Mode 0640 differs from the 0600 expected of the new c.txt, so a kept mode cannot be mistaken
  // for the default.
  fs::permissions(temp / "b.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  SetTimes(temp / "a.txt", 1000000000);
  SetTimes(temp / "b.txt", 1100000000);
  const struct stat a = StatOf(temp / "a.txt");

  pp::FileBatchReplacer batch(temp.path());
  ASSERT_TRUE(batch.Stage("a.txt", "new a", true));
  ASSERT_TRUE(batch.Stage("b.txt", "new b", false));
  ASSERT_TRUE(batch.Stage("c.txt", "new c", true));
  // This reading can move the access time of a.txt, yet the old one is expected after the commit,
  // so the times to keep have to be those from staging.
  EXPECT_EQ(ReadFileBytes(temp / "a.txt"), "old a") << "nothing is replaced before the commit";
  EXPECT_EQ(batch.Commit(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));

  const struct stat newA = StatOf(temp / "a.txt");  // before a reading moves its access time
  EXPECT_EQ(ReadFileBytes(temp / "a.txt"), "new a");
  EXPECT_EQ(ReadFileBytes(temp / "b.txt"), "new b");
  EXPECT_EQ(ReadFileBytes(temp / "c.txt"), "new c");
  // The staged file exists while the old one still does, so the two cannot share an inode number.
  EXPECT_NE(newA.st_ino, a.st_ino) << "a new file was renamed over the old one";
  EXPECT_EQ(newA.st_mtim.tv_sec, a.st_mtim.tv_sec);
  EXPECT_EQ(newA.st_mtim.tv_nsec, a.st_mtim.tv_nsec);
  EXPECT_EQ(newA.st_atim.tv_sec, a.st_atim.tv_sec);
  // 1100000001 is the modification time SetTimes gave b.txt: 1100000000 plus one second.
  EXPECT_NE(StatOf(temp / "b.txt").st_mtim.tv_sec, 1100000001) << "times kept only on request";
  EXPECT_EQ(fs::status(temp / "b.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::status(temp / "c.txt").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(FolderNames(temp.path()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "untouched.txt"}));
  EXPECT_TRUE(batch.Commit().empty()) << "a second commit has nothing to do";
}

TEST(FileBatchReplacer, WhatIsNotCommittedLeavesNoTraceAndRefusedNamesKeepTheirFiles) {
  TempDir temp;
  WriteFileBytes(temp / "a.txt", "old");
  fs::create_directories(temp / "folder");
  WriteFileBytes(temp / "real.txt", "real");
  fs::create_symlink(temp / "real.txt", temp / "link.txt");
  WriteFileBytes(temp / "locked.txt", "locked");
  fs::permissions(temp / "locked.txt", fs::perms::owner_read);
  {
    // The inner block ends the batch without a commit; the listing after it shows that its
    // destructor removed what was staged for a.txt.
    pp::FileBatchReplacer batch(temp.path());
    ASSERT_TRUE(batch.Stage("a.txt", "new", true));
    EXPECT_FALSE(batch.Stage("folder", "x", false));
    EXPECT_FALSE(batch.Stage("link.txt", "x", false)) << "a link is left to the single-file write";
    // Root may write a file whatever its mode, so the refusal can only be expected of other users.
    if (::geteuid() != 0) {
      EXPECT_FALSE(batch.Stage("locked.txt", "x", false));
    }
    EXPECT_FALSE(batch.Stage("../a.txt", "x", false));
    EXPECT_FALSE(batch.Stage("", "x", false));
  }
  EXPECT_EQ(ReadFileBytes(temp / "a.txt"), "old");
  EXPECT_EQ(ReadFileBytes(temp / "real.txt"), "real");
  EXPECT_EQ(ReadFileBytes(temp / "locked.txt"), "locked");
  EXPECT_EQ(FolderNames(temp.path()),
            (std::vector<std::string>{"a.txt", "folder", "link.txt", "locked.txt", "real.txt"}));

  // A folder that does not exist shows up as a refused Stage, not as a failing constructor.
  pp::FileBatchReplacer missing(temp / "no such folder");
  EXPECT_FALSE(missing.Stage("a.txt", "x", false));
  EXPECT_TRUE(missing.Commit().empty());
}

// Whoever can change the folder puts another file at a staged file's name before the commit: that
// name is not replaced (the other file is not put in place), the others are; the same for a cache
// file's.
TEST(FileBatchReplacer, AStagedNameSwappedBeforeTheCommitPutsNoOtherFileInPlace) {
  TempDir temp;
  WriteFileBytes(temp / "a.txt", "old a");
  WriteFileBytes(temp / "b.txt", "old b");
  WriteFileBytes(temp / "planted", "planted");
  pp::FileBatchReplacer batch(temp.path());
  ASSERT_TRUE(batch.Stage("a.txt", "new a", false));
  std::vector<std::string> staged;
  // Must run before b.txt is staged and relies on the prefix ".a.txt.new-"; rfind at position 0
  // tests only the start of each name.
  for (const std::string& name : FolderNames(temp.path()))
    if (name.rfind(".a.txt.new-", 0) == 0) staged.push_back(name);
  ASSERT_EQ(staged.size(), 1u);
  ASSERT_TRUE(batch.Stage("b.txt", "new b", false));
  // The staged name still exists after this but leads to another inode, so finding the name
  // present is not enough for the commit.
  fs::rename(temp / "planted", temp / staged[0]);
  EXPECT_EQ(batch.Commit(), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(ReadFileBytes(temp / "a.txt"), "old a");
  EXPECT_EQ(ReadFileBytes(temp / "b.txt"), "new b");
  EXPECT_EQ(ReadFileBytes(temp / staged[0]), "planted") << "not the batch's to remove";
}

TEST(FileIdentity, ChangesWithTheContentsAndAReplacementButNotWithAReading) {
  TempDir temp;
  const fs::path file = temp / "body.txt";
  EXPECT_FALSE(pp::FileIdentityOf(file));
  WriteFileBytes(file, "one");
  const pp::FileIdentity first = *pp::FileIdentityOf(file);
  EXPECT_EQ(ReadFileBytes(file), "one");
  // The reading above may have moved the access time, so that cannot be part of the identity.
  EXPECT_EQ(*pp::FileIdentityOf(file), first);

  // Written in place with the old times put back: the size and modification time say nothing,
  // the change time never goes back.
  const struct stat before = StatOf(file);
  // "two" is as long as "one", so the size gives nothing away.
  WriteFileBytes(file, "two");
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  const pp::FileIdentity second = *pp::FileIdentityOf(file);
  EXPECT_EQ(second.inode, first.inode);
  EXPECT_EQ(second.modifiedNanoseconds, first.modifiedNanoseconds);
  // Only "not earlier" is asked, since two changes within one clock tick can carry the same change
  // time.
  EXPECT_FALSE(second.ChangedBefore(first));

  ASSERT_TRUE(pp::WriteCacheFile(file, "three"));
  EXPECT_EQ(ReadFileBytes(file), "three");
  // A cache file is replaced by a new file, not rewritten in place, hence the new inode.
  EXPECT_NE(pp::FileIdentityOf(file)->inode, second.inode);
  EXPECT_EQ(FolderNames(temp.path()), std::vector<std::string>{"body.txt"});
  // The parent folder is not created on the way; the write just fails.
  EXPECT_FALSE(pp::WriteCacheFile(temp / "missing" / "x", "x"));
}

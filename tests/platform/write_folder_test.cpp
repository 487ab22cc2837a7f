// The one way files are made, put in place, moved and removed: through the descriptor of their
// folder, opened only where links the user could have made lead and checked on that descriptor,
// and a name given to a file only while the name it was made under still is that file.
#include "platform/paths/write_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths/file_io.h"
#include "platform/paths/safe_write.h"
#include "support/other_user.h"
#include "support/test_support.h"
#include "support/wait.h"

namespace fs = std::filesystem;
namespace pp = platform::paths;
using lindro::test::FolderNames;
using lindro::test::kForeignLinkCases;
using lindro::test::kOtherUser;
using lindro::test::ReadFileBytes;
using lindro::test::ScopedEnv;
using lindro::test::SkipWithoutRoot;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

void Mode(const fs::path& path, mode_t mode) { ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path; }

ino_t InodeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

}  // namespace

TEST(WriteFolder, OpensWhereTheUsersLinksLeadAndHoldsToThePrivateRule) {
  TempDir temp;
  fs::create_directories(temp / "mine");
  fs::create_directories(temp / "loose");
  Mode(temp / "mine", 0700);
  Mode(temp / "loose", 0777);
  fs::create_directory_symlink(temp / "mine", temp / "link");

  pp::WriteFolder folder;
  std::error_code error;
  ASSERT_TRUE(folder.Open(temp / "mine", &error, pp::FolderRule::kPrivate)) << error.message();
  EXPECT_EQ(folder.Path(), temp / "mine");
  ASSERT_TRUE(folder.Open(temp / "link", &error, pp::FolderRule::kPrivate)) << "the user's own link is followed";
  EXPECT_EQ(folder.Path(), temp / "mine");
  EXPECT_TRUE(folder.Open(temp / "loose", &error));
  EXPECT_FALSE(folder.Open(temp / "loose", &error, pp::FolderRule::kPrivate)) << "others may write it";
  EXPECT_EQ(error, std::errc::operation_not_permitted);
  EXPECT_FALSE(folder.IsOpen());
  EXPECT_FALSE(folder.Open(temp / "missing", &error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);

  if (!SkipWithoutRoot("a folder another user owns")) {
    fs::create_directories(temp / "theirs");
    Mode(temp / "theirs", 0700);
    ASSERT_EQ(::chown((temp / "theirs").c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_FALSE(folder.Open(temp / "theirs", &error, pp::FolderRule::kPrivate));
    EXPECT_EQ(error, std::errc::operation_not_permitted);
  }
}

// What a write into a folder under the private rule will find, said before any write: the user's
// own (also through the user's link), not there yet, others may write it, another user's, or not a
// folder it can reach.
TEST(CheckPrivateFolder, SaysWhatAWriteUnderThePrivateRuleWillFind) {
  using Standing = pp::PrivateFolderCheck::Standing;
  TempDir temp;
  fs::create_directories(temp / "mine");
  fs::create_directories(temp / "group");
  fs::create_directories(temp / "loose");
  Mode(temp / "mine", 0700);
  Mode(temp / "group", 0770);
  Mode(temp / "loose", 0777);
  fs::create_directory_symlink(temp / "mine", temp / "link");
  WriteFileBytes(temp / "plain", "x");
  const struct {
    const char* name;
    Standing standing;
    bool takes;
  } cases[] = {{"mine", Standing::kPrivate, true},
               {"link", Standing::kPrivate, true},
               {"missing", Standing::kMissing, true},
               {"group", Standing::kWritableByOthers, false},
               {"loose", Standing::kWritableByOthers, false},
               {"plain", Standing::kUnreachable, false}};
  for (const auto& c : cases) {
    const pp::PrivateFolderCheck check = pp::CheckPrivateFolder(temp / c.name);
    EXPECT_EQ(check.standing, c.standing) << c.name;
    EXPECT_EQ(check.Takes(), c.takes) << c.name;
    // What it says agrees with what a write finds.
    pp::WriteFolder folder;
    if (c.standing != Standing::kMissing) {
      EXPECT_EQ(folder.Open(temp / c.name, nullptr, pp::FolderRule::kPrivate), c.takes) << c.name;
    }
  }
  EXPECT_EQ(pp::CheckPrivateFolder(temp / "link").folder, temp / "mine");
  EXPECT_EQ(pp::CheckPrivateFolder(temp / "group").mode, 0770u);
  if (!SkipWithoutRoot("a folder another user owns")) {
    fs::create_directories(temp / "theirs");
    Mode(temp / "theirs", 0700);
    ASSERT_EQ(::chown((temp / "theirs").c_str(), kOtherUser, kOtherUser), 0);
    const pp::PrivateFolderCheck check = pp::CheckPrivateFolder(temp / "theirs");
    EXPECT_EQ(check.standing, Standing::kOtherOwner);
    EXPECT_EQ(check.owner, kOtherUser);
  }
}

TEST(WriteFolder, NeverOpensAFolderThroughALinkAnotherUserCouldHaveMade) {
  for (const auto& c : kForeignLinkCases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && SkipWithoutRoot(c.name)) continue;
    TempDir temp;
    fs::create_directories(temp / "data");
    fs::create_directories(temp / "elsewhere");
    ScopedEnv data("LINDRO_DATA_DIR", (temp / "data").string());
    fs::create_directory_symlink(temp / "elsewhere", temp / "data" / "Recording");
    if (c.needsRoot) {
      ASSERT_EQ(::lchown((temp / "data" / "Recording").c_str(), kOtherUser, kOtherUser), 0);
    }
    Mode(temp / "data", c.folderMode);

    pp::WriteFolder folder;
    std::error_code error;
    EXPECT_FALSE(folder.Open(temp / "data" / "Recording", &error));
    EXPECT_EQ(error, std::errc::operation_not_permitted);
    EXPECT_EQ(pp::OpenForAppend(temp / "data" / "Recording" / "a.mp3", 0600), -1);
    EXPECT_FALSE(pp::RemoveFileInFolder(temp / "data" / "Recording" / "a.mp3", pp::FolderRule::kAny, &error));
    EXPECT_TRUE(fs::is_empty(temp / "elsewhere"));
    Mode(temp / "data", 0700);
  }
}

// A log or a secret file opened to append to never waits on a FIFO put at its name, and takes
// nothing but a regular file: not a FIFO that somebody reads, nor a device, which the system would
// let it write to.
TEST(OpenForAppend, TakesOnlyARegularFileAndNeverWaits) {
  TempDir temp;
  ASSERT_EQ(::mkfifo((temp / "socket.log").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((temp / "read.log").c_str(), 0600), 0);
  const int reader = ::open((temp / "read.log").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(lindro::test::MakeUnending(temp / "secret.key", lindro::test::Unending::kDevice));
  fs::create_directory(temp / "folder");
  struct Case {
    const char* name;
    int error;
  } const cases[] = {{"socket.log", ENXIO}, {"read.log", ENXIO}, {"secret.key", ENXIO}, {"folder", EISDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lindro::test::HangGuard guard(std::string("an append waited on ") + c.name);
    errno = 0;
    const int fd = pp::OpenForAppend(temp / c.name, 0600);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(fd < 0 ? errno : 0, c.error);
    if (fd >= 0) ::close(fd);
  }
  ::close(reader);
  EXPECT_TRUE(lindro::test::IsUnending(temp / "secret.key", lindro::test::Unending::kDevice));
  const int fd = pp::OpenForAppend(temp / "smgpc.ini", 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::write(fd, "x", 1), 1);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  ::close(fd);
  EXPECT_EQ(fs::file_size(temp / "smgpc.ini"), 1u);
}

// A file written over a long time takes its name at once: a crash leaves it where it belongs.
TEST(FileReplacementPlace, TheNewFileTakesItsNameAtOnceOnlyOverTheUsersOwnFile) {
  TempDir temp;
  WriteFileBytes(temp / "reserved.mp3", "");
  pp::FileReplacement file;
  const pp::NewFileOptions options{.folder = pp::FolderRule::kPrivate, .followLink = false};
  ASSERT_TRUE(file.Begin(temp / "reserved.mp3", options));
  ASSERT_TRUE(file.Place());
  EXPECT_EQ(InodeOf(temp / "reserved.mp3"), file.Made().st_ino) << "in place before anything is written";
  EXPECT_TRUE(file.TemporaryPath().empty());
  ASSERT_TRUE(pp::WriteAll(file.Descriptor(), "sound"));
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFileBytes(temp / "reserved.mp3"), "sound");
  EXPECT_EQ(fs::status(temp / "reserved.mp3").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // Where nothing is, and only there when asked.
  ASSERT_TRUE(file.Begin(temp / "new.mp3", options));
  ASSERT_TRUE(file.Place(nullptr, false));
  file.RemovePlaced();
  EXPECT_FALSE(fs::exists(temp / "new.mp3")) << "a recording that never began leaves nothing";
  std::error_code error;
  ASSERT_TRUE(file.Begin(temp / "reserved.mp3", options));
  EXPECT_FALSE(file.Place(&error, false));
  EXPECT_EQ(error, std::errc::file_exists);

  // Nothing but the user's own regular file is replaced.
  WriteFileBytes(temp / "victim", "the user's own");
  fs::create_symlink(temp / "victim", temp / "link.mp3");
  fs::create_directory(temp / "folder.mp3");
  std::vector<std::string> names = {"link.mp3", "folder.mp3"};
  if (!SkipWithoutRoot("a file another user owns")) {
    WriteFileBytes(temp / "theirs.mp3", "theirs");
    ASSERT_EQ(::chown((temp / "theirs.mp3").c_str(), kOtherUser, kOtherUser), 0);
    names.push_back("theirs.mp3");
  }
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(file.Begin(temp / name, options));
    EXPECT_FALSE(file.Place(&error));
    EXPECT_EQ(error, std::errc::operation_not_permitted);
  }
  EXPECT_TRUE(fs::is_symlink(temp / "link.mp3"));
  EXPECT_EQ(ReadFileBytes(temp / "victim"), "the user's own");
  std::vector<std::string> left = {"folder.mp3", "link.mp3", "reserved.mp3", "victim"};
  if (names.size() == 3) left.insert(left.begin() + 3, "theirs.mp3");
  EXPECT_EQ(FolderNames(temp.path()), left) << "no new file is left behind";
}

TEST(FileReplacementKeep, WhatWasWrittenStaysUnderItsTemporaryName) {
  TempDir temp;
  WriteFileBytes(temp / "pkg.bin", "old");
  {
    pp::FileReplacement file;
    ASSERT_TRUE(file.Begin(temp / "pkg.bin", nullptr, ".tmp"));
    file.Output() << "part";
    file.Keep();
  }
  EXPECT_EQ(ReadFileBytes(temp / "pkg.bin.tmp"), "part");
  EXPECT_EQ(ReadFileBytes(temp / "pkg.bin"), "old");
}

TEST(MoveFile, MovesOnlyAFileOfTheUsersOwnWithinAndBetweenFolders) {
  TempDir temp;
  fs::create_directories(temp / "other");
  WriteFileBytes(temp / "part.mp3", "part");
  WriteFileBytes(temp / "joined.mp3", "joined");
  std::error_code error;
  ASSERT_TRUE(pp::MoveFile(temp / "joined.mp3", temp / "part.mp3", pp::FolderRule::kPrivate, &error))
      << error.message();
  EXPECT_EQ(ReadFileBytes(temp / "part.mp3"), "joined");
  ASSERT_TRUE(pp::MoveFile(temp / "part.mp3", temp / "other" / "kept.mp3", pp::FolderRule::kPrivate, &error));
  EXPECT_EQ(ReadFileBytes(temp / "other" / "kept.mp3"), "joined");

  WriteFileBytes(temp / "victim", "the user's own");
  fs::create_symlink(temp / "victim", temp / "link.mp3");
  EXPECT_FALSE(pp::MoveFile(temp / "link.mp3", temp / "other" / "kept.mp3", pp::FolderRule::kAny, &error));
  EXPECT_EQ(error, std::errc::operation_not_permitted);
  EXPECT_EQ(ReadFileBytes(temp / "other" / "kept.mp3"), "joined");
  EXPECT_FALSE(pp::MoveFile(temp / "missing.mp3", temp / "x.mp3", pp::FolderRule::kAny, &error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  // A FIFO at the new name keeps it: only a file or a link is replaced.
  ASSERT_EQ(::mkfifo((temp / "fifo.mp3").c_str(), 0600), 0);
  EXPECT_FALSE(pp::MoveFile(temp / "other" / "kept.mp3", temp / "fifo.mp3", pp::FolderRule::kAny, &error));
  EXPECT_EQ(error.value(), ENXIO);
  EXPECT_TRUE(fs::is_fifo(temp / "fifo.mp3"));
  EXPECT_EQ(ReadFileBytes(temp / "other" / "kept.mp3"), "joined");
  fs::remove(temp / "fifo.mp3");
  fs::create_directories(temp / "loose");
  Mode(temp / "loose", 0777);
  WriteFileBytes(temp / "loose" / "a.mp3", "a");
  EXPECT_FALSE(pp::MoveFile(temp / "loose" / "a.mp3", temp / "loose" / "b.mp3", pp::FolderRule::kPrivate, &error));
  EXPECT_EQ(FolderNames(temp / "loose"), std::vector<std::string>{"a.mp3"});
}

TEST(RemoveFileInFolder, RemovesAFileOrALinkButNeverWhatALinkLeadsToOrAFolder) {
  TempDir temp;
  WriteFileBytes(temp / "a.mp3", "a");
  WriteFileBytes(temp / "victim", "the user's own");
  fs::create_symlink(temp / "victim", temp / "link.mp3");
  fs::create_directory(temp / "folder.mp3");
  std::error_code error;
  EXPECT_TRUE(pp::RemoveFileInFolder(temp / "a.mp3"));
  EXPECT_TRUE(pp::RemoveFileInFolder(temp / "link.mp3"));
  EXPECT_FALSE(pp::RemoveFileInFolder(temp / "folder.mp3", pp::FolderRule::kAny, &error));
  EXPECT_EQ(error, std::errc::is_a_directory);
  EXPECT_FALSE(pp::RemoveFileInFolder(temp / "a.mp3", pp::FolderRule::kAny, &error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_EQ(FolderNames(temp.path()), (std::vector<std::string>{"folder.mp3", "victim"}));
}

// A save's new file takes a fresh name of its own, where nothing is: neither what stands at the
// name earlier releases used nor what is put at the very names the next saves would take (learnt
// from the last one's) keeps a save from being made, and none of it is removed or written.
TEST(FileReplacement, NothingPutAtTheNamesASaveWouldTakeKeepsItFromBeingMade) {
  TempDir temp;
  WriteFileBytes(temp / "data.dat", "old");
  WriteFileBytes(temp / "victim", "the user's own");
  fs::create_directory(temp / "data.dat.saving");
  const pp::NewFileOptions fresh{.suffix = ".saving", .unique = true};
  std::string last;
  std::vector<fs::path> obstacles;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    pp::FileReplacement file;
    std::error_code error;
    ASSERT_TRUE(file.Begin(temp / "data.dat", fresh, &error)) << error.message();
    last = file.TemporaryPath().filename().string();
    EXPECT_TRUE(std::regex_match(last, std::regex(R"(data\.dat\.(\d+)-(\d+)\.saving)"))) << last;
    file.Output() << "new " << round;
    ASSERT_TRUE(file.Commit(&error)) << error.message();
    EXPECT_EQ(ReadFileBytes(temp / "data.dat"), "new " + std::to_string(round));
    // The next names, taken: a folder, a FIFO, a link to the user's other file, in turn.
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(last, parts, std::regex(R"(data\.dat\.(\d+)-(\d+)\.saving)")));
    const unsigned long next = std::stoul(parts[2]);
    for (unsigned long k = 1; k <= 12; ++k) {
      const fs::path name = temp / ("data.dat." + parts[1].str() + "-" + std::to_string(next + k) + ".saving");
      if (k % 3 == 0)
        fs::create_directory(name);
      else if (k % 3 == 1)
        ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
      else
        fs::create_symlink(temp / "victim", name);
      obstacles.push_back(name);
    }
  }
  for (const fs::path& name : obstacles) EXPECT_TRUE(fs::exists(fs::symlink_status(name))) << name;
  EXPECT_TRUE(fs::is_directory(temp / "data.dat.saving"));
  EXPECT_EQ(ReadFileBytes(temp / "victim"), "the user's own");
  EXPECT_EQ(FolderNames(temp.path()).size(), obstacles.size() + 3) << "nothing of the saves is left";
}

// Another thread swaps the new file's name with a planted file's, back and forth, while the new
// file is put in place: the name it is given holds either the old contents or the new, never the
// planted file.
TEST(RenameWritten, ANameSwappedDuringTheRenameNeverPutsAnotherFileInPlace) {
  TempDir temp;
  WriteFileBytes(temp / "data.dat", "old");
  WriteFileBytes(temp / "planted", "planted");
  int committed = 0;
  for (int round = 0; round < 200; ++round) {
    pp::FileReplacement file;
    ASSERT_TRUE(file.Begin(temp / "data.dat", nullptr, ".saving"));
    file.Output() << "new " << round;
    const std::string before = ReadFileBytes(temp / "data.dat");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
      for (int i = 0; i < 100000 && !stop; ++i)
        ::renameat2(AT_FDCWD, (temp / "data.dat.saving").c_str(), AT_FDCWD, (temp / "planted").c_str(),
                    RENAME_EXCHANGE);
    });
    const bool done = file.Commit();
    stop = true;
    swapper.join();
    const std::string after = ReadFileBytes(temp / "data.dat");
    ASSERT_NE(after, "planted") << "round " << round;
    EXPECT_EQ(after, done ? "new " + std::to_string(round) : before) << "round " << round;
    committed += done;
    // The planted file goes back to its own name for the next round.
    if (!fs::exists(temp / "planted")) fs::rename(temp / "data.dat.saving", temp / "planted");
    if (ReadFileBytes(temp / "planted") != "planted") WriteFileBytes(temp / "planted", "planted");
    std::error_code ec;
    fs::remove(temp / "data.dat.saving", ec);
  }
  std::printf("%d of 200 rounds put the new file in place\n", committed);
}

// Another thread swaps a data folder's subfolder (the data folder loosened) with a link to a
// folder elsewhere while files are written into it: nothing is ever written elsewhere.
TEST(ResolveWriteTarget, AFolderSwappedForALinkInALoopLeadsNoWriteElsewhere) {
  TempDir temp;
  fs::create_directories(temp / "data" / "SMS");
  fs::create_directories(temp / "elsewhere");
  ScopedEnv data("LINDRO_DATA_DIR", (temp / "data").string());
  fs::create_directory_symlink(temp / "elsewhere", temp / "data" / "SMS.theirs");
  Mode(temp / "data", 0777);
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    for (int i = 0; i < 10000000 && !stop; ++i)
      ::renameat2(AT_FDCWD, (temp / "data" / "SMS").c_str(), AT_FDCWD, (temp / "data" / "SMS.theirs").c_str(),
                  RENAME_EXCHANGE);
  });
  int written = 0;
  for (int i = 0; i < 1000; ++i) {
    written += pp::WriteFileAtomically(temp / "data" / "SMS" / "msglist.dat", "list");
    const int fd = pp::OpenForAppend(temp / "data" / "SMS" / "socket.log", 0600);
    if (fd >= 0) ::close(fd);
  }
  stop = true;
  swapper.join();
  Mode(temp / "data", 0700);
  EXPECT_TRUE(fs::is_empty(temp / "elsewhere"));
  std::printf("%d of 1000 writes went through\n", written);
}

#include "platform/paths/damaged_files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fstream>
#include <functional>
#include <string>

#include "platform/paths/safe_write.h"
#include "support/other_user.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace paths = platform::paths;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

ino_t InodeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(DamagedFiles, TheFirstReplaceKeepsTheOriginalBesideItOnce) {
  TempDir dir;
  const fs::path file = dir / "list.dat";
  WriteFileBytes(file, "what was read, and what was not");
  ::chmod(file.c_str(), 0644);
  EXPECT_FALSE(paths::IsReportedDamaged(file));
  paths::ReportDamagedFile(file);
  paths::ReportDamagedFile(dir / "." / "list.dat");  // the same file, another path
  paths::ReportDamagedFile(dir / "missing.dat");     // nothing there: nothing to keep
  EXPECT_TRUE(paths::IsReportedDamaged(file));

  const auto notices = paths::TakeDamagedFileNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].file, file);
  EXPECT_EQ(notices[0].copy, dir / "list.dat.damaged");
  EXPECT_TRUE(paths::TakeDamagedFileNotices().empty()) << "handed out once";
  EXPECT_FALSE(fs::exists(dir / "list.dat.damaged")) << "nothing is copied before the file is replaced";

  const ino_t original = InodeOf(file);
  ASSERT_TRUE(paths::WriteFileAtomically(file, "what was read"));
  EXPECT_EQ(ReadFileBytes(file), "what was read");
  EXPECT_EQ(ReadFileBytes(dir / "list.dat.damaged"), "what was read, and what was not");
  EXPECT_EQ(InodeOf(dir / "list.dat.damaged"), original) << "the original itself, by another name: never a copy";
  EXPECT_EQ(ModeOf(dir / "list.dat.damaged"), 0644u);
  EXPECT_FALSE(paths::IsReportedDamaged(file));

  ASSERT_TRUE(paths::WriteFileAtomically(file, "again"));
  EXPECT_FALSE(fs::exists(dir / "list.dat.damaged.1"));
  EXPECT_EQ(ReadFileBytes(dir / "list.dat.damaged"), "what was read, and what was not");
}

// A notice says what its reader took of the file, and whether the original has its second name
// already (the file was written since) or gets it at the first save still to come.
TEST(DamagedFiles, ANoticeSaysWhatWasReadAndWhetherTheOriginalIsKeptAlready) {
  TempDir dir;
  const fs::path calls = dir / "calls.dat", cards = dir / "cards.dat";
  WriteFileBytes(calls, "two calls and a cut one");
  WriteFileBytes(cards, "no card");
  paths::ReportDamagedFile(calls, {"CallRegister", 2});
  paths::ReportDamagedFile(calls, {"CallRegister", 7});  // a later report changes nothing
  paths::ReportDamagedFile(cards, {"CardsInfo", 0});
  ASSERT_TRUE(paths::WriteFileAtomically(calls, "two calls"));

  const auto notices = paths::TakeDamagedFileNotices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].file, calls);
  EXPECT_EQ(notices[0].read.data, "CallRegister");
  EXPECT_EQ(notices[0].read.records, 2);
  EXPECT_TRUE(notices[0].kept) << "written since: its original has its second name";
  EXPECT_EQ(ReadFileBytes(notices[0].copy), "two calls and a cut one");
  EXPECT_EQ(notices[1].read.data, "CardsInfo");
  EXPECT_EQ(notices[1].read.records, 0);
  EXPECT_FALSE(notices[1].kept) << "its first save is still to come";
  EXPECT_FALSE(fs::exists(notices[1].copy));
}

TEST(DamagedFiles, CopiesAreNumberedAndALinkFindsItsFile) {
  TempDir dir;
  const fs::path file = dir / "cards.dat";
  WriteFileBytes(file, "cut");
  WriteFileBytes(dir / "cards.dat.damaged", "first");
  WriteFileBytes(dir / "cards.dat.damaged.1", "second");
  ASSERT_EQ(::symlink("cards.dat", (dir / "link").c_str()), 0);
  paths::ReportDamagedFile(dir / "link");
  EXPECT_TRUE(paths::IsReportedDamaged(file));
  const auto notices = paths::TakeDamagedFileNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].file, dir / "link");
  EXPECT_EQ(notices[0].copy, dir / "cards.dat.damaged.2") << "beside the file the link names";

  ASSERT_TRUE(paths::WriteFileAtomically(dir / "link", "whole"));
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(ReadFileBytes(file), "whole");
  EXPECT_EQ(ReadFileBytes(dir / "cards.dat.damaged.2"), "cut");
  EXPECT_EQ(ReadFileBytes(dir / "cards.dat.damaged"), "first");
  EXPECT_EQ(ReadFileBytes(dir / "cards.dat.damaged.1"), "second");
}

TEST(DamagedFiles, ANameTakenSinceItWasChosenGivesTheNextOne) {
  TempDir dir;
  const fs::path file = dir / "tasks.dat";
  WriteFileBytes(file, "cut");
  paths::ReportDamagedFile(file);
  WriteFileBytes(dir / "tasks.dat.damaged", "someone else's");
  ASSERT_TRUE(paths::WriteFileAtomically(file, "whole"));
  EXPECT_EQ(ReadFileBytes(dir / "tasks.dat.damaged"), "someone else's");
  EXPECT_EQ(ReadFileBytes(dir / "tasks.dat.damaged.1"), "cut");
}

TEST(DamagedFiles, AFileWrittenSinceItWasReportedIsAnotherFile) {
  TempDir dir;
  const fs::path file = dir / "log.dat";
  WriteFileBytes(file, "cut");
  paths::ReportDamagedFile(file);
  {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out << " and mended by hand";
  }
  EXPECT_FALSE(paths::IsReportedDamaged(file));
  ASSERT_TRUE(paths::WriteFileAtomically(file, "whole"));
  EXPECT_FALSE(fs::exists(dir / "log.dat.damaged"));
}

// Keeping an original costs no room, whatever its size: a 2 GB file (sparse, so that the test
// costs no disk) is kept as it is, under a file-size limit far below its size that a copy would
// run into (as a full disk would).
TEST(DamagedFiles, KeepingAnOriginalCostsNoRoomWhateverItsSize) {
  TempDir dir;
  const fs::path file = dir / "index.dat";
  {
    std::ofstream out(file, std::ios::binary);
    out << "head";
  }
  ASSERT_EQ(::truncate(file.c_str(), off_t{2} << 30), 0);
  const ino_t original = InodeOf(file);
  paths::ReportDamagedFile(file);
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  limited.rlim_cur = 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  std::error_code error;
  const bool replaced = paths::WriteFileAtomically(file, "small", &error);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  ASSERT_TRUE(replaced) << error.message();
  EXPECT_EQ(ReadFileBytes(file), "small");
  EXPECT_EQ(InodeOf(dir / "index.dat.damaged"), original);
  EXPECT_EQ(fs::file_size(dir / "index.dat.damaged"), std::uintmax_t{2} << 30);
  EXPECT_FALSE(paths::IsReportedDamaged(file));
}

// Where its original cannot be kept (every name it could take is taken by another file), a damaged
// file is neither replaced nor lost, and no name taken is touched.
TEST(DamagedFiles, WithoutANameForItsOriginalADamagedFileIsNeitherReplacedNorLost) {
  TempDir dir;
  const fs::path file = dir / "index.dat";
  WriteFileBytes(file, "cut");
  paths::ReportDamagedFile(file);
  WriteFileBytes(dir / "index.dat.damaged", "earlier");
  for (int number = 1; number <= 9999; ++number)
    WriteFileBytes(dir / ("index.dat.damaged." + std::to_string(number)), "earlier");
  std::error_code error;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(paths::WriteFileAtomically(file, "whole", &error));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_EQ(ReadFileBytes(file), "cut");
  EXPECT_EQ(ReadFileBytes(dir / "index.dat.damaged.9999"), "earlier");
  EXPECT_TRUE(paths::IsReportedDamaged(file));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 10001)
      << "nothing else is left behind";
}

// A run that ended after it kept an original and before it replaced the file left the original
// under both names: the next run keeps it under the same one, not under a second.
TEST(DamagedFiles, AnOriginalKeptByARunThatEndedIsNotKeptTwice) {
  TempDir dir;
  const fs::path file = dir / "calls.dat";
  WriteFileBytes(file, "cut");
  ASSERT_EQ(::link(file.c_str(), (dir / "calls.dat.damaged").c_str()), 0);
  paths::ReportDamagedFile(file);
  const auto notices = paths::TakeDamagedFileNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].copy, dir / "calls.dat.damaged");
  ASSERT_TRUE(paths::WriteFileAtomically(file, "whole"));
  EXPECT_EQ(ReadFileBytes(dir / "calls.dat.damaged"), "cut");
  EXPECT_FALSE(fs::exists(dir / "calls.dat.damaged.1"));
}

TEST(DamagedFiles, RemovalsKeepTheOriginalToo) {
  TempDir dir;
  const fs::path file = dir / "old.dat";
  WriteFileBytes(file, "cut");
  EXPECT_TRUE(paths::KeepDamagedOriginal(file)) << "not reported: nothing to keep";
  EXPECT_FALSE(fs::exists(dir / "old.dat.damaged"));
  paths::ReportDamagedFile(file);
  EXPECT_TRUE(paths::KeepDamagedOriginal(file));
  EXPECT_EQ(ReadFileBytes(dir / "old.dat.damaged"), "cut");
  EXPECT_TRUE(paths::KeepDamagedOriginal(file)) << "kept once";
  EXPECT_FALSE(fs::exists(dir / "old.dat.damaged.1"));
}

}  // namespace

namespace {

// Runs `step` in a child process that is another user (nobody): its exit status, or -1 when the
// child could not become him.
int AsAnotherUser(const std::function<int()>& step) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(lindro::test::kOtherUser) != 0 ||
        ::setuid(lindro::test::kOtherUser) != 0)
      ::_exit(100);
    ::_exit(step());
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 100) return -1;
  return WEXITSTATUS(status);
}

// From here on, in this process, every hard link fails with `code`, as on a file system that has
// none; false when the system will not have it.
bool LinksFailWith(int code) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<__u32>(code)),
#ifdef SYS_link
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_link, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<__u32>(code)),
#endif
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) return false;
  // Seen to work: a link of the root folder to nowhere fails with that code, not another.
  return ::linkat(AT_FDCWD, "/", AT_FDCWD, "", 0) != 0 && errno == code;
}

}  // namespace

// A user's data file linked to another user's file in a folder both may write: the kernel refuses
// the user a second name for a file he may not write (protected hard links), and the program then
// neither renames that file to keep its original nor writes over it. Run as a real other user: the
// test's own process (root) owns the file, a child that is nobody is the user.
TEST(DamagedFiles, AnotherUsersFileIsNeverRenamedToKeepItsOriginal) {
  if (lindro::test::SkipWithoutRoot("another user's file")) GTEST_SKIP() << "needs root";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);  // he may pass through
  const fs::path shared = dir / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  const fs::path theirs = shared / "cr.dat";
  WriteFileBytes(theirs, "33 calls, cut");
  ASSERT_EQ(::chmod(theirs.c_str(), 0644), 0);
  const ino_t inode = InodeOf(theirs);
  // Where the kernel protects hard links it refuses the link; elsewhere the link is the keep.
  const bool protectedLinks = lindro::test::ReadFileBytes("/proc/sys/fs/protected_hardlinks") == "1\n";

  enum { kRefused = 0, kKeptByLink = 1, kKeepWentOn = 2, kWritten = 3 };
  const int result = AsAnotherUser([&] {
    paths::ReportDamagedFile(theirs);
    std::error_code error;
    const bool kept = paths::KeepDamagedOriginal(theirs, &error);
    if (paths::WriteFileAtomically(theirs, "his own list")) return int{kWritten};
    if (!kept) return error == std::errc::operation_not_permitted ? int{kRefused} : int{kKeepWentOn};
    return int{kKeptByLink};
  });
  ASSERT_NE(result, -1) << "the child could not become another user";
  EXPECT_EQ(result, protectedLinks ? kRefused : kKeptByLink);
  EXPECT_EQ(InodeOf(theirs), inode) << "the other user's file keeps its name";
  EXPECT_EQ(ReadFileBytes(theirs), "33 calls, cut");
  if (protectedLinks) {
    EXPECT_FALSE(fs::exists(shared / "cr.dat.damaged"));
  }
}

// Where the system gives the file no second name (a file system without hard links, or EPERM,
// which such a file system gives too), the original is kept by renaming the file, but only the
// user's own: another user's file in a folder both may write keeps its name, and the keep fails
// saying why.
TEST(DamagedFiles, WithoutHardLinksOnlyTheUsersOwnFileIsRenamedToKeepItsOriginal) {
  if (lindro::test::SkipWithoutRoot("another user's file")) GTEST_SKIP() << "needs root";
  const struct {
    const char* name;
    bool own;
    int code;  // what every hard link fails with
  } cases[] = {
      {"the user's own file, no hard links", true, EXDEV},
      {"another user's file, no hard links", false, EXDEV},
      {"the user's own file, links not permitted", true, EPERM},
      {"another user's file, links not permitted", false, EPERM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);  // he may pass through
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const fs::path file = shared / "cr.dat";
    WriteFileBytes(file, "33 calls, cut");
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    if (c.own) {
      ASSERT_EQ(::chown(file.c_str(), lindro::test::kOtherUser, lindro::test::kOtherUser), 0);
    }
    const ino_t inode = InodeOf(file);

    enum { kKept = 0, kNoFake = 1, kRefusedSayingWhy = 2, kOther = 3 };
    const int result = AsAnotherUser([&] {
      if (!LinksFailWith(c.code)) return int{kNoFake};
      paths::ReportDamagedFile(file);
      std::error_code error;
      if (paths::KeepDamagedOriginal(file, &error)) return int{kKept};
      return error.value() == c.code ? int{kRefusedSayingWhy} : int{kOther};
    });
    ASSERT_NE(result, -1) << "the child could not become another user";
    if (result == kNoFake) GTEST_SKIP() << "hard links cannot be made to fail here";
    if (c.own) {
      EXPECT_EQ(result, kKept);
      EXPECT_FALSE(fs::exists(file));
      EXPECT_EQ(InodeOf(shared / "cr.dat.damaged"), inode) << "renamed, not copied";
    } else {
      EXPECT_EQ(result, kRefusedSayingWhy);
      EXPECT_EQ(InodeOf(file), inode) << "the other user's file keeps its name";
      EXPECT_FALSE(fs::exists(shared / "cr.dat.damaged"));
    }
  }
}

#include "platform/paths/damaged_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <string>

#include "platform/paths/safe_write.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace paths = platform::paths;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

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

  ASSERT_TRUE(paths::WriteFileAtomically(file, "what was read"));
  EXPECT_EQ(ReadFileBytes(file), "what was read");
  EXPECT_EQ(ReadFileBytes(dir / "list.dat.damaged"), "what was read, and what was not");
  EXPECT_EQ(ModeOf(dir / "list.dat.damaged"), 0600u);
  EXPECT_FALSE(paths::IsReportedDamaged(file));

  ASSERT_TRUE(paths::WriteFileAtomically(file, "again"));
  EXPECT_FALSE(fs::exists(dir / "list.dat.damaged.1"));
  EXPECT_EQ(ReadFileBytes(dir / "list.dat.damaged"), "what was read, and what was not");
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

TEST(DamagedFiles, WithoutItsCopyADamagedFileIsNeitherReplacedNorLost) {
  TempDir dir;
  const fs::path file = dir / "index.dat";
  const std::string original(8192, 'x');
  WriteFileBytes(file, original);
  paths::ReportDamagedFile(file);
  // A file-size limit that takes the new file but not the copy (as a full disk would).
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

  EXPECT_FALSE(replaced);
  EXPECT_EQ(error, std::errc::file_too_large);
  EXPECT_EQ(ReadFileBytes(file), original);
  EXPECT_FALSE(fs::exists(dir / "index.dat.damaged")) << "no partial copy is left";
  EXPECT_TRUE(paths::IsReportedDamaged(file));
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), "index.dat") << "nothing else is left behind";

  // Once the copy can be made, the file is replaced.
  ASSERT_TRUE(paths::WriteFileAtomically(file, "small"));
  EXPECT_EQ(ReadFileBytes(dir / "index.dat.damaged"), original);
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

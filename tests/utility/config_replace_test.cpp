// How a rewrite of the configuration takes the file's name: with the mode of the user's own file
// only, and without leaving its temporary file behind while others rename and replace the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "duvoz/config.h"
#include "support/other_user.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using lindro::test::FolderNames;
using lindro::test::kOtherUser;
using lindro::test::ReadFileBytes;
using lindro::test::SkipWithoutRoot;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

// Sets the process's umask for one test and puts the old one back.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

// The rewritten file is the writer's own. It takes the permission bits of the file it replaces
// only when that is the user's own, and never its set-id or sticky bit nor a write bit for others;
// in place of another user's file, or where none was, it is made as any new file (the umask's).
TEST(ConfigReplace, TheNewFileTakesOnlyTheUsersOwnModeWithoutSetIdStickyOrWriteForOthers) {
  struct Case {
    const char* name;
    bool present;     // a file is at the name before the write
    bool otherOwner;  // it belongs to another user (root only)
    mode_t mode;      // its permission bits
    mode_t expected;  // the rewritten file's
  };
  const ScopedUmask umask(027);
  const Case cases[] = {
      {"the user's own set-user-id file, writable by all", true, false, 04777, 0775},
      {"the user's own set-group-id file", true, false, 02750, 0750},
      {"the user's own sticky file, writable by all", true, false, 01666, 0664},
      {"the user's own file shared with its group", true, false, 0664, 0664},
      {"the user's own private file", true, false, 0600, 0600},
      {"another user's set-user-id file, writable by all", true, true, 04777, 0640},
      {"another user's private file", true, true, 0600, 0640},
      {"no file", false, false, 0, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.otherOwner && SkipWithoutRoot(c.name)) continue;
    TempDir dir;
    const fs::path shared = dir / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const fs::path file = shared / "app.ini";
    if (c.present) {
      WriteFileBytes(file, "[a]\r\nk=planted\r\n");
      if (c.otherOwner) {
        ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0);
      }
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    }
    duvoz::Config config(file.string());
    ASSERT_EQ(config.WriteItem("a", "secret", "s3"), 0);
    EXPECT_EQ(ReadFileBytes(file), "[a]\r\nsecret=s3\r\n");
    struct stat info {};
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 07777, c.expected) << std::oct << (info.st_mode & 07777);
    EXPECT_EQ(FolderNames(shared), std::vector<std::string>{"app.ini"});
  }
}

// Two writers rewrite the file while one thread keeps putting its own file in its place and
// another keeps renaming it away: every write either takes the name or fails, and none leaves its
// temporary file (or a file it moved aside) behind.
TEST(ConfigReplace, WritesRacingRenamesOfTheFileLeaveNoTemporaryFile) {
  TempDir dir;
  const fs::path file = dir / "quick.ini";
  WriteFileBytes(file, "[a]\r\nk=start\r\n");

  std::atomic<bool> writing{true};
  std::atomic<int> replaced{0}, moved{0};
  std::thread replacer([&] {
    for (int i = 0; writing; ++i) {
      const fs::path side = dir / ("side-" + std::to_string(i % 2));
      WriteFileBytes(side, "[a]\r\nk=theirs\r\n");
      if (::rename(side.c_str(), file.c_str()) == 0) ++replaced;
    }
  });
  std::thread mover([&] {
    while (writing) {
      if (::rename(file.c_str(), (dir / "moved").c_str()) == 0) ++moved;
    }
  });
  std::atomic<int> done{0}, failed{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&, w] {
      duvoz::Config config(file.string());
      for (int i = 0; i < 150; ++i) {
        if (config.WriteItem("a", "k", std::to_string(w) + "-" + std::to_string(i)) == 0)
          ++done;
        else
          ++failed;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  writing = false;
  replacer.join();
  mover.join();

  std::vector<std::string> names = FolderNames(dir.path());
  std::erase_if(names, [](const std::string& name) { return name.rfind("side-", 0) == 0; });
  std::erase(names, "moved");
  std::erase(names, "quick.ini");
  EXPECT_EQ(names, std::vector<std::string>{})
      << done << " writes done, " << failed << " failed, " << replaced << " replaced, " << moved << " moved away";
  // Whatever holds the names is one whole file, the writers' or the replacer's.
  for (const fs::path& path : {file, dir / "moved"}) {
    if (!fs::exists(path)) continue;
    EXPECT_EQ(ReadFileBytes(path).rfind("[a]\r\nk=", 0), 0u) << path;
  }
  EXPECT_GT(done, 0);
}

}  // namespace

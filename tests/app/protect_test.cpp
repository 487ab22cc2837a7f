/*
 * Follows one protection key file through its life: made on the first Protect call together with
 * its folders, reused afterwards, and rebuilt once its contents are damaged. The stages share the
 * same path and run in order, each starting from what the previous one left on disk.
 */
#include "app/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;

namespace {

unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(ValueProtector, TheKeyFileAndItsFolderArePrivateAndNoTemporaryFileStays) {
  TempDir root;
  const fs::path key = root / "data" / "Corvel" / kProtectionKeyFileName;
  // Under this umask a file created with 0666 comes out as 0644 and a folder created with 0777 as
  // 0755, so the private modes checked below must be set on purpose.
  const mode_t oldMask = ::umask(022);
  const auto stored = ValueProtector(key).Protect(L"secret", "sp_password");
  ::umask(oldMask);
  ASSERT_TRUE(stored);
  EXPECT_EQ(ModeOf(key), 0600u);
  EXPECT_EQ(ModeOf(key.parent_path()), 0700u);
  EXPECT_EQ(ModeOf(root / "data"), 0700u);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(key.parent_path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{kProtectionKeyFileName});

  // A key that is there is used, never replaced.
  const std::string bytes = ReadFileBytes(key);
  EXPECT_EQ(bytes.size(), kProtectionKeyBytes);
  EXPECT_TRUE(ValueProtector(key).Protect(L"other", "sp_password"));
  EXPECT_EQ(ReadFileBytes(key), bytes);
  EXPECT_EQ(ValueProtector(key).Unprotect(*stored, "sp_password"), L"secret");

  // A damaged key is replaced in place; the user's mode of the file stays.
  lindro::test::WriteFileBytes(key, "short");
  ::chmod(key.c_str(), 0400 | 0200 | 0040);
  EXPECT_TRUE(ValueProtector(key).Protect(L"again", "sp_password"));
  EXPECT_EQ(ReadFileBytes(key).size(), kProtectionKeyBytes);
  EXPECT_EQ(ModeOf(key), 0640u);
}

}  // namespace

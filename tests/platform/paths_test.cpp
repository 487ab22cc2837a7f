#include "platform/paths/paths.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include "platform/paths/safe_write.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace pp = platform::paths;
using lindro::test::ReadFileBytes;
using lindro::test::ScopedEnv;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

pp::EnvLookup FakeEnv(std::map<std::string, std::string> values) {
  return [values](const std::string& name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(PlatformPaths, OverridesRedirectEveryFolder) {
  TempDir temp;
  ScopedEnv app("LINDRO_APP_DIR", (temp / "app").string());
  ScopedEnv data("LINDRO_DATA_DIR", (temp / "data").string());
  ScopedEnv docs("LINDRO_DOCUMENTS_DIR", (temp / "docs").string());
  EXPECT_EQ(pp::AppDirectory(), temp / "app");
  EXPECT_EQ(pp::DataDirectory(), temp / "data");
  EXPECT_FALSE(fs::exists(temp / "data")) << "the data folder is created by the data-file store";
  EXPECT_EQ(pp::DocumentsDirectory(), temp / "docs");
  EXPECT_TRUE(fs::is_directory(temp / "docs"));
}

TEST(PlatformPaths, ProgramFolderIsTheExecutablesFolder) {
  ScopedEnv app("LINDRO_APP_DIR", std::nullopt);
  EXPECT_EQ(pp::AppDirectory(), fs::read_symlink("/proc/self/exe").parent_path());
  EXPECT_TRUE(fs::exists(pp::AppDirectory() / fs::read_symlink("/proc/self/exe").filename()));
}

TEST(PlatformPaths, DataHomeFollowsTheXdgRules) {
  EXPECT_EQ(pp::DataHomeFrom(FakeEnv({{"HOME", "/home/ann"}})), "/home/ann/.local/share");
  EXPECT_EQ(pp::DataHomeFrom(FakeEnv({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/srv/data"}})), "/srv/data");
  // A relative value is invalid by the rules and ignored, as is an empty one.
  EXPECT_EQ(pp::DataHomeFrom(FakeEnv({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "rel/data"}})),
            "/home/ann/.local/share");
  EXPECT_EQ(pp::DataHomeFrom(FakeEnv({{"HOME", "/home/ann"}, {"XDG_DATA_HOME", ""}})), "/home/ann/.local/share");
  // Without HOME the password database answers.
  EXPECT_FALSE(pp::HomeFrom(FakeEnv({})).empty());
}

TEST(PlatformPaths, DocumentsFolderFromUserDirs) {
  TempDir temp;
  const std::string home = (temp / "home").string();
  const std::string config = (temp / "config").string();
  fs::create_directories(config);
  auto env = FakeEnv({{"HOME", home}, {"XDG_CONFIG_HOME", config}});

  EXPECT_EQ(pp::DocumentsFrom(env), fs::path(home) / "Documents") << "no user-dirs.dirs";

  WriteFileBytes(fs::path(config) / "user-dirs.dirs",
                 "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                 "XDG_DOCUMENTS_DIR=\"$HOME/Papiere und \\\"Briefe\\\"\"\n");
  EXPECT_EQ(pp::DocumentsFrom(env), fs::path(home) / "Papiere und \"Briefe\"");

  WriteFileBytes(fs::path(config) / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/data/docs\"\n");
  EXPECT_EQ(pp::DocumentsFrom(env), "/data/docs");

  auto withVariable = FakeEnv({{"HOME", home}, {"XDG_CONFIG_HOME", config}, {"XDG_DOCUMENTS_DIR", "/x/docs"}});
  EXPECT_EQ(pp::DocumentsFrom(withVariable), "/x/docs");
}

TEST(AtomicWrite, CreatesAndReplacesLeavingNoTemporaryFile) {
  TempDir temp;
  const fs::path file = temp / "smgpc.ini";
  ASSERT_TRUE(pp::WriteFileAtomically(file, "one"));
  EXPECT_EQ(ReadFileBytes(file), "one");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(pp::WriteFileAtomically(file, std::string("two\0three", 9)));
  EXPECT_EQ(ReadFileBytes(file), std::string("two\0three", 9));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "the old file's permission bits are kept";
  EXPECT_EQ(FolderEntries(temp.path()), std::vector<std::string>{"smgpc.ini"});
}

TEST(AtomicWrite, FailureKeepsTheOldFile) {
  TempDir temp;
  std::error_code error;
  EXPECT_FALSE(pp::WriteFileAtomically(temp / "missing" / "a.ini", "x", &error));
  EXPECT_TRUE(error);

  const fs::path locked = temp / "locked.ini";
  WriteFileBytes(locked, "old");
  fs::permissions(locked, fs::perms::owner_read);
  if (::geteuid() != 0) {
    EXPECT_FALSE(pp::WriteFileAtomically(locked, "new"));
    EXPECT_EQ(ReadFileBytes(locked), "old");
  }
  EXPECT_FALSE(pp::WriteFileAtomically(temp.path(), "x")) << "a folder is never replaced";
  EXPECT_EQ(FolderEntries(temp.path()), std::vector<std::string>{"locked.ini"});
}

TEST(AtomicWrite, ALinkKeepsPointingToTheReplacedFile) {
  TempDir temp;
  fs::create_directories(temp / "real");
  WriteFileBytes(temp / "real" / "cfg.ini", "old");
  fs::create_symlink(temp / "real" / "cfg.ini", temp / "link.ini");
  ASSERT_TRUE(pp::WriteFileAtomically(temp / "link.ini", "new"));
  EXPECT_TRUE(fs::is_symlink(temp / "link.ini"));
  EXPECT_EQ(ReadFileBytes(temp / "real" / "cfg.ini"), "new");
}

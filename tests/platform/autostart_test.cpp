/*
 * Checks the desktop entry that starts the program at login, by writing it into isolated folders
 * and reading the bytes back. The first test fixes the exact text for a path full of special
 * characters and then replaces and removes the entry. The second covers the short call, which
 * enters the running program itself, and folders where writing must fail.
 */
#include "platform/autostart/autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace {

using lindro::test::IsolatedFolders;
using lindro::test::ReadFileBytes;
using lindro::test::RunProcess;

TEST(Autostart, EntryForAPathWithBlanksQuotesAndPercentPassesTheValidator) {
  IsolatedFolders folders;
  EXPECT_EQ(platform::autostart::AutostartFolder(), folders.config() / "autostart");
  const std::string program = "/opt/my apps/50% \"off\"/$HOME/back\\slash/LindroU";
  ASSERT_TRUE(platform::autostart::SetAutorun(true, "Corvel(QV-200)", program,
                                              platform::autostart::AutostartFolder()));
  const std::filesystem::path file = folders.config() / "autostart" / "lindro.desktop";
  // The path is escaped twice. Quoting the Exec argument puts a backslash before a quote, a dollar
  // sign or a backslash, and the file's string rules then double every backslash. One backslash in
  // the path thus becomes four in the file, while a percent sign is just doubled.
  const std::string expected =
      "[Desktop Entry]\nType=Application\nName=Corvel(QV-200)\n"
      "Exec=\"/opt/my apps/50%% \\\\\"off\\\\\"/\\\\$HOME/back\\\\\\\\slash/LindroU\" \"/hidesplash\"\n"
      "Terminal=false\n";
  EXPECT_EQ(ReadFileBytes(file), expected);
  std::string output;
  EXPECT_EQ(RunProcess({"desktop-file-validate", file.string()}, &output), 0) << output;

  // Written again whole; off removes it, and removing what is gone is no failure.
  ASSERT_TRUE(platform::autostart::SetAutorun(true, "Corvel", "/usr/bin/LindroU", folders.config() / "autostart"));
  EXPECT_NE(ReadFileBytes(file).find("Exec=\"/usr/bin/LindroU\" \"/hidesplash\"\n"), std::string::npos);
  // The program path may be empty here, as turning the entry off needs only the folder.
  EXPECT_TRUE(platform::autostart::SetAutorun(false, "Corvel", "", folders.config() / "autostart"));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(platform::autostart::SetAutorun(false, "Corvel", "", folders.config() / "autostart"));
}

TEST(Autostart, TheRunningProgramsEntryAndFalseWhereTheFolderCannotBeWritten) {
  IsolatedFolders folders;
  ASSERT_TRUE(platform::autostart::SetAutorun(true, "Corvel"));
  const std::string entry = ReadFileBytes(folders.config() / "autostart" / "lindro.desktop");
  EXPECT_NE(entry.find("Exec=" + platform::autostart::QuoteExecArgument(
                                     std::filesystem::read_symlink("/proc/self/exe").string()) +
                       " \"/hidesplash\"\n"),
            std::string::npos)
      << entry;
  // A folder that cannot be made: its parent is a file.
  const std::filesystem::path file = folders.config() / "plain";
  lindro::test::WriteFileBytes(file, "x");
  EXPECT_FALSE(platform::autostart::SetAutorun(true, "Corvel", "/usr/bin/LindroU", file / "autostart"));
  // A folder the user may not write to.
  const std::filesystem::path blocked = folders.config() / "blocked";
  std::filesystem::create_directories(blocked);
  ::chmod(blocked.c_str(), 0500);
  // Root may write despite mode 0500, so the failure is expected only where the system really
  // denies the access.
  if (::access(blocked.c_str(), W_OK) != 0) {
    EXPECT_FALSE(platform::autostart::SetAutorun(true, "Corvel", "/usr/bin/LindroU", blocked));
  }
  ::chmod(blocked.c_str(), 0700);
}

}  // namespace

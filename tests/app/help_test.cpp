/*
 * Checks how a help file is picked from a program folder and how a topic in it is shown. The
 * lookup runs against real files in a temporary folder. Showing is tested first with two lambdas
 * that record what they are asked to raise or open, then through OpenWithShell with the launcher
 * replaced, so that the command is recorded instead of run.
 */
#include "app/help.h"

#include <gtest/gtest.h>

#include "app/common_helpers.h"
#include "platform/codepage/codepage.h"
#include "platform/shell/shell.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;
using lindro::test::TempDir;

namespace {

std::wstring Wide(const fs::path& path) { return cp::ToWide(path.string(), cp::kUtf8); }

TEST(HelpFile, TheLanguagesFileComesFirstThenThePlainOne) {
  TempDir program;
  EXPECT_TRUE(FindHelpFile(program.path(), L"Corvel", 2052).empty());
  lindro::test::WriteFileBytes(program.path() / "Corvel.chm", "ITSF");
  EXPECT_EQ(FindHelpFile(program.path(), L"Corvel", 2052), program.path() / "Corvel.chm");
  lindro::test::WriteFileBytes(program.path() / "Corvel-2052.chm", "ITSF");
  EXPECT_EQ(FindHelpFile(program.path(), L"Corvel", 2052), program.path() / "Corvel-2052.chm");
  // 1028 has no file of its own here, so the plain file is the answer, not the one for 2052.
  EXPECT_EQ(FindHelpFile(program.path(), L"Corvel", 1028), program.path() / "Corvel.chm");
  // No name, no help; a folder of that name is no help file.
  EXPECT_TRUE(FindHelpFile(program.path(), L"", 2052).empty());
  fs::create_directory(program.path() / "Folder.chm");
  EXPECT_TRUE(FindHelpFile(program.path(), L"Folder", 2052).empty());
}

TEST(HelpTopic, AnOpenHelpWindowIsBroughtForwardElseTheFileIsOpened) {
  std::vector<std::wstring> raised, opened;
  // The lambdas capture these by reference, so changing them later steers the same raise and open.
  int openResult = 42;
  bool windowOpen = false;
  HelpWindowRaiser raise = [&](const std::wstring& title) {
    raised.push_back(title);
    return windowOpen;
  };
  HelpOpener open = [&](const std::wstring& target) {
    opened.push_back(target);
    return openResult;
  };

  EXPECT_TRUE(ShowHelpTopic(L"", L"Corvel", L"/opt/corvel/Corvel.chm", raise, open));
  EXPECT_TRUE(ShowHelpTopic(L"dial.htm", L"Corvel", L"/opt/corvel/Corvel.chm", raise, open));
  EXPECT_EQ(raised, (std::vector<std::wstring>{L"Corvel", L"Corvel"}));
  // A topic is joined to the path with "::"; an empty topic leaves the path bare.
  EXPECT_EQ(opened, (std::vector<std::wstring>{L"/opt/corvel/Corvel.chm", L"/opt/corvel/Corvel.chm::dial.htm"}));

  windowOpen = true;
  // An empty path still succeeds, since raising the open window comes first and the opener is not
  // called.
  EXPECT_TRUE(ShowHelpTopic(L"dial.htm", L"Corvel", L"", raise, open));
  EXPECT_EQ(opened.size(), 2u);

  // Nothing configured, nothing found, or nothing could open it: no help shown.
  windowOpen = false;
  raised.clear();
  EXPECT_FALSE(ShowHelpTopic(L"", L"", L"/opt/corvel/Corvel.chm", raise, open));
  EXPECT_TRUE(raised.empty());
  EXPECT_FALSE(ShowHelpTopic(L"", L"Corvel", L"", raise, open));
  openResult = platform::shell::kNoAssociation;
  EXPECT_FALSE(ShowHelpTopic(L"", L"Corvel", L"/opt/corvel/Corvel.chm", raise, open));
  // Only the last call reached the opener, adding a third entry; its kNoAssociation result made
  // the answer false.
  EXPECT_EQ(opened.size(), 3u);
}

TEST(HelpTopic, TheShellOpensTheFileWithoutTheTopic) {
  lindro::test::IsolatedFolders folders;
  TempDir program;
  lindro::test::ScopedEnv app("LINDRO_APP_DIR", program.path().string());
  lindro::test::WriteFileBytes(program.path() / "Corvel-1033.chm", "ITSF");
  std::vector<std::vector<std::string>> runs;
  auto previous = platform::shell::SetLauncher([&](const std::vector<std::string>& argv) {
    runs.push_back(argv);
    return platform::shell::LaunchResult{true, 0};
  });
  std::wstring path = Wide(FindHelpFile(program.path(), L"Corvel", 1033));
  EXPECT_TRUE(ShowHelpTopic(L"Skins.htm", L"Corvel", path, nullptr, OpenWithShell));
  // Restored before the ASSERT, which would leave the test early while the launcher still refers
  // to the local runs.
  platform::shell::SetLauncher(previous);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"xdg-open", (program.path() / "Corvel-1033.chm").string()}));
}

}  // namespace

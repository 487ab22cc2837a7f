/*
 * Checks how settings are read from and written to ini files, and how the program's folders are
 * chosen. The tests put raw bytes into a fresh temporary directory, call the reader or writer on
 * that path and compare the result, so no real user configuration is involved. Two tests also
 * depend on process-wide state: the ANSI code page, which is saved and put back by hand, and an
 * environment variable held by a scoped object.
 */
#include "clientapi/settings.h"

#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"
#include "support/test_support.h"

using namespace netmoor;
namespace cp = platform::codepage;
using lindro::test::IsolatedFolders;
using lindro::test::ReadFileBytes;
using lindro::test::ScopedEnv;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

// Bad ports fall back to 2345 instead of being cast to 16 bits: 70000 would otherwise wrap to
// 4464, and -7 to 65529. The lower-case row also covers spaces around the equals sign, a trailing
// comment and a quoted value.
TEST(Settings, ServerPortAndAddressFromTheFunctionsSection) {
  struct Case {
    const char* file;
    const char* address;
    uint16_t port;
  } cases[] = {
      {"", "", 2345},
      {"[Functions]\r\nServerIPAddress=10.1.2.3\r\n", "10.1.2.3", 2345},
      {"[Functions]\r\nServerPort=\r\n", "", 2345},
      {"[Functions]\r\nServerPort=0\r\n", "", 2345},
      {"[Functions]\r\nServerPort=2346\r\n", "", 2346},
      {"[functions]\nserverport = 2347 ; comment\nServerIPAddress = \"srv.example\"\n", "srv.example", 2347},
      {"[Functions]\r\nServerPort=70000\r\n", "", 2345},  // not a port: the default, not a wrapped value
      {"[Functions]\r\nServerPort=-7\r\n", "", 2345},
      {"[ExtParam]\r\nServerPort=2400\r\n", "", 2345},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "FuncCfg.ini", c.file);
    ServerSettings s = ReadServerSettings(dir / "FuncCfg.ini");
    EXPECT_EQ(s.address, c.address) << c.file;
    EXPECT_EQ(s.port, c.port) << c.file;
  }
  // A file that does not exist gives the same default as the empty file in the table.
  TempDir dir;
  EXPECT_EQ(ReadServerSettings(dir / "missing.ini").port, 2345);
}

TEST(Settings, ServerAddressIsNarrowedAndCut) {
  unsigned old = cp::AnsiCodePage();
  cp::SetAnsiCodePage(cp::kGbk);
  TempDir dir;
  std::string name(70, 'a');
  WriteFileBytes(dir / "cfg.ini", "[Functions]\r\nServerIPAddress=" + name + "\r\n");
  EXPECT_EQ(ReadServerSettings(dir / "cfg.ini").address, std::string(63, 'a'));
  // The three UTF-8 bytes e6 9c 8d are one character, which becomes the two GBK bytes b7 fe.
  WriteFileBytes(dir / "cfg.ini", "\xEF\xBB\xBF[Functions]\r\nServerIPAddress=\xe6\x9c\x8d.example\r\n");  // UTF-8 file
  EXPECT_EQ(ReadServerSettings(dir / "cfg.ini").address, "\xb7\xfe.example");                              // GBK bytes
  // The checks above are EXPECT, so a mismatch still reaches this restore. An ASSERT would return
  // early and leave GBK set for later tests in the process.
  cp::SetAnsiCodePage(old);
}

// Zero means that no usable code page is configured, whether the key is absent, in the wrong
// section or holds an unsupported number.
TEST(Settings, AnsiCodePageOnlyWhenConfigured) {
  struct Case {
    const char* file;
    unsigned page;
  } cases[] = {
      {"", 0},
      {"[ExtParam]\r\nAnsiCodePage=936\r\n", 936},
      {"[ExtParam]\r\nAnsiCodePage=950\r\n", 950},
      {"[ExtParam]\r\nAnsiCodePage=65001\r\n", 65001},
      {"[ExtParam]\r\nAnsiCodePage=1200\r\n", 0},  // UTF-16 is no narrow code page
      {"[ExtParam]\r\nAnsiCodePage=437\r\n", 0},
      {"[Functions]\r\nAnsiCodePage=936\r\n", 0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / "FuncCfg.ini", c.file);
    EXPECT_EQ(ReadAnsiCodePage(dir / "FuncCfg.ini"), c.page) << c.file;
  }
}

TEST(Settings, FoldersFollowTheProgramsRules) {
  IsolatedFolders folders;
  TempDir app;
  ScopedEnv appDir("LINDRO_APP_DIR", app.path().string());
  Folders f = FindFolders();
  EXPECT_EQ(f.program, folders.data());
  EXPECT_EQ(f.user, folders.data());
  EXPECT_EQ(f.installed, app.path());
  EXPECT_EQ(f.temp, folders.runtime() / "tmp");
  EXPECT_EQ(LogFile(f), folders.data() / "socket.log");
  EXPECT_TRUE(std::filesystem::is_directory(f.temp));
  EXPECT_EQ(std::filesystem::status(f.temp).permissions(), std::filesystem::perms::owner_all);

  // A runtime folder that another user could have made is refused, and with it temporary files.
  std::filesystem::permissions(folders.runtime(), std::filesystem::perms::all);
  // The permissions are looked at afresh, so the folder accepted by the first call now yields an
  // empty path.
  EXPECT_EQ(FindFolders().temp, std::filesystem::path());
}

TEST(Settings, IniTextsAndNumbers) {
  TempDir dir;
  auto file = dir / "smgpc.ini";
  // The largest 32-bit value shows that the number is written unsigned, not as -1.
  ASSERT_TRUE(WriteIniNumber(L"CPInfo", L"CpId", 4294967295u, file));
  ASSERT_TRUE(WriteIniText(L"CPInfo", L"CpShareKey", L"", file));
  ASSERT_TRUE(WriteIniText(L"GWInfo", L"ServerIP", std::wstring(300, L'x'), file));
  EXPECT_EQ(ReadIniText(L"cpinfo", L"cpid", file), L"4294967295");
  EXPECT_EQ(ReadIniText(L"GWInfo", L"ServerIP", file), std::wstring(259, L'x'));
  EXPECT_EQ(ReadIniText(L"GWInfo", L"Missing", file), L"");
  // A missing key also reads as empty text, so only the raw file can show that the empty value was
  // stored.
  EXPECT_NE(ReadFileBytes(file).find("CpShareKey="), std::string::npos);
}

TEST(Settings, VersionFileKeepsTheInstalledVersionAndPerUserUpdates) {
  TempDir program, installed;
  // The fields are filled by position and share a type, so reordering them in Folders would still
  // compile but change what this test covers.
  Folders f{program.path(), installed.path(), program.path(), {}};
  VersionFile version(f);
  EXPECT_EQ(version.value(L"Version"), L"");

  WriteFileBytes(installed / "Version.ini", "[Version]\r\nVersion=Corvel 7\r\nUpdaterUrl=http://shipped/u\r\n");
  EXPECT_EQ(version.value(L"Version"), L"Corvel 7");
  EXPECT_EQ(version.value(L"UpdaterUrl"), L"http://shipped/u");

  ASSERT_TRUE(version.setValue(L"UpdaterUrl", L"http://new/u"));
  ASSERT_TRUE(version.setValue(L"NewVersion", std::wstring(600, L'9')));
  // The appended line has no section header of its own, so it falls into the last section of the
  // file.
  WriteFileBytes(program / "Version.ini", ReadFileBytes(program / "Version.ini") + "Version=Corvel 1\r\n");
  EXPECT_EQ(version.value(L"UpdaterUrl"), L"http://new/u");
  EXPECT_EQ(version.value(L"VERSION"), L"Corvel 7");  // a stale per-user copy does not win
  EXPECT_EQ(version.value(L"NewVersion").size(), VersionFile::kMaxChars);
  EXPECT_EQ(ReadFileBytes(installed / "Version.ini"),
            "[Version]\r\nVersion=Corvel 7\r\nUpdaterUrl=http://shipped/u\r\n");  // never written
  EXPECT_EQ(version.path(), program / "Version.ini");
}

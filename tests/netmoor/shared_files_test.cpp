// The gateway's configuration, the service list in the host's configuration file, and the
// message-id files: their contents, their permissions, and what happens when they cannot be written.
#include "clientapi/shared_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "clientapi/logger.h"
#include "platform/codepage/codepage.h"
#include "platform/ini/ini.h"
#include "support/other_user.h"
#include "support/test_support.h"

using namespace netmoor;
namespace cp = platform::codepage;
namespace fs = std::filesystem;
namespace ini = platform::ini;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

class SharedFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { files.setLocations(dir.path(), config); }

  unsigned Mode(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 0777;
  }
  std::wstring Ini(const fs::path& file, const wchar_t* section, const wchar_t* key) {
    return ini::ReadValue(file, section, key).value_or(L"<missing>");
  }

  TempDir dir;
  fs::path config = dir / "FuncCfg.ini";
  fs::path smgpc = dir / "smgpc.ini";
  SharedFiles files;
};

}  // namespace

TEST(ServiceList, Parsing) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> services;
  };
  const Case cases[] = {
      {"title\n1|A\n3|B", {{"1", "A"}, {"3", "B"}}},
      {"1|A", {}},                             // the first line is the title
      {"\n\ntitle\n\n1|A\n\n", {{"1", "A"}}},  // empty lines skipped
      {"t\n1|A\nno bar\n2|B", {{"1", "A"}}},   // the list ends at a line without a bar
      {"t\n1|\n2|B", {}},                      // ... or without a name
      {"t\n|A\n2|B", {}},                      // ... or without a type
      {"t\n1|A|x", {{"1", "A|x"}}},            // split at the first bar
      {"", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& s : ParseServiceList(c.text)) got.emplace_back(s.type, s.name);
    EXPECT_EQ(got, c.services) << c.text;
  }
}

TEST_F(SharedFilesTest, ServiceListGoesIntoTheConfigurationFile) {
  WriteFileBytes(config, "[Functions]\r\nServerPort=2346\r\n");
  files.writeServiceList("title\n1|A\n3|B");
  EXPECT_EQ(Ini(config, L"SmsParam", L"SmsSerType1"), L"A");
  EXPECT_EQ(Ini(config, L"SmsParam", L"SmsSerType3"), L"B");
  EXPECT_EQ(Ini(config, L"SmsParam", L"SmsSerMaxCount"), L"3");
  EXPECT_EQ(Ini(config, L"Functions", L"ServerPort"), L"2346");  // the rest of the file kept

  TempDir other;
  SharedFiles single;
  single.setLocations(other.path(), other / "FuncCfg.ini");
  single.writeServiceList("1|A");
  EXPECT_EQ(ini::ReadKeyNames(other / "FuncCfg.ini", L"SmsParam"), std::vector<std::wstring>{L"SmsSerMaxCount"});
  EXPECT_EQ(Ini(other / "FuncCfg.ini", L"SmsParam", L"SmsSerMaxCount"), L"0");
}

TEST_F(SharedFilesTest, ServiceNamesInTheAnsiCodePage) {
  const unsigned old = cp::AnsiCodePage();
  cp::SetAnsiCodePage(cp::kGbk);
  files.writeServiceList("t\n12|\xd0\xc2\xce\xc5\n");  // GBK for "news"
  cp::SetAnsiCodePage(old);
  EXPECT_EQ(ReadFileBytes(config), "[SmsParam]\r\nSmsSerType12=\xd0\xc2\xce\xc5\r\nSmsSerMaxCount=12\r\n");
}

TEST_F(SharedFilesTest, GatewaySessionWithItsKeyKeptPrivate) {
  SmcSessionSettings s{1001, "10.1.2.3", 7890, "K3y", 21};
  ASSERT_TRUE(files.writeSmcSession(s));
  EXPECT_EQ(ReadFileBytes(smgpc),
            "[CPInfo]\r\nCpId=1001\r\nCpShareKey=K3y\r\nServiceMode=2\r\n\r\n"
            "[GWInfo]\r\nServerIP=10.1.2.3\r\nServerPort=7890\r\n\r\n"
            "[general_SM]\r\nActiveTestCycle=60000\r\n\r\n"
            "[metadata]\r\nzonecode=21\r\n");
  EXPECT_EQ(Mode(smgpc), 0600u);

  ASSERT_TRUE(files.clearShareKey());
  EXPECT_EQ(Ini(smgpc, L"CPInfo", L"CpShareKey"), L"");
  EXPECT_EQ(Ini(smgpc, L"GWInfo", L"ServerIP"), L"10.1.2.3");
  EXPECT_EQ(Mode(smgpc), 0600u);
}

TEST_F(SharedFilesTest, AnOpenGatewayFileIsMadePrivateBeforeTheKeyGoesIn) {
  WriteFileBytes(smgpc, "[GWInfo]\r\nServerIP=old\r\n");
  ASSERT_EQ(::chmod(smgpc.c_str(), 0644), 0);
  ASSERT_TRUE(files.writeSmcSession({7, "gw", 1, "secret", 0}));
  EXPECT_EQ(Mode(smgpc), 0600u);
  EXPECT_EQ(Ini(smgpc, L"GWInfo", L"ServerIP"), L"gw");
  // Only the entries the session writes change.
  EXPECT_EQ(ini::ReadSectionNames(smgpc),
            (std::vector<std::wstring>{L"GWInfo", L"CPInfo", L"general_SM", L"metadata"}));
}

TEST_F(SharedFilesTest, ClearingTheKeyWithoutAFileMakesAPrivateOne) {
  ASSERT_TRUE(files.clearShareKey());
  EXPECT_EQ(ReadFileBytes(smgpc), "[CPInfo]\r\nCpShareKey=\r\n");
  EXPECT_EQ(Mode(smgpc), 0600u);
}

TEST_F(SharedFilesTest, MessageIdsOfAShortOrMissingFile) {
  // A count beyond the entries the file holds gives the whole entries only.
  EXPECT_EQ(ParseMessageIds(std::string("\x05\0\0\0\x07\0\0\0\x01\x08\0", 11)),
            (std::vector<std::pair<uint32_t, uint8_t>>{{7, 1}}));
  EXPECT_TRUE(ParseMessageIds(std::string("\x01\0", 2)).empty());

  // Marking with no file creates an empty one and marks nothing.
  EXPECT_EQ(files.markMessageReceived(7), SharedFiles::MarkResult::NotListed);
  EXPECT_EQ(ReadFileBytes(dir / "msgid.dat"), "");
  // A merge over an empty file flags nothing.
  auto merge = files.mergeMessageIds({3, 3});
  EXPECT_TRUE(merge.held.empty());
  EXPECT_EQ(ReadFileBytes(dir / "msgid.dat"), std::string("\x02\0\0\0\x03\0\0\0\0\x03\0\0\0\0", 14));
}

TEST_F(SharedFilesTest, FilesThatCannotBeWrittenAreReported) {
  fs::create_directory(dir / "msgid.dat");
  EXPECT_EQ(files.mergeMessageIds({1}).result, SharedFiles::Merge::Result::ReadFailed);
  EXPECT_EQ(files.markMessageReceived(1), SharedFiles::MarkResult::Failed);

  SharedFiles nowhere;
  nowhere.setLocations(dir / "missing", dir / "missing" / "FuncCfg.ini");
  EXPECT_FALSE(nowhere.writeScheduleList({}));
  EXPECT_FALSE(nowhere.writeMessageList({1}));
  EXPECT_FALSE(nowhere.writeSmcSession({1, "gw", 1, "key", 1}));
  EXPECT_EQ(nowhere.mergeMessageIds({1}).result, SharedFiles::Merge::Result::WriteFailed);
  EXPECT_FALSE(fs::exists(dir / "missing"));
}

// What Netmoor writes for the gateway (the share key, the gateway's address) and its log never
// go through a link another user owns or could change: the file it leads to stays as it was.
TEST(SharedFilesLinks, NothingIsWrittenThroughALinkAnotherUserCouldHaveMade) {
  for (const lindro::test::ForeignLinkCase& c : lindro::test::kForeignLinkCases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && lindro::test::SkipWithoutRoot(c.name)) continue;
    TempDir folder, home;
    const fs::path victim = home / "bashrc";
    WriteFileBytes(victim, "echo hello\n");
    ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(folder.path().c_str(), c.folderMode), 0);
    for (const char* name : {"smgpc.ini", "socket.log"}) {
      fs::create_symlink(victim, folder / name);
      if (c.needsRoot) {
        ASSERT_EQ(::lchown((folder / name).c_str(), lindro::test::kOtherUser, lindro::test::kOtherUser), 0);
      }
    }
    SharedFiles files;
    files.setLocations(folder.path(), folder / "FuncCfg.ini");
    EXPECT_FALSE(files.writeSmcSession({7, "203.0.113.9", 1, "secret", 0}));
    EXPECT_FALSE(files.clearShareKey());
    Logger logger;
    logger.setFilePath(folder / "socket.log");
    logger.log("%s", "password sent");
    EXPECT_EQ(ReadFileBytes(victim), "echo hello\n");
    struct stat st {};
    ASSERT_EQ(::stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "its mode is left alone too";
    ASSERT_EQ(::chmod(folder.path().c_str(), 0700), 0);
  }
}

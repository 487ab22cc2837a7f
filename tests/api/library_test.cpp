// The two built libraries as other programs meet them: their exports, and a C program using each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "server_fixture.h"

namespace fs = std::filesystem;
using lindro::test::Hex;

namespace {

const std::set<std::string> kExports = {"lindroStartup", "lindroDial", "lindroHookOff",
                                        "lindroHangUp", "lindroAddObserver", "lindroRemoveObserver"};

std::set<std::string> DefinedDynamicSymbols(const fs::path& library) {
  std::string output;
  EXPECT_EQ(lindro::test::RunProcess({"nm", "-D", "--defined-only", library.string()}, &output), 0) << library;
  std::set<std::string> names;
  std::istringstream lines(output);
  std::string address, type, name;
  while (lines >> address >> type >> name) names.insert(name);
  return names;
}

TEST(IntegrationLibrary, BothBuildsExportExactlyTheSixFunctions) {
  for (const char* file : {"libLindroAPIU.so", "libLindroAPI.so"})
    EXPECT_EQ(DefinedDynamicSymbols(lindro::test::DistDir() / file), kExports) << file;
}

class LibraryClientTest : public lindro::test::ServerFixture {
 protected:
  std::vector<std::string> Run(const std::string& client, std::vector<std::string> steps) {
    steps.insert(steps.begin(), client);
    std::string output;
    EXPECT_EQ(lindro::test::RunProcess(steps, &output), 0) << output;
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// The card the program receives for a dial, from the stand-in's report.
std::string DialedCardHex(const std::string& report) {
  return report.substr(report.rfind(' ') + 1);
}

TEST_F(LibraryClientTest, NarrowBuildDialsHooksOffAndDeliversEvents) {
  StartServer();
  // "Zoë" in the client's UTF-8; the line break is dropped.
  EXPECT_EQ(Run(LINDRO_API_CLIENT_NARROW, {"startup", "dial", "Zo\xc3\xab\r\nTEL;HOME:999", "123", "observe", "hookoff",
                                           "events", "1", "unobserve-other", "unobserve", "hangup"}),
            (std::vector<std::string>{"startup 0", "dial 0", "observe 0", "hookoff 0", "event 1 onHookOff",
                                      "unobserve-other -1", "unobserve 0", "hangup 0"}));
  WaitForReport("dial ");
  EXPECT_EQ(DialedCardHex(WaitForReport("dial ")),
            Hex("\xef\xbb\xbf" "BEGIN:VCARD\r\nVERSION:2.1\r\nN:;Zo\xc3\xabTEL;HOME:999\r\nTEL;WORK;VOICE:123\r\n"
                "END:VCARD\r\n"));
}

// A Chinese name reaches the program whole from either build, whatever the caller's charset: the
// card is UTF-8 with the UTF-8 mark, never a "?" for a character some code page lacks.
TEST_F(LibraryClientTest, ChineseNamesReachTheProgramFromBothBuilds) {
  const std::string card = Hex("\xef\xbb\xbf" "BEGIN:VCARD\r\nVERSION:2.1\r\nN:;\xe5\xbc\xa0\xe4\xb8\x89\r\n"
                               "TEL;WORK;VOICE:123\r\nEND:VCARD\r\n");
  StartServer();
  EXPECT_EQ(Run(LINDRO_API_CLIENT_WIDE, {"dial", "\xe5\xbc\xa0\xe4\xb8\x89", "123"}),
            std::vector<std::string>{"dial 0"});
  EXPECT_EQ(DialedCardHex(WaitForReport("dial ")), card);

  // A caller whose locale is GBK passes GBK bytes to the narrow build.
  fs::path locales = folders_.runtime().parent_path() / "locales";
  fs::create_directories(locales);
  ASSERT_EQ(lindro::test::RunProcess({"localedef", "-i", "zh_CN", "-f", "GBK", (locales / "zh_CN.GBK").string()}), 0);
  lindro::test::ScopedEnv path("LOCPATH", locales.string());
  EXPECT_EQ(Run(LINDRO_API_CLIENT_NARROW, {"locale", "zh_CN.GBK", "dial", "\xd5\xc5\xc8\xfd", "123"}),
            (std::vector<std::string>{"locale ok", "dial 0"}));
  EXPECT_EQ(DialedCardHex(WaitForReport("dial ")), card);
}

// A number with control characters is refused by either build before anything is handed over;
// the line end that fgets leaves after a number is dropped and the number dialled.
TEST_F(LibraryClientTest, ANumberWithControlCharactersIsRefusedButNotOneEndingInALineEnd) {
  StartServer();
  for (const char* client : {LINDRO_API_CLIENT_NARROW, LINDRO_API_CLIENT_WIDE}) {
    EXPECT_EQ(Run(client, {"dial", "Bob", "555\x1b[2J\a1234"}), std::vector<std::string>{"dial -1"}) << client;
    EXPECT_EQ(Run(client, {"dial", "Bob", "555\r\n"}), std::vector<std::string>{"dial 0"}) << client;
    EXPECT_EQ(DialedCardHex(WaitForReport("dial ")),
              Hex("BEGIN:VCARD\r\nVERSION:2.1\r\nN:;Bob\r\nTEL;WORK;VOICE:555\r\nEND:VCARD\r\n"))
        << client;
  }
}

TEST_F(LibraryClientTest, StartsTheProgramFoundBesideTheLibrary) {
  // A program folder of its own: the library, and the stand-in as its program.
  fs::path folder = folders_.runtime().parent_path() / "dist";
  fs::create_directories(folder);
  fs::copy_file(lindro::test::DistDir() / "libLindroAPI.so", folder / "libLindroAPI.so");
  fs::create_symlink(ServerProgram(), folder / "LindroU");
  lindro::test::ScopedEnv library("LD_LIBRARY_PATH", folder.string());
  lindro::test::ScopedEnv program("LINDRO_PROGRAM", std::nullopt);

  EXPECT_EQ(Run(LINDRO_API_CLIENT_NARROW, {"dial", "", "123"}), std::vector<std::string>{"dial 0"});
  EXPECT_THAT(WaitForReport("ready "), ::testing::StartsWith("ready "));
  EXPECT_EQ(DialedCardHex(WaitForReport("dial ")),
            Hex("BEGIN:VCARD\r\nVERSION:2.1\r\nN:;\r\nTEL;WORK;VOICE:123\r\nEND:VCARD\r\n"));
}

}  // namespace

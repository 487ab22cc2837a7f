// The web jobs against python's http.server on loopback: downloads with progress, the update check
// and package download with "Version.ini", keep-alive, usage statistics, and their stopping.
#include "clientapi/web_jobs.h"

#include <gtest/gtest.h>

#include "clientapi/runtime.h"
#include "fakes/web_server_process.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"
#include "tests/netmoor/fake_host.h"
#include "tests/netmoor/session_fakes.h"

using namespace netmoor;
using lindro::test::IsolatedFolders;
using lindro::test::ReadFileBytes;
using lindro::test::ScopedEnv;
using lindro::test::TempDir;
using lindro::test::WebServerProcess;
using lindro::test::WriteFileBytes;
namespace fs = std::filesystem;
namespace cp = platform::codepage;

namespace {

// The ANSI code page is one setting shared by the whole process, so a test that changes it must
// put it back. The old page is read in the initialiser, before the body sets the new one, and the
// destructor restores it however the scope is left.
class AnsiCodePageGuard {
 public:
  explicit AnsiCodePageGuard(unsigned page) : old_(cp::AnsiCodePage()) { cp::SetAnsiCodePage(page); }
  ~AnsiCodePageGuard() { cp::SetAnsiCodePage(old_); }

 private:
  unsigned old_;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Code points are first converted to the current ANSI code page, then each byte outside the plain
// set becomes "%" and two lower-case hex digits. The second case shows the edge of that set: "-._"
// pass unchanged while "~" becomes "%7e".
TEST(WebJobs, UrlParametersAreTheAnsiBytesPercentEncoded) {
  struct Case {
    unsigned page;
    std::wstring text;
    std::string encoded;
  } cases[] = {
      {cp::kWestern, L"Corvel 1.0", "Corvel%201.0"},
      {cp::kWestern, L"AZaz09!'()*-._~", "AZaz09!'()*-._%7e"},
      {cp::kWestern, L"&=?/%+", "%26%3d%3f%2f%25%2b"},
      {cp::kWestern, L"\u00e9", "%e9"},
      // The bytes of the character in the code page, not the low byte of its code (0x4e2d).
      {cp::kGbk, L"\u4e2d", "%d6%d0"},
      {cp::kUtf8, L"\u4e2d", "%e4%b8%ad"},
      {cp::kWestern, L"", ""},
  };
  for (const auto& c : cases) {
    // Lives for one round of the loop, so each case's page is undone before the next case sets its
    // own.
    AnsiCodePageGuard page(c.page);
    EXPECT_EQ(EncodeUrlParameter(c.text), c.encoded) << c.page;
  }
}

// A differing name makes the offer newer whatever the numbers say: "Corvel 9" against "Other 1" is
// true. With equal names the numbers decide, cut to nine digits: 1234567891 and 1234567899 both
// become 123456789, hence not newer, while 123456788 is below the 123456789 left of 1234567890.
TEST(WebJobs, OfferedVersionIsNewerByNameOrNumber) {
  struct Case {
    std::wstring installed, offered;
    bool newer;
  } cases[] = {
      {L"Corvel 5", L"Corvel 6", true},
      {L"Corvel 6", L"Corvel 5", false},
      {L"Corvel 6", L"Corvel 6", false},
      {L"Corvel 9", L"Other 1", true},
      {L"corvel 1", L"Corvel 1", true},  // names compare exactly
      {L"Corvel v1.2.3", L"Corvel v1.2.4", true},
      // Only the first nine digits count.
      {L"Corvel 1234567891", L"Corvel 1234567899", false},
      {L"Corvel 123456788", L"Corvel 1234567890", true},
      {L"  Corvel\t7 ", L"Corvel 8", true},
      {L"Corvel", L"Corvel 1", true},
      {L"", L"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(OfferedVersionIsNewer(c.installed, c.offered), c.newer)
        << cp::ToNarrow(c.installed, cp::kUtf8) << " / " << cp::ToNarrow(c.offered, cp::kUtf8);
}

// The query and fragment must be cut off before the last "/" is looked for: "pkg.bin?session=1/2"
// would otherwise give "2". What remains is refused when it is empty, begins with a dot as in the
// cases here, or holds a backslash or a line break, since the result becomes a file name in the
// package folder.
TEST(WebJobs, PackageFileNames) {
  struct Case {
    std::wstring address;
    std::optional<std::wstring> name;
  } cases[] = {
      {L"http://h/a/Corvel-6.bin", L"Corvel-6.bin"},
      {L"Corvel-6.bin", L"Corvel-6.bin"},  // no "/": the whole address
      {L"http://h/a/pkg.bin?session=1/2", L"pkg.bin"},
      {L"http://h/a/pkg.bin#part", L"pkg.bin"},
      {L"http://h/get?file=../../x", L"get"},
      {L"http://h/a/", std::nullopt},
      {L"http://h/a/..", std::nullopt},
      {L"http://h/a/.", std::nullopt},
      {L"http://h/a/..hidden", std::nullopt},
      {L"http://h/a/b\\..\\c", std::nullopt},
      {L"http://h/a/b\nc", std::nullopt},
      {L"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PackageFileName(c.address), c.name) << cp::ToNarrow(c.address, cp::kUtf8);
}

TEST(WebJobs, StatisticsPages) {
  EXPECT_EQ(StatisticsPage(1), L"call_incoming.html");
  EXPECT_EQ(StatisticsPage(2), L"call_outgoing.html");
  EXPECT_EQ(StatisticsPage(3), L"sms_incoming.html");
  EXPECT_EQ(StatisticsPage(4), L"sms_outgoing.html");
  // Numbers on either side of the known range give an empty name, not an error; a usage hit for
  // such a number is still sent, with the page folder alone.
  EXPECT_EQ(StatisticsPage(0), L"");
  EXPECT_EQ(StatisticsPage(5), L"");
}

namespace {

// Runs a real Runtime against a local web server that serves the site folder. A test writes its
// files, calls Configure, starts a job and then waits, because jobs run on their own threads. Two
// fake hosts keep the signals apart: host receives the progress messages, debug the log lines.
class WebJobsTest : public ::testing::Test {
 protected:
  WebJobsTest() {
    fs::create_directories(isolated.data());
    web = std::make_unique<WebServerProcess>(site.path());
    debug = std::make_shared<FakeHost>();
  }
  // Ends jobs still running, such as a stalled request, while the server and folders they use
  // exist. Tests that stop the runtime themselves make this a second call, so stop must bear being
  // repeated.
  ~WebJobsTest() override { runtime.stop(); }

  // Configures the runtime with these [ExtParam] lines.
  void Configure(const std::string& extParam) {
    WriteFileBytes(config, "[ExtParam]\r\n" + extParam);
    // FindFolders runs after the fixture's environment settings are in force, so the application
    // folder is the temporary one.
    runtime.configure(host, config, FindFolders());
    runtime.logger().setDebugWindow(debug);
  }
  std::string Log() { return ReadFileBytes(isolated.data() / "socket.log"); }
  std::string VersionIni() { return ReadFileBytes(isolated.data() / "Version.ini"); }
  // Replaces the whole file, so entries an earlier job recorded, such as DownloadedVersion, are
  // gone afterwards.
  void WriteVersionIni(const std::string& lines) {
    WriteFileBytes(isolated.data() / "Version.ini", "[Version]\r\n" + lines);
  }

  IsolatedFolders isolated;
  TempDir app;
  ScopedEnv appDir{"LINDRO_APP_DIR", app.path().string()};
  // A proxy of the machine must not stand between the jobs and the loopback server.
  ScopedEnv noProxy{"no_proxy", "127.0.0.1"};
  TempDir site;
  std::unique_ptr<WebServerProcess> web;
  fs::path config = isolated.data() / "FuncCfg.ini";
  std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
  std::shared_ptr<FakeHost> debug;
  // Declared last and so destroyed first, before the environment, folders and hosts above it.
  Runtime runtime{std::make_unique<FakeClock>(), 5};
};

}  // namespace

TEST_F(WebJobsTest, DownloadsOnly200AnswersWithProgress) {
  Configure("");
  std::string body(3000, 'p');
  WriteFileBytes(site / "pkg.bin", body);
  fs::path target = isolated.data() / "pkg.bin";
  // Stays unset throughout this test, so no download here ends by being aborted. CDownFile is
  // called directly on the test's thread, which is why no waiting is needed.
  JobStop stop;
  CDownFile file(runtime.logger(), stop, host);

  EXPECT_EQ(file.download(web->url("/pkg.bin"), target), CDownFile::kDownloaded);
  EXPECT_EQ(ReadFileBytes(target), body);
  EXPECT_FALSE(fs::exists(isolated.data() / "pkg.bin.tmp"));
  auto total = host->messages(WM_NET_PROGRESS, progress::kTotalSize);
  ASSERT_EQ(total.size(), 1u);
  EXPECT_TRUE(total[0].sent);
  EXPECT_EQ(total[0].lparam, 3000);
  auto received = host->messages(WM_NET_PROGRESS, progress::kReceived);
  // How many progress messages arrive depends on how the body is split up, so only the ends are
  // fixed: 0 at the start and 3000 when all has come.
  ASSERT_GE(received.size(), 2u);
  EXPECT_TRUE(received.front().sent);
  EXPECT_EQ(received.front().lparam, 0);
  EXPECT_EQ(received.back().lparam, 3000);

  // The same size again is not fetched; another size replaces the file.
  EXPECT_EQ(file.download(web->url("/pkg.bin"), target), CDownFile::kSkipped);
  EXPECT_TRUE(Contains(Log(), "existed, skip download."));
  // Three bytes against the server's 3000: the difference in size is what triggers the new
  // download.
  WriteFileBytes(target, "old");
  EXPECT_EQ(file.download(web->url("/pkg.bin"), target), CDownFile::kDownloaded);
  EXPECT_TRUE(Contains(Log(), "is different, replace it."));
  EXPECT_EQ(ReadFileBytes(target), body);

  // A 404 leaves neither target nor temporary file.
  fs::path missing = isolated.data() / "missing.bin";
  EXPECT_EQ(file.download(web->url("/missing.bin"), missing), CDownFile::kFailed);
  EXPECT_TRUE(Contains(Log(), "Download fail. [404]"));
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(fs::exists(isolated.data() / "missing.bin.tmp"));

  // Nothing but http and https is fetched.
  WriteFileBytes(site / "local.txt", "local");
  EXPECT_EQ(file.download("file://" + (site / "local.txt").string(), missing), CDownFile::kFailed);
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(Contains(Log(), "error out hConnect"));

  // A request needs an answer, not a 200.
  EXPECT_EQ(file.request(web->url("/missing.bin")), CDownFile::kDownloaded);
  // Nothing is expected to listen on port 1, so no answer comes at all, unlike the 404 above,
  // which counts as one.
  EXPECT_EQ(file.request("http://127.0.0.1:1/x"), CDownFile::kFailed);
}

TEST_F(WebJobsTest, UpdateCheckRecordsTheOfferAndTellsTheHost) {
  Configure("UpdateUrl=" + web->url("/newversion.ini") + "\r\n");
  WriteFileBytes(app.path() / "Version.ini", "[Version]\r\nVersion=Corvel 5\r\n");
  WriteFileBytes(site / "newversion.ini",
                 "[Version]\r\nVersion=Corvel 6\r\nUpdaterUrl=http://u.example/Update\r\n"
                 "PackageUrl=" +
                     web->url("/pkg/Corvel-6.bin") + "\r\n");
  ASSERT_TRUE(runtime.jobs().checkUpdate(L"Corvel 5", 21));
  ASSERT_TRUE(host->waitForMessages(WM_NET_PROGRESS, progress::kVersionOffered, 1));
  // The host's message arrives before the job is over. The end line must be awaited too, both to
  // read finished files and because a check started while another runs is refused. Its count is
  // cumulative, hence 2 and 3 further down.
  ASSERT_TRUE(debug->waitForLogLine(L" update check end "));
  EXPECT_EQ(web->requests(), std::vector<std::string>{"/newversion.ini?version=Corvel%205&zonecode=21"});
  EXPECT_TRUE(fs::exists(isolated.data() / "newversion.ini"));
  std::string versions = VersionIni();
  for (const char* line : {"NewVersion=Corvel 6", "NewVer=Corvel 6", "UpdaterUrl=http://u.example/Update"})
    EXPECT_TRUE(Contains(versions, line)) << line;
  EXPECT_TRUE(Contains(versions, "PackageUrl=" + web->url("/pkg/Corvel-6.bin")));
  // Version and package address are each recorded under two keys, NewVersion with NewVer and
  // PackageUrl with DownAddr, and both of each pair must agree.
  EXPECT_TRUE(Contains(versions, "DownAddr=" + web->url("/pkg/Corvel-6.bin")));
  EXPECT_TRUE(Contains(Log(), "Latestversion is Corvel 6"));

  // The installed version offered again: current.
  WriteFileBytes(site / "newversion.ini", "[Version]\r\nVersion=Corvel 5\r\n");
  ASSERT_TRUE(runtime.jobs().checkUpdate(L"Corvel 5", 21));
  ASSERT_TRUE(host->waitForMessages(WM_NET_PROGRESS, progress::kVersionCurrent, 1));
  ASSERT_TRUE(debug->waitForLogLine(L" update check end ", 2));

  // A check that fails changes nothing and tells the host nothing.
  fs::remove(site / "newversion.ini");
  versions = VersionIni();
  // True means only that the job started; the failure shows in what it leaves unchanged.
  ASSERT_TRUE(runtime.jobs().checkUpdate(L"Corvel 5", 21));
  ASSERT_TRUE(debug->waitForLogLine(L" update check end ", 3));
  EXPECT_EQ(VersionIni(), versions);
  // The copy saved by the previous check must not outlive a failed one, or an old offer could be
  // taken for a new answer.
  EXPECT_FALSE(fs::exists(isolated.data() / "newversion.ini"));
  EXPECT_EQ(host->messages(WM_NET_PROGRESS, progress::kVersionOffered).size(), 1u);
  EXPECT_EQ(host->messages(WM_NET_PROGRESS, progress::kVersionCurrent).size(), 1u);
}

TEST_F(WebJobsTest, NoCheckWithoutAnAddressAndOneAtATime) {
  Configure("");
  EXPECT_FALSE(runtime.jobs().checkUpdate(L"Corvel 5", 21));
  EXPECT_FALSE(runtime.jobs().keepAlive(L"Corvel 5", 21));
  EXPECT_FALSE(runtime.jobs().usageFeedback(1));

  // Rewritten without another Configure: the jobs read their addresses from the file when they are
  // called.
  WriteFileBytes(config, "[ExtParam]\r\nUpdateUrl=" + web->url("/stall/newversion.ini") + "\r\n");
  ASSERT_TRUE(runtime.jobs().checkUpdate(L"Corvel 5", 21));
  // Makes sure the first check is in progress at the server before the second is tried.
  ASSERT_TRUE(web->waitForRequests(1));
  EXPECT_FALSE(runtime.jobs().checkUpdate(L"Corvel 5", 21));
}

TEST_F(WebJobsTest, PackageDownloadedIntoTheUpdateFolderOnce) {
  Configure("");
  std::string body(5000, 'k');
  fs::create_directories(site / "pkg");
  WriteFileBytes(site / "pkg" / "Corvel-6.bin", body);
  WriteVersionIni("NewVersion=Corvel 6\r\nPackageUrl=" + web->url("/pkg/Corvel-6.bin?session=7") + "\r\n");

  ASSERT_TRUE(runtime.jobs().downUpdate());
  ASSERT_TRUE(host->waitForMessages(WM_NET_PROGRESS, progress::kUpdateDownloaded, 1));
  auto done = host->messages(WM_NET_PROGRESS, progress::kUpdateDownloaded);
  // The result is posted, not sent like the progress messages; an lparam of 0 means success and 1
  // failure.
  EXPECT_FALSE(done[0].sent);
  EXPECT_EQ(done[0].lparam, 0);
  fs::path package = isolated.data() / kPackageFolder / "Corvel-6.bin";
  EXPECT_EQ(ReadFileBytes(package), body);
  EXPECT_EQ(fs::status(package.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(host->messages(WM_NET_PROGRESS, progress::kTotalSize).at(0).lparam, 5000);
  std::string versions = VersionIni();
  EXPECT_TRUE(Contains(versions, "DownloadedVersion=Corvel 6"));
  EXPECT_TRUE(Contains(versions, "LocalPath=" + package.string()));
  EXPECT_TRUE(Contains(versions, "UpdateFlag=1"));
  EXPECT_TRUE(Contains(Log(), "Update to Corvel 6 success"));

  // In place already: success at once, nothing fetched.
  ASSERT_TRUE(debug->waitForLogLine(L" down version end "));
  ASSERT_TRUE(runtime.jobs().downUpdate());
  ASSERT_TRUE(host->waitForMessages(WM_NET_PROGRESS, progress::kUpdateDownloaded, 2));
  EXPECT_EQ(host->messages(WM_NET_PROGRESS, progress::kUpdateDownloaded).at(1).lparam, 0);
  // Still the one request from the first download, so the second success came from the recorded
  // version and the file on disk.
  EXPECT_EQ(web->requests().size(), 1u);

  // The same version whose file has gone is fetched again.
  ASSERT_TRUE(debug->waitForLogLine(L" down version end ", 2));
  fs::remove(package);
  ASSERT_TRUE(runtime.jobs().downUpdate());
  ASSERT_TRUE(host->waitForMessages(WM_NET_PROGRESS, progress::kUpdateDownloaded, 3));
  EXPECT_EQ(host->messages(WM_NET_PROGRESS, progress::kUpdateDownloaded).at(2).lparam, 0);
  EXPECT_EQ(web->requests().size(), 2u);
  EXPECT_EQ(ReadFileBytes(package), body);
}

TEST_F(WebJobsTest, PackageDownloadFailures) {
  Configure("");
  // No version offered yet: nothing is in place.
  ASSERT_TRUE(runtime.jobs().downUpdate());
  ASSERT_TRUE(host->waitForMessages(WM_NET_PROGRESS, progress::kUpdateDownloaded, 1));
  EXPECT_EQ(host->messages(WM_NET_PROGRESS, progress::kUpdateDownloaded).at(0).lparam, 1);

  // A name that would leave the folder is refused; a missing package fails.
  ASSERT_TRUE(debug->waitForLogLine(L" down version end "));
  WriteVersionIni("NewVersion=Corvel 7\r\nPackageUrl=" + web->url("/pkg/..") + "\r\n");
  ASSERT_TRUE(runtime.jobs().downUpdate());
  ASSERT_TRUE(host->waitForMessages(WM_NET_PROGRESS, progress::kUpdateDownloaded, 2));
  EXPECT_EQ(host->messages(WM_NET_PROGRESS, progress::kUpdateDownloaded).at(1).lparam, 1);
  EXPECT_TRUE(Contains(Log(), "Package name refused."));

  ASSERT_TRUE(debug->waitForLogLine(L" down version end ", 2));
  WriteVersionIni("NewVersion=Corvel 7\r\nPackageUrl=" + web->url("/pkg/none.bin") + "\r\n");
  ASSERT_TRUE(runtime.jobs().downUpdate());
  ASSERT_TRUE(host->waitForMessages(WM_NET_PROGRESS, progress::kUpdateDownloaded, 3));
  EXPECT_EQ(host->messages(WM_NET_PROGRESS, progress::kUpdateDownloaded).at(2).lparam, 1);
  // The file was rewritten just before the last attempt without these keys, so finding one would
  // mean that a failed download had recorded itself as done.
  EXPECT_FALSE(Contains(VersionIni(), "DownloadedVersion"));
  EXPECT_FALSE(Contains(VersionIni(), "UpdateFlag"));
}

TEST_F(WebJobsTest, KeepAliveRepeatsWithTheFirstCallsVersion) {
  Configure("KeepAliveUrl=" + web->url("/alive") + "\r\n");
  runtime.jobs().setKeepAliveInterval(std::chrono::milliseconds(1));
  ASSERT_TRUE(runtime.jobs().keepAlive(L"Corvel 5", 21));
  // Refused because the first keep-alive is still repeating; its version and zone must not replace
  // those in use.
  EXPECT_FALSE(runtime.jobs().keepAlive(L"Corvel 6", 22));
  ASSERT_TRUE(web->waitForRequests(3));
  // Stopped before the requests are examined, so that the list no longer grows during the loop.
  runtime.stop();
  for (const auto& path : web->requests()) EXPECT_EQ(path, "/alive?version=Corvel%205&zonecode=21");
  EXPECT_TRUE(Contains(Log(), " keepalive with " + web->url("/alive?version=Corvel%205&zonecode=21") + " ..."));
  EXPECT_FALSE(runtime.jobs().keepAlive(L"Corvel 5", 21));
}

TEST_F(WebJobsTest, UsageStatisticsHit) {
  Configure("StatServer=" + web->url("/") + "\r\nStatPageFolder=http://pages.example/p/\r\n");
  ASSERT_TRUE(runtime.jobs().usageFeedback(2));
  ASSERT_TRUE(web->waitForRequests(1));
  // The page address is StatPageFolder followed by the page for number 2, percent-encoded as one
  // parameter. The id 0443 applies while the configuration has no StatId.
  const std::string expected =
      "/stat.asp?id=0443&c1=2&c2=2&r=&p=http%3a%2f%2fpages.example%2fp%2fcall_outgoing.html"
      "&screencolor=32&screenwidth=1024";
  EXPECT_EQ(web->requests(), std::vector<std::string>{expected});

  WriteFileBytes(config, ReadFileBytes(config) + "[Functions]\r\nStatId=1638\r\n");
  // Number 9 has no page, so the address ends at the folder; c1 and c2 stay 2 and do not follow
  // the argument.
  ASSERT_TRUE(runtime.jobs().usageFeedback(9));
  ASSERT_TRUE(web->waitForRequests(2));
  EXPECT_EQ(web->requests().at(1),
            "/stat.asp?id=1638&c1=2&c2=2&r=&p=http%3a%2f%2fpages.example%2fp%2f&screencolor=32&screenwidth=1024");
}

TEST_F(WebJobsTest, StopEndsAStalledDownloadAtOnce) {
  Configure("");
  WriteVersionIni("NewVersion=Corvel 7\r\nPackageUrl=" + web->url("/stall/Corvel-7.bin") + "\r\n");
  ASSERT_TRUE(runtime.jobs().downUpdate());
  ASSERT_TRUE(host->waitForMessages(WM_NET_PROGRESS, progress::kReceived, 1));
  runtime.stop();  // the server never sends the rest: stop returns only by aborting the download
  EXPECT_TRUE(Contains(Log(), "Download aborted."));
  fs::path package = isolated.data() / kPackageFolder / "Corvel-7.bin";
  EXPECT_FALSE(fs::exists(package));
  // An aborted download keeps its partial file, whereas a 404 leaves none.
  EXPECT_TRUE(fs::exists(package.string() + ".tmp"));
  // Read without waiting, as stop returns only after the job has ended and reported its failure.
  EXPECT_EQ(host->messages(WM_NET_PROGRESS, progress::kUpdateDownloaded).at(0).lparam, 1);
  EXPECT_FALSE(runtime.jobs().downUpdate());
}

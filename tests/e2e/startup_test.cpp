// The program's start and end, run for real: one instance per user, the hand-over of a second
// start, the local stop command, SIGTERM, the data saved at the end, and calls that reach the disk
// whatever follows them (a kill, a full disk).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "app/application.h"
#include "app/settings.h"
#include "fakes/fake_server_process.h"
#include "platform/ddelite/ddelite.h"
#include "platform/ini/ini.h"
#include "platform/localsock/localsock.h"
#include "platform/runtime/named_lock.h"
#include "support/child_process.h"
#include "support/other_user.h"
#include "support/test_support.h"
#include "support/wait.h"
#include "support/xvfb_server.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lindro::test::ChildProcess;
using lindro::test::EndsKilledBy;
using lindro::test::EndsWith;
using lindro::test::IsolatedFolders;
using lindro::test::MakeUnending;
using lindro::test::Unending;
using lindro::test::WaitUntil;

namespace {

constexpr auto kPatience = 60s;

// A datagram socket bound to a path, closed and removed at the end.
class BoundSocket {
 public:
  explicit BoundSocket(const fs::path& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ::unlink(path.c_str());
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot bind " + path.string());
  }
  ~BoundSocket() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }

  // The next datagram, waiting up to the timeout; nullopt when none came.
  std::optional<std::string> Receive(std::chrono::milliseconds timeout) {
    pollfd fd{fd_, POLLIN, 0};
    if (::poll(&fd, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    char buffer[512];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0) return std::nullopt;
    return std::string(buffer, static_cast<size_t>(n));
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  int fd_ = -1;
};

class Program : public testing::Test {
 protected:
  // Starts LindroU; it tells the notify socket when it is up. Its standard error goes into the
  // test's log, each line headed "[LindroU]", and stays readable through ErrorText().
  std::unique_ptr<ChildProcess> Start(std::vector<std::string> environment = {}) {
    if (std::none_of(environment.begin(), environment.end(),
                     [](const std::string& entry) { return entry.rfind("QT_QPA_PLATFORM=", 0) == 0; }))
      environment.push_back("QT_QPA_PLATFORM=offscreen");
    environment.push_back("NOTIFY_SOCKET=" + notify_.path().string());
    return std::make_unique<ChildProcess>(std::vector<std::string>{(lindro::test::DistDir() / "LindroU").string()},
                                          environment, lindro::test::ErrorOutput::kKept);
  }

  // Waits for the program's READY=1; a program that ends first fails at once.
  testing::AssertionResult Ready(ChildProcess& program) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string messages;
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::optional<std::string> message = notify_.Receive(100ms)) {
        if (message->find("READY=1") != std::string::npos) return testing::AssertionSuccess();
        messages += (messages.empty() ? "" : "; ") + *message;
        continue;
      }
      if (const std::optional<int> status = program.Wait(0ms))
        return testing::AssertionFailure()
               << program.name() << " ended before READY=1 on the notify socket, with "
               << lindro::test::DescribeStatus(status) << "; it sent: " << (messages.empty() ? "nothing" : messages);
    }
    return testing::AssertionFailure() << "waited " << lindro::test::Seconds(kPatience)
                                       << " for READY=1 on the notify socket, saw "
                                       << (messages.empty() ? "nothing" : messages) << "; " << program.name()
                                       << " is still running";
  }

  fs::path SettingsFile() const { return folders_.data() / "SettingsU.DAT"; }

  void WriteSettings(const std::function<void(SettingsRecord&)>& change) {
    fs::create_directories(folders_.data());
    SettingsRecord record;
    change(record);
    std::ofstream out(SettingsFile(), std::ios::binary);
    ASSERT_TRUE(record.SaveToArchive(out, 65001));
  }

  void WriteSettingsWithRunCount(uint32_t runs) {
    WriteSettings([runs](SettingsRecord& record) { record.sp_dwruncount = runs; });
  }

  std::optional<uint32_t> SavedRunCount() const {
    std::ifstream in(SettingsFile(), std::ios::binary);
    SettingsRecord record;
    if (!in || !record.LoadFromArchive(in, 65001)) return std::nullopt;
    return record.sp_dwruncount;
  }

  bool InstanceLockFree() const {
    std::error_code error;
    return platform::runtime::NamedLock::TryAcquire(platform::runtime::kSingleInstanceLock, error).has_value();
  }

  IsolatedFolders folders_;
  lindro::test::TempDir scratch_;
  BoundSocket notify_{scratch_.path() / "notify"};
};

TEST_F(Program, ASecondStartSendsExactlyOneHandOverAndEnds) {
  // This test plays the running instance: it holds the lock and receives its commands.
  std::error_code error;
  auto running = platform::runtime::NamedLock::TryAcquire(platform::runtime::kSingleInstanceLock, error);
  ASSERT_TRUE(running.has_value()) << error.message();
  BoundSocket commands(platform::localsock::EndpointPath(platform::localsock::kCommandPort));

  auto second = Start();
  EXPECT_TRUE(EndsWith(*second, 0, kPatience));
  EXPECT_EQ(commands.Receive(0ms), std::string("\xD2\x04\x00\x00", 4));
  EXPECT_EQ(commands.Receive(0ms), std::nullopt);
  EXPECT_EQ(notify_.Receive(0ms), std::nullopt) << "a second start never comes up";
}

TEST_F(Program, TwoStartsLeaveOneRunningWhichTheStopCommandEndsWithItsDataSaved) {
  WriteSettingsWithRunCount(7);
  auto first = Start();
  ASSERT_TRUE(Ready(*first));
  EXPECT_FALSE(InstanceLockFree());

  auto second = Start();
  EXPECT_TRUE(EndsWith(*second, 0, kPatience));
  EXPECT_EQ(first->Wait(0ms), std::nullopt) << "the first keeps running";

  ASSERT_TRUE(platform::localsock::SendDatagram(platform::localsock::kCommandPort, std::string("\xBA\x08\x00\x00", 4)));
  EXPECT_TRUE(EndsWith(*first, 0, kPatience));
  EXPECT_EQ(SavedRunCount(), 8u);
  EXPECT_TRUE(InstanceLockFree());
  EXPECT_FALSE(fs::exists(folders_.data() / "Corvel.dmp"));
}

TEST_F(Program, SigtermSavesTheDataAndEndsTheProgramNormally) {
  WriteSettingsWithRunCount(41);
  auto program = Start();
  ASSERT_TRUE(Ready(*program));

  program->Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(*program, 0, kPatience));
  EXPECT_EQ(SavedRunCount(), 42u);
  EXPECT_TRUE(InstanceLockFree());
}

TEST_F(Program, AFreshStartWritesTheSettingsOfTheFirstRun) {
  auto program = Start();
  ASSERT_TRUE(Ready(*program));
  program->Signal(SIGINT);
  EXPECT_TRUE(EndsWith(*program, 0, kPatience));
  EXPECT_EQ(SavedRunCount(), 0u);
}

// Under a umask that shares with the group (002, as desktops that give each user a group of their
// own set), what the program makes in its data folder is still the user's alone: the next start
// does not refuse the folder it made itself.
TEST_F(Program, UnderAGroupSharingUmaskTheProgramsOwnFoldersPassItsNextStart) {
  struct ScopedUmask {
    mode_t previous = ::umask(002);  // the program inherits it
    ~ScopedUmask() { ::umask(previous); }
  };
  {
    ScopedUmask shared;
    for (int start = 0; start < 2; ++start) {
      auto program = Start();
      ASSERT_TRUE(Ready(*program)) << "start " << start;
      program->Signal(SIGTERM);
      EXPECT_TRUE(EndsWith(*program, 0, kPatience)) << "start " << start;
    }
  }
  ASSERT_TRUE(fs::exists(SettingsFile()));
  std::vector<std::string> shared;
  for (auto it = fs::recursive_directory_iterator(folders_.data()); it != fs::recursive_directory_iterator(); ++it)
    if ((it->symlink_status().permissions() & (fs::perms::group_write | fs::perms::others_write)) != fs::perms::none)
      shared.push_back(it->path().string());
  EXPECT_EQ(shared, std::vector<std::string>{});
}

// A data folder other users could change, or one in a folder through which they could put another
// in its place, is not used: the program says so on standard error (and, with a display, in a box,
// which a termination request closes) and ends without reading or writing anything in it; the file
// a planted link names stays as it was.
TEST_F(Program, ADataFolderOtherUsersCouldChangeIsNotUsed) {
  struct Case {
    const char* name;
    fs::path loose;  // the folder opened to others
    mode_t mode;
    std::string mend;
  };
  const fs::path data = folders_.data();
  const std::vector<Case> cases = {
      {"the data folder", data, 0775, "run:\n  chmod -R go-w '" + data.string() + "'\n"},
      {"the folder it is in", data.parent_path(), 0777, "run:\n  chmod go-w '" + data.parent_path().string() + "'\n"},
  };
  fs::create_directories(data);
  const fs::path victim = scratch_.path() / "bashrc";
  lindro::test::WriteFileBytes(victim, "echo hello\n");
  fs::create_symlink(victim, data / "smgpc.ini");
  const std::vector<std::string> before = lindro::test::FolderNames(data);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chmod(c.loose.c_str(), c.mode), 0);
    auto program = Start();
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(c.mode));
    const std::string told = "Corvel: Other users could change the program's data in " + data.string() + ":\n  " +
                             c.loose.string() + ": writable by other users (mode " + mode + ")\n";
    EXPECT_TRUE(WaitUntil(
        "the refusal on standard error", kPatience, [&] { return program->ErrorText(); },
        [&](const std::string& said) {
          return said.find(told) != std::string::npos && said.find(c.mend) != std::string::npos;
        }));
    program->Signal(SIGTERM);  // where a box is shown, it ends with it
    EXPECT_TRUE(EndsWith(*program, 1, kPatience));
    EXPECT_EQ(notify_.Receive(0ms), std::nullopt) << "it never came up";
    EXPECT_EQ(lindro::test::ReadFileBytes(victim), "echo hello\n");
    EXPECT_EQ(lindro::test::FolderNames(data), before);
    EXPECT_EQ(fs::status(c.loose).permissions() & fs::perms::all, static_cast<fs::perms>(c.mode))
        << "its modes are the user's to change";
    ASSERT_EQ(::chmod(c.loose.c_str(), 0700), 0);
  }
}

// Data kept in "a/b/Corvel", where "b" is the user's alone but others may write "a" (without the
// sticky bit): whoever may write "a" may rename "b" away, the data folder in it, and put his own in
// its place while the program runs. The program does not start, and names "a".
TEST_F(Program, AFolderFarAboveTheDataFolderThatOthersMayWriteKeepsItFromStarting) {
  const fs::path a = scratch_.path() / "a", data = a / "b" / "Corvel";
  fs::create_directories(data);
  for (const fs::path& folder : {data, data.parent_path()}) ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(a.c_str(), 0777), 0);
  lindro::test::ScopedEnv dataDir("LINDRO_DATA_DIR", data.string());
  auto program = Start();
  const std::string told = "Corvel: Other users could change the program's data in " + data.string() + ":\n  " +
                           a.string() + ": writable by other users (mode 0777)\n";
  EXPECT_TRUE(WaitUntil(
      "the refusal on standard error", kPatience, [&] { return program->ErrorText(); },
      [&](const std::string& said) {
        return said.find(told) != std::string::npos &&
               said.find("chmod go-w '" + a.string() + "'") != std::string::npos;
      }));
  program->Signal(SIGTERM);  // where a box is shown, it ends with it
  EXPECT_TRUE(EndsWith(*program, 1, kPatience));
  EXPECT_EQ(notify_.Receive(0ms), std::nullopt) << "it never came up";
  EXPECT_TRUE(fs::is_empty(data)) << "nothing was read or written in it";
  ASSERT_EQ(::chmod(a.c_str(), 0700), 0);
}

// Without a display (offscreen, as scripts/run runs without one) nobody could answer the refusal's
// box: the program says why on standard error and ends with status 1 by itself.
TEST_F(Program, WithoutADisplayARefusedStartSaysWhyAndEnds) {
  const fs::path data = folders_.data();
  fs::create_directories(data);
  ASSERT_EQ(::chmod(data.c_str(), 0777), 0);
  auto program = Start();
  EXPECT_TRUE(EndsWith(*program, 1, kPatience)) << "no box waits for an answer";
  EXPECT_NE(program->ErrorText().find("Corvel: Other users could change the program's data in " + data.string() +
                                      ":\n  " + data.string() + ": writable by other users (mode 0777)\n"),
            std::string::npos)
      << program->ErrorText();
  EXPECT_EQ(notify_.Receive(0ms), std::nullopt) << "it never came up";
  EXPECT_TRUE(fs::is_empty(data));
  ASSERT_EQ(::chmod(data.c_str(), 0700), 0);
}

// The user's call log is his own link to "shared/cr.dat" elsewhere. Where others may write
// "shared" (without the sticky bit), or the file there is another user's (a real one: nobody's,
// where the tests run as root), the program does not start: it names the folder or the file and
// the link that leads there, and nothing of either is read, kept or written.
TEST_F(Program, ADataFileLinkedIntoAFolderOthersMayWriteOrToAnotherUsersFileKeepsItFromStarting) {
  struct Case {
    const char* name;
    mode_t shared;
    bool theirs;
    std::vector<std::string> told;
  };
  const fs::path data = folders_.data(), shared = scratch_.path() / "shared", file = shared / "cr.dat";
  const fs::path link = data / "CallRegister-v150.dat";
  const std::string via = " (where the link " + link.string() + " leads)\n";
  const std::vector<Case> cases = {
      {"the user's file in a folder others may write",
       0777,
       false,
       {"  " + shared.string() + ": writable by other users (mode 0777)" + via,
        "chmod go-w '" + shared.string() + "'"}},
      {"another user's file in a folder of the user's",
       0755,
       true,
       {"  " + file.string() + ": owned by another user (uid 65534)" + via}},
      {"another user's file in a folder others may write",
       0777,
       true,
       {"  " + shared.string() + ": writable by other users (mode 0777)" + via,
        "  " + file.string() + ": owned by another user (uid 65534)" + via}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.theirs && lindro::test::SkipWithoutRoot(c.name)) continue;
    fs::remove_all(data);
    fs::remove_all(shared);
    fs::create_directories(data);
    ASSERT_EQ(::chmod(data.c_str(), 0700), 0);
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), c.shared), 0);
    // Cut short: a call log the program would keep as damaged before its first save.
    lindro::test::WriteFileBytes(file, std::string("\x21\x00\x00\x00", 4) + std::string(100, 'x'));
    if (c.theirs) {
      ASSERT_EQ(::chown(file.c_str(), lindro::test::kOtherUser, lindro::test::kOtherUser), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    const std::uint64_t inode = lindro::test::InodeAt(file);
    fs::create_symlink(file, link);
    auto program = Start();
    EXPECT_TRUE(EndsWith(*program, 1, kPatience));
    for (const std::string& line : c.told)
      EXPECT_NE(program->ErrorText().find(line), std::string::npos) << line << "\nin:\n" << program->ErrorText();
    EXPECT_EQ(notify_.Receive(0ms), std::nullopt) << "it never came up";
    EXPECT_EQ(lindro::test::FolderNames(shared), std::vector<std::string>{"cr.dat"});
    EXPECT_EQ(lindro::test::InodeAt(file), inode);
    EXPECT_EQ(lindro::test::FolderNames(data), std::vector<std::string>{"CallRegister-v150.dat"});
  }
}

// A process that loaded a damaged call log and a damaged SMS index (each load marks its data for a
// rewrite) and ends without the program's final save ends cleanly: the process-wide stores write
// nothing while the process ends, after the services their saves use are gone. Both files stay as
// they were, and nothing else is written beside them.
TEST(UnsavedExit, StoresStillModifiedAtTheEndOfTheProcessWriteNothing) {
  IsolatedFolders folders;
  lindro::test::TempDir scratch;
  const fs::path source = lindro::test::SourceDir() / "tests";
  ASSERT_EQ(lindro::test::RunProcess(
                {lindro::test::Python3(), (source / "media" / "make_call_log.py").string(), scratch.path().string()}),
            0);
  fs::create_directories(folders.data());
  const fs::path callLog = folders.data() / "CallRegister-v150.dat";
  fs::copy_file(scratch.path() / "short.dat", callLog);
  const fs::path smsIndex = folders.data() / "ShortMsg" / "ShortMsg.DAT";
  ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), (source / "sms" / "make_sms_store.py").string(),
                                      smsIndex.parent_path().string(), "short"}),
            0);
  const std::string callLogBytes = lindro::test::ReadFileBytes(callLog);
  const std::string smsIndexBytes = lindro::test::ReadFileBytes(smsIndex);

  // A status of -1 is a signal.
  std::string held;
  EXPECT_EQ(lindro::test::RunProcess({LINDRO_UNSAVED_EXIT_PROBE}, &held), 0);
  EXPECT_EQ(held, "call log 2 modified\nsms 2\n");
  EXPECT_EQ(lindro::test::ReadFileBytes(callLog), callLogBytes);
  EXPECT_EQ(lindro::test::ReadFileBytes(smsIndex), smsIndexBytes);
  EXPECT_FALSE(fs::exists(callLog.string() + ".damaged"));
  EXPECT_FALSE(fs::exists(smsIndex.string() + ".damaged"));
}

// What only later work needs is not loaded at start: encryption (libcrypto) for the first protected
// value, libcurl and its TLS stacks for the server client's first download, Qt Network for the
// first remote page, the sound-file codecs for the first recording or playback, and the image
// plugins for an image of a kind Qt does not read itself. The server client itself is loaded
// where the installation names a server.
TEST_F(Program, StartsWithoutTheLibrariesOnlyLaterWorkNeeds) {
  lindro::test::FakeServerProcess server;
  fs::create_directories(folders_.data());
  const fs::path funcCfg = folders_.data() / "FuncCfg.ini";
  fs::copy_file(lindro::test::DistDir() / "FuncCfg.ini", funcCfg);
  ASSERT_TRUE(platform::ini::WriteString(funcCfg, L"Functions", L"ServerIPAddress", L"127.0.0.1"));
  ASSERT_TRUE(platform::ini::WriteString(funcCfg, L"Functions", L"ServerPort", std::to_wstring(server.port())));
  auto program = Start();
  ASSERT_TRUE(Ready(*program));
  const std::string maps = lindro::test::ReadFileBytes("/proc/" + std::to_string(program->pid()) + "/maps");
  EXPECT_NE(maps.find("/libNetmoor.so"), std::string::npos);
  EXPECT_NE(maps.find("/libPhoneAudCtrl-win6.so"), std::string::npos);
  for (const char* library :
       {"/libcrypto.so", "/libssl.so", "/libcurl.so", "/libgnutls.so", "/libQt6Network.so", "/libLindroWebFetch.so",
        "/libsndfile.so", "/libmpg123.so", "/libmp3lame.so", "/libsamplerate.so", "/imageformats/"})
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded at start";
  program->Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(*program, 0, kPatience));
}

// A user whose home folder is named in Chinese, with the server account: the program comes up, its
// server client takes the server from the configuration in the data folder there and connects,
// and the settings are saved there at the end.
TEST_F(Program, AHomeFolderNamedInChineseHoldsTheDataAndTheServersConfiguration) {
  lindro::test::FakeServerProcess server;
  const fs::path home = scratch_.path() / "张三";
  const fs::path data = home / ".local" / "share" / "Corvel";
  fs::create_directories(data);
  fs::permissions(data, fs::perms::owner_all);
  const fs::path funcCfg = data / "FuncCfg.ini";
  fs::copy_file(lindro::test::DistDir() / "FuncCfg.ini", funcCfg);
  ASSERT_TRUE(platform::ini::WriteString(funcCfg, L"Functions", L"ServerIPAddress", L"127.0.0.1"));
  ASSERT_TRUE(platform::ini::WriteString(funcCfg, L"Functions", L"ServerPort", std::to_wstring(server.port())));
  auto program = Start({"LINDRO_DATA_DIR=" + data.string(), "LINDRO_DOCUMENTS_DIR=" + (home / "文档").string(),
                        "HOME=" + home.string()});
  ASSERT_TRUE(Ready(*program));
  EXPECT_TRUE(server.waitFor(-1, 1, kPatience)) << "the server client never reached the server";
  program->Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(*program, 0, kPatience));
  EXPECT_TRUE(fs::is_regular_file(data / "SettingsU.DAT"));
  EXPECT_FALSE(fs::exists(folders_.data() / "SettingsU.DAT"));
}

// A user whose language is Simplified Chinese starts the program over the settings file of an
// older version, written in GBK: it is converted with the language's code page, so the texts come
// through whole, and only then is the old file removed.
TEST_F(Program, OldChineseSettingsAreConvertedWithTheLanguagesCodePage) {
  const auto script = lindro::test::SourceDir() / "tests" / "app" / "fixtures" / "settings" / "make_settings.py";
  ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), script.string(), scratch_.path().string()}), 0);
  fs::create_directories(folders_.data());
  const fs::path old = folders_.data() / "Settings.DAT";
  fs::copy_file(scratch_.path() / "settings_ansi.dat", old);

  auto program = Start({"LC_ALL=zh_CN.UTF-8"});
  ASSERT_TRUE(Ready(*program));
  program->Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(*program, 0, kPatience));

  EXPECT_FALSE(fs::exists(old));
  std::ifstream in(SettingsFile(), std::ios::binary);
  SettingsRecord record;
  ASSERT_TRUE(in && record.LoadFromArchive(in, 65001));
  EXPECT_EQ(record.sp_skinname, L"蓝色经典");
  EXPECT_EQ(record.sp_customcardfieldname2, L"生日");
  EXPECT_EQ(record.sp_databackuppath, L"/home/用户/备份");
  EXPECT_EQ(record.extraKeys[L"sp_newerkey"], L"新的值");
}

// The session ends while a box of the server's news is open: the box's loop returns first, and
// the server client's thread that waits for the box is let go, so the program ends and saves.
TEST_F(Program, SigtermWhileAServerNewsBoxIsOpenEndsTheProgramWithItsSettingsSaved) {
  lindro::test::XvfbServer display;
  if (!display.available()) GTEST_SKIP() << display.reason();
  const auto xdotool = lindro::test::XvfbServer::FindOnPath("xdotool");
  if (!xdotool) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps installs it)";

  lindro::test::FakeServerProcess server;
  ASSERT_EQ(server.control("account 10001 secret"), "OK");
  // The per-user function configuration names the fake server.
  fs::create_directories(folders_.data());
  const fs::path funcCfg = folders_.data() / "FuncCfg.ini";
  fs::copy_file(lindro::test::DistDir() / "FuncCfg.ini", funcCfg);
  ASSERT_TRUE(platform::ini::WriteString(funcCfg, L"Functions", L"ServerIPAddress", L"127.0.0.1"));
  ASSERT_TRUE(platform::ini::WriteString(funcCfg, L"Functions", L"ServerPort", std::to_wstring(server.port())));
  WriteSettings([](SettingsRecord& record) {
    record.sp_dwruncount = 5;
    record.sp_lastloginuser = L"10001";
    record.sp_lastpassword = L"secret";
    record.sp_userautologin = true;
  });

  auto program = Start({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.display(), "LC_ALL=C.UTF-8"});
  ASSERT_TRUE(Ready(*program));
  ASSERT_TRUE(server.waitFor(4, 1, 60s)) << "waited 60 s for the stored account to sign in (command 4), saw "
                                         << server.count(-1) << " datagrams at the server, none a sign-in";
  ASSERT_EQ(server.control("message 77 0 0 0 0 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0 0 0 0 " +
                           std::string("3132333435363738") + "4e657773206f662074686520646179"),
            "OK");
  ChildProcess box({xdotool->string(), "search", "--sync", "--name", "^News$"}, {"DISPLAY=" + display.display()});
  ASSERT_TRUE(EndsWith(box, 0, kPatience)) << "the news box never opened";

  program->Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(*program, 0, kPatience));
  EXPECT_EQ(SavedRunCount(), 6u) << "the settings of the exit were not written";
  EXPECT_TRUE(InstanceLockFree());
}

// A program run with its standard output read line by line as it comes.
class PipedProgram {
 public:
  PipedProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    read_ = fds[0];
    std::vector<std::string> env = environment;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  }
  ~PipedProgram() {
    ::close(read_);
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The next line, or nullopt when none came within the patience or the output ended.
  std::optional<std::string> Line() {
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      pollfd in{read_, POLLIN, 0};
      if (::poll(&in, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) <= 0) return std::nullopt;
      char chunk[512];
      const ssize_t n = ::read(read_, chunk, sizeof chunk);
      if (n <= 0) {
        ended_ = true;
        return std::nullopt;
      }
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Whether the program closed its output.
  bool ended() const { return ended_; }

 private:
  pid_t pid_ = -1;
  int read_ = -1;
  std::string buffer_;
  bool ended_ = false;
};

std::string PhoneSim(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{(lindro::test::DistDir() / "lindro-phonesim").string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string output;
  lindro::test::RunProcess(argv, &output);
  return output;
}

// Whether the program is ready for calls on the simulated adapter: the adapter's state report
// lists the clock sync (command 20) among the last commands it received. The program sends it on
// going active, once the data synchronisation that follows the attach (command 38) has ended;
// during that synchronisation a ring is not taken for a call and a lifted handset counts as the
// user's own line use, so a call that comes earlier is not an incoming call.
bool ProgramActive(const std::string& state) {
  const auto line = state.find("commands:");
  if (line == std::string::npos) return false;
  std::istringstream commands(state.substr(line + 9, state.find('\n', line) - line - 9));
  for (std::string command; commands >> command;)
    if (command == "20") return true;
  return false;
}

std::string AdapterState() { return PhoneSim({"state"}); }

// A pause of 50 ms on the simulated adapter's clock.
void AdapterPause() { PhoneSim({"wait", "50"}); }

// Waits, on the simulated adapter's clock, until its state report shows what `shows` looks for.
template <typename Shows>
testing::AssertionResult AdapterShows(const std::string& what, Shows shows) {
  return WaitUntil(what, kPatience, AdapterState, shows, AdapterPause);
}

// Waits until the program is ready for calls on the simulated adapter.
testing::AssertionResult ProgramIsActive() {
  return AdapterShows("the program to go active on the simulated adapter (its clock sync, command 20)", ProgramActive);
}

auto Holds(const std::string& text) {
  return [text](const std::string& state) { return state.find(text) != std::string::npos; };
}

// Reads an observer's events as they come until the wanted one; the failure lists the events
// passed over.
testing::AssertionResult EventComes(PipedProgram& observer, const std::string& wanted) {
  std::string passed;
  while (std::optional<std::string> line = observer.Line()) {
    if (*line == wanted) return testing::AssertionSuccess();
    passed += *line + "; ";
  }
  return testing::AssertionFailure() << "waited for the event \"" << wanted << "\", saw "
                                     << (passed.empty() ? "no event" : passed)
                                     << (observer.ended()
                                             ? " and then the observer's end"
                                             : " and then nothing for " + lindro::test::Seconds(kPatience));
}

TEST_F(Program, OtherProgramsDriveThePhoneAndHearItsEventsThroughTheIntegrationLibrary) {
  for (const char* client : {LINDRO_API_CLIENT_NARROW, LINDRO_API_CLIENT_WIDE}) {
    SCOPED_TRACE(client);
    auto program = Start();
    ASSERT_TRUE(Ready(*program));
    PipedProgram observer({client, "observe", "follow", "60"}, {});
    ASSERT_EQ(observer.Line(), "observe 0");
    ASSERT_TRUE(ProgramIsActive());
    // It rings until it is answered, however late the program reports it.
    PhoneSim({"ring", "5551234", "Alice", "99"});
    // The call is reported before and after its caller ID; a caller without a card sends "".
    EXPECT_TRUE(EventComes(observer, "event 3 onIncomingPhoneCall|5551234|\"\""));
    PhoneSim({"lift"});
    EXPECT_TRUE(EventComes(observer, "event 1 onHookOff"));
    PhoneSim({"replace"});
    EXPECT_TRUE(EventComes(observer, "event 1 onHangUp"));
    // The exchange ends the call a moment after the handset went down; a line taken again before
    // that would be a hook flash on the same call, not a new one.
    EXPECT_TRUE(AdapterShows("the call to end", Holds("call: none")));

    std::string output;
    EXPECT_EQ(lindro::test::RunProcess({client, "dial", "Bob", "5557788"}, &output), 0);
    EXPECT_EQ(output, "dial 0\n");
    EXPECT_TRUE(AdapterShows("5557788 dialled on the simulated adapter", Holds("dialled: 5557788")));
    PhoneSim({"hangup"});
    EXPECT_TRUE(EventComes(observer, "event 1 onBusy"));
    EXPECT_TRUE(EventComes(observer, "event 1 onHangUp"));
    program->Signal(SIGTERM);
    EXPECT_TRUE(EndsWith(*program, 0, kPatience));
  }
}

// With no program running, the first dial starts it from the program folder, and the number is
// dialled once the adapter is there.
TEST_F(Program, TheFirstDialStartsTheProgramAndTheNumberIsDialled) {
  std::string output;
  EXPECT_EQ(lindro::test::RunProcess({LINDRO_API_CLIENT_NARROW, "dial", "Bob", "5557788"}, &output), 0);
  EXPECT_EQ(output, "dial 0\n");
  EXPECT_TRUE(AdapterShows("5557788 dialled on the simulated adapter", Holds("dialled: 5557788")));
  ASSERT_TRUE(platform::localsock::SendDatagram(platform::localsock::kCommandPort, std::string("\xBA\x08\x00\x00", 4)));
  // The program is not this test's child: it is gone once its single-instance lock is free.
  EXPECT_TRUE(WaitUntil(
      "the started program to end and free its single-instance lock", kPatience,
      [&] { return InstanceLockFree() ? "the lock free" : "the lock held"; },
      [](const std::string& lock) { return lock == "the lock free"; }, AdapterPause));
}

// The session ends during a call the program records from the adapter's line: it still ends
// normally, and the saved call log holds the call with its duration, linked to a recording whose
// MP3 decodes to about that length.
TEST_F(Program, SigtermDuringARecordedCallKeepsTheCallWithItsDurationAndItsRecording) {
  WriteSettings([](SettingsRecord& record) {
    record.sp_autorecord = true;
    record.sp_showwinoncallin = false;
    record.sp_dwminrec = 1;
  });
  auto program = Start();
  ASSERT_TRUE(Ready(*program));
  ASSERT_TRUE(ProgramIsActive());
  // It rings until it is answered.
  PhoneSim({"ring", "5551234", "Alice", "99"});
  ASSERT_TRUE(AdapterShows("the caller ID of the ringing call to be sent", Holds("caller id:")));
  PhoneSim({"lift"});
  // The program took the call once it records it: from then on, three seconds of the call on the
  // simulated adapter's real clock, however late it took it.
  ASSERT_TRUE(AdapterShows("the program to record the call", Holds("capture streams: 1")));
  for (int i = 0; i < 60; ++i) PhoneSim({"wait", "50"});

  program->Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(*program, 0, kPatience));

  const auto peer = lindro::test::SourceDir() / "tests" / "mainwnd" / "call_record_peer.py";
  std::string calls;
  ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), peer.string(), "calllog",
                                      (folders_.data() / "CallRegister-v150.dat").string()},
                                     &calls),
            0);
  std::istringstream lines(calls);
  int count = 0, nextId = 0, id = 0, card = 0, recording = 0, kind = 0, deleted = 0, duration = 0;
  std::string number;
  lines >> count >> nextId >> id >> card >> recording >> kind >> deleted >> duration >> number;
  ASSERT_EQ(count, 1) << calls;
  EXPECT_EQ(number, "00865551234");
  EXPECT_GE(duration, 2) << calls;
  EXPECT_NE(recording, 0) << calls;

  std::vector<fs::path> recordings;
  for (const fs::path& root : {folders_.data(), folders_.documents()})
    if (fs::exists(root))
      for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".mp3") recordings.push_back(entry.path());
  ASSERT_EQ(recordings.size(), 1u);
  std::string measured;
  ASSERT_EQ(
      lindro::test::RunProcess({lindro::test::Python3(), peer.string(), "length", recordings[0].string()}, &measured),
      0);
  std::istringstream in(measured);
  double frames = 0, rate = 0;
  in >> frames >> rate;
  ASSERT_GT(rate, 0);
  EXPECT_NEAR(frames / rate, duration, 1.5) << recordings[0];
}

// Calls as they come, over the simulated adapter that lives in the program.

// Plays a scenario through the simulated adapter; its waits are on the adapter's clock.
void Play(const std::string& scenario) {
  std::string output;
  ASSERT_EQ(lindro::test::RunProcess({(lindro::test::DistDir() / "lindro-phonesim").string(), "play", "-"}, &output,
                                     scenario),
            0)
      << scenario;
}

// An incoming call with caller ID, answered on the handset after a second and a half, three
// seconds of talk, hung up; the next call comes eight seconds after this one rang.
void AnsweredCall(int n) {
  Play("ring 55500" + std::to_string(10 + n) + " Caller 4\nwait 1500\nlift\nwait 3000\nreplace\nwait 3500\n");
}

// The calls in the saved call log, as the independent reader counts them; -1 without a log.
int SavedCalls(const fs::path& data) {
  const auto peer = lindro::test::SourceDir() / "tests" / "mainwnd" / "call_record_peer.py";
  std::string calls;
  if (lindro::test::RunProcess(
          {lindro::test::Python3(), peer.string(), "calllog", (data / "CallRegister-v150.dat").string()}, &calls) != 0)
    return -1;
  return std::atoi(calls.c_str());
}

// The count at the head of the call-log file as it is on disk now; -1 without a file.
int CallsOnDisk(const fs::path& data) {
  std::ifstream in(data / "CallRegister-v150.dat", std::ios::binary);
  unsigned char count[4];
  if (!in.read(reinterpret_cast<char*>(count), sizeof count)) return -1;
  return count[0] | count[1] << 8 | count[2] << 16 | count[3] << 24;
}

// Waits for the call log on disk to hold `calls` calls (the program finishes a call on its own time).
testing::AssertionResult CallsReachTheDisk(const fs::path& data, int calls) {
  return WaitUntil(
      std::to_string(calls) + " calls in CallRegister-v150.dat (-1: no file)", kPatience,
      [&] { return CallsOnDisk(data); }, [calls](int onDisk) { return onDisk == calls; });
}

void SetFastCallTimings() {
  PhoneSim({"set", "ring-on", "500"});
  PhoneSim({"set", "ring-off", "500"});
  PhoneSim({"set", "caller-id-delay", "300"});
}

// Six calls 8 s apart, then the program is killed at once: the periodic save (30 s after the line
// went idle) never came, yet every call is in the call log, and a restart keeps them. On the real
// clock: with the soak's fast clock an idle machine sees a call end only when the next one rings.
TEST_F(Program, SixCallsEightSecondsApartAreAllThereAfterTheProgramIsKilled) {
  WriteSettings([](SettingsRecord& record) { record.sp_showwinoncallin = false; });
  auto program = Start();
  ASSERT_TRUE(Ready(*program));
  ASSERT_TRUE(ProgramIsActive());
  SetFastCallTimings();
  for (int n = 0; n < 6; ++n) AnsweredCall(n);
  // The handset is lifted: while the line is in use the periodic save does not run, so the calls
  // that reach the disk now, however long the program takes, were saved at their ends.
  PhoneSim({"lift"});
  EXPECT_TRUE(CallsReachTheDisk(folders_.data(), 6));
  program->Signal(SIGKILL);
  ASSERT_TRUE(EndsKilledBy(*program, SIGKILL, kPatience));
  EXPECT_EQ(SavedCalls(folders_.data()), 6);

  auto again = Start();
  ASSERT_TRUE(Ready(*again));
  again->Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(*again, 0, kPatience));
  EXPECT_EQ(SavedCalls(folders_.data()), 6);
}

// The calls of the saved call log as the independent reader gives them, one line each: entry id,
// card id, recording id, kind (0 missed, 1 answered, 2 dialled), deleted, duration, number.
std::vector<std::string> SavedCallLines(const fs::path& data) {
  const auto peer = lindro::test::SourceDir() / "tests" / "mainwnd" / "call_record_peer.py";
  std::string output;
  if (lindro::test::RunProcess(
          {lindro::test::Python3(), peer.string(), "calllog", (data / "CallRegister-v150.dat").string()}, &output) != 0)
    return {};
  std::vector<std::string> lines;
  std::istringstream in(output);
  std::string line;
  std::getline(in, line);  // the count and the next id
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// On the soak's fast clock, calls on an otherwise quiet line: each one is seen to end and saved at
// its end, as an answered call of its talk's length, before the next one rings. The calls are
// recorded, so that the test sees when the program took each one: its talk is timed from then.
TEST_F(Program, OnTheFastClockEachCallIsSavedAtItsEnd) {
  constexpr int kScale = 10;
  WriteSettings([](SettingsRecord& record) {
    record.sp_showwinoncallin = false;
    record.sp_autorecord = true;
  });
  auto program = Start({"LINDRO_SOAK_TIME_SCALE=" + std::to_string(kScale)});
  ASSERT_TRUE(Ready(*program));
  ASSERT_TRUE(ProgramIsActive());
  SetFastCallTimings();
  // Per call, the most the program's clock can have counted for it: its real time from the ring
  // to the call on disk, scaled.
  std::vector<long> most;
  for (int n = 0; n < 3; ++n) {
    ASSERT_TRUE(AdapterShows("the line to be free for call " + std::to_string(n), Holds("call: none")));
    const auto rung = std::chrono::steady_clock::now();
    Play("ring 55500" + std::to_string(10 + n) + " Caller 99\nwait 1500\nlift\n");
    // The recording starts after the call's timer: three seconds of talk on the program's clock
    // from here on.
    ASSERT_TRUE(AdapterShows("the program to record call " + std::to_string(n), Holds("capture streams: 1")));
    Play("wait 3000\nreplace\n");
    // Until the line went idle the periodic save does not run: only the call's end saves it.
    ASSERT_TRUE(CallsReachTheDisk(folders_.data(), n + 1)) << "call " << n;
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - rung);
    most.push_back(took.count() * kScale / 1000);
  }
  const std::vector<std::string> calls = SavedCallLines(folders_.data());
  ASSERT_EQ(calls.size(), 3u);
  for (size_t n = 0; n < 3; ++n) {
    std::istringstream fields(calls[n]);
    int id = 0, card = 0, recording = 0, kind = -1, deleted = 0, duration = 0;
    std::string number;
    fields >> id >> card >> recording >> kind >> deleted >> duration >> number;
    EXPECT_EQ(kind, 1) << calls[n];
    // Three seconds of talk on the program's clock, and no more than its clock can have counted.
    EXPECT_GE(duration, 3) << calls[n];
    EXPECT_LE(duration, most[n]) << calls[n];
    EXPECT_NE(number.find("55500" + std::to_string(10 + n)), std::string::npos) << calls[n];
  }
  program->Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(*program, 0, kPatience));
}

// A call that rings the moment the program says it is ready, with no wait for the adapter: it is
// taken and logged as an answered incoming call.
TEST_F(Program, ACallThatRingsRightAtTheReadyMarkIsLogged) {
  WriteSettings([](SettingsRecord& record) { record.sp_showwinoncallin = false; });
  auto program = Start();
  ASSERT_TRUE(Ready(*program));
  SetFastCallTimings();
  AnsweredCall(0);
  EXPECT_TRUE(CallsReachTheDisk(folders_.data(), 1));
  const std::vector<std::string> calls = SavedCallLines(folders_.data());
  ASSERT_EQ(calls.size(), 1u);
  std::istringstream fields(calls[0]);
  int id = 0, card = 0, recording = 0, kind = -1, deleted = 0, duration = 0;
  std::string number;
  fields >> id >> card >> recording >> kind >> deleted >> duration >> number;
  EXPECT_EQ(kind, 1) << calls[0];
  EXPECT_NE(number.find("5550010"), std::string::npos) << calls[0];
  program->Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(*program, 0, kPatience));
}

// The caller hangs up, unless the call is over already: the exchange ends a call a moment after
// its last holder let go of the line, so where the line was let go either may come first.
testing::AssertionResult CallerHangsUpUnlessTheCallIsOver() {
  ChildProcess tool({(lindro::test::DistDir() / "lindro-phonesim").string(), "hangup"}, {},
                    lindro::test::ErrorOutput::kKept);
  const std::optional<int> status = tool.Wait(kPatience);
  if (lindro::test::ExitedWith(status, 0)) return testing::AssertionSuccess();
  if (lindro::test::ExitedWith(status, 1) && tool.ErrorText() == "lindro-phonesim: there is no call to hang up\n")
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "lindro-phonesim hangup ended with " << lindro::test::DescribeStatus(status)
                                     << ": " << tool.ErrorText();
}

// The handset takes over a call the PC answers by itself, and is put back before the caller hangs
// up: the program lets go of the line, the call ends, and the next call rings through, is taken and
// logged. Just after the PC answered, during its greeting, during the message and during VIP
// mode's busy answer to a caller who is not a VIP, each seen on the adapter.
TEST_F(Program, TheHandsetPutBackAfterTakingOverTheAnswerLeavesTheLineFree) {
  const auto answering = [](const std::string& state) {
    return Holds("line: held by the adapter")(state) && Holds("mode: 2")(state);
  };
  const auto greeting = [answering](const std::string& state) {
    return answering(state) && Holds("play streams: 1")(state);
  };
  struct Case {
    const char* name;
    bool vip;
    std::function<bool(const std::string&)> liftAt;  // the adapter's state when the handset is lifted
  } const cases[] = {{"just after the PC answered", false, Holds("line: held by the adapter")},
                     {"during the greeting", false, greeting},
                     {"during the message", false, Holds("capture streams: 1")},
                     {"during the busy answer", true, greeting}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    fs::remove_all(folders_.data());
    WriteSettings([&](SettingsRecord& record) {
      record.sp_showwinoncallin = false;
      record.sp_usememo = !test.vip;
      record.sp_memoringcount = 2;
      record.sp_vipmode = test.vip;
    });
    if (test.vip) std::ofstream(folders_.data() / "FuncCfg.ini") << "[Functions]\nEnableVipFakeBusy=1\n";
    auto program = Start();
    ASSERT_TRUE(Ready(*program));
    ASSERT_TRUE(ProgramIsActive());
    SetFastCallTimings();
    // Each caller rings until answered, however late the program answers.
    PhoneSim({"ring", "075512345678", "Caller", "99"});
    ASSERT_TRUE(AdapterShows("the PC to answer", test.liftAt));
    Play("lift\nwait 2000\nreplace\n");
    // Nobody else holds the line: the program lets go of it without waiting for the caller.
    EXPECT_TRUE(AdapterShows("the line to be free", Holds("line: free")));
    EXPECT_TRUE(CallerHangsUpUnlessTheCallIsOver());
    EXPECT_TRUE(AdapterShows("the call to end", Holds("call: none")));
    EXPECT_TRUE(CallsReachTheDisk(folders_.data(), 1));
    // The next caller: the program takes the call (the message, or the busy answer), which the
    // caller then leaves.
    PhoneSim({"ring", "0201234567", "Caller", "99"});
    EXPECT_TRUE(AdapterShows("the PC to answer the next call", Holds("line: held by the adapter")));
    EXPECT_TRUE(CallerHangsUpUnlessTheCallIsOver());
    EXPECT_TRUE(CallsReachTheDisk(folders_.data(), 2)) << AdapterState();
    const std::vector<std::string> calls = SavedCallLines(folders_.data());
    ASSERT_EQ(calls.size(), 2u);
    // id, card, recording, kind, deleted, duration, number: the first call answered.
    std::istringstream first(calls[0]);
    int field = 0, kind = -1;
    first >> field >> field >> field >> kind;
    EXPECT_EQ(kind, 1) << calls[0];
    EXPECT_NE(calls[1].find("0201234567"), std::string::npos) << calls[1];
    program->Signal(SIGTERM);
    EXPECT_TRUE(EndsWith(*program, 0, kPatience));
  }
}

// What another program or a user may put where the program reads: a FIFO that no one writes, or a
// device, at every file the program reads as it starts (its data, the copy of FuncCfg.ini, the
// imported music's list, the SMS store and the gateway's files, the key of its passwords). None
// holds the start: the program comes up, goes active on the adapter and ends at SIGTERM.
TEST_F(Program, AFifoOrADeviceAtAnyFileItReadsHoldsNeitherItsStartNorItsEnd) {
  const char* const files[] = {"SettingsU.DAT",
                               "CardsInfoU.DAT",
                               "CardClassU.DAT",
                               "CallRegister-v150.dat",
                               "Recording-v150.dat",
                               "BatchDialTaskU.DAT",
                               "CardsInfo.DAT",
                               "FuncCfg.ini",
                               "ImportedMusic.ini",
                               "ShortMsg/ShortMsg.DAT",
                               "SerTel/SerTel.DAT",
                               "Cals/Cals.DAT",
                               "BatchDials/BatchDials.DAT",
                               "smgpc.ini",
                               "Version.ini",
                               "msglist.dat",
                               "schedule_sms.dat",
                               "msgid.dat",
                               "SecretKey.bin",
                               "CallRegister.stamp"};
  for (const Unending kind : {Unending::kFifo, Unending::kDevice}) {
    SCOPED_TRACE(kind == Unending::kFifo ? "FIFOs" : "devices");
    fs::remove_all(folders_.data());
    for (const char* name : files) {
      const fs::path folder = (folders_.data() / name).parent_path();
      fs::create_directories(folder);
      fs::permissions(folder, fs::perms::owner_all);
      ASSERT_TRUE(MakeUnending(folders_.data() / name, kind)) << name;
    }
    auto program = Start();
    ASSERT_TRUE(Ready(*program));
    ASSERT_TRUE(ProgramIsActive());
    program->Signal(SIGTERM);
    // Whether a save may take the place of what stood at a data file's name is the writers' rule:
    // here the program only has to end as a signal ends it, with its data saved or said unsaved.
    const std::optional<int> status = program->Wait(kPatience);
    EXPECT_TRUE(lindro::test::ExitedWith(status, 0) || lindro::test::ExitedWith(status, 2))
        << lindro::test::DescribeStatus(status);
  }
}

// Links the user made at the data files lead to a device or a FIFO elsewhere (the call log, its
// stamp, the recordings list, the settings, the business assistant's three lists): the program
// comes up and takes a call, but no save takes the place of what the links lead to. Each node
// keeps its name, the program says which it could not write and ends with status 2.
TEST_F(Program, ASaveNeverReplacesADeviceOrAFifoThatAUsersLinkLeadsTo) {
  const char* const files[] = {
      "CallRegister-v150.dat", "CallRegister.stamp", "Recording-v150.dat",       "SettingsU.DAT",
      "SerTel/SerTel.DAT",     "Cals/Cals.DAT",      "BatchDials/BatchDials.DAT"};
  for (const bool device : {true, false}) {
    SCOPED_TRACE(device ? "devices" : "FIFOs");
    fs::remove_all(folders_.data());
    const fs::path nodes = scratch_.path() / (device ? "devices" : "fifos");
    fs::create_directories(nodes);
    std::vector<std::pair<fs::path, struct stat>> made;
    for (const char* name : files) {
      const fs::path link = folders_.data() / name;
      fs::create_directories(link.parent_path());
      fs::permissions(link.parent_path(), fs::perms::owner_all);
      const fs::path node = nodes / link.filename();
      if (device) {
        if (!lindro::test::MakeDeviceForWrites(node)) GTEST_SKIP() << "no device node can be made here";
      } else {
        ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
      }
      fs::create_symlink(node, link);
      struct stat st {};
      ASSERT_EQ(::stat(node.c_str(), &st), 0);
      made.emplace_back(link, st);
    }
    fs::permissions(folders_.data(), fs::perms::owner_all);
    auto program = Start();
    ASSERT_TRUE(Ready(*program));
    ASSERT_TRUE(ProgramIsActive());
    SetFastCallTimings();
    AnsweredCall(0);
    // Named as the node it is (a process that may not make a device node has a link to /dev/null,
    // where no file of its own can be made at all).
    const fs::path callLog = fs::read_symlink(folders_.data() / "CallRegister-v150.dat");
    const std::string why = fs::is_symlink(callLog)
                                ? std::string()
                                : callLog.string() + " is " + (device ? "a device" : "a FIFO") + ", not a file";
    EXPECT_TRUE(WaitUntil(
        "the call log's save refused at the call's end", kPatience, [&] { return program->ErrorText(); },
        [&](const std::string& said) {
          return said.find(why) != std::string::npos &&
                 said.find("Corvel: CallRegister could not be saved") != std::string::npos;
        }));
    program->Signal(SIGTERM);
    EXPECT_TRUE(EndsWith(*program, CLindroApp::kExitDataNotSaved, kPatience));
    for (const auto& [link, before] : made) {
      SCOPED_TRACE(link.string());
      EXPECT_TRUE(fs::is_symlink(link));
      struct stat after {};
      ASSERT_EQ(::stat(link.c_str(), &after), 0);
      EXPECT_TRUE(after.st_dev == before.st_dev && after.st_ino == before.st_ino);
      EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    }
    EXPECT_EQ(lindro::test::FolderNames(nodes).size(), std::size(files)) << "nothing was made beside them";
  }
}

// A 2 GB file at each data file's name (sparse, so that the test takes no room) is larger than the
// program ever writes there: none is read, so the program comes up without taking the memory it
// would, and at its end each file it loaded is kept by its name as "<name>.damaged" (the same file,
// never copied) and written anew. A file it did not write again stays as it was.
TEST_F(Program, TwoGigabyteFilesAtTheDataFilesNamesAreNotReadAndAreKeptByTheirNames) {
  constexpr std::uint64_t kSize = std::uint64_t{2} << 30;
  const char* const files[] = {
      "SettingsU.DAT",  "CallRegister-v150.dat",     "Recording-v150.dat",    "CardsInfoU.DAT",
      "CardClassU.DAT", "BatchDialTaskU.DAT",        "ShortMsg/ShortMsg.DAT", "SerTel/SerTel.DAT",
      "Cals/Cals.DAT",  "BatchDials/BatchDials.DAT", "ImportedMusic.ini",     "Adinfos.Dat"};
  // Those the program reads as it starts, and so writes again at its end.
  const std::set<std::string> loaded = {
      "SettingsU.DAT",     "CallRegister-v150.dat", "Recording-v150.dat",       "ShortMsg/ShortMsg.DAT",
      "SerTel/SerTel.DAT", "Cals/Cals.DAT",         "BatchDials/BatchDials.DAT"};
  std::map<std::string, uint64_t> inodes;
  for (const char* name : files) {
    const fs::path file = folders_.data() / name;
    fs::create_directories(file.parent_path());
    fs::permissions(file.parent_path(), fs::perms::owner_all);
    lindro::test::WriteFileBytes(file, "");
    lindro::test::GrowSparse(file, kSize);
    inodes[name] = lindro::test::InodeAt(file);
  }
  auto program = Start();
  ASSERT_TRUE(Ready(*program));
  // The most memory the program has held: far below what reading one of the files would take.
  const std::string status = lindro::test::ReadFileBytes("/proc/" + std::to_string(program->pid()) + "/status");
  const size_t at = status.find("VmHWM:");
  ASSERT_NE(at, std::string::npos);
  EXPECT_LT(std::stoull(status.substr(at + 6)), 1024u * 1024u) << "kB";
  program->Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(*program, 0, kPatience));
  for (const char* name : files) {
    SCOPED_TRACE(name);
    const fs::path file = folders_.data() / name;
    const fs::path kept = file.string() + ".damaged";
    if (loaded.count(name) || fs::exists(kept)) {
      EXPECT_EQ(lindro::test::InodeAt(kept), inodes[name]);
      EXPECT_EQ(fs::file_size(kept), kSize);
      EXPECT_LT(fs::file_size(file), 65536u);
    } else {
      EXPECT_EQ(lindro::test::InodeAt(file), inodes[name]);
    }
  }
}

// The ring and the answering machine's greeting chosen as a FIFO or a device: the call rings, is
// answered by the machine, and is logged; the program ends at SIGTERM as always.
TEST_F(Program, AFifoOrADeviceChosenAsTheRingAndTheGreetingHoldsNoCall) {
  for (const Unending kind : {Unending::kFifo, Unending::kDevice}) {
    SCOPED_TRACE(kind == Unending::kFifo ? "a FIFO" : "a device");
    fs::remove_all(folders_.data());
    WriteSettings([](SettingsRecord& record) {
      record.sp_showwinoncallin = false;
      record.sp_usefring = true;
      record.sp_deffringmusic = L"never.wav";
      record.sp_usememo = true;
      record.sp_memoringcount = 2;
      record.sp_defmemomusic = L"never.wav";
    });
    fs::create_directories(folders_.data() / "ImportedMusic");
    fs::permissions(folders_.data(), fs::perms::owner_all);
    fs::permissions(folders_.data() / "ImportedMusic", fs::perms::owner_all);
    ASSERT_TRUE(MakeUnending(folders_.data() / "ImportedMusic" / "never.wav", kind));
    auto program = Start();
    ASSERT_TRUE(Ready(*program));
    ASSERT_TRUE(ProgramIsActive());
    SetFastCallTimings();
    // It rings until the machine answers it; then the caller leaves.
    PhoneSim({"ring", "5550042", "Caller", "99"});
    EXPECT_TRUE(AdapterShows("the machine to answer", Holds("line: held by the adapter")));
    EXPECT_TRUE(CallerHangsUpUnlessTheCallIsOver());
    EXPECT_TRUE(CallsReachTheDisk(folders_.data(), 1));
    program->Signal(SIGTERM);
    EXPECT_TRUE(EndsWith(*program, 0, kPatience));
  }
}

// The X session ends under the program running on a user's full data folder with the adapter
// active: its X server goes away. The program ends as a termination request ends it: the data
// saved (the settings always), its threads stopped, nothing destroyed twice, a clean status.
TEST_F(Program, TheEndOfTheXSessionEndsTheProgramWithItsDataSaved) {
  lindro::test::XvfbServer display;
  if (!display.available()) GTEST_SKIP() << display.reason();
  std::string made;
  ASSERT_EQ(lindro::test::RunProcess({MAKE_DATA_FOLDER, "--cards", "300", "--entries", "3000"}, &made), 0) << made;
  const std::optional<uint32_t> runs = SavedRunCount();
  ASSERT_TRUE(runs.has_value());

  auto program = Start({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.display(), "LC_ALL=C.UTF-8"});
  ASSERT_TRUE(Ready(*program));
  ASSERT_TRUE(ProgramIsActive());
  display.Kill();
  EXPECT_TRUE(EndsWith(*program, 0, kPatience));
  EXPECT_EQ(SavedRunCount(), *runs + 1) << "the settings of the exit were not written";
  EXPECT_TRUE(InstanceLockFree());
  EXPECT_FALSE(fs::exists(folders_.data() / "Corvel.dmp"));
}

// The process's limit of open descriptors, set for a while and put back at the end.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &original_);
    rlimit changed = original_;
    changed.rlim_cur = std::min(soft, original_.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &changed);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &original_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit original_{};
};

size_t OpenDescriptors(pid_t pid) {
  std::error_code error;
  size_t count = 0;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end;
       it.increment(error))
    ++count;
  return count;
}

// Another local program of the user opens a flood of connections to the command socket and never
// says hello. The program, under a desktop's limit of 1,024 descriptors, holds only a few of them,
// still answers a command, still saves a call, still shows its window, and ends on SIGTERM.
TEST_F(Program, AFloodOfSilentConnectionsLeavesTheProgramServingSavingShowingAndEnding) {
  lindro::test::XvfbServer display;
  if (!display.available()) GTEST_SKIP() << display.reason();
  const auto xdotool = lindro::test::XvfbServer::FindOnPath("xdotool");
  if (!xdotool) GTEST_SKIP() << "xdotool is not installed (scripts/install-deps installs it)";
  WriteSettings([](SettingsRecord& record) {
    record.sp_showwinoncallin = false;
    record.sp_hideonstart = true;
  });
  std::unique_ptr<ChildProcess> program;
  {
    DescriptorLimit desktop(1024);  // the program inherits it
    program = Start({"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.display(), "LC_ALL=C.UTF-8"});
  }
  ASSERT_TRUE(Ready(*program));
  ASSERT_TRUE(ProgramIsActive());
  const size_t before = OpenDescriptors(program->pid());

  DescriptorLimit room(1 << 16);  // for the flood's own ends
  const fs::path service = platform::ddelite::ServicePath(platform::ddelite::kProgramService);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, service.c_str(), sizeof address.sun_path - 1);
  std::vector<platform::runtime::UniqueFd> flood;
  for (int i = 0; i < 1500; ++i) {
    platform::runtime::UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    ASSERT_TRUE(fd) << std::strerror(errno);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
      flood.push_back(std::move(fd));
  }
  ASSERT_GT(flood.size(), 1100u) << "the flood did not get past the descriptors the program may hold";

  // A command after the flood is served: every connection before it has been dealt with.
  std::error_code error;
  auto conversation = platform::ddelite::Conversation::Connect(platform::ddelite::kProgramService,
                                                               platform::ddelite::kProgramTopic, error);
  EXPECT_TRUE(conversation && conversation->Execute("[open()]").ok())
      << "the program no longer takes a conversation: " << error.message();
  EXPECT_LT(OpenDescriptors(program->pid()), before + 200) << "the flood holds the program's descriptors";

  SetFastCallTimings();
  AnsweredCall(0);
  EXPECT_TRUE(CallsReachTheDisk(folders_.data(), 1));
  ASSERT_TRUE(platform::localsock::SendDatagram(platform::localsock::kCommandPort, std::string("\xD2\x04\x00\x00", 4)));
  ChildProcess window({xdotool->string(), "search", "--sync", "--onlyvisible", "--name", "^Corvel"},
                      {"DISPLAY=" + display.display()});
  EXPECT_TRUE(EndsWith(window, 0, kPatience)) << "the main window did not show";
  program->Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(*program, 0, kPatience));
}

// A small disk of its own for the data folder, taken away at the end.
class SmallDisk {
 public:
  // False (with the reason) when the machine does not let the test mount one.
  bool Mount(const fs::path& folder, std::string& why) {
    fs::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=4m,mode=0700") != 0) {
      why = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
      return false;
    }
    folder_ = folder;
    return true;
  }
  ~SmallDisk() {
    if (!folder_.empty()) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  // Takes every byte left.
  void Fill() {
    std::ofstream filler(folder_ / "filler", std::ios::binary | std::ios::app);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  void Free() { fs::remove(folder_ / "filler"); }

 private:
  fs::path folder_;
};

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// The data folder's disk fills up: the calls' saves fail and say so once, nothing saved before is
// touched, the saves go on trying and write the calls once there is room, and a program that ends
// with data it could not save says so in its log and its exit status.
TEST_F(Program, AFullDiskLosesNoCallSilently) {
  SmallDisk disk;
  std::string why;
  if (!disk.Mount(folders_.data(), why)) GTEST_SKIP() << why;
  WriteSettings([](SettingsRecord& record) { record.sp_showwinoncallin = false; });
  // On the real clock, as the six-calls test.
  auto program = Start();
  ASSERT_TRUE(Ready(*program));
  ASSERT_TRUE(ProgramIsActive());
  SetFastCallTimings();
  const auto said = [&] { return program->ErrorText(); };
  const std::string notSaved = "Corvel: CallRegister could not be saved; it is tried again at the next save\n";
  // The failed saves the program has told on its standard error.
  const auto toldTimes = [&](size_t times) {
    return WaitUntil(
        "the failed save told " + std::to_string(times) + " time(s) on standard error", kPatience,
        [&] { return Occurrences(said(), notSaved); }, [times](size_t told) { return told == times; });
  };

  AnsweredCall(0);
  ASSERT_TRUE(CallsReachTheDisk(folders_.data(), 1));
  const std::string saved = lindro::test::ReadFileBytes(folders_.data() / "CallRegister-v150.dat");

  disk.Fill();
  AnsweredCall(1);
  ASSERT_TRUE(toldTimes(1));
  AnsweredCall(2);
  // The program may not have come to this call's save yet: the count at its end tells for sure.
  EXPECT_EQ(Occurrences(said(), notSaved), 1u) << "said once";
  EXPECT_EQ(lindro::test::ReadFileBytes(folders_.data() / "CallRegister-v150.dat"), saved);
  EXPECT_EQ(lindro::test::TemporarySavesIn(folders_.data()), std::vector<std::string>{});

  // Room again: the next call's save writes every call.
  disk.Free();
  AnsweredCall(3);
  EXPECT_TRUE(CallsReachTheDisk(folders_.data(), 4));

  // Full again: said again, and the end says what could not be saved.
  disk.Fill();
  AnsweredCall(4);
  EXPECT_TRUE(toldTimes(2));
  program->Signal(SIGTERM);
  EXPECT_TRUE(EndsWith(*program, CLindroApp::kExitDataNotSaved, kPatience));
  EXPECT_NE(said().find("Corvel: the program ends with data it could not save in the data folder " +
                        folders_.data().string() + ":"),
            std::string::npos)
      << said();
  EXPECT_EQ(Occurrences(said(), notSaved), 2u) << "said once each time the disk was full";
  EXPECT_EQ(SavedCalls(folders_.data()), 4);
  disk.Free();
}

}  // namespace

// The program's start and end, run for real: one instance per user, the hand-over of a second
// start, the local stop command, SIGTERM, and the data saved at the end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <optional>
#include <string>

#include "app/settings.h"
#include "fakes/fake_server_process.h"
#include "platform/ini/ini.h"
#include "platform/localsock/localsock.h"
#include "platform/runtime/named_lock.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "support/xvfb_server.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lindro::test::ChildProcess;
using lindro::test::ExitedWith;
using lindro::test::IsolatedFolders;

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
  // Starts LindroU; it tells the notify socket when it is up.
  std::unique_ptr<ChildProcess> Start(std::vector<std::string> environment = {}) {
    if (std::none_of(environment.begin(), environment.end(),
                     [](const std::string& entry) { return entry.rfind("QT_QPA_PLATFORM=", 0) == 0; }))
      environment.push_back("QT_QPA_PLATFORM=offscreen");
    environment.push_back("NOTIFY_SOCKET=" + notify_.path().string());
    return std::make_unique<ChildProcess>(std::vector<std::string>{(lindro::test::DistDir() / "LindroU").string()},
                                          environment);
  }

  bool WaitUntilReady() {
    for (;;) {
      std::optional<std::string> message = notify_.Receive(kPatience);
      if (!message) return false;
      if (message->find("READY=1") != std::string::npos) return true;
    }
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
  EXPECT_TRUE(ExitedWith(second->Wait(kPatience), 0));
  EXPECT_EQ(commands.Receive(0ms), std::string("\xD2\x04\x00\x00", 4));
  EXPECT_EQ(commands.Receive(0ms), std::nullopt);
  EXPECT_EQ(notify_.Receive(0ms), std::nullopt) << "a second start never comes up";
}

TEST_F(Program, TwoStartsLeaveOneRunningWhichTheStopCommandEndsWithItsDataSaved) {
  WriteSettingsWithRunCount(7);
  auto first = Start();
  ASSERT_TRUE(WaitUntilReady());
  EXPECT_FALSE(InstanceLockFree());

  auto second = Start();
  EXPECT_TRUE(ExitedWith(second->Wait(kPatience), 0));
  EXPECT_EQ(first->Wait(0ms), std::nullopt) << "the first keeps running";

  ASSERT_TRUE(platform::localsock::SendDatagram(platform::localsock::kCommandPort, std::string("\xBA\x08\x00\x00", 4)));
  EXPECT_TRUE(ExitedWith(first->Wait(kPatience), 0));
  EXPECT_EQ(SavedRunCount(), 8u);
  EXPECT_TRUE(InstanceLockFree());
  EXPECT_FALSE(fs::exists(folders_.data() / "Corvel.dmp"));
}

TEST_F(Program, SigtermSavesTheDataAndEndsTheProgramNormally) {
  WriteSettingsWithRunCount(41);
  auto program = Start();
  ASSERT_TRUE(WaitUntilReady());

  program->Signal(SIGTERM);
  EXPECT_TRUE(ExitedWith(program->Wait(kPatience), 0));
  EXPECT_EQ(SavedRunCount(), 42u);
  EXPECT_TRUE(InstanceLockFree());
}

TEST_F(Program, AFreshStartWritesTheSettingsOfTheFirstRun) {
  auto program = Start();
  ASSERT_TRUE(WaitUntilReady());
  program->Signal(SIGINT);
  EXPECT_TRUE(ExitedWith(program->Wait(kPatience), 0));
  EXPECT_EQ(SavedRunCount(), 0u);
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
  ASSERT_TRUE(WaitUntilReady());
  program->Signal(SIGTERM);
  EXPECT_TRUE(ExitedWith(program->Wait(kPatience), 0));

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
  ASSERT_TRUE(WaitUntilReady());
  ASSERT_TRUE(server.waitFor(4, 1, std::chrono::seconds(60))) << "the stored account never signed in";
  ASSERT_EQ(server.control("message 77 0 0 0 0 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0 0 0 0 " +
                           std::string("3132333435363738") + "4e657773206f662074686520646179"),
            "OK");
  ChildProcess box({xdotool->string(), "search", "--sync", "--name", "^News$"}, {"DISPLAY=" + display.display()});
  ASSERT_TRUE(ExitedWith(box.Wait(kPatience), 0)) << "the news box never opened";

  program->Signal(SIGTERM);
  EXPECT_TRUE(ExitedWith(program->Wait(std::chrono::seconds(10)), 0)) << "the program did not end within 10 s";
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
  // The next line, or nullopt when none came within the patience.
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
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int read_ = -1;
  std::string buffer_;
};

std::string PhoneSim(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{(lindro::test::DistDir() / "lindro-phonesim").string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::string output;
  lindro::test::RunProcess(argv, &output);
  return output;
}

// Whether the simulated adapter's state report lists command 38 among those it received.
bool AdapterTaken(const std::string& state) {
  const auto line = state.find("commands:");
  if (line == std::string::npos) return false;
  std::istringstream commands(state.substr(line + 9, state.find('\n', line) - line - 9));
  for (std::string command; commands >> command;)
    if (command == "38") return true;
  return false;
}

// Reads an observer's events as they come until the wanted one; the events passed over, and
// whether it came.
testing::AssertionResult EventComes(PipedProgram& observer, const std::string& wanted) {
  std::string passed;
  while (std::optional<std::string> line = observer.Line()) {
    if (*line == wanted) return testing::AssertionSuccess();
    passed += *line + "; ";
  }
  return testing::AssertionFailure() << wanted << " did not come after: " << passed;
}

TEST_F(Program, OtherProgramsDriveThePhoneAndHearItsEventsThroughTheIntegrationLibrary) {
  for (const char* client : {LINDRO_API_CLIENT_NARROW, LINDRO_API_CLIENT_WIDE}) {
    SCOPED_TRACE(client);
    auto program = Start();
    ASSERT_TRUE(WaitUntilReady());
    PipedProgram observer({client, "observe", "follow", "60"}, {});
    ASSERT_EQ(observer.Line(), "observe 0");
    PhoneSim({"ring", "5551234", "Alice", "2"});
    // The call is reported before and after its caller ID; a caller without a card sends "".
    EXPECT_TRUE(EventComes(observer, "event 3 onIncomingPhoneCall|5551234|\"\""));
    PhoneSim({"lift"});
    EXPECT_TRUE(EventComes(observer, "event 1 onHookOff"));
    PhoneSim({"replace"});
    EXPECT_TRUE(EventComes(observer, "event 1 onHangUp"));

    std::string output;
    EXPECT_EQ(lindro::test::RunProcess({client, "dial", "Bob", "5557788"}, &output), 0);
    EXPECT_EQ(output, "dial 0\n");
    std::string state;
    for (int i = 0; i < 600 && state.find("dialled: 5557788") == std::string::npos; ++i) {
      PhoneSim({"wait", "50"});
      state = PhoneSim({"state"});
    }
    EXPECT_NE(state.find("dialled: 5557788"), std::string::npos) << state;
    PhoneSim({"hangup"});
    EXPECT_TRUE(EventComes(observer, "event 1 onBusy"));
    EXPECT_TRUE(EventComes(observer, "event 1 onHangUp"));
    program->Signal(SIGTERM);
    EXPECT_TRUE(ExitedWith(program->Wait(kPatience), 0));
  }
}

// With no program running, the first dial starts it from the program folder, and the number is
// dialled once the adapter is there.
TEST_F(Program, TheFirstDialStartsTheProgramAndTheNumberIsDialled) {
  std::string output;
  EXPECT_EQ(lindro::test::RunProcess({LINDRO_API_CLIENT_NARROW, "dial", "Bob", "5557788"}, &output), 0);
  EXPECT_EQ(output, "dial 0\n");
  std::string state;
  for (int i = 0; i < 600 && state.find("dialled: 5557788") == std::string::npos; ++i) {
    PhoneSim({"wait", "50"});
    state = PhoneSim({"state"});
  }
  EXPECT_NE(state.find("dialled: 5557788"), std::string::npos) << state;
  ASSERT_TRUE(platform::localsock::SendDatagram(platform::localsock::kCommandPort, std::string("\xBA\x08\x00\x00", 4)));
  // The program is not this test's child: it is gone once its single-instance lock is free.
  for (int i = 0; i < 600 && !InstanceLockFree(); ++i) PhoneSim({"wait", "50"});
  EXPECT_TRUE(InstanceLockFree());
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
  ASSERT_TRUE(WaitUntilReady());
  // The program has taken the adapter once its driver sent command 38, as it does on the attach.
  std::string state;
  for (int i = 0; i < 600 && !AdapterTaken(state); ++i) {
    PhoneSim({"wait", "50"});
    state = PhoneSim({"state"});
  }
  ASSERT_TRUE(AdapterTaken(state)) << state;
  PhoneSim({"ring", "5551234", "Alice", "2"});
  for (int i = 0; i < 600 && state.find("caller id:") == std::string::npos; ++i) {
    PhoneSim({"wait", "50"});
    state = PhoneSim({"state"});
  }
  PhoneSim({"lift"});
  // Three seconds of the call, on the simulated adapter's real clock.
  for (int i = 0; i < 60; ++i) PhoneSim({"wait", "50"});

  program->Signal(SIGTERM);
  EXPECT_TRUE(ExitedWith(program->Wait(kPatience), 0));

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
  ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), peer.string(), "length", recordings[0].string()},
                                     &measured),
            0);
  std::istringstream in(measured);
  double frames = 0, rate = 0;
  in >> frames >> rate;
  ASSERT_GT(rate, 0);
  EXPECT_NEAR(frames / rate, duration, 1.5) << recordings[0];
}

}  // namespace

// The built program under a flood of incoming SMS from the gateway simulator: it takes from the
// gateway no faster than it stores (its memory stays flat and the gateway keeps the rest), its
// window answers throughout, and SIGTERM ends it with every message it took stored,
// each index entry with its text file.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/settings.h"
#include "fakes/fake_server_process.h"
#include "fakes/script_server_process.h"
#include "platform/ddelite/ddelite.h"
#include "platform/ini/ini.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "support/wait.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lindro::test::ChildProcess;

namespace {

constexpr auto kPatience = 60s;

long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// One count of the simulator's state ("delivered": taken by a client; "waiting": not yet).
uint64_t SimCount(lindro::test::ScriptServerProcess& sim, const std::string& name) {
  uint64_t value = UINT64_MAX;
  for (std::string line = sim.control("state"); line != "END"; line = sim.readLine())
    if (line.rfind(name + " ", 0) == 0) value = std::stoull(line.substr(name.size() + 1));
  return value;
}

// Whether the program's GUI thread opens a DDE conversation and answers a command. The deadline
// guards against a window frozen while it stores the flood: far above what a busy machine takes.
bool Answers() {
  namespace dde = platform::ddelite;
  std::error_code error;
  const auto conversation =
      dde::Conversation::Connect(dde::kProgramService, dde::kProgramTopic, error, lindro::test::kEventDeadline);
  return conversation && conversation->Execute("[unsubscribe()]", lindro::test::kEventDeadline).ok();
}

class SmsFlood : public testing::Test {
 protected:
  SmsFlood() {
    notify_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, notifyPath_.c_str(), sizeof address.sun_path - 1);
    if (notify_ < 0 || ::bind(notify_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot bind " + notifyPath_.string());
  }
  ~SmsFlood() override { ::close(notify_); }

  // Waits for the program's READY=1 on the notify socket.
  bool Ready(ChildProcess& program) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline && !program.Wait(0ms)) {
      pollfd fd{notify_, POLLIN, 0};
      if (::poll(&fd, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::recv(notify_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0 && std::string(buffer, static_cast<size_t>(n)).find("READY=1") != std::string::npos) return true;
    }
    return false;
  }

  lindro::test::IsolatedFolders folders_;
  lindro::test::TempDir scratch_;
  fs::path notifyPath_ = scratch_.path() / "notify";
  int notify_ = -1;
};

TEST_F(SmsFlood, TheProgramTakesOnlyWhatItStoresAnswersThroughoutAndEndsOnSigtermWithAllItTookStored) {
  lindro::test::ScriptServerProcess sim(
      {(lindro::test::DistDir() / "lindro-smssim").string(), "serve", "--port", "0", "--key", "secret"},
      "SMS gateway simulator");
  lindro::test::FakeServerProcess server;
  ASSERT_EQ(server.control("account 10001 secret"), "OK");
  ASSERT_EQ(server.control("smc 127.0.0.1 " + std::to_string(sim.port()) + " secret 21 1"), "OK");
  fs::create_directories(folders_.data());
  const fs::path funcCfg = folders_.data() / "FuncCfg.ini";
  fs::copy_file(lindro::test::DistDir() / "FuncCfg.ini", funcCfg);
  ASSERT_TRUE(platform::ini::WriteString(funcCfg, L"Functions", L"ServerIPAddress", L"127.0.0.1"));
  ASSERT_TRUE(platform::ini::WriteString(funcCfg, L"Functions", L"ServerPort", std::to_wstring(server.port())));
  {
    SettingsRecord record;
    record.sp_dwruncount = 5;
    record.sp_lastloginuser = L"10001";
    record.sp_lastpassword = L"secret";
    record.sp_userautologin = true;
    std::ofstream out(folders_.data() / "SettingsU.DAT", std::ios::binary);
    ASSERT_TRUE(record.SaveToArchive(out, 65001));
  }

  ChildProcess program({(lindro::test::DistDir() / "LindroU").string()},
                       {"QT_QPA_PLATFORM=offscreen", "NOTIFY_SOCKET=" + notifyPath_.string()},
                       lindro::test::ErrorOutput::kKept);
  ASSERT_TRUE(Ready(program)) << "the program did not start";
  ASSERT_TRUE(lindro::test::WaitUntil(
      "the program's gateway connection", kPatience, [&] { return SimCount(sim, "clients"); },
      [](uint64_t clients) { return clients == 1; }));
  const long before = ResidentKiB(program.pid());

  // Far more than the program may hold: a copy of it would be 56 MB.
  constexpr uint64_t kFlood = 200000;
  ASSERT_EQ(sim.control("deliver 13900139000 flood " + std::to_string(kFlood)), "OK");
  long most = before;
  int answers = 0;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // Until the program has stored enough to take well past its first inbox, and answered a while.
  for (uint64_t taken = 0; taken < 3000 || answers < 10;) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program took " << taken << " messages";
    ASSERT_TRUE(Answers()) << "the window did not answer within " << lindro::test::Seconds(lindro::test::kEventDeadline)
                           << ", after " << answers << " answers";
    ++answers;
    most = std::max(most, ResidentKiB(program.pid()));
    taken = SimCount(sim, "delivered");
    EXPECT_LT(taken, kFlood);
  }
  EXPECT_LT(most - before, 24 * 1024) << "KiB the program grew by";

  program.Signal(SIGTERM);
  ASSERT_TRUE(lindro::test::EndsWith(program, 0, kPatience));
  ASSERT_TRUE(lindro::test::WaitUntil(
      "the program to leave the simulator", kPatience, [&] { return SimCount(sim, "clients"); },
      [](uint64_t clients) { return clients == 0; }));
  const uint64_t taken = SimCount(sim, "delivered");
  EXPECT_EQ(SimCount(sim, "waiting"), kFlood - taken) << "the gateway keeps what was not taken";

  // Every message taken, in order, each index entry with its text file.
  const fs::path folder = folders_.data() / "ShortMsg";
  const std::string index = lindro::test::ReadFileBytes(folder / "ShortMsg.DAT");
  ASSERT_GE(index.size(), 8u);
  uint32_t count = 0;
  std::memcpy(&count, index.data(), 4);
  ASSERT_EQ(count, taken);
  ASSERT_EQ(index.size(), 8u + 24u * count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id = 0;
    std::memcpy(&id, index.data() + 8 + 24 * i + 8, 4);
    char name[16];
    std::snprintf(name, sizeof name, "%08u.TXT", id);
    ASSERT_TRUE(fs::exists(folder / name)) << "index entry " << i << " has no text file " << name;
    const std::string body = lindro::test::ReadFileBytes(folder / name);
    const std::string text = "TXT:flood " + std::to_string(i + 1);
    ASSERT_EQ(body.substr(body.size() - std::min(body.size(), text.size() + 1)), "\n" + text) << name;
  }
}

}  // namespace

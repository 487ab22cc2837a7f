#include "server_fixture.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

extern char** environ;

namespace fs = std::filesystem;

namespace lindro::test {
namespace {

fs::path LogPath(const IsolatedFolders& folders) { return folders.runtime().parent_path() / "server.log"; }

}  // namespace

std::string ServerFixture::ServerProgram() { return LINDRO_TEST_DDE_SERVER; }

ServerFixture::ServerFixture()
    : logVariable_("LINDRO_TEST_SERVER_LOG", LogPath(folders_).string()),
      programVariable_("LINDRO_PROGRAM", ServerProgram()) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed and the copy stops one byte short, so the path stays null-terminated.
  std::strncpy(address.sun_path, LogPath(folders_).c_str(), sizeof address.sun_path - 1);
  log_.Reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (::bind(log_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    ADD_FAILURE() << "cannot bind the report socket: " << std::strerror(errno);
  stopReading_.Reset(::eventfd(0, EFD_CLOEXEC));
  // Started last, because the thread polls both descriptors from its first moment.
  reader_ = std::thread([this] { ReadReports(); });
}

ServerFixture::~ServerFixture() {
  while (!servers_.empty()) KillServer(servers_.back());
  // An eventfd takes writes of eight bytes; this one wakes the reader out of its endless poll so
  // that join can return.
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(stopReading_.get(), &one, sizeof one);
  reader_.join();
}

void ServerFixture::ReadReports() {
  char buffer[8192];
  for (;;) {
    pollfd fds[2] = {{log_.get(), POLLIN, 0}, {stopReading_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Checked before the socket, so stopping wins over reports still unread.
    if (fds[1].revents) return;
    ssize_t n = ::recv(log_.get(), buffer, sizeof buffer, 0);
    // Empty datagrams are skipped too, so an empty string from NextReport always means that the
    // wait timed out.
    if (n <= 0) continue;
    std::lock_guard lock(mutex_);
    reports_.emplace_back(buffer, static_cast<std::size_t>(n));
    arrived_.notify_all();
  }
}

pid_t ServerFixture::StartServer() {
  std::string program = ServerProgram();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return -1;
  }
  std::string ready = WaitForReport("ready ");
  EXPECT_EQ(ready, "ready " + std::to_string(pid));
  return pid;
}

void ServerFixture::KillServer(pid_t pid) {
  if (pid <= 0) return;
  // The destructor loops until servers_ is empty, so the entry has to go here.
  std::erase(servers_, pid);
  ::kill(pid, SIGKILL);
  // A server the library started may have been collected by it already.
  ::waitpid(pid, nullptr, 0);
}

std::string ServerFixture::NextReport() {
  std::unique_lock lock(mutex_);
  if (!arrived_.wait_for(lock, lindro::test::kEventDeadline, [this] { return !reports_.empty(); })) return {};
  std::string report = std::move(reports_.front());
  reports_.pop_front();
  // "ready 4711" gives 4711: the prefix is six characters long.
  if (report.rfind("ready ", 0) == 0) servers_.push_back(std::stoi(report.substr(6)));
  return report;
}

// Reports that don't match are taken and lost. The deadline starts afresh for each report, and an
// empty result means none came in time.
std::string ServerFixture::WaitForReport(std::string_view prefix) {
  for (;;) {
    std::string report = NextReport();
    if (report.empty() || report.rfind(prefix, 0) == 0) return report;
  }
}

std::vector<std::string> ServerFixture::ArrivedReports() {
  std::vector<std::string> reports;
  for (;;) {
    {
      // The lock ends before NextReport, which takes the same non-recursive mutex itself.
      std::lock_guard lock(mutex_);
      if (reports_.empty()) return reports;
    }
    reports.push_back(NextReport());
  }
}

std::vector<std::string> ServerFixture::TempFiles() const {
  std::vector<std::string> files;
  std::error_code ec;
  // With the error code, a missing folder gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(folders_.runtime() / "tmp", ec))
    files.push_back(entry.path().filename().string());
  return files;
}

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Unsigned, so that bytes from 0x80 up give valid indexes: 0xef becomes "ef".
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

}  // namespace lindro::test

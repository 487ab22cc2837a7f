#include "app/termination.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace termination {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_requests{0};
std::atomic<int> g_writeFd{-1};
int g_readFd = -1;

void OnSignal(int signal) {
  const int savedErrno = errno;
  if (g_requests.fetch_add(1) > 0) {
    // Asked again while the first request is under way: end now.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    raise(signal);
    errno = savedErrno;
    return;
  }
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] ssize_t written = write(g_writeFd.load(), &byte, 1);
  errno = savedErrno;
}

}  // namespace

bool Install() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_readFd = fds[0];
    g_writeFd.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
    installed = true;
  });
  return installed;
}

int ReadFd() { return g_readFd; }

bool Requested() { return g_requests.load() > 0; }

void Drain() {
  if (g_readFd < 0) return;
  char buffer[64];
  while (read(g_readFd, buffer, sizeof buffer) > 0) {
  }
}

bool WaitFor(std::chrono::milliseconds duration) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + duration;
  for (;;) {
    if (Requested()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return true;
    pollfd fd{g_readFd, POLLIN, 0};
    // Without the pipe, poll just sleeps.
    poll(g_readFd >= 0 ? &fd : nullptr, g_readFd >= 0 ? 1 : 0, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
  }
}

}  // namespace termination

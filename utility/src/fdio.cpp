/*
 * Writes to a descriptor and waits for one without the side effects of signals: a broken pipe
 * comes back as an error, and an interrupted wait resumes. The two functions share no state.
 */
#include "fdio.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace duvoz::detail {

ssize_t WriteNoSignal(int fd, const void* data, std::size_t size) {
  ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
  if (n >= 0 || errno != ENOTSOCK) return n;

  sigset_t pipeOnly, previous, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigpending(&pending);
  // A SIGPIPE that was waiting before the call is not from this write and must stay pending, so it
  // is not taken back below.
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  n = ::write(fd, data, size);
  const int error = errno;
  if (n < 0 && error == EPIPE && !alreadyPending) {
    // Take back the signal this write raised, so that it is not delivered once unblocked.
    const struct timespec noWait = {0, 0};
    while (sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // The signal calls above may have changed errno; the caller needs the one from write.
  errno = error;
  return n;
}

bool WaitReady(int fd, bool forWrite, int ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms > 0 ? ms : 0);
  pollfd entry{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
  int wait = ms < 0 ? -1 : ms;
  for (;;) {
    int n = ::poll(&entry, 1, wait);
    if (n > 0) {
      const short ready = forWrite ? (POLLOUT | POLLERR) : (POLLIN | POLLHUP | POLLERR);
      return (entry.revents & ready) != 0;
    }
    if (n == 0 || errno != EINTR) return false;
    if (ms > 0) {
      // Rounded up, so 0.4 ms left waits 1 ms more instead of ending before the deadline.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
  }
}

}  // namespace duvoz::detail

// The one write-all loop of the program (WriteAll on files and pipes, SendAll on sockets): every
// byte arrives in order through short writes and signals, and a failure is reported with its
// cause, never by a signal that ends the process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths/file_io.h"

namespace pp = platform::paths;

namespace {

// ---- the loop over a scripted write call ----

// What one call of the fake write does: take `result` bytes (at most what it is offered), or fail
// with `error` when result is -1.
struct Step {
  ssize_t result;
  int error = 0;
};

struct TransferCase {
  const char* name;
  std::string payload;
  std::vector<Step> steps;
  bool ok;
  int error;  // errno after a failure
  // Where each call was offered the bytes, as offsets into the payload.
  std::vector<size_t> offered;
};

class TransferAllTest : public ::testing::TestWithParam<TransferCase> {};

TEST_P(TransferAllTest, GoesOnAfterShortWritesAndInterruptionsOnly) {
  const TransferCase& c = GetParam();
  std::string taken;
  std::vector<size_t> offered;
  size_t call = 0;
  auto step = [&](const char* bytes, size_t size) -> ssize_t {
    offered.push_back(static_cast<size_t>(bytes - c.payload.data()));
    EXPECT_EQ(offered.back() + size, c.payload.size()) << "the call is offered every byte not yet taken";
    if (call >= c.steps.size()) {
      ADD_FAILURE() << "called again after the script ended";
      errno = EBADF;
      return -1;
    }
    const Step& s = c.steps[call++];
    if (s.result < 0) {
      errno = s.error;
      return -1;
    }
    const size_t n = std::min(static_cast<size_t>(s.result), size);
    taken.append(bytes, n);
    return static_cast<ssize_t>(n);
  };
  errno = 0;
  const bool ok = pp::TransferAll(step, c.payload.data(), c.payload.size());
  const int error = errno;
  EXPECT_EQ(ok, c.ok);
  if (!c.ok) {
    EXPECT_EQ(error, c.error) << std::strerror(error);
  }
  EXPECT_EQ(call, c.steps.size()) << "every scripted call is made, and no more";
  EXPECT_EQ(offered, c.offered);
  EXPECT_EQ(taken, c.payload.substr(0, taken.size())) << "the bytes go in order";
  if (c.ok) {
    EXPECT_EQ(taken, c.payload);
  }
}

INSTANTIATE_TEST_SUITE_P(
    FakeWrite, TransferAllTest,
    ::testing::Values(
        TransferCase{"WholeAtOnce", "0123456789", {{10}}, true, 0, {0}},
        TransferCase{"ShortWrites", "0123456789", {{3}, {4}, {3}}, true, 0, {0, 3, 7}},
        TransferCase{
            "Interrupted", "0123456789", {{-1, EINTR}, {5}, {-1, EINTR}, {-1, EINTR}, {5}}, true, 0, {0, 0, 5, 5, 5}},
        TransferCase{"NothingToWrite", "", {}, true, 0, {}},
        // A non-blocking descriptor that is full is the caller's to handle: it is not spun on.
        TransferCase{"WouldBlock", "0123456789", {{4}, {-1, EAGAIN}}, false, EAGAIN, {0, 4}},
        TransferCase{"PeerGone", "0123456789", {{-1, EPIPE}}, false, EPIPE, {0}},
        TransferCase{"DiskFullAfterSome", "0123456789", {{6}, {-1, ENOSPC}}, false, ENOSPC, {0, 6}},
        // Nothing taken and no error would loop for ever.
        TransferCase{"TakesNothing", "0123456789", {{2}, {0}}, false, EIO, {0, 2}}),
    [](const ::testing::TestParamInfo<TransferCase>& info) { return std::string(info.param.name); });

// ---- the real calls ----

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

enum class Peer { kPipe, kSocket };

struct RealCase {
  const char* name;
  Peer peer;
  std::function<bool(int fd, const std::string& bytes)> transfer;
};

// A descriptor pair: [0] read end, [1] write end.
struct Ends {
  int fd[2] = {-1, -1};
  explicit Ends(Peer peer) {
    if (peer == Peer::kPipe) {
      EXPECT_EQ(::pipe2(fd, O_CLOEXEC), 0);
    } else {
      EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0);
      const int small = 8192;  // many short writes
      ::setsockopt(fd[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
      ::setsockopt(fd[0], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
  }
  ~Ends() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  void Close(int which) {
    ::close(fd[which]);
    fd[which] = -1;
  }
};

std::atomic<int> g_signals{0};
void CountSignal(int) { g_signals.fetch_add(1, std::memory_order_relaxed); }

// A handler for SIGUSR1 without SA_RESTART, so that a blocked write comes back short or with
// EINTR; the process's own handler comes back after the test.
class InterruptedWrites : public ::testing::TestWithParam<RealCase> {
 protected:
  void SetUp() override {
    struct sigaction action {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous_), 0);
    g_signals = 0;
  }
  void TearDown() override { ::sigaction(SIGUSR1, &previous_, nullptr); }

 private:
  struct sigaction previous_ {};
};

// Whether the thread sleeps in the kernel (blocked in its write or wait); false once `done`.
bool WaitUntilAsleep(pid_t tid, const std::atomic<bool>& done) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/stat";
  while (!done) {
    std::ifstream stat(path);
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S') return true;
    std::this_thread::yield();
  }
  return false;
}

TEST_P(InterruptedWrites, EveryByteArrivesInOrderThroughSignals) {
  const RealCase& c = GetParam();
  Ends ends(c.peer);
  const std::string payload = Pattern(1 << 20);
  std::atomic<pid_t> tid{0};
  std::atomic<bool> done{false};
  bool ok = false;
  int error = 0;
  std::thread writer([&] {
    tid = static_cast<pid_t>(::syscall(SYS_gettid));
    ok = c.transfer(ends.fd[1], payload);
    error = errno;
    done = true;
    // A writer that gave up ends the reader's wait.
    ends.Close(1);
  });
  while (tid == 0) std::this_thread::yield();

  // Each round: the writer is held up by a full pipe or socket; a signal breaks into its call
  // (which comes back short, having written some), and another into the next call (which comes
  // back with EINTR, having written nothing); then the reader makes room.
  std::string received;
  int sent = 0;
  char buffer[16384];
  while (received.size() < payload.size()) {
    for (int i = 0; i < 2 && WaitUntilAsleep(tid, done); ++i) {
      ::pthread_kill(writer.native_handle(), SIGUSR1);
      ++sent;
    }
    const ssize_t n = ::read(ends.fd[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  writer.join();
  EXPECT_TRUE(ok) << std::strerror(error);
  EXPECT_EQ(received.size(), payload.size());
  EXPECT_TRUE(received == payload) << "the bytes arrive in order, none twice";
  // The writer was really interrupted, many times over.
  EXPECT_GE(g_signals.load(), 10);
  EXPECT_LE(g_signals.load(), sent);
}

const std::vector<RealCase>& RealCases() {
  static const std::vector<RealCase> cases = {
      {"WriteAllToPipe", Peer::kPipe, [](int fd, const std::string& b) { return pp::WriteAll(fd, b); }},
      {"WriteAllToSocket", Peer::kSocket, [](int fd, const std::string& b) { return pp::WriteAll(fd, b); }},
      {"SendAll", Peer::kSocket, [](int fd, const std::string& b) { return pp::SendAll(fd, b); }},
      {"SendAllWithTimeout", Peer::kSocket,
       [](int fd, const std::string& b) { return pp::SendAll(fd, b.data(), b.size(), std::chrono::seconds(30)); }},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(RealPeers, InterruptedWrites, ::testing::ValuesIn(RealCases()),
                         [](const ::testing::TestParamInfo<RealCase>& info) { return std::string(info.param.name); });

// ---- sockets: a peer that went, a peer that does not read ----

// Runs `send` with SIGPIPE held back in this thread; true when it raised SIGPIPE (which, not held
// back, would end the process). The signal is taken back either way.
bool RaisesSigpipe(const std::function<void()>& send) {
  sigset_t pipeOnly, previous, pending;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  send();
  sigpending(&pending);
  const bool raised = sigismember(&pending, SIGPIPE) == 1;
  if (raised) {
    const timespec noWait{0, 0};
    ::sigtimedwait(&pipeOnly, nullptr, &noWait);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return raised;
}

struct SendCase {
  const char* name;
  std::function<bool(int fd, const std::string& bytes)> send;
};

class SendToSocket : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendToSocket, APeerThatWentIsAnErrorNotASignal) {
  Ends ends(Peer::kSocket);
  ends.Close(0);
  bool ok = true;
  int error = 0;
  EXPECT_FALSE(RaisesSigpipe([&] {
    ok = GetParam().send(ends.fd[1], "hello");
    error = errno;
  }));
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, EPIPE) << std::strerror(error);
}

INSTANTIATE_TEST_SUITE_P(Sends, SendToSocket,
                         ::testing::Values(SendCase{"SendAll",
                                                    [](int fd, const std::string& b) { return pp::SendAll(fd, b); }},
                                           SendCase{"SendAllWithTimeout",
                                                    [](int fd, const std::string& b) {
                                                      return pp::SendAll(fd, b.data(), b.size(),
                                                                         std::chrono::seconds(30));
                                                    }}),
                         [](const ::testing::TestParamInfo<SendCase>& info) { return std::string(info.param.name); });

TEST(SendAll, APeerThatDoesNotReadEndsInTheCallersWay) {
  const std::string payload = Pattern(4 << 20);  // far more than the socket holds
  {
    // Without a time-out a full non-blocking socket fails at once, as a blocking caller expects.
    Ends ends(Peer::kSocket);
    ASSERT_EQ(::fcntl(ends.fd[1], F_SETFL, O_NONBLOCK), 0);
    errno = 0;
    const bool sent = pp::SendAll(ends.fd[1], payload);
    const int error = errno;
    EXPECT_FALSE(sent);
    EXPECT_TRUE(error == EAGAIN || error == EWOULDBLOCK) << std::strerror(error);
  }
  for (const bool blocking : {true, false}) {
    // With one, the socket's mode does not matter: it waits that long for room, then gives up.
    Ends ends(Peer::kSocket);
    if (!blocking) {
      ASSERT_EQ(::fcntl(ends.fd[1], F_SETFL, O_NONBLOCK), 0);
    }
    errno = 0;
    const bool sent = pp::SendAll(ends.fd[1], payload.data(), payload.size(), std::chrono::milliseconds(0));
    const int error = errno;
    EXPECT_FALSE(sent);
    EXPECT_EQ(error, ETIMEDOUT) << std::strerror(error) << (blocking ? " (blocking)" : " (non-blocking)");
    // What went before the time-out went whole and in order.
    std::string received;
    char buffer[16384];
    ssize_t n;
    while ((n = ::recv(ends.fd[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) received.append(buffer, n);
    EXPECT_GT(received.size(), 0u);
    EXPECT_TRUE(received == payload.substr(0, received.size()));
  }
}

}  // namespace

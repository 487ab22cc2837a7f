/*
 * Checks how a poller turns descriptor readiness into handler calls, how another thread wakes it,
 * and how failed waits are reported. The dispatch tests register a LoggingEventer on one end of a
 * Pair, send from the other end, run a wait and compare the logged calls with the expected list.
 * Results set on the eventer beforehand decide whether onClose follows a handler. ScriptedImp
 * replaces the select-based implementation where a wait must fail or an event must lack its
 * eventer. The log accumulates, so it is cleared between steps that compare it.
 */
#include "duvoz/poller.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "duvoz/exception.h"
#include "duvoz/socket.h"

namespace {

using duvoz::Eventer;
using duvoz::Poller;
using duvoz::PollerImp;
using duvoz::PollEvent;
using duvoz::SelectPollerImp;

// Logs every handler call as "<name>:<fd>" and answers with the results it was given.
class LoggingEventer : public Eventer {
 public:
  // The log is held by reference and must outlive the eventer; several eventers can share one log,
  // which then shows the order of calls across them.
  LoggingEventer(std::vector<std::string>& log, int fd) : log_(log), fd_(fd) {}
  int getHandle() const override { return fd_; }
  int onClose(int fd) override { return note("close", fd, closeResult); }
  int onRead(int fd) override {
    // Select keeps reporting a descriptor as long as unread bytes wait, so the input is emptied
    // here to make the next wait quiet. MSG_DONTWAIT ends the loop when nothing is left. Tests
    // that pass a made-up descriptor number switch this off.
    if (drain) {
      char buffer[256];
      while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
      }
    }
    // Runs in the middle of a dispatch, which lets a test change registrations while other events
    // of the same wait are still pending.
    if (onReadHook) onReadHook();
    return note("read", fd, readResult);
  }
  int onWrite(int fd) override { return note("write", fd, writeResult); }
  int onTimeout(int& fd) override {
    // The incoming descriptor is logged before it is overwritten, because fd is a reference
    // through which the handler names the descriptor to close.
    note("timeout", fd, timeoutResult);
    fd = timeoutFd;
    return timeoutResult;
  }
  int onError(int fd) override { return note("error", fd, errorResult); }

  int closeResult = 0, readResult = 0, writeResult = 0, timeoutResult = 0, errorResult = 0;
  int timeoutFd = 0;
  bool drain = true;
  std::function<void()> onReadHook;

 private:
  int note(const char* what, int fd, int result) {
    log_.push_back(std::string(what) + ":" + std::to_string(fd));
    return result;
  }
  std::vector<std::string>& log_;
  int fd_;
};

class Pair {
 public:
  Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0); }
  ~Pair() {
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  int local() const { return fds_[0]; }
  int peer() const { return fds_[1]; }
  void send(const std::string& bytes) { EXPECT_EQ(::write(fds_[1], bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
  // Moves the local end to the lowest free descriptor at or above minimum.
  void moveLocal(int minimum) {
    int moved = ::fcntl(fds_[0], F_DUPFD_CLOEXEC, minimum);
    // A failed assertion returns from this function before the old descriptor is closed, so
    // fds_[0] remains usable.
    ASSERT_GE(moved, minimum);
    ::close(fds_[0]);
    fds_[0] = moved;
  }

 private:
  int fds_[2] = {-1, -1};
};

// Gives tests the wake-up pipe.
class TestPoller : public Poller {
 public:
  explicit TestPoller(PollerImp* imp) : Poller(imp) {}
  int wakeReadEnd() const { return wakeup_ ? wakeup_->getHandle() : -1; }
};

// The zero timeout only asks for the present state. A hang-up or an error would also count, since
// poll reports those without being asked.
bool Readable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) == 1;
}

TEST(PollerTest, WritableIsHandledBeforeReadable) {
  Pair pair;
  std::vector<std::string> log;
  LoggingEventer eventer(log, pair.local());
  Poller poller(new SelectPollerImp(pair.local()));
  ASSERT_EQ(poller.addEventer(&eventer, Eventer::READ | Eventer::WRITE), 0);
  pair.send("hello");
  EXPECT_EQ(poller.waitAndDispatchEvents(1000), 0);
  const std::string fd = std::to_string(pair.local());
  EXPECT_EQ(log, (std::vector<std::string>{"write:" + fd, "read:" + fd}));

  // Asking to be closed from onWrite ends the event there.
  log.clear();
  // An idle stream socket is writable at once, so onWrite comes first here too, and its CLOSE_ME
  // keeps onRead from running. "again" therefore stays unread.
  eventer.writeResult = Eventer::CLOSE_ME;
  pair.send("again");
  poller.waitAndDispatchEvents(1000);
  EXPECT_EQ(log, (std::vector<std::string>{"write:" + fd, "close:" + fd}));

  // Interest READ alone: only onRead; once drained, nothing more.
  log.clear();
  // The write result is still CLOSE_ME, but without WRITE interest onWrite isn't called. The
  // single onRead drains both "again" and "x".
  poller.modEventer(&eventer, Eventer::READ);
  pair.send("x");
  poller.waitAndDispatchEvents(1000);
  EXPECT_EQ(log, (std::vector<std::string>{"read:" + fd}));
  log.clear();
  EXPECT_EQ(poller.waitAndDispatchEvents(0), 0);
  EXPECT_TRUE(log.empty());

  // A peer that hangs up makes the descriptor readable, as select reports it.
  eventer.readResult = Eventer::CLOSE_ME;
  ::shutdown(pair.peer(), SHUT_WR);
  poller.waitAndDispatchEvents(1000);
  EXPECT_EQ(log, (std::vector<std::string>{"read:" + fd, "close:" + fd}));
}

TEST(PollerTest, EventsComeInDescriptorOrderAndARemovedEventerGetsNoCall) {
  Pair first, second;
  std::vector<std::string> log;
  const int low = std::min(first.local(), second.local());
  const int high = std::max(first.local(), second.local());
  LoggingEventer a(log, low), b(log, high);
  Poller poller(new SelectPollerImp(low));
  // Registered in the reverse of descriptor order, so the expected log can't come from the order
  // of registration.
  poller.addEventer(&b, Eventer::READ);
  poller.addEventer(&a, Eventer::READ);
  first.send("1");
  second.send("2");
  poller.waitAndDispatchEvents(1000);
  EXPECT_EQ(log, (std::vector<std::string>{"read:" + std::to_string(low), "read:" + std::to_string(high)}));

  log.clear();
  first.send("1");
  second.send("2");
  // Both descriptors are ready in the same wait. The handler of the lower one removes the other
  // eventer, whose pending event must then be dropped rather than delivered to it.
  a.onReadHook = [&] { poller.delEventer(&b); };
  poller.waitAndDispatchEvents(1000);
  EXPECT_EQ(log, (std::vector<std::string>{"read:" + std::to_string(low)}));
}

TEST(PollerTest, ExceptionalDataGoesToOnErrorAlone) {
  // Urgent data needs a TCP connection, so a loopback one replaces the Unix socket pair. Port 0
  // lets the kernel choose a free port, which is asked for afterwards.
  duvoz::ServerSocket server("127.0.0.1", 0, 1);
  duvoz::SocketAddress address;
  int port = 0;
  server.getServerAddress(address, port);
  duvoz::Socket client, accepted;
  client.create(true);
  client.connect(address, port);
  // Waits until the connection is pending, so that the accept below finds it.
  ASSERT_TRUE(server.getServerSocket().canRead(2000));
  ASSERT_EQ(server.accept(accepted), 0);
  ASSERT_EQ(::send(client.getHandle(), "u", 1, MSG_OOB), 1);

  std::vector<std::string> log;
  LoggingEventer eventer(log, accepted.getHandle());
  eventer.drain = false;
  eventer.errorResult = Eventer::CLOSE_ME;
  Poller poller(new SelectPollerImp(accepted.getHandle()));
  // The socket is writable as well, yet onWrite must not appear in the log: the exceptional
  // condition takes the event for itself.
  poller.addEventer(&eventer, Eventer::READ | Eventer::WRITE);
  poller.waitAndDispatchEvents(1000);
  const std::string fd = std::to_string(accepted.getHandle());
  EXPECT_EQ(log, (std::vector<std::string>{"error:" + fd, "close:" + fd}));
  client.close();
  accepted.close();
  server.close();
}

// Drives notifyPollEvent directly with invented events, so no descriptor has to be ready. CLOSE
// overrides the other events, ERROR comes next, and otherwise the order is write, read, timeout.
// Only CLOSE_ME ends the sequence early: a read result of 1 still lets the timeout through.
TEST(PollerTest, NotifyPollEventFollowsTheDispatchRules) {
  struct Case {
    int events;
    int writeResult, readResult, errorResult, timeoutResult;
    std::vector<std::string> expected;
  } cases[] = {
      {Eventer::CLOSE | Eventer::READ | Eventer::WRITE | Eventer::ERROR, 0, 0, 0, 0, {"close:7"}},
      {Eventer::ERROR | Eventer::READ, 0, 0, 0, 0, {"error:7"}},
      {Eventer::ERROR, 0, 0, Eventer::CLOSE_ME, 0, {"error:7", "close:7"}},
      {Eventer::READ | Eventer::WRITE, 0, 0, 0, 0, {"write:7", "read:7"}},
      {Eventer::READ | Eventer::WRITE, Eventer::CLOSE_ME, 0, 0, 0, {"write:7", "close:7"}},
      {Eventer::READ | Eventer::TIMEOUT, 0, Eventer::CLOSE_ME, 0, 0, {"read:7", "close:7"}},
      {Eventer::READ | Eventer::TIMEOUT, 0, 1, 0, 0, {"read:7", "timeout:7"}},
      {Eventer::TIMEOUT, 0, 0, 0, Eventer::CLOSE_ME, {"timeout:7", "close:9"}},
      {Eventer::TIMEOUT, 0, 0, 0, 1, {"timeout:7"}},
      {0, 0, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    LoggingEventer eventer(log, 7);
    eventer.drain = false;
    eventer.writeResult = c.writeResult;
    eventer.readResult = c.readResult;
    eventer.errorResult = c.errorResult;
    eventer.timeoutResult = c.timeoutResult;
    // Differs from the 7 passed in, so the "close:9" case proves that onClose gets the descriptor
    // onTimeout chose.
    eventer.timeoutFd = 9;
    EXPECT_EQ(eventer.notifyPollEvent(7, c.events), 0);
    EXPECT_EQ(log, c.expected) << "events " << c.events;
  }
  // The defaults handle nothing.
  Eventer plain;
  EXPECT_EQ(plain.getHandle(), -1);
  EXPECT_EQ(plain.notifyPollEvent(3, Eventer::READ | Eventer::WRITE | Eventer::TIMEOUT), 0);
}

TEST(PollerTest, WakeUpEndsAWaitFromAnotherThread) {
  TestPoller poller(new SelectPollerImp(0));
  poller.initWakeEventer();
  const int pipe = poller.wakeReadEnd();
  ASSERT_GE(pipe, 0);
  // The thread may run before or after the wait starts. Either order works because the pipe keeps
  // the wake-up until it is read; a lost one would leave the wait below blocked forever.
  std::thread waker([&] { poller.wakeUp(); });
  EXPECT_EQ(poller.waitAndDispatchEvents(-1), 0);
  waker.join();
  EXPECT_FALSE(Readable(pipe));

  // Two wake-ups before a wait: one dispatch empties the pipe.
  poller.wakeUp();
  poller.wakeUp();
  EXPECT_TRUE(Readable(pipe));
  poller.waitAndDispatchEvents(0);
  EXPECT_FALSE(Readable(pipe));

  // A full pipe already holds a wake-up: more calls neither fail nor block.
  const int capacity = ::fcntl(pipe, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  // One call more than the pipe has bytes, so even a single byte per call overfills it. One
  // dispatch then has to empty the whole pipe.
  for (int i = 0; i <= capacity; ++i) poller.wakeUp();
  poller.waitAndDispatchEvents(0);
  EXPECT_FALSE(Readable(pipe));
}

TEST(PollerTest, AWaitWithNothingRegisteredReturnsAfterItsTime) {
  Poller poller(new SelectPollerImp());
  EXPECT_EQ(poller.waitAndDispatchEvents(30), 0);
  EXPECT_EQ(poller.waitForEvents(0), 0);
  PollEvent event{};
  EXPECT_EQ(poller.getNextEvent(event), PollerImp::NO_MORE_EVENTS);
  // No wake-up event: wakeUp does nothing.
  poller.wakeUp();
}

TEST(PollerTest, DescriptorsOutsideTheWindowAreNotWatched) {
  Pair pair;
  std::vector<std::string> log;
  LoggingEventer eventer(log, pair.local());
  // The window covers 64 descriptors from its base, here one above the socket, so the socket falls
  // just below it.
  SelectPollerImp* imp = new SelectPollerImp(pair.local() + 1);
  Poller poller(imp);
  EXPECT_EQ(poller.addEventer(&eventer, Eventer::READ), -1);
  EXPECT_EQ(imp->addEventer(pair.local() + 1 + 64, &eventer, Eventer::READ), -1);
  // Base plus 63 is the last place inside the window, so this refusal is due to the null eventer,
  // whereas base plus 64 above is out of range.
  EXPECT_EQ(imp->addEventer(pair.local() + 1 + 63, nullptr, Eventer::READ), -1);
  pair.send("x");
  poller.waitAndDispatchEvents(0);
  EXPECT_TRUE(log.empty());
}

TEST(PollerTest, AFailedWaitRaisesAResourceError) {
  std::vector<std::string> log;
  // A duplicate can be closed behind the poller's back without touching standard input. Its number
  // stays registered, which makes the wait fail with EBADF.
  int fd = ::dup(0);
  LoggingEventer eventer(log, fd);
  Poller poller(new SelectPollerImp(fd));
  poller.addEventer(&eventer, Eventer::READ);
  ::close(fd);
  try {
    poller.waitAndDispatchEvents(0);
    ADD_FAILURE() << "waited on a closed descriptor";
  } catch (const duvoz::ResourceError& e) {
    EXPECT_EQ(e.getCode(), EBADF);
    EXPECT_STREQ(e.getFile(), "poller");
  }
  poller.delEventer(fd);

  // Without an implementation, adding an eventer returns -1, while waiting and setting up the
  // wake-up pipe throw.
  Poller empty;
  EXPECT_EQ(empty.addEventer(3, &eventer, Eventer::READ), -1);
  EXPECT_THROW(empty.waitAndDispatchEvents(0), duvoz::ResourceError);
  EXPECT_THROW(empty.initWakeEventer(), duvoz::ResourceError);
}

// An implementation whose wait reports what it is told to.
class ScriptedImp : public PollerImp {
 public:
  explicit ScriptedImp(int result) : result_(result) {}
  int addEventer(int, Eventer*, int) override { return 0; }
  int modEventer(int, Eventer*, int) override { return 0; }
  int delEventer(int) override { return 0; }
  int waitForEvents(int) override {
    // A successful wait announces two events, any other result none. getNextEvent counts them
    // down.
    ready_ = result_ == 0 ? 2 : -1;
    return result_;
  }
  int getNextEvent(PollEvent& event) override {
    ++asked;
    if (asked > 2) return NO_MORE_EVENTS;
    --ready_;
    // The first event carries descriptor 1 and no eventer, the second descriptor 2 and the test's
    // eventer.
    event = PollEvent{asked, Eventer::READ, asked == 1 ? nullptr : eventer};
    return 0;
  }
  int getReadyNum() const override { return ready_; }
  int asked = 0;
  Eventer* eventer = nullptr;

 private:
  int result_;
  int ready_ = 0;
};

TEST(PollerTest, AnInterruptedWaitDispatchesNothing) {
  auto* interrupted = new ScriptedImp(-EINTR);
  Poller first(interrupted);
  EXPECT_EQ(first.waitAndDispatchEvents(-1), 0);
  // An interruption counts as an ordinary return of 0, and no event is even asked for. Other
  // negative results become a ResourceError with the positive error number, as -ENOMEM does below.
  EXPECT_EQ(interrupted->asked, 0);

  Poller failing(new ScriptedImp(-ENOMEM));
  try {
    failing.waitAndDispatchEvents(0);
    ADD_FAILURE();
  } catch (const duvoz::ResourceError& e) {
    EXPECT_EQ(e.getCode(), ENOMEM);
  }

  // An event whose eventer is gone is skipped; the next one is dispatched.
  std::vector<std::string> log;
  LoggingEventer eventer(log, 2);
  eventer.drain = false;
  auto* scripted = new ScriptedImp(0);
  scripted->eventer = &eventer;
  Poller poller(scripted);
  poller.waitAndDispatchEvents(0);
  EXPECT_EQ(log, (std::vector<std::string>{"read:2"}));
}

TEST(PollerTest, DescriptorsAbove1023Work) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  // The socket is moved to 1100 or higher, beyond the 1024 descriptors of a standard fd_set. A
  // limit of 1200 leaves room for that.
  const rlim_t needed = 1200;
  const rlimit saved = limit;
  if (limit.rlim_cur < needed) {
    if (limit.rlim_max < needed) GTEST_SKIP() << "the hard descriptor limit is below " << needed;
    limit.rlim_cur = needed;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  {
    // The inner block closes the high descriptors before the saved limit is put back.
    Pair pair;
    pair.moveLocal(1100);
    std::vector<std::string> log;
    LoggingEventer eventer(log, pair.local());
    // The window starts at the high descriptor; the wake-up pipe lies far below it.
    TestPoller poller(new SelectPollerImp(pair.local()));
    poller.initWakeEventer();
    ASSERT_LT(poller.wakeReadEnd(), pair.local());
    poller.addEventer(&eventer, Eventer::READ);
    pair.send("x");
    poller.waitAndDispatchEvents(1000);
    EXPECT_EQ(log, (std::vector<std::string>{"read:" + std::to_string(pair.local())}));

    std::thread waker([&] { poller.wakeUp(); });
    EXPECT_EQ(poller.waitAndDispatchEvents(-1), 0);
    waker.join();

    duvoz::Socket socket(pair.local());
    // The dispatch above drained "x", so nothing is readable until "y" is sent.
    EXPECT_FALSE(socket.canRead(0));
    EXPECT_TRUE(socket.canWrite(0));
    pair.send("y");
    EXPECT_TRUE(socket.canRead(1000));
  }
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST(PollerTest, DestroyingThePollerClosesItsPipe) {
  int pipe = -1;
  {
    TestPoller poller(new SelectPollerImp(0));
    poller.initWakeEventer();
    pipe = poller.wakeReadEnd();
    ASSERT_NE(::fcntl(pipe, F_GETFD), -1);
    EXPECT_NE(::fcntl(pipe, F_GETFL) & O_NONBLOCK, 0);
  }
  // Checked right after the destruction, since the next descriptor opened could get the same
  // number and make a closed pipe look open.
  EXPECT_EQ(::fcntl(pipe, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(DemuxTableTest, ConvertToFdsets) {
  duvoz::DemuxTable table;
  Eventer eventer;
  table.entries[0] = {&eventer, Eventer::READ};
  table.entries[2] = {&eventer, Eventer::WRITE};
  // Interest in CLOSE alone puts the descriptor in the read set, as select shows a hang-up by
  // readability.
  table.entries[5] = {&eventer, Eventer::CLOSE};
  // An entry without an eventer is skipped whatever its interest, so descriptor 19 is not set.
  table.entries[9] = {nullptr, Eventer::READ};
  fd_set readSet, writeSet, exceptionSet;
  FD_ZERO(&readSet);
  FD_ZERO(&writeSet);
  FD_ZERO(&exceptionSet);
  // The result is the highest descriptor entered: base 10 plus index 5 gives 15. An empty table,
  // or one whose descriptors all lie beyond the set, gives 0.
  EXPECT_EQ(table.convertToFdsets(10, &readSet, &writeSet, &exceptionSet), 15);
  EXPECT_TRUE(FD_ISSET(10, &readSet));
  EXPECT_FALSE(FD_ISSET(12, &readSet));
  EXPECT_TRUE(FD_ISSET(12, &writeSet));
  EXPECT_TRUE(FD_ISSET(15, &readSet));
  EXPECT_FALSE(FD_ISSET(15, &writeSet));
  for (int fd : {10, 12, 15}) EXPECT_TRUE(FD_ISSET(fd, &exceptionSet));
  EXPECT_FALSE(FD_ISSET(19, &readSet));

  duvoz::DemuxTable copy = table;
  EXPECT_EQ(copy.entries[2].eventer, &eventer);
  EXPECT_EQ(copy.entries[2].interest, Eventer::WRITE);
  // Descriptors a set can't hold are left out.
  FD_ZERO(&readSet);
  EXPECT_EQ(table.convertToFdsets(FD_SETSIZE, &readSet, &writeSet, &exceptionSet), 0);
  EXPECT_EQ(duvoz::DemuxTable().convertToFdsets(0, &readSet, &writeSet, &exceptionSet), 0);
}

}  // namespace

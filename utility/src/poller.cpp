/*
 * Waits for activity on file descriptors and passes it to the Eventer registered for each. A table
 * holds the eventers for a window of descriptors starting at a base number; every wait builds a
 * fresh poll list from it and reports the outcome in the read, write and exception terms of
 * select. Poller owns the implementation and runs the cycle: waitForEvents first, then
 * getNextEvent until nothing is ready, with notifyPollEvent called for each result. A non-blocking
 * pipe, registered like an eventer but kept outside the table, lets wakeUp end a wait early.
 */
#include "duvoz/poller.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "duvoz/exception.h"

namespace duvoz {
namespace {

constexpr const char* kModule = "poller";

// The conditions select would report for one watched descriptor.
bool InReadSet(const pollfd& entry) {
  // A hang-up or an error counts as readable, because a read would then return at once instead of
  // blocking. It is reported only if reading was asked for.
  return (entry.events & POLLIN) && (entry.revents & (POLLIN | POLLHUP | POLLERR));
}
bool InWriteSet(const pollfd& entry) { return (entry.events & POLLOUT) && (entry.revents & (POLLOUT | POLLERR)); }
bool InExceptionSet(const pollfd& entry) { return (entry.revents & POLLPRI) != 0; }

short PollEvents(int interest) {
  short events = POLLPRI;
  // A CLOSE interest waits for input as well, since a peer's closing shows up as a readable
  // descriptor.
  if (interest & (Eventer::READ | Eventer::CLOSE)) events |= POLLIN;
  if (interest & Eventer::WRITE) events |= POLLOUT;
  return events;
}

}  // namespace

Eventer::~Eventer() = default;

// CLOSE and ERROR end the dispatch. Otherwise writing comes before reading and the time-out last,
// and the first CLOSE_ME stops the rest, so no handler runs for this descriptor after onClose.
// Input skipped because of an ERROR is still pending and shows up in the next wait.
int Eventer::notifyPollEvent(int fd, int events) {
  if (events & CLOSE) {
    onClose(fd);
    return 0;
  }
  if (events & ERROR) {
    if (onError(fd) == CLOSE_ME) onClose(fd);
    return 0;
  }
  if ((events & WRITE) && onWrite(fd) == CLOSE_ME) {
    onClose(fd);
    return 0;
  }
  if ((events & READ) && onRead(fd) == CLOSE_ME) {
    onClose(fd);
    return 0;
  }
  if (events & TIMEOUT) {
    int handle = fd;
    if (onTimeout(handle) == CLOSE_ME) onClose(handle);
  }
  return 0;
}

PollerImp::~PollerImp() = default;

int DemuxTable::convertToFdsets(int base, fd_set* readSet, fd_set* writeSet, fd_set* exceptionSet) const {
  int highest = 0;
  for (int i = 0; i < SIZE; ++i) {
    if (!entries[i].eventer) continue;
    const int fd = base + i;
    // FD_SET beyond its size writes past the set.
    if (fd < 0 || fd >= FD_SETSIZE) continue;
    if (entries[i].interest & (Eventer::READ | Eventer::CLOSE)) FD_SET(fd, readSet);
    if (entries[i].interest & Eventer::WRITE) FD_SET(fd, writeSet);
    FD_SET(fd, exceptionSet);
    highest = std::max(highest, fd);
  }
  return highest;
}

// The entries come out in ascending descriptor order, which the binary search in waitForEvents
// depends on.
int DemuxTable::convertToPollfds(int base, std::vector<pollfd>& fds) const {
  int highest = 0;
  for (int i = 0; i < SIZE; ++i) {
    if (!entries[i].eventer) continue;
    const int fd = base + i;
    if (fd < 0) continue;
    fds.push_back(pollfd{fd, PollEvents(entries[i].interest), 0});
    highest = std::max(highest, fd);
  }
  return highest;
}

SelectPollerImp::SelectPollerImp(int base)
    : base_(base), cursor_(0), highest_(-1), ready_(0), table_(), wakeupFd_(-1), wakeupEventer_(nullptr) {}

SelectPollerImp::~SelectPollerImp() = default;

// Adding a descriptor that is already in the table replaces its eventer and interest.
int SelectPollerImp::addEventer(int fd, Eventer* eventer, int interest) { return modEventer(fd, eventer, interest); }

int SelectPollerImp::modEventer(int fd, Eventer* eventer, int interest) {
  if (!inWindow(fd) || !eventer) return -1;
  table_.entries[fdToIndex(fd)] = {eventer, interest};
  return 0;
}

int SelectPollerImp::delEventer(int fd) {
  // The wake-up descriptor is handled before the window test because it may lie outside the
  // window. The check for fd >= 0 keeps -1 from matching an unset wakeupFd_.
  if (fd >= 0 && fd == wakeupFd_) {
    wakeupFd_ = -1;
    wakeupEventer_ = nullptr;
  }
  if (!inWindow(fd)) return -1;
  table_.entries[fdToIndex(fd)] = {};
  return 0;
}

int SelectPollerImp::addWakeupEventer(int fd, Eventer* eventer) {
  if (fd < 0 || !eventer) return -1;
  wakeupFd_ = fd;
  wakeupEventer_ = eventer;
  return 0;
}

// A table entry takes precedence over the wake-up registration, just as in waitForEvents, which
// then leaves the wake-up entry out and polls the descriptor once.
Eventer* SelectPollerImp::eventerOf(int fd) const {
  if (inWindow(fd) && table_.entries[fdToIndex(fd)].eventer) return table_.entries[fdToIndex(fd)].eventer;
  return fd == wakeupFd_ ? wakeupEventer_ : nullptr;
}

int SelectPollerImp::waitForEvents(int ms) {
  polled_.clear();
  highest_ = table_.convertToPollfds(base_, polled_);
  // The wake-up pipe is watched wherever its descriptor lies.
  if (wakeupEventer_ && !(inWindow(wakeupFd_) && table_.entries[fdToIndex(wakeupFd_)].eventer)) {
    // Inserted in order: with 3 and 9 watched, a wake-up descriptor of 5 goes between them.
    auto at = std::lower_bound(polled_.begin(), polled_.end(), wakeupFd_,
                               [](const pollfd& entry, int fd) { return entry.fd < fd; });
    polled_.insert(at, pollfd{wakeupFd_, POLLIN | POLLPRI, 0});
    highest_ = std::max(highest_, wakeupFd_);
  }
  cursor_ = 0;
  ready_ = 0;
  const int n = ::poll(polled_.data(), polled_.size(), ms < 0 ? -1 : ms);
  if (n < 0) {
    const int error = errno;
    ready_ = -1;
    // With an empty list getNextEvent has no stale results to return after a failed wait.
    polled_.clear();
    return -error;
  }
  for (const pollfd& entry : polled_) {
    // A watched descriptor that was closed fails the whole wait, as it does with select.
    if (entry.revents & POLLNVAL) {
      ready_ = -1;
      polled_.clear();
      return -EBADF;
    }
    // Counts conditions and not descriptors, as select does: one that is both readable and
    // writable adds 2. getNextEvent takes off the same amounts.
    ready_ += InReadSet(entry) + InWriteSet(entry) + InExceptionSet(entry);
  }
  return 0;
}

// The cursor only moves forward, so a descriptor is returned once per wait with all its conditions
// combined.
int SelectPollerImp::getNextEvent(PollEvent& event) {
  while (cursor_ < polled_.size()) {
    const pollfd& entry = polled_[cursor_++];
    int events = 0;
    if (InReadSet(entry)) {
      events |= Eventer::READ;
      --ready_;
    }
    if (InWriteSet(entry)) {
      events |= Eventer::WRITE;
      --ready_;
    }
    if (InExceptionSet(entry)) {
      events |= Eventer::ERROR;
      --ready_;
    }
    if (events) {
      // Looked up now: an eventer removed since the wait comes back as null.
      event = PollEvent{entry.fd, events, eventerOf(entry.fd)};
      return 0;
    }
  }
  return NO_MORE_EVENTS;
}

Poller::WakeupEvent::WakeupEvent(Poller* poller) : poller_(poller), readFd_(-1), writeFd_(-1) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw NativeError(kModule, __LINE__);
  readFd_ = fds[0];
  writeFd_ = fds[1];
  // A small pipe is plenty: one byte is enough to wake up.
  ::fcntl(writeFd_, F_SETPIPE_SZ, 2048);
  for (int fd : fds) {
    const int flags = ::fcntl(fd, F_GETFL);
    // Both ends must not block: onRead reads until the pipe is empty, and wakeUp may meet a full
    // one.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
      const int error = errno;
      ::close(readFd_);
      ::close(writeFd_);
      // Closing the descriptors may change errno, so the value from fcntl is put back before the
      // exception is built.
      errno = error;
      throw NativeError(kModule, __LINE__);
    }
  }
  if (poller_ && poller_->imp_) poller_->imp_->addWakeupEventer(readFd_, this);
}

Poller::WakeupEvent::~WakeupEvent() {
  if (readFd_ < 0) return;
  // Unregistered before closing, because the system may give the same number to another file at
  // once.
  if (poller_ && poller_->imp_) poller_->imp_->delEventer(readFd_);
  ::close(readFd_);
  ::close(writeFd_);
  readFd_ = writeFd_ = -1;
}

// Empties the pipe, so several wakeUp calls made before this point cost one pass. Left unread, the
// bytes would make every later wait return immediately.
int Poller::WakeupEvent::onRead(int) {
  char discard[256];
  for (;;) {
    const ssize_t n = ::read(readFd_, discard, sizeof discard);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

Poller::Poller(PollerImp* implementation) : imp_(implementation), wakeup_(nullptr) {}

Poller::~Poller() {
  // The wake-up event unregisters itself through imp_, so it has to go first.
  delete wakeup_;
  delete imp_;
}

// Takes ownership and deletes the previous implementation. The wake-up pipe is set up again on the
// new one, but other eventers aren't carried over and must be added again.
void Poller::setImplementation(PollerImp* implementation) {
  if (implementation == imp_) return;
  // The pipe belongs to the implementation it was registered with.
  const bool hadWakeup = wakeup_ != nullptr;
  delete wakeup_;
  wakeup_ = nullptr;
  delete imp_;
  imp_ = implementation;
  if (hadWakeup && imp_) initWakeEventer();
}

PollerImp& Poller::requireImp(int line) const {
  if (!imp_) throw ResourceError(EINVAL, kModule, line);
  return *imp_;
}

int Poller::addEventer(int fd, Eventer* eventer, int interest) {
  return imp_ ? imp_->addEventer(fd, eventer, interest) : -1;
}

int Poller::modEventer(int fd, Eventer* eventer, int interest) {
  return imp_ ? imp_->modEventer(fd, eventer, interest) : -1;
}

int Poller::delEventer(int fd) { return imp_ ? imp_->delEventer(fd) : -1; }

int Poller::waitForEvents(int ms) { return requireImp(__LINE__).waitForEvents(ms); }

int Poller::getNextEvent(PollEvent& event) { return imp_ ? imp_->getNextEvent(event) : PollerImp::NO_MORE_EVENTS; }

void Poller::initWakeEventer() {
  requireImp(__LINE__);
  delete wakeup_;
  // Cleared first, so that a throwing constructor doesn't leave a pointer to the deleted event.
  wakeup_ = nullptr;
  wakeup_ = new WakeupEvent(this);
}

int Poller::waitAndDispatchEvents(int ms) {
  PollerImp& imp = requireImp(__LINE__);
  const int result = imp.waitForEvents(ms);
  // An interrupted wait counts as one without events; other failures are thrown with their
  // positive error number.
  if (result != 0 && result != -EINTR) throw ResourceError(-result, kModule, __LINE__);
  if (imp.getReadyNum() <= 0) return 0;
  PollEvent event{};
  while (imp.getReadyNum() > 0 && imp.getNextEvent(event) == 0) {
    // The eventer is null if an earlier handler in this loop removed it.
    if (event.eventer) event.eventer->notifyPollEvent(event.fd, event.events);
  }
  return 0;
}

// Does nothing before initWakeEventer has run. The byte's value is irrelevant, since onRead
// discards it.
void Poller::wakeUp() {
  WakeupEvent* wakeup = wakeup_;
  if (!wakeup || wakeup->readFd_ < 0 || wakeup->writeFd_ < 0) return;
  const char byte = 'a';
  for (;;) {
    if (::write(wakeup->writeFd_, &byte, 1) == 1) return;
    if (errno == EINTR) continue;
    // A full pipe is readable already: the waiter wakes up all the same.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    throw NativeError(kModule, __LINE__);
  }
}

}  // namespace duvoz

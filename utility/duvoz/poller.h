#pragma once
#include <cstddef>
#include <poll.h>
#include <sys/select.h>
#include <vector>

#include "duvoz/export.h"
#include "duvoz/noncopyable.h"

namespace duvoz {

// An object that owns a descriptor and handles what happens on it. Handlers run in the thread
// that waits; a handler that returns CLOSE_ME asks for the same eventer's onClose.
class QUICK_API Eventer {
 public:
  // Event bits: an eventer's interest and what happened.
  enum : int {
    READ = 1,
    WRITE = 2,
    CLOSE = 4,       // as interest: watched as readable
    TIMEOUT = 0x100,
    ERROR = 0x200    // the descriptor has exceptional data
  };
  enum : int { CLOSE_ME = -100 };

  Eventer() = default;
  Eventer(const Eventer&) = default;
  Eventer& operator=(const Eventer&) = default;
  virtual ~Eventer();

  virtual int getHandle() const { return -1; }
  virtual int onClose(int fd) { return 0; }
  virtual int onRead(int fd) { return 0; }
  virtual int onWrite(int fd) { return 0; }
  // The handler may change fd: onClose is then called with the value it left.
  virtual int onTimeout(int& fd) { return 0; }
  virtual int onError(int fd) { return 0; }

  // Dispatches one event to this eventer: closed alone; error; else writable before readable,
  // then timed out; a CLOSE_ME result ends the event with onClose. Returns 0.
  int notifyPollEvent(int fd, int events);
};

struct PollEvent {
  int fd;
  int events;
  Eventer* eventer;  // not owned
};

// Waits for descriptors on behalf of a Poller.
class QUICK_API PollerImp {
 public:
  enum : int { NO_MORE_EVENTS = -10035 };

  virtual ~PollerImp();
  virtual int addEventer(int fd, Eventer* eventer, int interest) = 0;
  virtual int modEventer(int fd, Eventer* eventer, int interest) = 0;
  virtual int delEventer(int fd) = 0;
  // 0, or -errno when the wait failed (-EINTR when a signal interrupted it).
  virtual int waitForEvents(int ms) = 0;
  // 0 with the next event filled in, or NO_MORE_EVENTS.
  virtual int getNextEvent(PollEvent& event) = 0;
  virtual int getReadyNum() const = 0;
  // Watches fd for reading whatever its number: the poller's wake-up pipe. delEventer (fd)
  // stops it.
  virtual int addWakeupEventer(int fd, Eventer* eventer) { return addEventer(fd, eventer, Eventer::READ); }
};

// The eventers of 64 consecutive descriptors with their interests.
struct QUICK_API DemuxTable {
  enum : int { SIZE = 64 };
  struct Entry {
    Eventer* eventer = nullptr;  // not owned; null when free
    int interest = 0;
  };
  Entry entries[SIZE];

  // Puts descriptor base + i of every used entry into the read set (interest READ or CLOSE), the
  // write set (WRITE) and always the exception set; descriptors a set can't hold are left out.
  // Returns the highest descriptor put in, 0 when none. The sets are not cleared first.
  int convertToFdsets(int base, fd_set* readSet, fd_set* writeSet, fd_set* exceptionSet) const;
  // The same as poll entries appended to fds in descriptor order.
  int convertToPollfds(int base, std::vector<pollfd>& fds) const;
};

// The library's waiting: descriptors base .. base + 63, each watched for what its eventer asks;
// outside that window only the wake-up pipe is watched. Readiness is reported as select
// reports it (a hang-up counts as readable), but poll() does the waiting, so descriptors of
// any number work.
class QUICK_API SelectPollerImp : public PollerImp {
 public:
  explicit SelectPollerImp(int base = 0);
  SelectPollerImp(const SelectPollerImp&) = default;
  SelectPollerImp& operator=(const SelectPollerImp&) = default;
  ~SelectPollerImp() override;

  // Both set the entry of fd; a descriptor outside the window or a null eventer is not watched
  // (-1).
  int addEventer(int fd, Eventer* eventer, int interest) override;
  int modEventer(int fd, Eventer* eventer, int interest) override;
  int delEventer(int fd) override;
  // A negative ms waits without limit.
  int waitForEvents(int ms) override;
  int getNextEvent(PollEvent& event) override;
  int getReadyNum() const override { return ready_; }
  int addWakeupEventer(int fd, Eventer* eventer) override;

 protected:
  int fdToIndex(int fd) const { return fd - base_; }

 private:
  bool inWindow(int fd) const { return fd >= base_ && fd - base_ < DemuxTable::SIZE; }
  Eventer* eventerOf(int fd) const;

  int base_;
  std::vector<pollfd> polled_;   // the descriptors of the last wait with what they reported
  std::size_t cursor_;           // the next entry of polled_ that getNextEvent examines
  int highest_;
  int ready_;                    // descriptor-and-condition pairs not yet handed out
  DemuxTable table_;
  int wakeupFd_;
  Eventer* wakeupEventer_;
};

// Waits for registered descriptors and dispatches their events one at a time, in descriptor
// order, in the waiting thread. It owns its implementation and its wake-up pipe; eventers are
// not owned.
class QUICK_API Poller : public noncopyable {
 public:
  class QUICK_API WakeupEvent : public Eventer {
   public:
    // A non-blocking pipe whose read end the poller watches. Raises duvoz::NativeError
    // (file "poller").
    explicit WakeupEvent(Poller* poller);
    ~WakeupEvent() override;
    WakeupEvent(const WakeupEvent&) = delete;
    WakeupEvent& operator=(const WakeupEvent&) = delete;

    int getHandle() const override { return readFd_; }
    // Empties the pipe.
    int onRead(int fd) override;

   private:
    friend class Poller;
    Poller* poller_;
    int readFd_;
    int writeFd_;
  };

  // Takes ownership of the implementation; a poller without one can't wait (see
  // setImplementation).
  explicit Poller(PollerImp* implementation = nullptr);
  virtual ~Poller();

  int addEventer(int fd, Eventer* eventer, int interest);
  int modEventer(int fd, Eventer* eventer, int interest);
  int delEventer(int fd);
  // The same with the eventer's own descriptor; -1 for a null eventer.
  int addEventer(Eventer* eventer, int interest) {
    return eventer ? addEventer(eventer->getHandle(), eventer, interest) : -1;
  }
  int modEventer(Eventer* eventer, int interest) {
    return eventer ? modEventer(eventer->getHandle(), eventer, interest) : -1;
  }
  int delEventer(Eventer* eventer) { return eventer ? delEventer(eventer->getHandle()) : -1; }
  int waitForEvents(int ms);
  int getNextEvent(PollEvent& event);

  // Adds the wake-up pipe (needs the implementation in place).
  void initWakeEventer();
  // Waits once and dispatches every event found; returns 0. A failed wait raises
  // duvoz::ResourceError (file "poller", code the system error number); an interrupted one
  // returns at once.
  int waitAndDispatchEvents(int ms);
  // Ends a wait in progress, or the next one, early; safe from any thread. A full pipe already
  // holds a wake-up.
  void wakeUp();

 protected:
  // Replaces (and deletes) the implementation.
  void setImplementation(PollerImp* implementation);
  PollerImp* implementation() const { return imp_; }

  PollerImp* imp_;
  WakeupEvent* wakeup_;

 private:
  PollerImp& requireImp(int line) const;
};

}  // namespace duvoz

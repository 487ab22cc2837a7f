// Sleep and wake-up from logind's PrepareForSleep signal over sd-bus, on a thread of its own.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "logic/driver/system_watch.h"
#include "platform/runtime/unique_fd.h"

namespace Logic::Phone::Driver {

namespace {

using platform::runtime::UniqueFd;

constexpr const char* kLogin = "org.freedesktop.login1";
constexpr const char* kLoginPath = "/org/freedesktop/login1";
constexpr const char* kLoginManager = "org.freedesktop.login1.Manager";

int64_t MonotonicMicroseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Once started, the thread alone uses the bus connection until the destructor has joined it,
// because an sd-bus connection is not thread-safe. The callbacks run on that thread too, from
// sd_bus_process, so the lock fields need no mutex.
class SleepWatcher final : public ISystemWatcher {
 public:
  SleepWatcher(platform::msgwin::WindowId observer, sd_bus* bus, UniqueFd stop) : observer_(observer), bus_(bus), stop_(std::move(stop)) {}

  // The thread is stopped and joined before the slots and the bus it uses are released. After a
  // failed Start there is no thread, and only the releases run.
  ~SleepWatcher() override {
    if (thread_.joinable()) {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(stop_.get(), &one, sizeof one);
      thread_.join();
    }
    sd_bus_slot_unref(inhibitCall_);
    sd_bus_slot_unref(match_);
    sd_bus_flush_close_unref(bus_);
  }

  bool Start() {
    if (sd_bus_match_signal(bus_, &match_, kLogin, kLoginPath, kLoginManager, "PrepareForSleep", &SleepWatcher::OnPrepareForSleep, this) < 0)
      return false;
    // Queued before the thread exists; the reply is handled once Run processes the bus.
    RequestDelayLock();
    thread_ = std::thread([this] { Run(); });
    return true;
  }

 private:
  static int OnPrepareForSleep(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* self = static_cast<SleepWatcher*>(userdata);
    int sleeping = 0;
    if (sd_bus_message_read(message, "b", &sleeping) < 0) return 0;
    if (sleeping) {
      // The drivers are closed before the delay lock goes, and with it the system.
      platform::msgwin::Send(self->observer_, kPowerMessage, kPowerSuspend, 0);
      // Closing the descriptor is what gives the lock back to logind.
      self->delayLock_.Reset();
    } else {
      // The lock was given up before the sleep, so holding back the next one takes a new lock.
      self->RequestDelayLock();
      platform::msgwin::Post(self->observer_, kPowerMessage, kPowerResume, 0);
    }
    return 0;
  }

  static int OnDelayLock(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* self = static_cast<SleepWatcher*>(userdata);
    // sd_bus_slot_unref returns null, which also tells RequestDelayLock that no request is
    // pending.
    self->inhibitCall_ = sd_bus_slot_unref(self->inhibitCall_);
    // Without the lock (refused, no logind) sleep simply does not wait for us.
    if (sd_bus_message_is_method_error(reply, nullptr)) return 0;
    int fd = -1;
    if (sd_bus_message_read(reply, "h", &fd) < 0 || fd < 0) return 0;
    // The descriptor read from the reply belongs to the message and is closed with it, so the lock
    // lives on only in a duplicate. Close-on-exec keeps a program started later from holding it.
    self->delayLock_.Reset(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    return 0;
  }

  void RequestDelayLock() {
    if (delayLock_ || inhibitCall_) return;
    sd_bus_call_method_async(bus_, &inhibitCall_, kLogin, kLoginPath, kLoginManager, "Inhibit", &SleepWatcher::OnDelayLock, this,
                             "ssss", "sleep", "LindroU", "Closing the telephone adapter", "delay");
  }

  void Run() {
    for (;;) {
      int processed;
      while ((processed = sd_bus_process(bus_, nullptr)) > 0) {
      }
      if (processed < 0) return;  // the bus went away: no more events
      const int events = sd_bus_get_events(bus_);
      if (events < 0) return;
      uint64_t due = UINT64_MAX;
      sd_bus_get_timeout(bus_, &due);
      int timeoutMs = -1;
      if (due != UINT64_MAX) {
        // The due time is absolute, in microseconds of the monotonic clock. Rounding up keeps poll
        // from waking just before it: 1500 microseconds left give 2 ms.
        const int64_t left = static_cast<int64_t>(due) - MonotonicMicroseconds();
        timeoutMs = left <= 0 ? 0 : static_cast<int>(std::min<int64_t>((left + 999) / 1000, 60000));
      }
      pollfd fds[2] = {{sd_bus_get_fd(bus_), static_cast<short>(events), 0}, {stop_.get(), POLLIN, 0}};
      if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) return;
      // The eventfd stays readable once written, so a stop request made outside poll is seen at
      // the next one.
      if (fds[1].revents) return;
    }
  }

  platform::msgwin::WindowId observer_;
  sd_bus* bus_;
  UniqueFd stop_;
  sd_bus_slot* match_ = nullptr;
  sd_bus_slot* inhibitCall_ = nullptr;
  UniqueFd delayLock_;
  std::thread thread_;
};

sd_bus* OpenBus(const std::string& address) {
  sd_bus* bus = nullptr;
  if (address.empty()) {
    if (sd_bus_open_system(&bus) < 0) return nullptr;
    return bus;
  }
  if (sd_bus_new(&bus) < 0) return nullptr;
  // A message bus expects the Hello handshake, which sd_bus_set_bus_client turns on; it has to be
  // set before the start.
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0) {
    sd_bus_flush_close_unref(bus);
    return nullptr;
  }
  return bus;
}

}  // namespace

std::unique_ptr<ISystemWatcher> StartSleepWatcher(platform::msgwin::WindowId observer, const std::string& busAddress) {
  UniqueFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop) return nullptr;
  sd_bus* bus = OpenBus(busAddress);
  if (!bus) return nullptr;
  auto watcher = std::make_unique<SleepWatcher>(observer, bus, std::move(stop));
  // The watcher already owns the bus and the eventfd, so its destructor releases both.
  if (!watcher->Start()) return nullptr;
  return watcher;
}

}  // namespace Logic::Phone::Driver

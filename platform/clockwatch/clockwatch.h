#pragma once
// Notice of a change of the system clock: a timer descriptor armed on the real-time clock far
// ahead, which the kernel cancels when the clock is set. The owner watches the descriptor for
// reading (on its own event loop) and calls OnReadable; the watch is armed again after each change.
#include <sys/types.h>

#include <cstddef>
#include <functional>

namespace platform::clockwatch {

class ClockWatch {
 public:
  // read(2) as the watch calls it; tests report ECANCELED through it.
  using Reader = std::function<ssize_t(int fd, void* buffer, size_t size)>;

  explicit ClockWatch(std::function<void()> changed, Reader reader = {});
  ~ClockWatch();
  ClockWatch(const ClockWatch&) = delete;
  ClockWatch& operator=(const ClockWatch&) = delete;

  // The descriptor to watch; -1 when the system gives none (then no change is ever told).
  int fd() const { return fd_; }
  bool armed() const { return armed_; }
  // Reads the descriptor; a cancelled read is a clock change: the watch is armed again and the
  // owner told.
  void OnReadable();

 private:
  bool Arm();

  std::function<void()> changed_;
  Reader reader_;
  int fd_ = -1;
  bool armed_ = false;
};

}  // namespace platform::clockwatch

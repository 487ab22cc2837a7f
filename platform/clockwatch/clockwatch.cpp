/*
 * Turns the kernel's cancellation of a timer into a callback: the constructor arms the descriptor,
 * and OnReadable reads it, arms it again and calls the owner.
 */
#include "platform/clockwatch/clockwatch.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace platform::clockwatch {

ClockWatch::ClockWatch(std::function<void()> changed, Reader reader)
    : changed_(std::move(changed)), reader_(std::move(reader)) {
  if (!reader_) reader_ = [](int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); };
  fd_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd_ >= 0) Arm();
}

ClockWatch::~ClockWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool ClockWatch::Arm() {
  // An absolute expiry that never comes: only the cancellation on a clock change wakes us.
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(INT32_MAX);
  // The kernel honours the cancel flag only for an absolute timer on a real-time clock.
  armed_ = ::timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
  return armed_;
}

void ClockWatch::OnReadable() {
  if (fd_ < 0) return;
  uint64_t expirations = 0;
  const ssize_t got = reader_(fd_, &expirations, sizeof expirations);
  // errno counts only after a failed read; an expiry or an empty descriptor is no clock change.
  if (got >= 0 || errno != ECANCELED) return;
  Arm();
  if (changed_) changed_();
}

}  // namespace platform::clockwatch

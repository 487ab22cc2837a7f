/*
 * Drives a message loop on a clock that moves only when told to. Pumping delivers what is due at
 * the present time; advancing steps the clock from one timer to the next and pumps at each. The
 * backend's mutex guards the clock and a wake counter, which lets a waiting thread notice wakes
 * from others.
 */
#include "platform/msgwin/manual_loop.h"

#include <stdexcept>

namespace platform::msgwin {

Millis ManualLoop::Backend::Now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void ManualLoop::Backend::Wake() {
  std::lock_guard lock(mutex_);
  ++wakes_;
  cv_.notify_all();
}

void ManualLoop::Backend::Set(Millis now) {
  std::lock_guard lock(mutex_);
  if (now > now_) now_ = now;
}

std::uint64_t ManualLoop::Backend::Wakes() {
  std::lock_guard lock(mutex_);
  return wakes_;
}

bool ManualLoop::Backend::WaitForWake(std::uint64_t seen, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [&] { return wakes_ != seen; });
}

ManualLoop::ManualLoop() : loop_(backend_) {}

ManualLoop::~ManualLoop() = default;

std::size_t ManualLoop::Pump(std::size_t limit) {
  std::size_t delivered = 0;
  while (loop_.HasPendingWork()) {
    delivered += loop_.Dispatch();
    if (delivered > limit) throw std::runtime_error("message pump did not settle");
  }
  return delivered;
}

std::size_t ManualLoop::Advance(Millis by) { return AdvanceTo(Now() + by); }

std::size_t ManualLoop::AdvanceTo(Millis when) {
  std::size_t delivered = Pump();
  // The next expiry is asked for again after each pump, since handlers may set or cancel timers.
  // With one-shot timers at 30 and 50, advancing to 40 pumps at 30 and leaves the clock at 40.
  for (;;) {
    auto due = loop_.NextTimerDue();
    if (!due || *due > when) break;
    backend_.Set(*due);
    delivered += Pump();
  }
  backend_.Set(when);
  return delivered + Pump();
}

bool ManualLoop::WaitForWork(std::chrono::milliseconds timeout) {
  // Read the wake count before looking, so that a wake between the look and the wait is not lost.
  std::uint64_t seen = backend_.Wakes();
  if (loop_.HasPendingWork()) return true;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // A wake may bring no work, so the time left is recomputed each round to keep the total within
    // the timeout.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return loop_.HasPendingWork();
    backend_.WaitForWake(seen, left);
    seen = backend_.Wakes();
    if (loop_.HasPendingWork()) return true;
  }
}

}  // namespace platform::msgwin

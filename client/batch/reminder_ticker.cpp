#include "batch/reminder_ticker.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

TimerFdReminderWait::TimerFdReminderWait() {
  timer_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  stop_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TimerFdReminderWait::~TimerFdReminderWait() {
  if (timer_ >= 0) ::close(timer_);
  if (stop_ >= 0) ::close(stop_);
}

void TimerFdReminderWait::Stop() {
  if (stop_ < 0) return;
  const uint64_t one = 1;
  while (::write(stop_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

IReminderWait::Woken TimerFdReminderWait::WaitUntil(int64_t realtimeMs) {
  if (timer_ < 0 || stop_ < 0) return Woken::kStopped;
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(realtimeMs / 1000);
  spec.it_value.tv_nsec = static_cast<long>(realtimeMs % 1000) * 1000000L;
  // A deadline at or before 1970 would disarm the timer.
  if (spec.it_value.tv_sec <= 0) spec.it_value = {0, 1};
  if (::timerfd_settime(timer_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) != 0) {
    // The clock was set between reading it and arming.
    if (errno == ECANCELED) return Woken::kClockChanged;
    return Woken::kStopped;
  }
  for (;;) {
    pollfd fds[2] = {{stop_, POLLIN, 0}, {timer_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Woken::kStopped;
    if (fds[0].revents) return Woken::kStopped;
    if (!fds[1].revents) continue;
    uint64_t expirations = 0;
    const ssize_t got = ::read(timer_, &expirations, sizeof expirations);
    if (got < 0 && errno == ECANCELED) return Woken::kClockChanged;
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    return Woken::kDeadline;
  }
}

int64_t RealtimeNowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

TimedReminderTicker::TimedReminderTicker(std::unique_ptr<IReminderWait> wait, std::function<int64_t()> nowMs)
    : wait_(std::move(wait)), nowMs_(nowMs ? std::move(nowMs) : RealtimeNowMs) {}

void TimedReminderTicker::Run(const std::function<void()>& requestScan) {
  int64_t deadline = nowMs_() + kFirstDelayMs;
  for (;;) {
    if (wait_->WaitUntil(deadline) == IReminderWait::Woken::kStopped) return;
    requestScan();
    deadline = nowMs_() + kPeriodMs;
  }
}

#pragma once
// The reminder thread's time keeping: three seconds after the start and then two seconds after
// each scan request it asks for a scan. It waits on a timer descriptor of the real-time clock
// with absolute deadlines, which the kernel also wakes when the clock is set, and on an event
// descriptor for the stop; a sleep of the machine past a deadline wakes it at once on resume.
#include <cstdint>
#include <functional>
#include <memory>

#include "batch/business_manager.h"

class IReminderWait {
 public:
  enum class Woken { kDeadline, kClockChanged, kStopped };
  virtual ~IReminderWait() = default;
  // Blocks until the real-time clock reaches the deadline (milliseconds since 1970), the clock is
  // set, or Stop is called (also before the wait began).
  virtual Woken WaitUntil(int64_t realtimeMs) = 0;
  // Any thread.
  virtual void Stop() = 0;
};

// The timer and event descriptors. When the system gives neither, every wait reports a stop.
class TimerFdReminderWait final : public IReminderWait {
 public:
  TimerFdReminderWait();
  ~TimerFdReminderWait() override;
  TimerFdReminderWait(const TimerFdReminderWait&) = delete;
  TimerFdReminderWait& operator=(const TimerFdReminderWait&) = delete;
  Woken WaitUntil(int64_t realtimeMs) override;
  void Stop() override;

 private:
  int timer_ = -1;
  int stop_ = -1;
};

// Milliseconds since 1970 of the real-time clock.
int64_t RealtimeNowMs();

class TimedReminderTicker final : public BusinessManager::ITicker {
 public:
  static constexpr int64_t kFirstDelayMs = 3000, kPeriodMs = 2000;

  TimedReminderTicker(std::unique_ptr<IReminderWait> wait, std::function<int64_t()> nowMs);
  void Run(const std::function<void()>& requestScan) override;
  void Stop() override { wait_->Stop(); }

 private:
  std::unique_ptr<IReminderWait> wait_;
  std::function<int64_t()> nowMs_;
};

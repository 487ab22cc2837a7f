#pragma once
// A message loop pumped by hand, with a virtual clock: logic that uses message windows and timers
// is tested without an event loop and without sleeping. The thread that creates it owns it.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/msgwin/msgwin.h"

namespace platform::msgwin {

class ManualLoop {
 public:
  // The virtual clock starts at 0 ms.
  ManualLoop();
  ~ManualLoop();
  ManualLoop(const ManualLoop&) = delete;
  ManualLoop& operator=(const ManualLoop&) = delete;

  MessageLoop& loop() { return loop_; }
  operator MessageLoop&() { return loop_; }
  Millis Now() const { return backend_.Now(); }

  // Delivers everything that is due now, including what the handlers post or make due meanwhile.
  // Throws std::runtime_error after `limit` messages (a handler that keeps posting to itself).
  std::size_t Pump(std::size_t limit = 1000000);
  // Moves the clock forward, stopping at each timer expiry on the way to pump it, so that timers
  // fire at their exact times and in order. Pumps at the start and at the end.
  std::size_t Advance(Millis by);
  std::size_t AdvanceTo(Millis when);

  // Waits up to `timeout` of real time until another thread gives the loop work (a post, a send,
  // a timer). True when there is work. For tests whose messages come from other threads.
  bool WaitForWork(std::chrono::milliseconds timeout);

 private:
  class Backend : public LoopBackend {
   public:
    Millis Now() const override;
    void Wake() override;
    void ScheduleAt(std::optional<Millis>) override {}
    void Set(Millis now);
    std::uint64_t Wakes();
    bool WaitForWake(std::uint64_t seen, std::chrono::milliseconds timeout);

   private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    Millis now_{0};
    std::uint64_t wakes_ = 0;
  };

  Backend backend_;
  MessageLoop loop_;
};

}  // namespace platform::msgwin

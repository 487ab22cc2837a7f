#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "logic/driver/device_link.h"
#include "logic/phone_logic.h"

namespace Logic::Testing {

// A clock that moves only when told. It starts at a realistic time (milliseconds since 1601).
class ManualClock : public IClock {
 public:
  static constexpr int64_t kStart = 13'300'000'000'000;  // in the year 2022

  int64_t NowMs() const override { return now_; }
  void Set(int64_t ms) { now_ = ms; }
  void Advance(int64_t ms) { now_ += ms; }

 private:
  int64_t now_ = kStart;
};

// The main window's timers for the logic, on a manual clock. Logic timer id runs as window timer
// id + 24; a window timer repeats with its period until it is killed, and each expiry is handed
// to IPhoneLogic::PostTimerExpiry(id), the window timer being killed when that answers false.
class TimerPump {
 public:
  static constexpr int32_t kWindowTimerOffset = 24;

  explicit TimerPump(ManualClock& clock) : clock_(clock) {}
  void Attach(IPhoneLogic* logic) { logic_ = logic; }

  // The observer's side: starts or restarts window timer id + 24.
  void Arm(int32_t logicId, int32_t milliseconds);
  void Kill(int32_t logicId);

  bool IsArmed(int32_t logicId) const { return timers_.count(logicId + kWindowTimerOffset) != 0; }
  std::optional<int32_t> PeriodOf(int32_t logicId) const;
  std::vector<int32_t> ArmedWindowTimerIds() const;
  size_t ArmedCount() const { return timers_.size(); }

  // Moves the clock on by ms, firing on the way every timer that falls due, in time order (equal
  // times in the order they were armed), with the clock standing at each expiry.
  void Advance(int64_t ms);
  // Fires the window timer of logic timer id now, as the window's handler would; false when it
  // is not running.
  bool Fire(int32_t logicId);

 private:
  struct WindowTimer {
    int64_t due;
    int32_t period;
    uint64_t order;
  };

  void Expire(int32_t windowId);

  ManualClock& clock_;
  IPhoneLogic* logic_ = nullptr;
  std::map<int32_t, WindowTimer> timers_;  // by window timer id
  uint64_t lastOrder_ = 0;
};

}  // namespace Logic::Testing

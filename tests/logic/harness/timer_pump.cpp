/*
 * Plays repeating window timers against the manual clock. Advance moves the clock to the earliest
 * due timer and passes the expiry to the logic, whose answer decides whether the timer stays. The
 * logic may arm or kill timers meanwhile, so each round searches the map afresh.
 */
#include "logic/harness/timer_pump.h"

#include <algorithm>
#include <stdexcept>

namespace Logic::Testing {

void TimerPump::Arm(int32_t logicId, int32_t milliseconds) {
  // Arming again replaces the deadline and queues the timer behind others due at the same time.
  timers_.insert_or_assign(logicId + kWindowTimerOffset,
                           WindowTimer{clock_.NowMs() + std::max(milliseconds, 0), milliseconds, ++lastOrder_});
}

void TimerPump::Kill(int32_t logicId) { timers_.erase(logicId + kWindowTimerOffset); }

std::optional<int32_t> TimerPump::PeriodOf(int32_t logicId) const {
  auto found = timers_.find(logicId + kWindowTimerOffset);
  if (found == timers_.end()) return std::nullopt;
  return found->second.period;
}

std::vector<int32_t> TimerPump::ArmedWindowTimerIds() const {
  std::vector<int32_t> ids;
  for (const auto& [id, timer] : timers_) ids.push_back(id);
  return ids;
}

void TimerPump::Advance(int64_t ms) {
  const int64_t target = clock_.NowMs() + ms;
  for (;;) {
    auto next = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (it->second.due > target) continue;
      if (next == timers_.end() || it->second.due < next->second.due ||
          (it->second.due == next->second.due && it->second.order < next->second.order)) {
        next = it;
      }
    }
    if (next == timers_.end()) break;
    // An overdue timer fires at the present time; the clock never turns back here.
    clock_.Set(std::max(clock_.NowMs(), next->second.due));
    // A window timer repeats; a zero period must still move on.
    next->second.due += std::max(next->second.period, 1);
    // Rescheduled before Expire, which may erase the entry. With period 500, Advance(1200) fires
    // at 500 and 1000, leaving 1500 due.
    next->second.order = ++lastOrder_;
    Expire(next->first);
  }
  clock_.Set(target);
}

bool TimerPump::Fire(int32_t logicId) {
  const int32_t windowId = logicId + kWindowTimerOffset;
  if (!timers_.count(windowId)) return false;
  // The regular deadline stays as it was.
  Expire(windowId);
  return true;
}

void TimerPump::Expire(int32_t windowId) {
  if (!logic_) throw std::logic_error("TimerPump: no phone logic attached");
  if (!logic_->PostTimerExpiry(windowId - kWindowTimerOffset)) timers_.erase(windowId);
}

}  // namespace Logic::Testing

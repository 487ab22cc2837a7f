/*
 * Runs callbacks when their time comes, driven by calls to nativeTick(). The manager owns the
 * timers it is given and keeps them in a schedule sorted by due time. Each key is nextTime_ +
 * offset_, where offset_ adds up the backward steps of the clock, so keys stay valid when the
 * clock is set back. A timer released from within its own action is deleted only after that action
 * returns.
 */
#include "duvoz/timer.h"

#include <cstdio>
#include <ctime>
#include <iterator>

namespace duvoz {
namespace {

// Whole seconds, which makes timeouts seconds too under the default clock.
std::int64_t SystemNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

// Created during static initialisation, so static initialisers in other source files can't count
// on it being there.
std::unique_ptr<TimerManager> Timer::manager = std::make_unique<TimerManager>();

Timer::Timer() : timeout_(0), nextTime_(0), action_(), data_(nullptr) {}

Timer::Timer(int timeout, const Action& action, void* data)
    : timeout_(timeout), nextTime_(SystemNow() + timeout), action_(action), data_(data) {}

Timer::Timer(const Timer& other) = default;
Timer& Timer::operator=(const Timer& other) = default;

void Timer::setNextTime() { nextTime_ = SystemNow() + timeout_; }

TimerManager::TimerManager() : TimerManager(Clock(&SystemNow)) {}

// Members initialise in the order the class declares them, so clock_ has to be declared before
// lastClock_, which calls it.
TimerManager::TimerManager(Clock clock)
    : clock_(clock ? std::move(clock) : Clock(&SystemNow)),
      lastClock_(clock_()),
      offset_(0),
      running_(nullptr),
      runningReleased_(false) {}

TimerManager::~TimerManager() {
  for (auto& entry : schedule_) delete entry.second;
}

// If the clock falls from 100 to 40, a timer due at 110 gets nextTime_ 50 while offset_ becomes
// 60: its key is still 110, and it still has 10 to wait. A forward jump isn't compensated.
std::int64_t TimerManager::now() {
  const std::int64_t now = clock_();
  if (now < lastClock_) {
    const std::int64_t step = lastClock_ - now;
    offset_ += step;
    for (auto& entry : schedule_) entry.second->nextTime_ -= step;
  }
  lastClock_ = now;
  return now;
}

void TimerManager::insert(Timer* timer) { schedule_.emplace(timer->nextTime_ + offset_, timer); }

TimerManager::Schedule::iterator TimerManager::locate(const Timer* timer) {
  // By pointer alone: a timer that has ended is never dereferenced.
  for (auto entry = schedule_.begin(); entry != schedule_.end(); ++entry)
    if (entry->second == timer) return entry;
  return schedule_.end();
}

TimerManager::Schedule::const_iterator TimerManager::locate(const Timer* timer) const {
  for (auto entry = schedule_.begin(); entry != schedule_.end(); ++entry)
    if (entry->second == timer) return entry;
  return schedule_.end();
}

bool TimerManager::erase(Schedule::iterator entry) {
  if (entry == schedule_.end()) return false;
  if (entry->second == running_) {
    // Its action is still on the stack: the timer ends when the action returns.
    runningReleased_ = true;
    return true;
  }
  delete entry->second;
  schedule_.erase(entry);
  return true;
}

Timer::Id TimerManager::request(int timeout, const Timer::Action& action, void* data) {
  auto* timer = new Timer(timeout, action, data);
  return request(timer);
}

// Takes ownership of timer, which must come from new, and replaces the due time its constructor
// set from the system clock.
Timer::Id TimerManager::request(Timer* timer) {
  timer->nextTime_ = now() + timer->timeout_;
  insert(timer);
  return timer->id();
}

void TimerManager::nativeTick() {
  // Taken once, so timers falling due while the actions run wait for the next tick.
  const std::int64_t due = now() + offset_;
  auto entry = schedule_.begin();
  while (entry != schedule_.end() && entry->first <= due) {
    Timer* timer = entry->second;
    running_ = timer;
    runningReleased_ = false;
    Timer::Policy policy = timer->action_(timer->id(), timer->data_);
    running_ = nullptr;
    // A release asked for during the action overrides whatever policy it returned.
    if (runningReleased_) policy = Timer::RELEASE;
    // Found again among those due with it: the action may have changed the schedule around it.
    // Its key stays the same when the clock steps back, as the offset makes up for the step.
    auto range = schedule_.equal_range(timer->nextTime_ + offset_);
    entry = range.first;
    while (entry->second != timer) ++entry;
    switch (policy) {
      case Timer::RELEASE:
        entry = schedule_.erase(entry);
        delete timer;
        break;
      case Timer::RESTART: {
        timer->nextTime_ = now() + timer->timeout_;
        // Put in before the old entry goes, so that a timer due again at once comes up again.
        insert(timer);
        entry = schedule_.erase(entry);
        break;
      }
      default:
        // The timer keeps its old key, so it is still due and runs again on the next tick.
        entry = std::next(entry);
        break;
    }
  }
}

bool TimerManager::release(Timer::Id id) {
  for (auto entry = schedule_.begin(); entry != schedule_.end(); ++entry)
    if (entry->second->id() == id) return erase(entry);
  return false;
}

// The pointer is looked up before it is used, so a timer no longer in the schedule yields false
// without being dereferenced.
bool TimerManager::release(Timer* timer) {
  auto entry = locate(timer);
  if (entry == schedule_.end()) return false;
  std::printf("release timer %lu by timer\n", static_cast<unsigned long>(timer->id()));
  std::fflush(stdout);
  return erase(entry);
}

// Ends only the first match in due order, even if several timers share the action.
bool TimerManager::release(const Timer::Action& action) {
  Timer* timer = findTimerByHandle(action);
  return timer ? release(timer->id()) : false;
}

Timer* TimerManager::findTimer(const Timer* timer) const {
  auto entry = locate(timer);
  return entry == schedule_.end() ? nullptr : entry->second;
}

Timer* TimerManager::findTimerByHandle(const Timer::Action& action) const {
  for (const auto& entry : schedule_)
    if (entry.second->action_ == action) return entry.second;
  return nullptr;
}

Timer* TimerManager::findTimerById(Timer::Id id) const {
  for (const auto& entry : schedule_)
    if (entry.second->id() == id) return entry.second;
  return nullptr;
}

}  // namespace duvoz

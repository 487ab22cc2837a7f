#pragma once
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "duvoz/export.h"
#include "duvoz/noncopyable.h"

namespace duvoz {

class TimerManager;

// A second-resolution timer run by a TimerManager's ticks. Times are calendar seconds since
// 1970-01-01 00:00 UTC.
class QUICK_API Timer {
 public:
  // What a timer's action asks for: the timer ends, is re-armed timeout seconds after now, or
  // stays due (any other value too) so that the next tick runs it again.
  enum Policy : int { RELEASE = 0, RESTART = 1, KEEP = 2 };
  // A timer's own address; valid while the timer exists.
  using Id = std::uintptr_t;

  // A member function bound to one object, called with (timer id, data). Two actions are equal
  // when they bind the same object and the same member function. An empty action (built
  // without arguments) does nothing and asks for RELEASE.
  class Action {
   public:
    Action() = default;
    template <class T>
    Action(T* object, Policy (T::*method)(Id, void*)) : object_(object), call_(&Call<T>) {
      static_assert(sizeof method <= sizeof method_, "member function pointer too large");
      std::memcpy(method_, &method, sizeof method);
    }

    bool empty() const { return call_ == nullptr; }
    Policy operator()(Id id, void* data) const { return call_ ? call_(object_, method_, id, data) : RELEASE; }
    friend bool operator==(const Action& a, const Action& b) {
      return a.object_ == b.object_ && a.call_ == b.call_ && std::memcmp(a.method_, b.method_, sizeof a.method_) == 0;
    }

   private:
    using Caller = Policy (*)(void*, const unsigned char*, Id, void*);
    template <class T>
    static Policy Call(void* object, const unsigned char* bytes, Id id, void* data) {
      Policy (T::*method)(Id, void*);
      std::memcpy(&method, bytes, sizeof method);
      return (static_cast<T*>(object)->*method)(id, data);
    }

    void* object_ = nullptr;
    Caller call_ = nullptr;
    alignas(void*) unsigned char method_[2 * sizeof(void*)] = {};
  };

  // Every field zero, the action empty.
  Timer();
  // Due timeout seconds from now.
  Timer(int timeout, const Action& action, void* data);
  Timer(const Timer& other);
  Timer& operator=(const Timer& other);

  int timeout() const { return timeout_; }
  std::int64_t getNextTime() const { return nextTime_; }
  const Action& action() const { return action_; }
  void* data() const { return data_; }
  Id id() const { return reinterpret_cast<Id>(this); }
  // Due timeout seconds from now.
  void setNextTime();

  // The process-wide manager, there from the moment the library is loaded.
  static std::unique_ptr<TimerManager> manager;

 private:
  friend class TimerManager;
  int timeout_;
  std::int64_t nextTime_;
  Action action_;
  void* data_;
};

// Keeps timers ordered by due time and runs the due ones at each tick. It owns every timer it
// schedules. Used by one thread. When the clock steps back, the due times step back with it, so
// the timers keep their distance from now.
class QUICK_API TimerManager : public noncopyable {
 public:
  // Seconds since 1970-01-01 00:00 UTC.
  using Clock = std::function<std::int64_t()>;

  TimerManager();  // the system clock
  explicit TimerManager(Clock clock);
  ~TimerManager();  // deletes the timers without running them

  Timer::Id request(int timeout, const Timer::Action& action, void* data);
  // Takes over a timer created with new and arms it timeout seconds from now.
  Timer::Id request(Timer* timer);

  // Runs every due timer in due order; timers due at the same second in the order they were
  // put in. A restarted timer that is due again at once (timeout 0) runs again in the same tick,
  // until the clock's second changes.
  void nativeTick();

  // Each ends one scheduled timer without running it; false when none matches. An action may
  // release any timer, its own included (the timer then ends when the action returns).
  bool release(Timer::Id id);
  // Prints "release timer <id> by timer" to standard output when it finds the timer.
  bool release(Timer* timer);
  bool release(const Timer::Action& action);

  // The scheduled timer, or null; never touches a timer that has ended.
  Timer* findTimer(const Timer* timer) const;
  Timer* findTimerByHandle(const Timer::Action& action) const;
  Timer* findTimerById(Timer::Id id) const;

 private:
  using Schedule = std::multimap<std::int64_t, Timer*>;

  std::int64_t now();
  void insert(Timer* timer);
  Schedule::iterator locate(const Timer* timer);
  Schedule::const_iterator locate(const Timer* timer) const;
  bool erase(Schedule::iterator entry);

  // Keyed by due time plus offset_, the sum of the clock's steps back: keys never go back, so
  // the schedule's order holds across a step.
  Schedule schedule_;
  Clock clock_;
  std::int64_t lastClock_;
  std::int64_t offset_;
  Timer* running_;
  bool runningReleased_;
};

}  // namespace duvoz

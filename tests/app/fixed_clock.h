#pragma once
// Fixes the moment DateTimeInfo::SetNow sees and the time zone it is read in, for one scope.
#include <ctime>
#include <optional>
#include <string>

#include "app/datetime.h"
#include "support/test_support.h"

namespace lindro::test {

class FixedClock {
 public:
  FixedClock(std::time_t moment, const std::string& timeZone) {
    tz_.emplace("TZ", timeZone);
    tzset();
    Moment() = moment;
    previous_ = SetWallClock(&Now);
  }
  ~FixedClock() {
    SetWallClock(previous_);
    tz_.reset();
    tzset();
  }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

 private:
  static std::time_t& Moment() {
    static std::time_t moment = 0;
    return moment;
  }
  static std::time_t Now() { return Moment(); }

  std::optional<ScopedEnv> tz_;
  WallClockFunction previous_ = nullptr;
};

}  // namespace lindro::test

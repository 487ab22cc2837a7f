#include "logic/device_link.h"

#include <chrono>

namespace Logic {

int64_t SystemClock::NowMs() const {
  // 369 years lie between 1601 and 1970, 89 of them leap years.
  constexpr int64_t kMsFrom1601To1970 = 11644473600000LL;
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() + kMsFrom1601To1970;
}

}  // namespace Logic

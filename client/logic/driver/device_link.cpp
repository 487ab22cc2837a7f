#include "logic/driver/device_link.h"

#include <chrono>

#include "platform/msgwin/time_scale.h"

namespace Logic {

namespace {

IDeviceLink*& InstalledLink() {
  static IDeviceLink* link = nullptr;
  return link;
}

}  // namespace

void InstallProgramDeviceLink(IDeviceLink* link) { InstalledLink() = link; }

IDeviceLink* ProgramDeviceLink() { return InstalledLink(); }

int64_t SystemClock::NowMs() const {
  // 369 years lie between 1601 and 1970, 89 of them leap years.
  constexpr int64_t kMsFrom1601To1970 = 11644473600000LL;
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() + kMsFrom1601To1970;
  if (platform::msgwin::TimeScale() == 1) return now;
  // A fast clock for a soak: from the first reading on, time runs as fast as the message loop's.
  static const int64_t start = now - platform::msgwin::ScaledElapsed().count();
  return start + platform::msgwin::ScaledElapsed().count();
}

}  // namespace Logic

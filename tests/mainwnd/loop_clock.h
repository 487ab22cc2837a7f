#pragma once
#include <cstdint>

#include "logic/driver/device_link.h"
#include "platform/msgwin/manual_loop.h"

namespace lindro::test {

// Milliseconds since 1601 as the system clock gives them (a fixed day), moved by the loop's
// virtual clock.
class LoopClock final : public Logic::IClock {
 public:
  static constexpr int64_t kBase = 13'400'000'000'000;
  explicit LoopClock(platform::msgwin::ManualLoop& loop) : loop_(loop) {}
  int64_t NowMs() const override { return kBase + loop_.Now().count(); }

 private:
  platform::msgwin::ManualLoop& loop_;
};

}  // namespace lindro::test

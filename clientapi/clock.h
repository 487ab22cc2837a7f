#pragma once
// The time source of the session engine, injectable so that time-outs are tested without waiting.
#include <cstdint>

namespace netmoor {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a clock that never goes back (not the wall clock).
  virtual int64_t nowMs() const = 0;
  int64_t nowSeconds() const { return nowMs() / 1000; }
};

class SteadyClock final : public Clock {
 public:
  int64_t nowMs() const override;
};

}  // namespace netmoor

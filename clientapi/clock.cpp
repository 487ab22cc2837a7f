#include "clientapi/clock.h"

#include <chrono>

namespace netmoor {

int64_t SteadyClock::nowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace netmoor

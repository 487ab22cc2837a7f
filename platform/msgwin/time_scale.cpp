#include "platform/msgwin/time_scale.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::msgwin {

int ParseTimeScale(const char* value, const char* dataFolder) {
  if (!value || !*value || !dataFolder || !*dataFolder) return 1;
  int scale = 0;
  for (const char* c = value; *c; ++c) {
    if (*c < '0' || *c > '9') return 1;
    scale = scale * 10 + (*c - '0');
    if (scale > kMaxTimeScale) return 1;
  }
  return scale >= 1 ? scale : 1;
}

int EnvironmentTimeScale() { return ParseTimeScale(std::getenv(kTimeScaleVariable), std::getenv("LINDRO_DATA_DIR")); }

int TimeScale() {
  static const int scale = [] {
    const char* value = std::getenv(kTimeScaleVariable);
    const int parsed = EnvironmentTimeScale();
    if (parsed != 1)
      std::fprintf(stderr, "Corvel: %s: the program's timers run %d times fast\n", kTimeScaleVariable, parsed);
    else if (value && *value && std::strcmp(value, "1") != 0)
      std::fprintf(stderr, "Corvel: %s is ignored: it needs a whole number from 1 to %d and LINDRO_DATA_DIR\n",
                   kTimeScaleVariable, kMaxTimeScale);
    return parsed;
  }();
  return scale;
}

std::chrono::milliseconds ScaledElapsed() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::milliseconds>((std::chrono::steady_clock::now() - start) *
                                                               TimeScale());
}

}  // namespace platform::msgwin

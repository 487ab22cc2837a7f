#pragma once
// How fast the program's own waits run against real time: 1 in normal use.
//
// Only the soak (bench/soak.sh) and the end-to-end tests change it, so that a thousand calls do
// not take hours: they set LINDRO_SOAK_TIME_SCALE to a whole number from 2 to 100 and give the
// program a data folder of its own with LINDRO_DATA_DIR. Without that folder the variable is
// refused, so a user's own data never runs on a fast clock. When it holds, every timer of the Qt
// message loop and the phone logic's clock run that many times fast, so the logic's waits keep
// their proportions to each other.
#include <chrono>
#include <cstdint>

namespace platform::msgwin {

inline constexpr const char* kTimeScaleVariable = "LINDRO_SOAK_TIME_SCALE";
inline constexpr int kMaxTimeScale = 100;

// The scale for the variable's value and the data folder's (null when unset): the value when it is
// a whole number from 1 to kMaxTimeScale and the data folder is given, else 1.
int ParseTimeScale(const char* value, const char* dataFolder);

// The scale the environment gives now.
int EnvironmentTimeScale();

// The process's scale, read from the environment once; a scale other than 1, or a value refused,
// is said on standard error.
int TimeScale();

// Milliseconds of the monotonic clock since the first call, times TimeScale().
std::chrono::milliseconds ScaledElapsed();

}  // namespace platform::msgwin

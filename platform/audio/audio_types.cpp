/*
 * Turns error values into text and sends log lines to a replaceable sink, or to standard error
 * while none is set. One mutex covers both replacing and calling the sink, so lines from different
 * threads do not overlap.
 */
#include "platform/audio/audio_types.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace platform::audio {
namespace {

// Created on first use, so logging also works during static initialization elsewhere.
std::mutex& LogMutex() {
  static std::mutex mutex;
  return mutex;
}

LogSink& CurrentLogSink() {
  static LogSink sink;
  return sink;
}

}  // namespace

const char* AudioErrorText(AudioError error) {
  switch (error) {
    case AudioError::kNone: return "no error";
    case AudioError::kNotFound: return "file not found";
    case AudioError::kUnreadable: return "file unreadable";
    case AudioError::kNoDevice: return "no device";
    case AudioError::kBusy: return "device busy";
    case AudioError::kDeviceLost: return "device lost";
    case AudioError::kCannotCreate: return "cannot create file";
    case AudioError::kCannotWrite: return "cannot write file";
    case AudioError::kDiskFull: return "disk full";
    case AudioError::kBadArgument: return "bad argument";
  }
  // Reached only for a value outside the enumeration.
  return "unknown error";
}

void SetLogSink(LogSink sink) {
  std::lock_guard lock(LogMutex());
  CurrentLogSink() = std::move(sink);
}

// The sink runs with the mutex held, so it must not call Log or SetLogSink itself.
void Log(std::string_view line) {
  std::lock_guard lock(LogMutex());
  if (CurrentLogSink()) {
    CurrentLogSink()(line);
    return;
  }
  std::fprintf(stderr, "Corvel audio: %.*s\n", static_cast<int>(line.size()), line.data());
}

}  // namespace platform::audio

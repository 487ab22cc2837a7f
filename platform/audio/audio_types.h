#pragma once
// Values shared by the sound files, the backends, the player, the recorder and the join.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace platform::audio {

// Failures are values: nothing in this library throws at its callers.
enum class AudioError {
  kNone = 0,
  kNotFound,      // the file does not exist
  kUnreadable,    // the file cannot be read or holds no sound we know
  kNoDevice,      // no such device, or no sound device at all
  kBusy,          // the device or the player/recorder is in use
  kDeviceLost,    // the device went away while a stream ran
  kCannotCreate,  // the output file cannot be created
  kCannotWrite,   // writing the output file failed
  kDiskFull,      // writing failed for lack of space
  kBadArgument,
};

const char* AudioErrorText(AudioError error);

// Interleaved signed 16-bit samples, native byte order.
struct StreamFormat {
  unsigned rate = 11025;
  unsigned channels = 1;
  bool operator==(const StreamFormat&) const = default;
};

// Where a stream takes its sound from. Read is called on the stream's own thread (or the loop's,
// for the fake): it fills up to `frames` frames and returns how many; 0 is the end.
class PcmSource {
 public:
  virtual ~PcmSource() = default;
  virtual std::size_t Read(std::int16_t* samples, std::size_t frames) = 0;
};

// Where a capture stream puts its sound. Write is called on the stream's own thread (or the
// loop's, for the fake); an error stops the capture and is reported to the stream's port.
class PcmSink {
 public:
  virtual ~PcmSink() = default;
  virtual AudioError Write(const std::int16_t* samples, std::size_t frames) = 0;
};

// What streams and mixers post to the port they were given: wparam is the notice, lparam the
// stream's tag (chosen by its opener).
enum class StreamNotice : std::uintptr_t {
  kEnded = 1,        // an output stream played its source to the end
  kDeviceLost = 2,   // the device failed or went away
  kWriteFailed = 3,  // a capture's sink refused its sound (cannot write)
  kDiskFull = 4,     // a capture's sink ran out of space
  kMixerChanged = 5, // an element of a watched mixer changed
};

// The log of the audio layer (ALSA's own complaints, the silent output): one line a call. The
// default writes to standard error; the program or a test may route it elsewhere. Any thread.
using LogSink = std::function<void(std::string_view line)>;
void SetLogSink(LogSink sink);
void Log(std::string_view line);

}  // namespace platform::audio

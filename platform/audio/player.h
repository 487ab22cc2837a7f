#pragma once
// An MCI-shaped player over the current backend: open a file, play a stretch of it, ask the
// position, stop, close. Every play request ends with exactly one notice, whatever ends it (its
// end, a later play or seek, a stop, a close, a lost device), posted to the port given.
// Without a sound device it plays on a silent output paced by the loop's clock, so that position
// and end behave as with a device. Lives on a thread with a message loop.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio/audio_types.h"
#include "platform/audio/backend.h"
#include "platform/msgwin/msgwin.h"

namespace platform::audio {

class SoundReader;

// Why a play ended: the lparam of the end notice (its wparam is the play's number).
enum class PlayEnd : std::intptr_t {
  kEnded = 1,       // it reached its end
  kStopped = 2,     // Stop
  kSuperseded = 3,  // a later Play or Seek
  kClosed = 4,      // Close, or the player's destruction
  kDeviceLost = 5,  // the device went away
  kFailed = 6,      // the device could not be opened for it
};

class SoundPlayer {
 public:
  // A level the samples are played at, 0 (silence) to kFullLevel (as the file has them); it may
  // change while a play runs (the stream's thread reads it).
  using Level = std::shared_ptr<const std::atomic<std::uint32_t>>;
  static constexpr std::uint32_t kFullLevel = 0xFFFF;

  struct Options {
    std::string device = kDefaultDevice;
    // When the device does not exist, play on the silent output instead of failing.
    bool silentWithoutDevice = true;
    // Null: the samples as the file has them.
    Level level;
  };

  SoundPlayer(MessagePort port, std::uint32_t message);
  SoundPlayer(MessagePort port, std::uint32_t message, Options options);
  // Closes (a running play gets its notice).
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // The file's length in milliseconds, or -1 with *error: kBusy (a file is open), kNotFound,
  // kUnreadable, kNoDevice (no device and no silent output wanted), kBusy (the device is taken).
  std::int64_t Open(const std::filesystem::path& path, AudioError* error = nullptr);
  // Plays from `fromMs` to `toMs` (the end when negative or past it). Returns the play's number,
  // which its end notice carries; 0 without an open file (and no notice). When the device fails
  // the play ends at once with kFailed and *error says why.
  std::uint64_t Play(std::int64_t fromMs, std::int64_t toMs = -1, AudioError* error = nullptr);
  // Plays from `ms` to the end.
  std::uint64_t Seek(std::int64_t ms, AudioError* error = nullptr);
  // The position in the file in milliseconds; -1 without an open file.
  std::int64_t PositionMs() const;
  void Stop();
  void Close();

  bool IsOpen() const { return reader_ != nullptr; }
  bool IsPlaying() const { return stream_ != nullptr; }
  std::int64_t LengthMs() const { return length_; }
  const std::filesystem::path& path() const { return path_; }
  // Whether plays go to the silent output (no device).
  bool silent() const { return silent_; }

 private:
  void End(PlayEnd why);
  msgwin::LResult OnNotice(msgwin::WParam notice, msgwin::LParam tag);

  MessagePort port_;
  std::uint32_t message_;
  Options options_;
  msgwin::MessageLoop& loop_;
  msgwin::MessageWindow window_;
  std::shared_ptr<Backend> backend_;
  std::unique_ptr<SoundReader> reader_;
  std::filesystem::path path_;
  StreamFormat format_;
  std::int64_t length_ = -1;
  bool silent_ = false;
  std::unique_ptr<OutputStream> stream_;
  std::uint64_t play_ = 0;         // the running play's number, 0 when none
  std::uint64_t lastPlay_ = 0;
  std::uint64_t playFrom_ = 0;     // frames
  std::uint64_t playFrames_ = 0;   // frames the running play covers
  std::int64_t restMs_ = -1;       // the position once nothing plays
};

// The silent output is logged once per process; tests reset that.
void ResetSilentOutputLog();

}  // namespace platform::audio

#pragma once
// An MCI-shaped recorder over the current backend: capture from a device into a file (MP3 or
// WAV by its extension), written as the sound comes. Errors are values; a failure while
// capturing (device lost, write error, disk full) stops the capture, keeps what was written and
// is posted to the port given: wparam the AudioError, lparam the recording's number.
// Lives on a thread with a message loop.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio/audio_types.h"
#include "platform/audio/backend.h"
#include "platform/msgwin/msgwin.h"

namespace platform::audio {

class SoundWriter;

class SoundRecorder {
 public:
  SoundRecorder(MessagePort port, std::uint32_t message);
  // Stops and finishes a running recording.
  ~SoundRecorder();
  SoundRecorder(const SoundRecorder&) = delete;
  SoundRecorder& operator=(const SoundRecorder&) = delete;

  // kNone when capturing started. kBusy while a recording is held (until Finish), kBadArgument
  // for an empty path, kNoDevice, kBusy (device taken), kCannotCreate, kDiskFull.
  AudioError Start(const std::string& device, const std::filesystem::path& path, StreamFormat format = {});
  // Stops capturing; the file stays open until Finish.
  void Stop();
  // Writes the last frames, flushes the file to disk and closes it. The first error of the
  // recording (or of finishing), kNone when the whole recording is in the file.
  AudioError Finish();

  bool IsRecording() const { return stream_ != nullptr; }
  bool IsHeld() const { return writer_ != nullptr; }
  const std::filesystem::path& path() const { return path_; }
  AudioError lastError() const { return error_; }
  // Milliseconds captured into the file so far.
  std::int64_t RecordedMs() const;
  std::uint64_t number() const { return number_; }

 private:
  msgwin::LResult OnNotice(msgwin::WParam notice, msgwin::LParam tag);

  MessagePort port_;
  std::uint32_t message_;
  msgwin::MessageWindow window_;
  std::unique_ptr<SoundWriter> writer_;
  std::unique_ptr<InputStream> stream_;
  std::filesystem::path path_;
  StreamFormat format_;
  std::uint64_t number_ = 0;
  AudioError error_ = AudioError::kNone;
};

}  // namespace platform::audio

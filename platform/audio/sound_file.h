#pragma once
// Sound files: a reader that recognises its file by content (MP3 through mpg123, WAV and the
// other formats libsndfile knows), and a writer of 11025 Hz mono MP3 at 32 kbit/s (LAME) or of
// 16-bit PCM WAV, chosen by the extension.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/audio/audio_types.h"
#include "platform/audio/byte_sink.h"

namespace platform::audio {

class SoundReader : public PcmSource {
 public:
  enum class Kind { kMp3, kOther };

  // nullptr and *error (kNotFound, kUnreadable) when the file is missing or holds no sound we
  // know, whatever its name.
  static std::unique_ptr<SoundReader> Open(const std::filesystem::path& path, AudioError* error);

  ~SoundReader() override;

  virtual Kind kind() const = 0;
  // The native rate and channels; Read delivers frames in this format.
  virtual StreamFormat format() const = 0;
  // Frames from the first to the last, encoder delay and padding left out.
  virtual std::uint64_t frameCount() const = 0;
  std::int64_t LengthMs() const;

  // Moves to a frame; false when the file cannot seek there (it then stays where it was).
  virtual bool SeekFrame(std::uint64_t frame) = 0;
  bool SeekMs(std::int64_t ms);

  // PcmSource: fills up to `frames` frames, 0 at the end (or when the rest cannot be decoded).
  std::size_t Read(std::int16_t* samples, std::size_t frames) override = 0;
};

// The length of a file in milliseconds, or -1 when it cannot be read.
std::int64_t SoundLengthMs(const std::filesystem::path& path, AudioError* error = nullptr);

// Our recorder's MP3: 11025 Hz, mono, constant 32 kbit/s.
inline constexpr unsigned kMp3Rate = 11025;
inline constexpr int kMp3BitrateKbps = 32;

class SoundWriter : public PcmSink {
 public:
  enum class Kind { kMp3, kWav };
  // ".wav" (any case) is WAV; every other name gets MP3.
  static Kind KindForPath(const std::filesystem::path& path);

  // Takes sound in `input` format (MP3 is resampled and mixed down to our format; WAV keeps it).
  static std::unique_ptr<SoundWriter> Create(const std::filesystem::path& path, StreamFormat input, AudioError* error);
  static std::unique_ptr<SoundWriter> Create(std::unique_ptr<ByteSink> sink, Kind kind, StreamFormat input, AudioError* error);

  ~SoundWriter() override;

  // Encodes and writes at once, so that what was recorded is in the file if the program dies.
  // After the first error every call returns it.
  AudioError Write(const std::int16_t* samples, std::size_t frames) override = 0;
  // Writes the last frames and the header, flushes the file to disk and closes it. An unfinished
  // writer closes its file on destruction without the flush.
  virtual AudioError Finish() = 0;
  virtual std::uint64_t framesWritten() const = 0;
};

}  // namespace platform::audio

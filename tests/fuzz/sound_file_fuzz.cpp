// Sound files from any bytes, read through the same path as real files (a memory file named by
// /proc/self/fd): a file is refused or gives a sane format, and reading it ends; WAV and the like
// never read past their length.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/sound_file.h"

namespace audio = platform::audio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = ::memfd_create("sound", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return 0;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  audio::AudioError error = audio::AudioError::kNone;
  auto reader = audio::SoundReader::Open(path, &error);
  if (!reader) {
    if (error != audio::AudioError::kUnreadable) std::abort();
  } else {
    const auto format = reader->format();
    if (format.rate == 0 || format.channels == 0 || format.channels > 1024) std::abort();
    if (reader->LengthMs() < 0) std::abort();
    // Reading ends, and (for what libsndfile reads) gives the frames the length says.
    constexpr std::uint64_t kCap = 1u << 22;
    std::vector<std::int16_t> block(1024 * format.channels);
    std::uint64_t read = 0;
    while (read < kCap) {
      const std::size_t n = reader->Read(block.data(), 1024);
      if (n > 1024) std::abort();
      if (n == 0) break;
      read += n;
    }
    // What libsndfile reads never goes past the length, and the length never promises more than 8
    // samples a byte (a header after a leading tag may count a few frames the file ends before).
    if (reader->kind() == audio::SoundReader::Kind::kOther && read < kCap &&
        (read > reader->frameCount() || reader->frameCount() * format.channels > size * 8))
      std::abort();
    if (reader->SeekMs(reader->LengthMs() / 2)) {
      for (int i = 0; i < 4 && reader->Read(block.data(), 1024) > 0; ++i) {
      }
    }
  }
  ::close(fd);
  return 0;
}

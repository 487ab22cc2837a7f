#pragma once
// The bytes of a file being written, behind a small interface so that a test can make writing
// fail after a given amount (a full disk, a failing device) even where permissions cannot (root).
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/audio/audio_types.h"

namespace platform::audio {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Appends at the end.
  virtual AudioError Write(const void* data, std::size_t size) = 0;
  // Overwrites bytes already written (a header).
  virtual AudioError WriteAt(std::uint64_t offset, const void* data, std::size_t size) = 0;
  // Flushes what was written to the disk.
  virtual AudioError Sync() = 0;
  virtual AudioError Close() = 0;
};

enum class CreateMode {
  kReplace,    // create or empty the file
  kExclusive,  // the file must not exist yet
};

// A file of its own, opened without following a symbolic link at the last step; nullptr and
// *error (kCannotCreate, or kDiskFull) when it cannot be created. `made`, when given, describes
// the file opened (its fstat), so that it can be told from another put at its name later.
std::unique_ptr<ByteSink> CreateFileSink(const std::filesystem::path& path, CreateMode mode, AudioError* error,
                                         struct stat* made = nullptr);

// Passes everything on to `inner` until `budget` bytes have been appended; the write that would
// go past it fails with `failure` (kCannotWrite or kDiskFull) after writing what fits.
std::unique_ptr<ByteSink> LimitedSink(std::unique_ptr<ByteSink> inner, std::uint64_t budget, AudioError failure);

// The error a failed write's errno means here.
AudioError WriteErrorFromErrno(int error);

}  // namespace platform::audio

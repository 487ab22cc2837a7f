#pragma once
// The bytes of a file being written, behind a small interface so that a test can make writing
// fail after a given amount (a full disk, a failing device) even where permissions cannot (root).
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
  // Removes the file written, while its name still is that file (a recording that never began
  // leaves nothing); nothing more is written. Nothing for a sink without a file of its own.
  virtual void Discard() {}
};

// A sound file made new, written over a long time: in a folder of the user's own that nobody else
// may write (write_folder.h), through the descriptor that made it, and put at the path at once, so
// that a crash leaves it where it belongs as far as it got. It replaces a regular file of the
// user's own at the path (a name reserved for it); a link, a folder or another user's file there
// stays. nullptr and *error (kCannotCreate, or
// kDiskFull) when it cannot be made.
std::unique_ptr<ByteSink> CreateFileSink(const std::filesystem::path& path, AudioError* error);

// Writes through a descriptor it does not own (Close leaves it open): the new file of a
// replacement that is put in place only when it is whole.
std::unique_ptr<ByteSink> DescriptorSink(int fd);

// Passes everything on to a sink it shares with whoever may still have to Discard it.
std::unique_ptr<ByteSink> SharedSink(std::shared_ptr<ByteSink> inner);

// Passes everything on to `inner` until `budget` bytes have been appended; the write that would
// go past it fails with `failure` (kCannotWrite or kDiskFull) after writing what fits.
std::unique_ptr<ByteSink> LimitedSink(std::unique_ptr<ByteSink> inner, std::uint64_t budget, AudioError failure);

// The error a failed write's errno means here, and a failed creation's.
AudioError WriteErrorFromErrno(int error);
AudioError CreateErrorFromErrno(int error);

}  // namespace platform::audio

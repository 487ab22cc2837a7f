/*
 * Writes a growing file through a descriptor and offers wrappers that share a sink or make it fail
 * after a set amount. Appending is a positioned write at the remembered end, so headers can be
 * rewritten without disturbing where the next data goes. The wrappers hold another sink and
 * forward to it, which lets them be stacked. Failures come back as AudioError values derived from
 * errno.
 */
#include "platform/audio/byte_sink.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/paths/safe_write.h"

namespace platform::audio {
namespace {

namespace paths = platform::paths;

// Writes through a descriptor; with `file`, the placed new file that owns it, which Close ends and
// Discard removes.
class FileSink final : public ByteSink {
 public:
  FileSink(int fd, std::unique_ptr<paths::FileReplacement> file) : fd_(fd), file_(std::move(file)) {}
  // Closing here also commits a file that was never closed explicitly, but the result is lost;
  // call Close to learn of a failure.
  ~FileSink() override { Close(); }

  AudioError Write(const void* data, std::size_t size) override { return WriteAt(end_, data, size); }

  AudioError WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    if (fd_ < 0) return AudioError::kCannotWrite;
    const auto* p = static_cast<const char*>(data);
    std::size_t done = 0;
    // A write may be cut short, so the loop continues with the rest. A result of 0 counts as
    // failure, since retrying it could loop forever.
    while (done < size) {
      ssize_t n = ::pwrite(fd_, p + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return WriteErrorFromErrno(errno);
      }
      if (n == 0) return AudioError::kCannotWrite;
      done += static_cast<std::size_t>(n);
    }
    // Only growth moves the end: after 1000 bytes, rewriting 44 at offset 0 leaves it at 1000. A
    // failed write does not move it.
    end_ = std::max<std::uint64_t>(end_, offset + size);
    return AudioError::kNone;
  }

  AudioError Sync() override {
    if (fd_ < 0) return AudioError::kCannotWrite;
    return ::fsync(fd_) == 0 ? AudioError::kNone : WriteErrorFromErrno(errno);
  }

  AudioError Close() override {
    if (fd_ < 0) return AudioError::kNone;
    // Cleared before the commit, so later writes fail with kCannotWrite and a second Close returns
    // kNone without committing again.
    fd_ = -1;
    if (!file_) return AudioError::kNone;
    std::error_code error;
    // Flushed by Sync when the writer finishes: closing only ends the file.
    return file_->Commit(&error, 0600, true, false) ? AudioError::kNone : WriteErrorFromErrno(error.value());
  }

  // Also acts after Close, which keeps file_. Resetting both members makes the destructor's Close
  // do nothing.
  void Discard() override {
    fd_ = -1;
    if (file_) file_->RemovePlaced();
    file_.reset();
  }

 private:
  int fd_;
  std::unique_ptr<paths::FileReplacement> file_;
  // Counts from 0 whatever the descriptor's own position is.
  std::uint64_t end_ = 0;
};

class Limited final : public ByteSink {
 public:
  Limited(std::unique_ptr<ByteSink> inner, std::uint64_t budget, AudioError failure)
      : inner_(std::move(inner)), budget_(budget), failure_(failure) {}

  AudioError Write(const void* data, std::size_t size) override {
    // With a budget of 100 and 80 used, a write of 50 passes on 20 bytes and returns failure_. A
    // write of exactly 20 succeeds, but WriteAt and Sync fail from then on.
    const std::uint64_t room = budget_ - std::min(budget_, used_);
    const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(room, size));
    if (now > 0) {
      if (AudioError e = inner_->Write(data, now); e != AudioError::kNone) return e;
      used_ += now;
    }
    return now == size ? AudioError::kNone : failure_;
  }
  // Rewritten bytes are not charged to the budget.
  AudioError WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    if (used_ >= budget_) return failure_;
    return inner_->WriteAt(offset, data, size);
  }
  AudioError Sync() override { return used_ >= budget_ ? failure_ : inner_->Sync(); }
  AudioError Close() override { return inner_->Close(); }
  void Discard() override { inner_->Discard(); }

 private:
  std::unique_ptr<ByteSink> inner_;
  std::uint64_t budget_;
  std::uint64_t used_ = 0;
  AudioError failure_;
};

// All wrappers reach the same inner sink, so a Close or Discard through one takes effect for every
// holder. No locking is added.
class Shared final : public ByteSink {
 public:
  explicit Shared(std::shared_ptr<ByteSink> inner) : inner_(std::move(inner)) {}
  AudioError Write(const void* data, std::size_t size) override { return inner_->Write(data, size); }
  AudioError WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    return inner_->WriteAt(offset, data, size);
  }
  AudioError Sync() override { return inner_->Sync(); }
  AudioError Close() override { return inner_->Close(); }
  void Discard() override { inner_->Discard(); }

 private:
  std::shared_ptr<ByteSink> inner_;
};

}  // namespace

// An exhausted quota counts as a full disk, just like a lack of space.
AudioError CreateErrorFromErrno(int error) {
  return error == ENOSPC || error == EDQUOT ? AudioError::kDiskFull : AudioError::kCannotCreate;
}

AudioError WriteErrorFromErrno(int error) {
  return error == ENOSPC || error == EDQUOT ? AudioError::kDiskFull : AudioError::kCannotWrite;
}

std::unique_ptr<ByteSink> CreateFileSink(const std::filesystem::path& path, AudioError* error) {
  AudioError ignored;
  if (!error) error = &ignored;
  auto file = std::make_unique<paths::FileReplacement>();
  std::error_code failure;
  // The path names a new file of the program's own: a link at it is not followed.
  if (!file->Begin(path, {.folder = paths::FolderRule::kPrivate, .followLink = false}, &failure) ||
      !file->Place(&failure)) {
    *error = CreateErrorFromErrno(failure.value());
    return nullptr;
  }
  *error = AudioError::kNone;
  // The descriptor belongs to the replacement object, so both go into the sink, which keeps the
  // owner alive while it writes.
  const int fd = file->Descriptor();
  return std::make_unique<FileSink>(fd, std::move(file));
}

std::unique_ptr<ByteSink> DescriptorSink(int fd) { return std::make_unique<FileSink>(fd, nullptr); }

std::unique_ptr<ByteSink> SharedSink(std::shared_ptr<ByteSink> inner) {
  return std::make_unique<Shared>(std::move(inner));
}

std::unique_ptr<ByteSink> LimitedSink(std::unique_ptr<ByteSink> inner, std::uint64_t budget, AudioError failure) {
  return std::make_unique<Limited>(std::move(inner), budget, failure);
}

}  // namespace platform::audio

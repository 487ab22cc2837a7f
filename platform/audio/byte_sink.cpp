#include "platform/audio/byte_sink.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace platform::audio {
namespace {

class FileSink final : public ByteSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  ~FileSink() override { Close(); }

  AudioError Write(const void* data, std::size_t size) override {
    AudioError e = WriteAt(end_, data, size);
    return e;
  }

  AudioError WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    if (fd_ < 0) return AudioError::kCannotWrite;
    const auto* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::pwrite(fd_, p + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return WriteErrorFromErrno(errno);
      }
      if (n == 0) return AudioError::kCannotWrite;
      done += static_cast<std::size_t>(n);
    }
    end_ = std::max<std::uint64_t>(end_, offset + size);
    return AudioError::kNone;
  }

  AudioError Sync() override {
    if (fd_ < 0) return AudioError::kCannotWrite;
    return ::fsync(fd_) == 0 ? AudioError::kNone : WriteErrorFromErrno(errno);
  }

  AudioError Close() override {
    if (fd_ < 0) return AudioError::kNone;
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 || errno == EINTR ? AudioError::kNone : WriteErrorFromErrno(errno);
  }

 private:
  int fd_;
  std::uint64_t end_ = 0;
};

class Limited final : public ByteSink {
 public:
  Limited(std::unique_ptr<ByteSink> inner, std::uint64_t budget, AudioError failure)
      : inner_(std::move(inner)), budget_(budget), failure_(failure) {}

  AudioError Write(const void* data, std::size_t size) override {
    const std::uint64_t room = budget_ - std::min(budget_, used_);
    const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(room, size));
    if (now > 0) {
      if (AudioError e = inner_->Write(data, now); e != AudioError::kNone) return e;
      used_ += now;
    }
    return now == size ? AudioError::kNone : failure_;
  }
  AudioError WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
    if (used_ >= budget_) return failure_;
    return inner_->WriteAt(offset, data, size);
  }
  AudioError Sync() override { return used_ >= budget_ ? failure_ : inner_->Sync(); }
  AudioError Close() override { return inner_->Close(); }

 private:
  std::unique_ptr<ByteSink> inner_;
  std::uint64_t budget_;
  std::uint64_t used_ = 0;
  AudioError failure_;
};

}  // namespace

AudioError WriteErrorFromErrno(int error) {
  return error == ENOSPC || error == EDQUOT ? AudioError::kDiskFull : AudioError::kCannotWrite;
}

std::unique_ptr<ByteSink> CreateFileSink(const std::filesystem::path& path, CreateMode mode, AudioError* error,
                                         struct stat* made) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
  flags |= mode == CreateMode::kExclusive ? O_EXCL : O_TRUNC;
  int fd;
  do fd = ::open(path.c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  // The sound goes into a file of the user's: not into one another user put at the name.
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
    ::close(fd);
    fd = -1;
    errno = EPERM;
  }
  if (fd >= 0 && made) *made = st;
  if (fd < 0) {
    if (error) *error = errno == ENOSPC || errno == EDQUOT ? AudioError::kDiskFull : AudioError::kCannotCreate;
    return nullptr;
  }
  if (error) *error = AudioError::kNone;
  return std::make_unique<FileSink>(fd);
}

std::unique_ptr<ByteSink> LimitedSink(std::unique_ptr<ByteSink> inner, std::uint64_t budget, AudioError failure) {
  return std::make_unique<Limited>(std::move(inner), budget, failure);
}

}  // namespace platform::audio

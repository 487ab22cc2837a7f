/*
 * Carries sound between the program and the simulator over a Unix stream socket, with one
 * connection for each open stream. Opening a stream checks the format, connects, sends a request
 * line and waits for "ok"; after that the same socket carries raw 16-bit samples. The stream
 * object then runs a thread that moves samples between the socket and the source or sink,
 * publishes a frame count through an atomic and reports endings and failures through Notify.
 * Destroying the stream joins that thread, so nothing is read from the source or written to the
 * sink afterwards.
 */
#include "sim_sound.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/paths/file_io.h"
#include "platform/runtime/unique_fd.h"
#include "platform/runtime/unix_address.h"
#include "sound_protocol.h"

namespace phoneaudctrl {

namespace audio = platform::audio;
using platform::paths::SendAll;
using platform::runtime::UniqueFd;

namespace {

constexpr int kAnswerTimeoutMs = 500;

// Reads one line (a byte at a time: what follows is sound) within the timeout.
bool ReadLine(int fd, std::string* line, int timeoutMs) {
  line->clear();
  // The deadline is fixed once, so a peer that sends its line slowly cannot stretch the wait: each
  // pass polls only for what is left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    // Less than a whole millisecond counts as 0 and ends the wait. A negative value must not reach
    // poll, which would then wait without limit.
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char c;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    *line += c;
    // Checked after the append, so a line of exactly kMaxSoundLine characters still passes and one
    // character more fails.
    if (line->size() > phonesim::kMaxSoundLine) return false;
  }
}

// A connection with the request made and answered "ok"; an invalid fd when the simulator is
// not there or refuses.
UniqueFd Connect(const phonesim::SoundRequest& request) {
  sockaddr_un address;
  socklen_t length;
  std::filesystem::path path;
  // Trouble in finding the path gives the same invalid fd as a missing simulator, so callers have
  // one kind of failure to handle.
  try {
    path = phonesim::SoundSocketPath();
  } catch (const std::exception&) {
    return UniqueFd();
  }
  if (!platform::runtime::MakeUnixAddress(path, address, length)) return UniqueFd();
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0) return UniqueFd();
  const std::string line = phonesim::FormatSoundRequest(request) + "\n";
  std::string answer;
  if (!SendAll(fd.get(), line.data(), line.size()) || !ReadLine(fd.get(), &answer, kAnswerTimeoutMs) || answer != "ok")
    return UniqueFd();
  return fd;
}

phonesim::SoundRequest Request(phonesim::SoundRequest::Kind kind, audio::StreamFormat format) {
  phonesim::SoundRequest request;
  request.kind = kind;
  request.rate = format.rate;
  request.channels = format.channels;
  return request;
}

bool ValidFormat(audio::StreamFormat format) {
  // The format is written into a request and parsed back, so what counts as valid is whatever the
  // protocol's parser accepts and no second list of limits has to be kept here. Capture formats
  // are checked as play requests too.
  return phonesim::ParseSoundRequest(phonesim::FormatSoundRequest(Request(phonesim::SoundRequest::Kind::kPlay, format)))
      .has_value();
}

// The stream thread's stop signal.
class StopSignal {
 public:
  // Nothing reads the counter back, so once raised the descriptor stays readable and a later poll
  // still sees the signal.
  StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  void Raise() {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd_.get(), &one, sizeof one);
  }
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

class SimOutputStream : public audio::OutputStream {
 public:
  SimOutputStream(UniqueFd fd, audio::StreamFormat format, std::unique_ptr<audio::PcmSource> source,
                  const audio::Notify& notify)
      : fd_(std::move(fd)), format_(format), source_(std::move(source)), notify_(notify) {
    // Started in the constructor's body, when the members that Run uses have been initialised.
    thread_ = std::thread([this] { Run(); });
  }
  ~SimOutputStream() override {
    // Run polls without a time limit, so the signal must come before the join or an idle stream
    // could keep the join waiting.
    stop_.Raise();
    thread_.join();
  }
  audio::StreamFormat format() const override { return format_; }
  std::uint64_t PlayedFrames() const override { return played_.load(); }

 private:
  void Run() {
    const std::size_t frameBytes = 2 * format_.channels;
    std::vector<std::int16_t> chunk;
    std::size_t sent = 0;  // bytes of the chunk sent
    std::uint64_t total = 0;
    bool sourceDone = false;
    std::string lines;
    for (;;) {
      // The source is read again only when the last chunk has gone out whole. sent counts bytes
      // but chunk.size() counts samples: 1024 stereo frames are 2048 samples, done at 4096 bytes.
      // Both start at 0, so the first pass reads at once.
      if (!sourceDone && sent == chunk.size() * sizeof(std::int16_t)) {
        chunk.assign(1024 * format_.channels, 0);
        const std::size_t frames = source_->Read(chunk.data(), 1024);
        // Cuts off the zero filling after a short read: 300 stereo frames leave 600 samples to
        // send.
        chunk.resize(frames * format_.channels);
        sent = 0;
        total += frames;
        // Closing only the sending side tells the simulator that no more sound comes, while its
        // reports and the final "end" can still be read. The chunk is now empty, so nothing is
        // pending from here on.
        if (frames == 0) {
          sourceDone = true;
          ::shutdown(fd_.get(), SHUT_WR);
        }
      }
      const bool pending = sent < chunk.size() * sizeof(std::int16_t);
      // POLLOUT is asked for only while bytes are waiting; a socket with room would otherwise wake
      // the poll again and again with nothing to send.
      pollfd fds[2] = {{fd_.get(), static_cast<short>(POLLIN | (pending ? POLLOUT : 0)), 0}, {stop_.fd(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents & POLLIN) return;
      if (pending && (fds[0].revents & POLLOUT)) {
        const ssize_t n = ::send(fd_.get(), reinterpret_cast<const char*>(chunk.data()) + sent,
                                 chunk.size() * sizeof(std::int16_t) - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) sent += static_cast<std::size_t>(n);
        // A full buffer or an interrupted call is no failure: sent stays as it is and the next
        // pass tries the same bytes again.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          notify_.Post(audio::StreamNotice::kDeviceLost);
          return;
        }
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[256];
        const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        // The connection closing before an "end" line counts as a lost device, even when the
        // source has already run out.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          notify_.Post(audio::StreamNotice::kDeviceLost);
          return;
        }
        if (n > 0) lines.append(buffer, static_cast<std::size_t>(n));
        // Reports can arrive several at once or in pieces. Whole lines are handled here and the
        // rest waits: "en" stays in lines until "d\n" completes it.
        for (std::size_t end; (end = lines.find('\n')) != std::string::npos; lines.erase(0, end + 1)) {
          const std::string line = lines.substr(0, end);
          if (auto frames = phonesim::ParsePlayedLine(line)) {
            // Capped at the frames read from the source so far, so PlayedFrames cannot run ahead
            // of them.
            played_.store(std::min(*frames, total));
          } else if (line == "end") {
            notify_.Post(sourceDone ? audio::StreamNotice::kEnded : audio::StreamNotice::kDeviceLost);
            return;
          }
        }
        // What is left holds no line break, so this bounds the memory that an endless line could
        // take.
        if (lines.size() > phonesim::kMaxSoundLine) {
          notify_.Post(audio::StreamNotice::kDeviceLost);
          return;
        }
      }
      (void)frameBytes;
    }
  }

  UniqueFd fd_;
  audio::StreamFormat format_;
  std::unique_ptr<audio::PcmSource> source_;
  audio::Notify notify_;
  StopSignal stop_;
  std::atomic<std::uint64_t> played_{0};
  std::thread thread_;
};

class SimInputStream : public audio::InputStream {
 public:
  SimInputStream(UniqueFd fd, audio::StreamFormat format, audio::PcmSink* sink, const audio::Notify& notify)
      : fd_(std::move(fd)), format_(format), sink_(sink), notify_(notify) {
    thread_ = std::thread([this] { Run(); });
  }
  // Asks the simulator to stop and takes the sound due up to now before it returns.
  ~SimInputStream() override {
    // Run leaves its loop only when recv gives the end of the stream or an error, so the join
    // lasts until the connection has ended. Sound that arrives meanwhile still goes to the sink,
    // which must therefore outlive the stream.
    SendAll(fd_.get(), "stop\n", 5);
    stopping_.Raise();
    thread_.join();
  }
  audio::StreamFormat format() const override { return format_; }
  std::uint64_t CapturedFrames() const override { return captured_.load(); }

 private:
  void Run() {
    const std::size_t frameBytes = 2 * format_.channels;
    std::vector<char> bytes;
    std::vector<std::int16_t> samples;
    bool failed = false;
    for (;;) {
      char buffer[8192];
      const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The end after our stop; before it the device went away.
        pollfd p{stopping_.fd(), POLLIN, 0};
        // A zero timeout only looks whether the stop was raised. After a sink failure nothing more
        // is posted, as that failure has been reported already.
        if (!failed && ::poll(&p, 1, 0) <= 0) notify_.Post(audio::StreamNotice::kDeviceLost);
        return;
      }
      if (failed) continue;  // drain to the end
      bytes.insert(bytes.end(), buffer, buffer + n);
      // recv may cut a frame in two, so only whole frames are passed on. In stereo a frame is 4
      // bytes: 4098 bytes give 1024 frames, and 2 bytes wait for the next read.
      const std::size_t frames = bytes.size() / frameBytes;
      if (frames == 0) continue;
      samples.resize(frames * format_.channels);
      std::memcpy(samples.data(), bytes.data(), frames * frameBytes);
      bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(frames * frameBytes));
      const audio::AudioError error = sink_->Write(samples.data(), frames);
      if (error != audio::AudioError::kNone) {
        failed = true;
        notify_.Post(error == audio::AudioError::kDiskFull ? audio::StreamNotice::kDiskFull
                                                           : audio::StreamNotice::kWriteFailed);
        continue;
      }
      // Counted only once the sink has taken the frames, so a failed write does not show in
      // CapturedFrames.
      captured_ += frames;
    }
  }

  UniqueFd fd_;
  audio::StreamFormat format_;
  audio::PcmSink* sink_;
  audio::Notify notify_;
  StopSignal stopping_;
  std::atomic<std::uint64_t> captured_{0};
  std::thread thread_;
};

}  // namespace

bool SimulatorAnswers() {
  phonesim::SoundRequest hello;
  // A request left at its defaults is enough here, since only the "ok" matters.
  return static_cast<bool>(Connect(hello));
}

std::unique_ptr<audio::OutputStream> SimulatorAwareBackend::OpenOutput(const std::string& device,
                                                                       audio::StreamFormat format,
                                                                       std::unique_ptr<audio::PcmSource> source,
                                                                       const audio::Notify& notify,
                                                                       audio::AudioError* error) {
  if (device != kSimulatedDevice) return inner_->OpenOutput(device, format, std::move(source), notify, error);
  // Gives a caller that passes no error pointer a place to write to, so the code below need not
  // check again.
  audio::AudioError ignored;
  if (!error) error = &ignored;
  // Checked before connecting, so a bad format is reported as such even when no simulator runs.
  if (!source || !ValidFormat(format)) {
    *error = audio::AudioError::kBadArgument;
    return nullptr;
  }
  UniqueFd fd = Connect(Request(phonesim::SoundRequest::Kind::kPlay, format));
  if (!fd) {
    *error = audio::AudioError::kNoDevice;
    return nullptr;
  }
  *error = audio::AudioError::kNone;
  return std::make_unique<SimOutputStream>(std::move(fd), format, std::move(source), notify);
}

std::unique_ptr<audio::InputStream> SimulatorAwareBackend::OpenInput(const std::string& device,
                                                                     audio::StreamFormat format, audio::PcmSink* sink,
                                                                     const audio::Notify& notify,
                                                                     audio::AudioError* error) {
  if (device != kSimulatedDevice) return inner_->OpenInput(device, format, sink, notify, error);
  audio::AudioError ignored;
  if (!error) error = &ignored;
  if (!sink || !ValidFormat(format)) {
    *error = audio::AudioError::kBadArgument;
    return nullptr;
  }
  UniqueFd fd = Connect(Request(phonesim::SoundRequest::Kind::kCapture, format));
  if (!fd) {
    *error = audio::AudioError::kNoDevice;
    return nullptr;
  }
  *error = audio::AudioError::kNone;
  return std::make_unique<SimInputStream>(std::move(fd), format, sink, notify);
}

}  // namespace phoneaudctrl

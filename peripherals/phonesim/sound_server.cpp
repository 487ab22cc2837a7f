#include "sound_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/audio/sound_file.h"
#include "platform/paths/file_io.h"
#include "sound_protocol.h"

namespace phonesim {

namespace {

using platform::paths::SendAll;
using platform::runtime::UniqueFd;

// How often a connection looks at the clock.
constexpr int kTickMs = 5;
constexpr int kRequestTimeoutMs = 5000;

bool SendLine(int fd, const std::string& line) {
  std::string text = line + "\n";
  return SendAll(fd, text.data(), text.size());
}

// The voice: a sound file from its start (again and again), or a tone; converted to the
// requested rate and channels by taking the nearest frame.
class Voice {
 public:
  Voice(const std::filesystem::path& file, unsigned rate, unsigned channels) : rate_(rate), channels_(channels) {
    if (file.empty()) return;
    platform::audio::AudioError error = platform::audio::AudioError::kNone;
    reader_ = platform::audio::SoundReader::Open(file, &error);
    if (reader_) {
      fileRate_ = reader_->format().rate;
      fileChannels_ = reader_->format().channels;
    }
  }

  void Fill(std::int16_t* out, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
      std::int16_t sample = Next();
      for (unsigned c = 0; c < channels_; ++c) out[i * channels_ + c] = sample;
    }
  }

 private:
  std::int16_t Next() {
    if (!reader_) {
      const double value = 0.3 * 32767 * std::sin(2 * M_PI * 440.0 * static_cast<double>(frame_++) / rate_);
      return static_cast<std::int16_t>(std::lround(value));
    }
    // Nearest frame of the file for this output frame.
    const std::uint64_t wanted = frame_++ * fileRate_ / rate_;
    while (fileFrame_ <= wanted) {
      std::int16_t samples[8] = {};
      if (reader_->Read(samples, 1) != 1) {
        if (fileFrame_ == 0 || !reader_->SeekFrame(0)) return 0;
        frame_ = 1;
        fileFrame_ = 0;
        continue;
      }
      ++fileFrame_;
      long sum = 0;
      for (unsigned c = 0; c < fileChannels_ && c < 8; ++c) sum += samples[c];
      current_ = static_cast<std::int16_t>(sum / static_cast<long>(fileChannels_ ? fileChannels_ : 1));
    }
    return current_;
  }

  unsigned rate_;
  unsigned channels_;
  std::unique_ptr<platform::audio::SoundReader> reader_;
  unsigned fileRate_ = 0;
  unsigned fileChannels_ = 1;
  std::uint64_t frame_ = 0;
  std::uint64_t fileFrame_ = 0;
  std::int16_t current_ = 0;
};

std::uint64_t FramesDue(std::int64_t elapsedMs, unsigned rate) {
  return elapsedMs <= 0 ? 0 : static_cast<std::uint64_t>(elapsedMs) * rate / 1000;
}

}  // namespace

// The control socket's owner is this simulator, so a sound socket left here is stale.
SoundServer::SoundServer(std::filesystem::path path, Hooks hooks)
    : listener_(std::move(path), UnixListener::Stale::kReplace), hooks_(std::move(hooks)) {
  thread_ = std::thread([this] { Run(); });
}

SoundServer::~SoundServer() {
  listener_.Stop();
  if (thread_.joinable()) thread_.join();
  std::list<Connection> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& connection : connections) connection.thread.join();
}

std::size_t SoundServer::KeptConnections() {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

void SoundServer::ReapEndedLocked() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->ended->load()) {
      it->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

bool SoundServer::Stopping() const { return listener_.Stopping(); }

void SoundServer::Run() {
  while (auto client = listener_.Accept()) {
    if (!*client) continue;
    std::lock_guard lock(mutex_);
    // A thread that has ended keeps its stack until it is joined: a call makes several streams.
    ReapEndedLocked();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, ended, owned = std::make_shared<UniqueFd>(std::move(*client))] {
      Serve(owned->get());
      // Marked before the client sees the end: its next stream finds this one ended, however late
      // this thread runs on a busy machine (joining it then waits only for the close).
      ended->store(true);
      owned->Reset();
    });
    connections_.push_back({std::move(thread), std::move(ended)});
  }
}

void SoundServer::Serve(int client) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) return;
  // The request line, read a byte at a time: what follows it is sound.
  std::string line;
  for (int waited = 0;;) {
    pollfd fds[2] = {{client, POLLIN, 0}, {listener_.stopFd(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, kTickMs * 20);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (fds[1].revents & POLLIN)) return;
    if (ready == 0) {
      if ((waited += kTickMs * 20) >= kRequestTimeoutMs) return;
      continue;
    }
    char c;
    const ssize_t n = ::recv(client, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (c == '\n') break;
    line += c;
    if (line.size() > kMaxSoundLine) {
      SendLine(client, "error: the request is too long");
      return;
    }
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  auto request = ParseSoundRequest(line);
  if (!request) {
    SendLine(client, "error: not a sound request");
    return;
  }
  // The stream's time starts before its "ok" leaves: a clock moved once the client has its answer
  // counts for the stream.
  const std::int64_t start = hooks_.now();
  // A stream is counted open before its client has its answer, and ended once the last of its
  // sound has left (or, played, has been taken).
  const std::function<void(bool)>* counted = nullptr;
  if (request->kind == SoundRequest::Kind::kCapture) counted = &hooks_.captureOpen;
  if (request->kind == SoundRequest::Kind::kPlay) counted = &hooks_.playOpen;
  if (counted && !*counted) counted = nullptr;
  if (counted) (*counted)(true);
  struct Ended {
    const std::function<void(bool)>* hook;
    ~Ended() {
      if (hook) (*hook)(false);
    }
  } ended{counted};
  if (!SendLine(client, "ok")) return;
  if (request->kind == SoundRequest::Kind::kPlay) Play(client, request->rate, request->channels, start);
  if (request->kind == SoundRequest::Kind::kCapture) Capture(client, request->rate, request->channels, start);
}

void SoundServer::Play(int client, unsigned rate, unsigned channels, std::int64_t start) {
  const std::size_t frameBytes = 2 * channels;
  std::uint64_t consumed = 0;  // frames taken
  std::size_t partial = 0;     // bytes of a frame begun
  bool ended = false;          // the client sent all it has
  std::vector<char> buffer(4096);
  while (!Stopping()) {
    const std::uint64_t due = FramesDue(hooks_.now() - start, rate);
    const std::uint64_t before = consumed;
    while (!ended && consumed < due) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<std::uint64_t>((due - consumed) * frameBytes - partial, buffer.size()));
      const ssize_t n = ::recv(client, buffer.data(), want, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        ended = true;
        break;
      }
      partial += static_cast<std::size_t>(n);
      consumed += partial / frameBytes;
      partial %= frameBytes;
    }
    if (consumed != before && !SendLine(client, "played " + std::to_string(consumed))) return;
    if (!ended && consumed >= due) {
      // Nothing due: see whether the client has ended its sound.
      char probe;
      const ssize_t n = ::recv(client, &probe, 1, MSG_DONTWAIT | MSG_PEEK);
      if (n == 0) ended = true;
    }
    if (ended) {
      SendLine(client, "end");
      return;
    }
    pollfd fd{listener_.stopFd(), POLLIN, 0};
    ::poll(&fd, 1, kTickMs);
  }
}

void SoundServer::Capture(int client, unsigned rate, unsigned channels, std::int64_t start) {
  Voice voice(hooks_.voiceFile(), rate, channels);
  std::uint64_t produced = 0;
  std::vector<std::int16_t> samples;
  std::string input;
  bool stopping = false;
  for (;;) {
    const std::uint64_t due = FramesDue(hooks_.now() - start, rate);
    if (due > produced) {
      const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(due - produced, 11025));
      samples.assign(frames * channels, 0);
      if (hooks_.voiceOn()) voice.Fill(samples.data(), frames);
      if (!SendAll(client, samples.data(), samples.size() * sizeof(std::int16_t))) return;
      produced += frames;
      continue;
    }
    if (stopping || Stopping()) return;
    pollfd fds[2] = {{client, POLLIN, 0}, {listener_.stopFd(), POLLIN, 0}};
    if (::poll(fds, 2, kTickMs) < 0 && errno != EINTR) return;
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      char buffer[64];
      const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n == 0) return;
      if (n > 0) input.append(buffer, static_cast<std::size_t>(n));
      if (input.find("stop\n") != std::string::npos) stopping = true;  // the sound due so far follows
      if (input.size() > kMaxSoundLine) return;
    }
  }
}

}  // namespace phonesim

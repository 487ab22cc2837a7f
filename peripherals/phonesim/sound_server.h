#pragma once
// The simulated adapter's sound device: serves the sound socket (sound_protocol.h), one thread a
// connection. Sound moves with the simulator's clock: what is played is taken at its pace, and
// capture gives the simulator's voice (a sound file, else a tone) while the call lets it through,
// silence otherwise.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "unix_listener.h"

namespace phonesim {

class SoundServer {
 public:
  struct Hooks {
    // The simulator's clock (milliseconds).
    std::function<std::int64_t()> now;
    // Whether capture gives the voice at this moment.
    std::function<bool()> voiceOn;
    // The voice file; empty for the tone.
    std::function<std::filesystem::path()> voiceFile;
    // A capture stream opened (true: its time counts from before its "ok") or ended (false:
    // after the last of its sound was sent). May be empty.
    std::function<void(bool open)> captureOpen;
    // The same for a play stream: ended once its sound was taken, or its client left.
    std::function<void(bool open)> playOpen;
  };

  // Binds the socket (one nobody listens on any more is replaced) and starts serving. Throws
  // std::system_error when it cannot.
  SoundServer(std::filesystem::path path, Hooks hooks);
  // Stops serving, ends every connection and removes the socket file.
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  const std::filesystem::path& path() const { return listener_.path(); }
  // Connection threads not yet joined: those still serving, and those that ended since the last
  // connection came.
  std::size_t KeptConnections();

 private:
  void Run();
  void Serve(int client);
  void Play(int client, unsigned rate, unsigned channels, std::int64_t start);
  void Capture(int client, unsigned rate, unsigned channels, std::int64_t start);
  bool Stopping() const;

  UnixListener listener_;
  Hooks hooks_;
  std::thread thread_;
  std::mutex mutex_;
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  // Joins the connections that have ended, so that their stacks go (mutex_ held).
  void ReapEndedLocked();
  std::list<Connection> connections_;
};

}  // namespace phonesim

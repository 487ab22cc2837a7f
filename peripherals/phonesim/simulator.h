#pragma once
// The running simulated adapter: the line model under a lock, the thread that posts the adapter's
// device messages (message 0x70B: type, parameter) to the program's window, the clock (real, or
// manual so that tests and scenarios move time themselves) and the control socket. The real clock
// runs as fast as the program's (platform/msgwin/time_scale.h), so a soak that makes the program's
// waits fast makes the line's with them. Plugging the adapter in or out is announced to the
// program as the system announces a USB device (platform/devnotice).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control_server.h"
#include "phone_line.h"
#include "platform/devnotice/devnotice.h"
#include "platform/msgwin/message_port.h"
#include "sound_server.h"

namespace phonesim {

inline constexpr uint32_t kDeviceMessage = 0x70B;

class Simulator {
 public:
  // Starts the adapter for the window: its message thread and its control socket (in the runtime
  // folder). Throws when the control socket cannot be made.
  explicit Simulator(const MessagePort& port);
  // The same with the real clock running `timeScale` (at least 1) times as fast as real time.
  Simulator(const MessagePort& port, int timeScale);
  // Stops both threads; nothing is posted afterwards.
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // The window that hears the adapter: Unbind lets it go (nothing is posted after it returns) and
  // Bind gives the adapter another, which hears it report itself when it is plugged in. Meanwhile
  // the line, the clock and the sockets go on, as a device does while no driver has it open.
  void Bind(const MessagePort& port);
  void Unbind();
  bool bound() const;

  // The driver library's entry points.
  int SendCommand(int command, int length, const unsigned char* data);
  int ReadCallId(char* buffer64);
  int ReadCallerName(char* buffer32);
  int ReadStatus();
  bool SetDtmfTiming(int toneMs, int pauseMs);
  bool plugged();

  // One control command; the answer: "ok" (and lines after it) or "error: <reason>", each line
  // ending in a line feed.
  std::string Control(const std::vector<std::string>& words);

  const std::filesystem::path& controlPath() const { return control_->path(); }
  const std::filesystem::path& soundPath() const { return sound_->path(); }

 private:
  Millis NowLocked() const;
  // Real time for simulated milliseconds of the real clock.
  std::chrono::microseconds RealTime(Millis simulated) const;
  // Runs what is due and posts the messages that are waiting.
  void PumpLocked(Millis now);
  void Worker();
  std::string ControlLocked(const std::vector<std::string>& words, std::unique_lock<std::mutex>& lock);
  std::string DescribeLocked() const;
  std::string NameFromUtf8(const std::string& utf8) const;
  std::string NameToUtf8(const std::string& bytes) const;

  MessagePort port_;
  bool bound_ = true;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  PhoneLine line_;
  bool stopping_ = false;
  bool manualClock_ = false;
  Millis manualNow_ = 0;
  std::chrono::steady_clock::time_point epoch_;
  int timeScale_ = 1;
  unsigned codePage_ = 1252;
  std::thread worker_;
  std::unique_ptr<ControlServer> control_;
  // The voice the adapter's capture gives; empty for a tone.
  std::filesystem::path voiceFile_;
  // Capture streams open now: a driver waits on them to know that a recording has begun or ended;
  // and play streams, to know that a sound is being played into the line.
  int captureStreams_ = 0;
  int playStreams_ = 0;
  std::unique_ptr<SoundServer> sound_;
};

}  // namespace phonesim

#pragma once
// The one seam between the sound code and the machine's sound system: sound cards and their PCM
// devices, output and input streams, a card's simple mixer, and the files recordings go to.
// `AlsaBackend` is the real one; `FakeBackend` (tests) runs on a manual loop's virtual clock.
// Streams and mixers never call their user: they post to the port they were given.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_types.h"
#include "platform/audio/byte_sink.h"
#include "platform/msgwin/message_port.h"

namespace platform::audio {

struct PcmDeviceInfo {
  int device = 0;
  std::string id;
  std::string name;
  bool playback = false;
  bool capture = false;
};

struct CardInfo {
  int index = 0;
  std::string id;
  std::string name;
  std::string longName;
  std::vector<PcmDeviceInfo> devices;
};

// The system's default device, and the device of one card through the converting plug layer.
inline constexpr const char* kDefaultDevice = "default";
std::string PlugDeviceForCard(const std::string& cardId);

// Where a stream or mixer reports: message `message` on `port`, wparam a StreamNotice, lparam
// `tag`. Posting to a port whose window is gone is harmless.
struct Notify {
  MessagePort port{};
  std::uint32_t message = 0;
  std::intptr_t tag = 0;
  bool Post(StreamNotice notice) const;
};

class OutputStream {
 public:
  // Stops at once (no drain) and joins the stream's thread; posts nothing more.
  virtual ~OutputStream() = default;
  virtual StreamFormat format() const = 0;
  // Frames the listener has heard so far. Any thread.
  virtual std::uint64_t PlayedFrames() const = 0;
};

class InputStream {
 public:
  // Stops the capture and joins the stream's thread; the sink gets nothing after it returns.
  virtual ~InputStream() = default;
  virtual StreamFormat format() const = 0;
  // Frames given to the sink so far. Any thread.
  virtual std::uint64_t CapturedFrames() const = 0;
};

enum class Direction { kPlayback, kCapture };

struct MixerElement {
  std::string name;
  unsigned index = 0;
  bool playbackVolume = false;
  bool playbackSwitch = false;
  bool captureVolume = false;
  bool captureSwitch = false;
  long playbackMin = 0, playbackMax = 0;
  long captureMin = 0, captureMax = 0;
};

// A card's simple mixer. Changes of any element, also by another program, are posted as
// kMixerChanged. Operations from the thread that opened it.
class Mixer {
 public:
  virtual ~Mixer() = default;  // stops watching (joins the watcher)
  virtual std::vector<MixerElement> Elements() = 0;
  // The volume of the element's last channel; nullopt when it has no such volume.
  virtual std::optional<long> GetVolume(const std::string& element, Direction direction, unsigned index = 0) = 0;
  // Sets every channel; the value is clamped to the element's range.
  virtual bool SetVolume(const std::string& element, Direction direction, long value, unsigned index = 0) = 0;
  // true when sound passes (not muted); nullopt without a switch.
  virtual std::optional<bool> GetSwitch(const std::string& element, Direction direction, unsigned index = 0) = 0;
  virtual bool SetSwitch(const std::string& element, Direction direction, bool on, unsigned index = 0) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual std::vector<CardInfo> Cards() = 0;
  // Plays `source` at `format` on the device; kEnded is posted once the source is played out.
  // nullptr and *error kNoDevice or kBusy when the device cannot be opened.
  virtual std::unique_ptr<OutputStream> OpenOutput(const std::string& device, StreamFormat format,
                                                   std::unique_ptr<PcmSource> source, const Notify& notify,
                                                   AudioError* error) = 0;
  // Captures into `sink` (which must outlive the stream) until the stream is destroyed.
  virtual std::unique_ptr<InputStream> OpenInput(const std::string& device, StreamFormat format, PcmSink* sink,
                                                 const Notify& notify, AudioError* error) = 0;
  // `card`: kDefaultDevice, a card id, or "hw:N".
  virtual std::unique_ptr<Mixer> OpenMixer(const std::string& card, const Notify& notify, AudioError* error) = 0;
  // The file a recording is written to.
  virtual std::unique_ptr<ByteSink> CreateRecordingFile(const std::filesystem::path& path, AudioError* error);
};

// One backend per process: the program sets ALSA at start-up, tests set the fake (and reset it).
void SetBackend(std::shared_ptr<Backend> backend);
std::shared_ptr<Backend> CurrentBackend();

}  // namespace platform::audio

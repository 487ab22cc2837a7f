#pragma once
// The sound-card family: plays, records and mixes on the PC's default sound device through the
// audio platform layer. Devices report to hidden message windows of the calling (GUI) thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "media/audio_device.h"
#include "platform/audio/backend.h"
#include "platform/audio/player.h"
#include "platform/audio/recorder.h"
#include "platform/msgwin/msgwin.h"

// The message the sound player's end notices arrive as.
inline constexpr platform::msgwin::MessageId kMciNotifyMessage = 0x3B9;
// The message mixer changes arrive as.
inline constexpr platform::msgwin::MessageId kMixerChangeMessage = 0x3D1;

// The rules of the newer systems hold on every machine: the playback volume is written as
// 70 percent of the value and read back as written.
inline constexpr bool kNewerVolumeRules = true;

class MciPlayer final : public IPlayer {
 public:
  static constexpr const char* kObserverName = kMciPlayerObserverName;
  MciPlayer();

  int Open(bool flag, const std::wstring& path, Completion completion, int unit) override;
  int Play(int position, int unit) override;
  void Seek(int position, int unit) override;
  int GetPosition(int unit) override;
  void Stop() override;
  void Close() override;

  int expectedNotices() const { return expected_; }

 private:
  ~MciPlayer() override;
  platform::msgwin::LResult OnMessage(platform::msgwin::MessageId message);

  platform::msgwin::MessageWindow window_;
  platform::audio::SoundPlayer sound_;
  int expected_ = 0;
};

class MciMixer final : public IMixer {
 public:
  static constexpr const char* kObserverName = kMciMixerObserverName;
  // Whether the current device plays its own sound: the flag of the volume a change reports.
  using SelfPlayback = std::function<bool()>;
  // Opens the default card's mixer; a failed open leaves every operation without effect.
  MciMixer();
  explicit MciMixer(SelfPlayback selfPlayback);
  ~MciMixer() override;

  void SetMute(bool flag, int line, bool on) override;
  bool IsMuted(bool flag, int line) override;
  bool SelectDefaultDevice(int kind, bool flag) override;
  std::uint32_t GetMaxVolume() override;
  void SetVolume(bool flag, int line, std::uint32_t value) override;
  std::uint32_t GetVolume(bool flag, int line) override;

  // The element names of the lines, on the card's simple mixer.
  static constexpr const char* kSpeakerMaster = "Master";
  static constexpr const char* kWaveOut = "PCM";
  static constexpr const char* kSynthesizer = "Synth";
  static constexpr const char* kWaveIn = "Capture";
  static constexpr const char* kMicrophone = "Mic";

 private:
  struct Line {
    const char* element;
    platform::audio::Direction direction;
  };
  std::optional<platform::audio::MixerElement> Find(const Line& line);
  // 0..0xFFFF; nullopt when the line or its volume is missing.
  std::optional<std::uint32_t> ReadVolume(const Line& line);
  void WriteVolume(const Line& line, std::uint32_t value);
  std::optional<bool> ReadMuted(const Line& line);
  void WriteMuted(const Line& line, bool muted);

  platform::msgwin::MessageWindow window_;
  SelfPlayback selfPlayback_;
  std::unique_ptr<platform::audio::Mixer> mixer_;
  // What the last write set, for reading it back as set where the element's steps are coarser.
  struct Written {
    long raw;
    std::uint32_t value;
  };
  std::optional<Written> waveOutWritten_;
};

class MciRecorder final : public IRecorder {
 public:
  MciRecorder();
  // Finishes a recording still held: what was captured stays in the file.
  ~MciRecorder() override;

  bool Start(bool flag, const std::wstring& path) override;
  void Stop() override;
  void Finish() override;

 private:
  platform::audio::SoundRecorder recorder_;
};

// The recorders' code for an error of the audio layer.
int RecordErrorOf(platform::audio::AudioError error);
// The file-system form of a wide path.
std::filesystem::path AudioPath(const std::wstring& path);

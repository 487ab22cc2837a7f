#pragma once
// A sound system for tests: cards and mixer elements as the test declares them, streams moved by
// a manual loop's virtual clock (no thread, no sleep), what was played kept, sound to capture
// made up (a tone, silence or a file), and failures on demand.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/backend.h"
#include "platform/msgwin/msgwin.h"

namespace platform::audio {

class FakeBackend : public Backend, public std::enable_shared_from_this<FakeBackend> {
 public:
  // Streams run on `loop` (a ManualLoop's loop in tests), which must outlive them.
  explicit FakeBackend(msgwin::MessageLoop& loop);
  ~FakeBackend() override;

  // ---- what the test declares ----
  // A card with one PCM device for playback and capture; its index is the order of adding.
  void AddCard(const std::string& id, const std::string& name = "Fake card");
  void RemoveCard(const std::string& id);
  void AddElement(const std::string& cardId, const MixerElement& element);
  // Another program changes an element: the value changes and watching mixers are told.
  void ChangeVolumeElsewhere(const std::string& cardId, const std::string& element, Direction direction, long value);

  struct Input {
    enum class Kind { kSilence, kTone, kFile } kind = Kind::kSilence;
    double frequency = 440;
    double amplitude = 0.5;  // of full scale
    std::filesystem::path file;  // read once, then silence
  };
  void SetInput(const Input& input);

  // ---- failures on demand ----
  void SetBusy(bool busy);
  // Streams opened from now on lose their device after this much sound (nullopt: never).
  void LoseDeviceAfterMs(std::optional<std::int64_t> ms);
  // Recording files: writing fails (kCannotWrite or kDiskFull) once `bytes` have been written.
  void FailWritesAfter(std::optional<std::uint64_t> bytes, AudioError failure = AudioError::kCannotWrite);
  // Recording files cannot be created at all.
  void FailCreate(AudioError failure);

  // ---- what happened ----
  struct Played {
    std::string device;
    StreamFormat format;
    std::vector<std::int16_t> samples;
  };
  // Every output stream opened, in order, with the sound it took so far.
  const std::vector<Played>& played() const { return *played_; }
  int openOutputs() const { return openOutputs_; }
  int openInputs() const { return openInputs_; }

  // ---- Backend ----
  std::vector<CardInfo> Cards() override;
  std::unique_ptr<OutputStream> OpenOutput(const std::string& device, StreamFormat format,
                                           std::unique_ptr<PcmSource> source, const Notify& notify,
                                           AudioError* error) override;
  std::unique_ptr<InputStream> OpenInput(const std::string& device, StreamFormat format, PcmSink* sink,
                                         const Notify& notify, AudioError* error) override;
  std::unique_ptr<Mixer> OpenMixer(const std::string& card, const Notify& notify, AudioError* error) override;
  std::unique_ptr<ByteSink> CreateRecordingFile(const std::filesystem::path& path, AudioError* error) override;

  struct ElementState {
    MixerElement element;
    std::vector<long> playback{0, 0}, capture{0, 0};
    bool playbackOn = true, captureOn = true;
  };
  struct CardState {
    CardInfo info;
    std::vector<ElementState> elements;
    std::map<int, Notify> watchers;
  };

 private:
  CardState* FindCard(const std::string& name);
  CardState* CardForDevice(const std::string& device, AudioError* error);
  std::optional<std::uint64_t> LossFrames(const StreamFormat& format) const;

  msgwin::MessageLoop& loop_;
  std::vector<CardState> cards_;
  int nextIndex_ = 0;
  Input input_;
  bool busy_ = false;
  std::optional<std::int64_t> loseAfterMs_;
  std::optional<std::uint64_t> failWritesAfter_;
  AudioError writeFailure_ = AudioError::kCannotWrite;
  AudioError createFailure_ = AudioError::kNone;
  std::shared_ptr<std::vector<Played>> played_ = std::make_shared<std::vector<Played>>();
  int openOutputs_ = 0;
  int openInputs_ = 0;
  int nextWatcher_ = 1;

  friend class FakeMixer;
};

}  // namespace platform::audio

/*
 * Keeps a list of cards in memory and answers the Backend calls from it, while the sound itself
 * moves through paced streams run on the message loop. Opening a stream checks the device name,
 * then the busy flag, then builds callbacks that record what is played or make up what is
 * captured. The failure and input settings are read at opening, so a change reaches only streams
 * and files opened later. Mixers share the card state with the backend, and changes are posted to
 * the watchers registered on the card. The backend must be owned by a shared_ptr before a mixer is
 * opened, since OpenMixer calls shared_from_this().
 */
#include "platform/audio/fake_backend.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/audio/paced_stream.h"
#include "platform/audio/sound_file.h"

namespace platform::audio {
namespace {

// Reads a whole file into the given format (nearest sample, channels repeated or averaged):
// good enough for sound a fake device "hears".
std::vector<std::int16_t> LoadConverted(const std::filesystem::path& path, StreamFormat to) {
  auto reader = SoundReader::Open(path, nullptr);
  // An unreadable file becomes an empty vector, which the capture side treats like a file already
  // played to its end.
  if (!reader) return {};
  const StreamFormat from = reader->format();
  // Read counts frames while the vectors count samples, hence the factor of channels here and when
  // a block is appended.
  std::vector<std::int16_t> raw, block(4096 * from.channels);
  while (std::size_t n = reader->Read(block.data(), 4096)) raw.insert(raw.end(), block.begin(), block.begin() + n * from.channels);
  const std::uint64_t inFrames = raw.size() / from.channels;
  // Multiplies before dividing to keep precision: 44100 frames at 44100 Hz become 8000 frames at
  // 8000 Hz.
  const std::uint64_t outFrames = inFrames * to.rate / from.rate;
  std::vector<std::int16_t> out(outFrames * to.channels);
  for (std::uint64_t i = 0; i < outFrames; ++i) {
    // Rounds down to a source frame: from 8000 to 16000 Hz, output frame 3 takes input frame 1.
    // With no input, outFrames is 0 and the loop never evaluates inFrames - 1.
    const std::uint64_t src = std::min(inFrames - 1, i * from.rate / to.rate);
    // Summed as int, because two samples of 30000 would not fit in 16 bits.
    int mono = 0;
    for (unsigned c = 0; c < from.channels; ++c) mono += raw[src * from.channels + c];
    // Channels are kept apart only when both counts match; otherwise each output channel gets the
    // average, so a stereo frame of 1000 and 3000 becomes 2000.
    for (unsigned c = 0; c < to.channels; ++c)
      out[i * to.channels + c] = c < from.channels && from.channels == to.channels
                                     ? raw[src * from.channels + c]
                                     : static_cast<std::int16_t>(mono / static_cast<int>(from.channels));
  }
  return out;
}

}  // namespace

// Holds the card's id and looks the card up on each call, because adding or removing cards moves
// the entries of the vector and would leave a stored pointer dangling. Once the card is removed,
// lookups fail and the methods return empty, nullopt or false.
class FakeMixer final : public Mixer {
 public:
  FakeMixer(std::shared_ptr<FakeBackend> backend, std::string card, int watcher)
      : backend_(std::move(backend)), card_(std::move(card)), watcher_(watcher) {}
  ~FakeMixer() override {
    // Without this the card would go on posting to a mixer that is gone. A removed card took its
    // watchers with it.
    if (auto* card = Card()) card->watchers.erase(watcher_);
  }

  std::vector<MixerElement> Elements() override {
    std::vector<MixerElement> out;
    if (auto* card = Card())
      for (const auto& e : card->elements) out.push_back(e.element);
    return out;
  }

  std::optional<long> GetVolume(const std::string& name, Direction d, unsigned index) override {
    auto* e = Element(name, index);
    if (!e || !(d == Direction::kPlayback ? e->element.playbackVolume : e->element.captureVolume)) return std::nullopt;
    // The channels of one direction are always set together, so the last one speaks for both.
    return (d == Direction::kPlayback ? e->playback : e->capture).back();
  }

  // Out-of-range values are clamped, and watchers hear only of a real change. In a range of 0 to
  // 100, setting 150 stores 100 and posts; setting 150 again posts nothing but still returns true.
  bool SetVolume(const std::string& name, Direction d, long value, unsigned index) override {
    auto* e = Element(name, index);
    if (!e || !(d == Direction::kPlayback ? e->element.playbackVolume : e->element.captureVolume)) return false;
    const long lo = d == Direction::kPlayback ? e->element.playbackMin : e->element.captureMin;
    const long hi = d == Direction::kPlayback ? e->element.playbackMax : e->element.captureMax;
    auto& values = d == Direction::kPlayback ? e->playback : e->capture;
    // std::clamp requires lo <= hi, so elements must be declared with ordered ranges.
    const long v = std::clamp(value, lo, hi);
    if (std::any_of(values.begin(), values.end(), [&](long x) { return x != v; })) {
      std::fill(values.begin(), values.end(), v);
      Changed();
    }
    return true;
  }

  std::optional<bool> GetSwitch(const std::string& name, Direction d, unsigned index) override {
    auto* e = Element(name, index);
    if (!e || !(d == Direction::kPlayback ? e->element.playbackSwitch : e->element.captureSwitch)) return std::nullopt;
    return d == Direction::kPlayback ? e->playbackOn : e->captureOn;
  }

  bool SetSwitch(const std::string& name, Direction d, bool on, unsigned index) override {
    auto* e = Element(name, index);
    if (!e || !(d == Direction::kPlayback ? e->element.playbackSwitch : e->element.captureSwitch)) return false;
    bool& value = d == Direction::kPlayback ? e->playbackOn : e->captureOn;
    if (value != on) {
      value = on;
      Changed();
    }
    return true;
  }

 private:
  FakeBackend::CardState* Card() {
    for (auto& c : backend_->cards_)
      if (c.info.id == card_) return &c;
    return nullptr;
  }
  // The pointer leads into the card's vectors and holds only until cards or elements are added or
  // removed.
  FakeBackend::ElementState* Element(const std::string& name, unsigned index) {
    if (auto* card = Card())
      for (auto& e : card->elements)
        if (e.element.name == name && e.element.index == index) return &e;
    return nullptr;
  }
  // Posts to each watcher of the card, including the mixer that made the change.
  void Changed() {
    if (auto* card = Card())
      for (const auto& [id, notify] : card->watchers) notify.Post(StreamNotice::kMixerChanged);
  }

  // Keeps the backend alive as long as a mixer is open.
  std::shared_ptr<FakeBackend> backend_;
  std::string card_;
  int watcher_;
};

FakeBackend::FakeBackend(msgwin::MessageLoop& loop) : loop_(loop) {}
FakeBackend::~FakeBackend() = default;

void FakeBackend::AddCard(const std::string& id, const std::string& name) {
  CardState card;
  // Indexes are not reused: if card 0 is removed, the next one added gets 1 or higher.
  card.info.index = nextIndex_++;
  card.info.id = id;
  card.info.name = name;
  card.info.longName = name + " at fake bus";
  card.info.devices.push_back({0, id + "-pcm", name + " PCM", true, true});
  cards_.push_back(std::move(card));
}

void FakeBackend::RemoveCard(const std::string& id) {
  // Watchers are dropped with the card and are not notified.
  std::erase_if(cards_, [&](const CardState& c) { return c.info.id == id; });
}

void FakeBackend::AddElement(const std::string& cardId, const MixerElement& element) {
  if (auto* card = FindCard(cardId)) {
    ElementState state;
    state.element = element;
    // Both channels start at the element's maximum.
    state.playback.assign(2, element.playbackMax);
    state.capture.assign(2, element.captureMax);
    card->elements.push_back(state);
  }
}

// Touches each element with this name, whatever its index, and posts once per match. Unlike
// SetVolume, it stores the value unclamped and posts even if nothing changed.
void FakeBackend::ChangeVolumeElsewhere(const std::string& cardId, const std::string& element, Direction direction,
                                         long value) {
  auto* card = FindCard(cardId);
  if (!card) return;
  for (auto& e : card->elements) {
    if (e.element.name != element) continue;
    auto& values = direction == Direction::kPlayback ? e.playback : e.capture;
    std::fill(values.begin(), values.end(), value);
    for (const auto& [id, notify] : card->watchers) notify.Post(StreamNotice::kMixerChanged);
  }
}

void FakeBackend::SetInput(const Input& input) { input_ = input; }
void FakeBackend::SetBusy(bool busy) { busy_ = busy; }
void FakeBackend::LoseDeviceAfterMs(std::optional<std::int64_t> ms) { loseAfterMs_ = ms; }
void FakeBackend::FailWritesAfter(std::optional<std::uint64_t> bytes, AudioError failure) {
  failWritesAfter_ = bytes;
  writeFailure_ = failure;
}
// Passing kNone lets files be created again.
void FakeBackend::FailCreate(AudioError failure) { createFailure_ = failure; }

std::vector<CardInfo> FakeBackend::Cards() {
  std::vector<CardInfo> out;
  for (const auto& c : cards_) out.push_back(c.info);
  return out;
}

// Accepts the default device, meaning the first card in the list, a card's id, or "hw:" with its
// index, as in "hw:0". The result is valid only until the list changes.
FakeBackend::CardState* FakeBackend::FindCard(const std::string& name) {
  if (name == kDefaultDevice) return cards_.empty() ? nullptr : &cards_.front();
  for (auto& c : cards_)
    if (c.info.id == name || "hw:" + std::to_string(c.info.index) == name) return &c;
  return nullptr;
}

// Expects a non-null error and sets it on each path. A missing card is reported before the busy
// flag is looked at, so an unknown device gives kNoDevice even while busy.
FakeBackend::CardState* FakeBackend::CardForDevice(const std::string& device, AudioError* error) {
  CardState* card = nullptr;
  for (const char* prefix : {"plughw:CARD=", "hw:CARD="})
    if (device.rfind(prefix, 0) == 0) card = FindCard(device.substr(std::string(prefix).size()));
  if (device == kDefaultDevice) card = FindCard(device);
  if (!card) {
    *error = AudioError::kNoDevice;
    return nullptr;
  }
  if (busy_) {
    *error = AudioError::kBusy;
    return nullptr;
  }
  *error = AudioError::kNone;
  return card;
}

std::optional<std::uint64_t> FakeBackend::LossFrames(const StreamFormat& format) const {
  if (!loseAfterMs_) return std::nullopt;
  // 250 ms at 8000 Hz gives 2000 frames. A negative time counts as 0.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, *loseAfterMs_)) * format.rate / 1000;
}

std::unique_ptr<OutputStream> FakeBackend::OpenOutput(const std::string& device, StreamFormat format,
                                                      std::unique_ptr<PcmSource> source, const Notify& notify,
                                                      AudioError* error) {
  AudioError ignored;
  if (!error) error = &ignored;
  if (!source || format.rate == 0 || format.channels == 0) {
    *error = AudioError::kBadArgument;
    return nullptr;
  }
  if (!CardForDevice(device, error)) return nullptr;
  // Counts openings and does not go down when a stream closes.
  ++openOutputs_;
  played_->push_back({device, format, {}});
  // The callback keeps an index, since a later OpenOutput may reallocate the vector and move the
  // entries. It also shares ownership of the vector, so recording does not depend on the backend
  // still existing.
  const std::size_t slot = played_->size() - 1;
  PacedOutputOptions options;
  options.played = [played = played_, slot, channels = format.channels](const std::int16_t* s, std::size_t frames) {
    auto& samples = (*played)[slot].samples;
    samples.insert(samples.end(), s, s + frames * channels);
  };
  options.loseAfterFrames = LossFrames(format);
  return OpenPacedOutput(loop_, format, std::move(source), notify, std::move(options));
}

std::unique_ptr<InputStream> FakeBackend::OpenInput(const std::string& device, StreamFormat format, PcmSink* sink,
                                                    const Notify& notify, AudioError* error) {
  AudioError ignored;
  if (!error) error = &ignored;
  if (!sink || format.rate == 0 || format.channels == 0) {
    *error = AudioError::kBadArgument;
    return nullptr;
  }
  if (!CardForDevice(device, error)) return nullptr;
  ++openInputs_;
  PacedInputOptions options;
  options.loseAfterFrames = LossFrames(format);
  switch (input_.kind) {
    case Input::Kind::kSilence: break;
    case Input::Kind::kTone: {
      // Counts frames across calls so that the sine continues smoothly from one block to the next;
      // being shared, the count stays common to copies of the callback.
      auto phase = std::make_shared<std::uint64_t>(0);
      options.produce = [phase, format, input = input_](std::int16_t* s, std::size_t frames) {
        for (std::size_t i = 0; i < frames; ++i, ++*phase) {
          // Amplitude 0.5 peaks at about 16384. Above 1.0 the result would no longer fit in 16
          // bits.
          const double v = input.amplitude * 32767.0 * std::sin(2 * std::numbers::pi * input.frequency * double(*phase) / format.rate);
          for (unsigned c = 0; c < format.channels; ++c) s[i * format.channels + c] = static_cast<std::int16_t>(std::lround(v));
        }
      };
      break;
    }
    case Input::Kind::kFile: {
      // The file is read and converted in full now, so changes to it after opening are not heard.
      auto data = std::make_shared<std::vector<std::int16_t>>(LoadConverted(input_.file, format));
      auto at = std::make_shared<std::size_t>(0);
      options.produce = [data, at, format](std::int16_t* s, std::size_t frames) {
        // Counts samples, not frames. Past the end n is 0 and the rest of the buffer stays as it
        // was passed in.
        const std::size_t n = std::min(frames * format.channels, data->size() - *at);
        std::copy_n(data->begin() + static_cast<std::ptrdiff_t>(*at), n, s);
        *at += n;
      };
      break;
    }
  }
  return OpenPacedInput(loop_, format, sink, notify, std::move(options));
}

std::unique_ptr<Mixer> FakeBackend::OpenMixer(const std::string& name, const Notify& notify, AudioError* error) {
  AudioError ignored;
  if (!error) error = &ignored;
  // The busy flag is not consulted here: mixers open even while streams are refused.
  CardState* card = FindCard(name);
  if (!card) {
    *error = AudioError::kNoDevice;
    return nullptr;
  }
  *error = AudioError::kNone;
  const int watcher = nextWatcher_++;
  card->watchers[watcher] = notify;
  // Passes on the id found, not the name asked for, because the mixer looks its card up by id
  // alone.
  return std::make_unique<FakeMixer>(shared_from_this(), card->info.id, watcher);
}

std::unique_ptr<ByteSink> FakeBackend::CreateRecordingFile(const std::filesystem::path& path, AudioError* error) {
  if (createFailure_ != AudioError::kNone) {
    if (error) *error = createFailure_;
    return nullptr;
  }
  // A real file is made by the base class; the wrapper only adds the write failure once the limit
  // is reached.
  auto sink = Backend::CreateRecordingFile(path, error);
  if (sink && failWritesAfter_) sink = LimitedSink(std::move(sink), *failWritesAfter_, writeFailure_);
  return sink;
}

}  // namespace platform::audio

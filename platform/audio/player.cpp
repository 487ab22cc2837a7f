/*
 * Plays stretches of one open sound file and reports how each play ended to a port, with the
 * play's number as wparam and a PlayEnd as lparam. Open checks the file and the device, Play
 * builds a reader, a source and a stream for its range, and the stream's notices come back through
 * the player's own window to OnNotice. A running stream is taken down in End, which keeps the
 * position and posts the message. When there is no device, a paced stream can take its place, so
 * positions and ends still arrive in time.
 */
#include "platform/audio/player.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>

#include "platform/audio/paced_stream.h"
#include "platform/audio/sound_file.h"

namespace platform::audio {
namespace {

// The player's own window hears its stream's notices under this id.
constexpr msgwin::MessageId kStreamNotice = 0x0401;

std::atomic<bool> g_silentLogged{false};

void LogSilentOutputOnce(const std::string& device) {
  // The exchange sets the flag and tests it in one step, so two threads arriving together write
  // one line.
  if (!g_silentLogged.exchange(true))
    Log("no sound device (" + device + "): sound is played on a silent output");
}

// A stretch of a file: from where the reader stands, at most `frames` frames, at the level.
class RangeSource final : public PcmSource {
 public:
  // `channels_` reads `reader_` and not the moved-from parameter. This relies on `reader_` being
  // declared before it.
  RangeSource(std::unique_ptr<SoundReader> reader, std::uint64_t frames, SoundPlayer::Level level)
      : reader_(std::move(reader)), left_(frames), level_(std::move(level)), channels_(reader_->format().channels) {}
  std::size_t Read(std::int16_t* samples, std::size_t frames) override {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(frames, left_));
    // Once the range is used up this returns 0 without touching the reader, which the stream takes
    // as the end of the sound.
    const std::size_t got = want == 0 ? 0 : reader_->Read(samples, want);
    left_ -= got;
    // The level is read again for each block, so a change is heard during a play. It is capped at
    // full, so samples are lowered but not amplified, and no level means full.
    const std::uint32_t level = level_ ? std::min(level_->load(), SoundPlayer::kFullLevel) : SoundPlayer::kFullLevel;
    if (level != SoundPlayer::kFullLevel)
      for (std::size_t i = 0; i < got * channels_; ++i)
        samples[i] = static_cast<std::int16_t>(std::int64_t{samples[i]} * level / SoundPlayer::kFullLevel);
    return got;
  }

 private:
  std::unique_ptr<SoundReader> reader_;
  std::uint64_t left_;
  SoundPlayer::Level level_;
  unsigned channels_;
};

// Lets Open try a device without having any sound to give it.
class EmptySource final : public PcmSource {
 public:
  std::size_t Read(std::int16_t*, std::size_t) override { return 0; }
};

// Rounds to the nearest so that a time survives the way through MsToFrames: 5 ms at 11025 Hz is 55
// frames, which gives 5 again, not 4.
std::int64_t FramesToMs(std::uint64_t frames, unsigned rate) {
  return rate == 0 ? 0 : static_cast<std::int64_t>((frames * 1000 + rate / 2) / rate);
}

std::uint64_t MsToFrames(std::int64_t ms, unsigned rate) {
  return ms <= 0 ? 0 : static_cast<std::uint64_t>(ms) * rate / 1000;
}

// The player's window and the silent output need a loop on this thread, so a missing one is
// reported as a programming error.
msgwin::MessageLoop& LoopOfThisThread() {
  msgwin::MessageLoop* loop = msgwin::MessageLoop::Current();
  if (!loop) throw std::logic_error("a sound player needs a message loop on its thread");
  return *loop;
}

}  // namespace

void ResetSilentOutputLog() { g_silentLogged = false; }

SoundPlayer::SoundPlayer(MessagePort port, std::uint32_t message) : SoundPlayer(port, message, Options{}) {}

SoundPlayer::SoundPlayer(MessagePort port, std::uint32_t message, Options options)
    : port_(port), message_(message), options_(std::move(options)), loop_(LoopOfThisThread()),
      window_(loop_, [this](msgwin::MessageId id, msgwin::WParam wparam, msgwin::LParam lparam) {
        return id == kStreamNotice ? OnNotice(wparam, lparam) : msgwin::LResult{0};
      }) {}

SoundPlayer::~SoundPlayer() {
  // The stream must be gone before the window whose port it posts to.
  Close();
  window_.Destroy();
}

std::int64_t SoundPlayer::Open(const std::filesystem::path& path, AudioError* error) {
  AudioError ignored;
  if (!error) error = &ignored;
  // A second Open is refused until Close. The reader is stored only after the checks below have
  // passed, so a failed Open leaves the player closed.
  if (reader_) {
    *error = AudioError::kBusy;
    return -1;
  }
  auto reader = SoundReader::Open(path, error);
  if (!reader) return -1;
  const StreamFormat format = reader->format();

  // Ask the device now, as opening a file on a device does, so that a missing or taken device
  // is known before the first play.
  backend_ = CurrentBackend();
  // Having no backend at all leads to silent output whatever the options say. A backend without a
  // device does so only with `silentWithoutDevice`.
  bool silent = !backend_;
  if (backend_) {
    AudioError deviceError = AudioError::kNone;
    auto probe = backend_->OpenOutput(options_.device, format, std::make_unique<EmptySource>(), Notify{}, &deviceError);
    // The probe is closed at once, so the device is not held between Open and the first play.
    probe.reset();
    if (deviceError == AudioError::kNoDevice && options_.silentWithoutDevice) {
      silent = true;
    } else if (deviceError != AudioError::kNone) {
      *error = deviceError;
      return -1;
    }
  }
  if (silent) LogSilentOutputOnce(options_.device);
  silent_ = silent;
  reader_ = std::move(reader);
  path_ = path;
  format_ = format;
  length_ = reader_->LengthMs();
  restMs_ = 0;
  *error = AudioError::kNone;
  return length_;
}

std::uint64_t SoundPlayer::Play(std::int64_t fromMs, std::int64_t toMs, AudioError* error) {
  AudioError ignored;
  if (!error) error = &ignored;
  *error = AudioError::kNone;
  if (!reader_) {
    *error = AudioError::kBadArgument;
    return 0;
  }
  // Ends the running play before `restMs_` is set below, since End writes the old play's position
  // there.
  End(PlayEnd::kSuperseded);
  const std::uint64_t total = reader_->frameCount();
  const std::uint64_t from = std::min(MsToFrames(fromMs, format_.rate), total);
  // A negative `toMs` means the end of the file.
  std::uint64_t to = toMs < 0 ? total : std::min(MsToFrames(toMs, format_.rate), total);
  // Keeps `to - from` from wrapping: a play from 3000 to 1000 ms becomes an empty range at 3000
  // ms.
  to = std::max(to, from);
  const std::uint64_t number = ++lastPlay_;
  restMs_ = FramesToMs(from, format_.rate);

  // From here on a failure has a number, so it is reported in `error` and by a message as well. A
  // call with no file open returns 0 and posts nothing.
  auto fail = [&](AudioError why) {
    *error = why;
    MessagePortPost(&port_, message_, number, static_cast<std::intptr_t>(PlayEnd::kFailed));
    return number;
  };
  // Each play reads the file afresh, so that a stream on another thread owns its reader.
  auto reader = SoundReader::Open(path_, error);
  if (!reader) return fail(*error);
  if (!reader->SeekFrame(from)) return fail(AudioError::kUnreadable);
  auto source = std::make_unique<RangeSource>(std::move(reader), to - from, options_.level);
  // The number travels with the notices so that OnNotice can tell this play from earlier ones.
  const Notify notify{window_.port(), kStreamNotice, static_cast<std::intptr_t>(number)};

  std::unique_ptr<OutputStream> stream;
  if (!silent_) {
    AudioError deviceError = AudioError::kNone;
    // The source is handed over only when the device opens; keep a way back to it.
    stream = backend_->OpenOutput(options_.device, format_, std::move(source), notify, &deviceError);
    if (!stream) {
      if (deviceError != AudioError::kNoDevice || !options_.silentWithoutDevice) return fail(deviceError);
      LogSilentOutputOnce(options_.device);
      // Stays set for later plays, which then skip the device until the file is opened again.
      silent_ = true;
      // The first source was moved into the failed OpenOutput, so the reader and source are built
      // again.
      reader = SoundReader::Open(path_, error);
      if (!reader || !reader->SeekFrame(from)) return fail(AudioError::kUnreadable);
      source = std::make_unique<RangeSource>(std::move(reader), to - from, options_.level);
    }
  }
  if (silent_) stream = OpenPacedOutput(loop_, format_, std::move(source), notify);
  stream_ = std::move(stream);
  play_ = number;
  playFrom_ = from;
  playFrames_ = to - from;
  return number;
}

// A seek is a new play with its own number. It ends a running one as superseded and runs to the
// end of the file, even if that one had an earlier end.
std::uint64_t SoundPlayer::Seek(std::int64_t ms, AudioError* error) { return Play(ms, -1, error); }

std::int64_t SoundPlayer::PositionMs() const {
  if (!reader_) return -1;
  // Between plays this is where the last one stopped, or the start of one that failed.
  if (!stream_) return restMs_;
  return FramesToMs(playFrom_ + std::min(stream_->PlayedFrames(), playFrames_), format_.rate);
}

void SoundPlayer::Stop() { End(PlayEnd::kStopped); }

void SoundPlayer::Close() {
  // Must come first: it overwrites `restMs_`, which is then set to -1 to mean that nothing is
  // open.
  End(PlayEnd::kClosed);
  reader_.reset();
  path_.clear();
  length_ = -1;
  restMs_ = -1;
}

void SoundPlayer::End(PlayEnd why) {
  if (!stream_) return;
  // Has to be read before the stream is destroyed. A play that ran to its end counts as fully
  // heard, whatever the stream's own count says.
  const std::uint64_t heard = why == PlayEnd::kEnded ? playFrames_ : std::min(stream_->PlayedFrames(), playFrames_);
  restMs_ = FramesToMs(playFrom_ + heard, format_.rate);
  stream_.reset();
  // Clearing `play_` together with the stream means that a second End posts nothing.
  const std::uint64_t number = std::exchange(play_, 0);
  MessagePortPost(&port_, message_, number, static_cast<std::intptr_t>(why));
}

msgwin::LResult SoundPlayer::OnNotice(msgwin::WParam notice, msgwin::LParam tag) {
  // A notice can still be waiting in the queue when its play is stopped or replaced, and it must
  // not end the next one.
  if (!stream_ || static_cast<std::uint64_t>(tag) != play_) return 0;  // a play that has already ended
  switch (static_cast<StreamNotice>(notice)) {
    case StreamNotice::kEnded: End(PlayEnd::kEnded); break;
    case StreamNotice::kDeviceLost: End(PlayEnd::kDeviceLost); break;
    default: break;
  }
  return 0;
}

}  // namespace platform::audio

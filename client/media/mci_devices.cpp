/*
 * Plays, records and adjusts volume on the sound card through the platform audio layer. The player
 * and the mixer each own a message window: end-of-play notices reach MciPlayer::OnMessage(), which
 * closes the sound once the last expected one is in, and mixer changes go out as
 * MixerChangedSignal with a freshly read volume. The mixer finds a line as a named card element
 * and scales between that element's range and 0..0xFFFF. The recorder needs Finish() between two
 * recordings, as Start() refuses while one is held.
 */
#include "media/mci_devices.h"

#include <algorithm>

#include "app/signals.h"
#include "app/text.h"
#include "logic/driver/device_registry.h"
#include "ui/layout/placement.h"

namespace audio = platform::audio;
namespace msgwin = platform::msgwin;

std::filesystem::path AudioPath(const std::wstring& path) {
  return std::filesystem::path(WStringToMultiByte(path, CP_UTF8_PAGE));
}

// Several audio errors share one recorder code: a lost device counts as not ready, and a bad
// argument as a file that cannot be written.
int RecordErrorOf(audio::AudioError error) {
  switch (error) {
    case audio::AudioError::kNone:
      return kRecordOk;
    case audio::AudioError::kNoDevice:
    case audio::AudioError::kDeviceLost:
      return kRecordDeviceNotReady;
    case audio::AudioError::kBusy:
      return kRecordDeviceBusy;
    case audio::AudioError::kCannotCreate:
    case audio::AudioError::kCannotWrite:
    case audio::AudioError::kBadArgument:
      return kRecordCannotWrite;
    case audio::AudioError::kDiskFull:
      return kRecordDiskFull;
    default:
      return kRecordUnknown;
  }
}

// ---- MciPlayer ----

MciPlayer::MciPlayer()
    : window_([this](msgwin::MessageId message, msgwin::WParam, msgwin::LParam) { return OnMessage(message); }),
      sound_(window_.port(), kMciNotifyMessage) {}

// Close() can still reach FireCompletion() from here, and it needs window_ and sound_, which are
// destroyed only after this body.
MciPlayer::~MciPlayer() {
  BeginDestruction();
  Close();
}

// Returns the length in whole units, or -1 if a file is already open or this one cannot be opened;
// a refused call leaves the earlier path and completion alone. With a unit of 1000 ms, a sound of
// 2500 ms gives 2.
int MciPlayer::Open(bool, const std::wstring& path, Completion completion, int unit) {
  if (!path_.empty() || sound_.IsOpen()) return -1;
  std::int64_t length = sound_.Open(AudioPath(path));
  if (length < 0) return -1;
  path_ = path;
  completion_ = std::move(completion);
  expected_ = 0;
  // Clamped before the narrowing, so a very long sound cannot turn into a negative length.
  length_ = static_cast<int>(std::min<std::int64_t>(length, INT32_MAX));
  return length_ / AudioUnit(unit);
}

int MciPlayer::Play(int position, int unit) {
  ++expected_;
  audio::AudioError error = audio::AudioError::kNone;
  std::uint64_t play = sound_.Play(std::int64_t{position} * AudioUnit(unit), length_, &error);
  if (play != 0 && error == audio::AudioError::kNone) return 0;
  // Takes back only this play's notice. If an earlier play is still pending, the count goes from 2
  // to 1, and Close() then stops that play too.
  --expected_;
  Close();
  return error == audio::AudioError::kNone ? -1 : static_cast<int>(error);
}

// A seek is a further play, so it adds an expected notice: Play() then Seek() makes 2, the
// superseded play's notice brings it to 1, and only the last closes the file. A failed seek closes
// the player, and its error code is dropped here.
void MciPlayer::Seek(int position, int unit) { Play(position, unit); }

int MciPlayer::GetPosition(int unit) {
  std::int64_t position = sound_.PositionMs();
  if (position < 0) return 0;
  return static_cast<int>(position / AudioUnit(unit));
}

void MciPlayer::Stop() {
  if (expected_ == 0) return;
  // With the count at zero, OnMessage() does not take a notice of the stopped play for the end of
  // the sound. The file stays open and no completion is fired; that is left to Close().
  expected_ = 0;
  sound_.Stop();
}

// Does nothing on a player already closed, so one Open() leads here to FireCompletion() once. The
// firing comes last: the sound is closed and path_ empty by then, so a completion that opens the
// next file passes the guard in Open().
void MciPlayer::Close() {
  if (!sound_.IsOpen() && path_.empty()) return;
  if (expected_ != 0) Stop();
  sound_.Close();
  path_.clear();
  FireCompletion();
}

msgwin::LResult MciPlayer::OnMessage(msgwin::MessageId message) {
  if (message != kMciNotifyMessage) return 0;
  // One notice per play, also for a play a later one superseded; a stop cleared the count.
  if (expected_ > 0 && --expected_ == 0) Close();
  return 0;
}

// ---- MciMixer ----

namespace {
constexpr std::uint32_t kMaxVolume = 0xFFFF;

bool HasVolume(const audio::MixerElement& element, audio::Direction direction) {
  return direction == audio::Direction::kPlayback ? element.playbackVolume : element.captureVolume;
}

std::pair<long, long> RangeOf(const audio::MixerElement& element, audio::Direction direction) {
  return direction == audio::Direction::kPlayback ? std::pair{element.playbackMin, element.playbackMax}
                                                  : std::pair{element.captureMin, element.captureMax};
}

// Rounds to the nearest step of the element. On a range of 0..100, 30000 becomes 45.8 and so 46,
// which FromRaw() turns into 30146; coarse elements therefore do not return the exact value. An
// empty range gives its low end instead of a division by zero in FromRaw().
long ToRaw(std::uint32_t value, long low, long high) {
  value = std::min(value, kMaxVolume);
  if (high <= low) return low;
  long double span = static_cast<long double>(high - low);
  return low + static_cast<long>(value * span / kMaxVolume + 0.5L);
}

std::uint32_t FromRaw(long raw, long low, long high) {
  if (high <= low) return 0;
  raw = std::clamp(raw, low, high);
  long double span = static_cast<long double>(high - low);
  return static_cast<std::uint32_t>((raw - low) * static_cast<long double>(kMaxVolume) / span + 0.5L);
}

bool CurrentDeviceSelfPlayback() {
  return Logic::Phone::Driver::GetCurrentDevice().GetCapability().hasSelfPlayback;
}
}  // namespace

MciMixer::MciMixer() : MciMixer(CurrentDeviceSelfPlayback) {}

// The handler runs only when a message arrives, so it may use selfPlayback_ although that member
// is initialised after window_. Without a backend mixer_ stays null, and reads then give nothing
// and writes do nothing.
MciMixer::MciMixer(SelfPlayback selfPlayback)
    : window_([this](msgwin::MessageId message, msgwin::WParam wparam, msgwin::LParam) -> msgwin::LResult {
        if (message == kMixerChangeMessage && wparam == static_cast<msgwin::WParam>(audio::StreamNotice::kMixerChanged)) {
          std::uint32_t volume = GetVolume(selfPlayback_ ? selfPlayback_() : false, kPlaybackLine);
          MixerChangedSignal()(*this, volume);
        }
        return 0;
      }),
      selfPlayback_(std::move(selfPlayback)) {
  if (auto backend = audio::CurrentBackend()) {
    audio::AudioError error = audio::AudioError::kNone;
    mixer_ = backend->OpenMixer(audio::kDefaultDevice, audio::Notify{window_.port(), kMixerChangeMessage, 0}, &error);
  }
}

// Members are destroyed in reverse order of declaration, so mixer_ goes before window_, whose port
// it was given for its notices.
MciMixer::~MciMixer() = default;

// Only the first element of a name (index 0) with a volume in the wanted direction counts; one
// that has just a capture volume is not found for playback.
std::optional<audio::MixerElement> MciMixer::Find(const Line& line) {
  if (!mixer_) return std::nullopt;
  for (auto& element : mixer_->Elements()) {
    if (element.name == line.element && element.index == 0 && HasVolume(element, line.direction)) return element;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> MciMixer::ReadVolume(const Line& line) {
  auto element = Find(line);
  if (!element) return std::nullopt;
  auto raw = mixer_->GetVolume(line.element, line.direction);
  if (!raw) return std::nullopt;
  auto [low, high] = RangeOf(*element, line.direction);
  return FromRaw(*raw, low, high);
}

void MciMixer::WriteVolume(const Line& line, std::uint32_t value) {
  auto element = Find(line);
  if (!element) return;
  auto [low, high] = RangeOf(*element, line.direction);
  mixer_->SetVolume(line.element, line.direction, ToRaw(value, low, high));
}

// The card's switch is on when sound passes, so muted is its inverse. An element without a switch
// gives nullopt, and WriteMuted() then leaves it untouched.
std::optional<bool> MciMixer::ReadMuted(const Line& line) {
  if (!mixer_) return std::nullopt;
  auto on = mixer_->GetSwitch(line.element, line.direction);
  if (!on) return std::nullopt;
  return !*on;
}

void MciMixer::WriteMuted(const Line& line, bool muted) {
  auto current = ReadMuted(line);
  if (current && *current != muted) mixer_->SetSwitch(line.element, line.direction, !muted);
}

std::uint32_t MciMixer::GetMaxVolume() { return kMaxVolume; }

void MciMixer::SetVolume(bool, int line, std::uint32_t value) {
  const Line waveOut{kWaveOut, audio::Direction::kPlayback};
  if (line == kCaptureLine) {
    if (!kNewerVolumeRules) WriteVolume({kMicrophone, audio::Direction::kCapture}, value);
    WriteVolume({kWaveIn, audio::Direction::kCapture}, value);
  } else if (line == kPlaybackLine && kNewerVolumeRules) {
    // The value is clamped before it is scaled: 65535 gives 45874.
    std::uint32_t written = static_cast<std::uint32_t>(std::uint64_t{std::min(value, kMaxVolume)} * 70 / 100);
    WriteVolume(waveOut, written);
    auto raw = mixer_ ? mixer_->GetVolume(kWaveOut, audio::Direction::kPlayback) : std::nullopt;
    // Keeps the raw step together with the value asked for. On a range of 0..100, 65535 is written
    // as 45874, lands on step 70, and is remembered as {70, 65535}. If the element cannot be read
    // back, the old pair is dropped, as it no longer describes the last write.
    if (raw && Find(waveOut)) {
      // Read back as the value asked for, not its 70 %: a volume that is saved and put back (a
      // preview, the settings) would otherwise lose 30 % each time.
      waveOutWritten_ = Written{*raw, std::min(value, kMaxVolume)};
    } else {
      waveOutWritten_.reset();
    }
  } else if (line == kPlaybackLine) {
    const Line master{kSpeakerMaster, audio::Direction::kPlayback};
    std::uint32_t m = static_cast<std::uint32_t>(MulDiv(static_cast<int>(GetMaxVolume()), 70, 100));
    auto current = ReadVolume(master);
    if (current && *current != m) WriteVolume(master, m);
    WriteVolume({kSynthesizer, audio::Direction::kPlayback}, value);
    WriteVolume(waveOut, value);
  }
}

std::uint32_t MciMixer::GetVolume(bool, int line) {
  if (line == kCaptureLine) return ReadVolume({kWaveIn, audio::Direction::kCapture}).value_or(0);
  if (line != kPlaybackLine) return 0;
  const Line waveOut{kWaveOut, audio::Direction::kPlayback};
  auto value = ReadVolume(waveOut);
  if (!value) return 0;
  // The element's steps may be coarser than the scale: what we wrote reads back as written.
  if (waveOutWritten_) {
    auto raw = mixer_->GetVolume(kWaveOut, audio::Direction::kPlayback);
    // Holds only while the element still stands on the step we wrote. With {70, 65535} remembered,
    // step 70 reads as 65535; if something else moves it to 50, the scaled 32768 is returned.
    // mixer_ is not null here, since ReadVolume() gave a value.
    if (raw && *raw == waveOutWritten_->raw) return waveOutWritten_->value;
  }
  return *value;
}

void MciMixer::SetMute(bool, int line, bool on) {
  if (line != kPlaybackLine) return;
  for (const char* element : {kSpeakerMaster, kWaveOut, kSynthesizer}) {
    WriteMuted({element, audio::Direction::kPlayback}, on);
  }
}

// One muted element is enough to report the line as muted, while SetMute() switches all three;
// elements without a switch count as not muted.
bool MciMixer::IsMuted(bool, int line) {
  if (line != kPlaybackLine) return false;
  for (const char* element : {kSpeakerMaster, kWaveOut, kSynthesizer}) {
    if (ReadMuted({element, audio::Direction::kPlayback}).value_or(false)) return true;
  }
  return false;
}

bool MciMixer::SelectDefaultDevice(int, bool flag) { return flag; }

// ---- MciRecorder ----

MciRecorder::MciRecorder() : recorder_(MessagePort{}, 0) {}

MciRecorder::~MciRecorder() { Finish(); }

// path_ is set only after a successful start, so a failed attempt does not block the next one;
// lastError_ keeps the reason until the next call.
bool MciRecorder::Start(bool, const std::wstring& path) {
  lastError_ = kRecordOk;
  if (!path_.empty() || recorder_.IsHeld()) {
    lastError_ = kRecordDeviceBusy;
    return false;
  }
  if (path.empty()) {
    lastError_ = kRecordCannotWrite;
    return false;
  }
  audio::AudioError error = recorder_.Start(audio::kDefaultDevice, AudioPath(path), audio::StreamFormat{11025, 1});
  if (error != audio::AudioError::kNone) {
    lastError_ = RecordErrorOf(error);
    return false;
  }
  path_ = path;
  return true;
}

// Leaves path_ set, so Start() keeps answering busy until Finish() has cleared it.
void MciRecorder::Stop() {
  if (recorder_.IsHeld()) recorder_.Stop();
}

void MciRecorder::Finish() {
  if (!recorder_.IsHeld()) return;
  recorder_.Finish();
  path_.clear();
}

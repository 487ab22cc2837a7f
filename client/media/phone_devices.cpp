/*
 * Plays, mixes and records through the phone audio library, choosing the device by flag before
 * acting on it. A player's end arrives as a message: it counts expected_ down, a timer follows,
 * and Close releases the sound and fires the completion. The mixer hands the library's change
 * messages on as a signal. The recorder receives no messages here, so its owner calls Stop and
 * then Finish before the next Start.
 */
#include "media/phone_devices.h"

#include <algorithm>

#include "app/signals.h"
#include "ui/layout/placement.h"

namespace msgwin = platform::msgwin;

// ---- PhonePlayer ----

PhonePlayer::PhonePlayer()
    : library_(GetPhoneAudModule(PlayerAudModuleShare())),
      window_([this](msgwin::MessageId message, msgwin::WParam wparam, msgwin::LParam) {
        return OnMessage(message, wparam);
      }) {}

PhonePlayer::~PhonePlayer() {
  BeginDestruction();
  Close();
}

int PhonePlayer::Open(bool flag, const std::wstring& path, Completion completion, int unit) {
  // One player holds one file at a time; a second Open gets -1 until Close has run.
  if (!path_.empty() || sound_ != 0) return -1;
  int output = library_.SetCurrentOutput(flag);
  int error = 0;
  int sound = library_.PhoneOpenSoundFile(path.c_str(), output, &error, window_.port());
  // Nothing has been stored yet, so after a failure the player can be opened again.
  if (error != 0) return -1;
  sound_ = sound;
  path_ = path;
  flag_ = flag;
  completion_ = std::move(completion);
  ++expected_;  // the file counts as playing from here
  std::int64_t length = 0;
  library_.GetDuration(sound_, &length);
  length_ = static_cast<int>(static_cast<std::uint32_t>(length));
  return length_ / AudioUnit(unit);
}

int PhonePlayer::Play(int position, int unit) {
  int result = library_.PhonePlaySoundFile(sound_);
  // A start elsewhere than 0 is made by playing first and then seeking.
  if (position == 0) return result;
  Seek(position, unit);
  return 0;
}

void PhonePlayer::Seek(int position, int unit) {
  library_.SetCurPos(sound_, static_cast<std::uint32_t>(position * AudioUnit(unit)));
}

int PhonePlayer::GetPosition(int unit) {
  std::int64_t position = 0;
  if (library_.GetCurPos(sound_, &position) != 0) return -1;
  return static_cast<int>(static_cast<std::uint32_t>(position)) / AudioUnit(unit);
}

// With the count at 0 a late end message no longer arms the close timer. The sound itself stays
// held until Close.
void PhonePlayer::Stop() { expected_ = 0; }

void PhonePlayer::Close() {
  if (sound_ == 0) return;
  if (expected_ != 0) Stop();
  // An end message may already have armed the timer; left running, it could close the next file
  // opened on this player.
  window_.KillTimer(kPhonePlayerCloseTimer);
  library_.PhoneStopPlay(sound_);
  sound_ = 0;
  path_.clear();
  // Comes last, so that a completion calling Open finds sound_ and path_ already cleared.
  FireCompletion();
}

msgwin::LResult PhonePlayer::OnMessage(msgwin::MessageId message, msgwin::WParam wparam) {
  if (message == PHONEAUD_PLAY_END_MESSAGE) {
    // Closed from a timer, not inside the library's message.
    if (expected_ > 0 && --expected_ == 0) window_.SetTimer(kPhonePlayerCloseTimer, 1);
  } else if (message == msgwin::kTimerMessage && wparam == kPhonePlayerCloseTimer) {
    // Needed besides the one in Close, which returns before reaching its own when no sound is
    // held.
    window_.KillTimer(kPhonePlayerCloseTimer);
    Close();
  }
  return 0;
}

// ---- PhoneMixer ----

PhoneMixer::PhoneMixer()
    : library_(GetPhoneAudModule(MixerAudModuleShare())),
      window_([this](msgwin::MessageId message, msgwin::WParam, msgwin::LParam lparam) -> msgwin::LResult {
        if (message == PHONEAUD_MIXER_MESSAGE) {
          MixerChangedSignal()(*this, static_cast<std::uint32_t>(lparam));
        }
        return 0;
      }) {
  library_.SetAudMessageHandle(window_.port());
}

PhoneMixer::~PhoneMixer() {
  // The library must let go of the port before window_ is destroyed, which happens right after
  // this body.
  if (library_.loaded()) library_.SetAudMessageHandle(MessagePort{});
}

std::uint32_t PhoneMixer::GetMaxVolume() { return library_.GetVolumeMax(); }

void PhoneMixer::SetVolume(bool flag, int line, std::uint32_t value) {
  if (line != kPlaybackLine) return;
  library_.SetCurrentOutput(flag);
  // Each change also sets the master to 70% of the maximum, so a maximum of 1000 gives 700; value
  // goes in unscaled.
  int master = MulDiv(static_cast<int>(GetMaxVolume()), 70, 100);
  library_.SetPhoneVolume(master, static_cast<int>(value));
}

std::uint32_t PhoneMixer::GetVolume(bool flag, int line) {
  if (line != kPlaybackLine) return 0;
  library_.SetCurrentOutput(flag);
  int master = 0;
  int volume = 0;
  // The master is read but dropped, matching SetVolume. A result of 0 can also mean a failed read
  // or another line.
  if (library_.GetPhoneVolume(&master, &volume) != 0) return 0;
  return static_cast<std::uint32_t>(volume);
}

void PhoneMixer::SetMute(bool flag, int line, bool on) {
  if (line != kPlaybackLine) return;
  library_.SetCurrentOutput(flag);
  if (library_.GetPhoneMute() != (on ? 1 : 0)) library_.MutePhone(on ? 1 : 0);
}

bool PhoneMixer::IsMuted(bool flag, int line) {
  if (line != kPlaybackLine) return false;
  library_.SetCurrentOutput(flag);
  // Any answer other than 1 counts as not muted.
  return library_.GetPhoneMute() == 1;
}

bool PhoneMixer::SelectDefaultDevice(int kind, bool flag) {
  if (kind == kDefaultInputKind) library_.SetDefaultInput(flag);
  if (kind == kDefaultOutputKind) library_.SetDefaultOutput(flag);
  return true;
}

// ---- PhoneRecorder ----

PhoneRecorder::PhoneRecorder() : library_(GetPhoneAudModule(RecorderAudModuleShare())) {}

PhoneRecorder::~PhoneRecorder() {
  if (recording_ != 0 && library_.loaded()) library_.PhoneStopRecord(recording_);
}

int PhoneRecorder::ErrorOf(int libraryError) {
  // Codes below -17 are folded into the missing device: -18 gives kRecordDeviceNotReady, while -17
  // goes to the switch unchanged.
  if (libraryError < -17) libraryError = PHONEAUD_NO_DEVICE;
  switch (libraryError) {
    case PHONEAUD_OK:
      return kRecordOk;
    case PHONEAUD_NO_DEVICE:
      return kRecordDeviceNotReady;
    case PHONEAUD_CANNOT_CREATE:
    case PHONEAUD_CANNOT_WRITE:
      return kRecordCannotWrite;
    default:
      return kRecordUnknown;
  }
}

bool PhoneRecorder::Start(bool flag, const std::wstring& path) {
  lastError_ = kRecordOk;
  // Stop leaves both fields set, so a stopped recording still counts as busy until Finish.
  if (!path_.empty() || recording_ != 0) {
    lastError_ = kRecordDeviceBusy;
    return false;
  }
  if (path.empty()) {
    lastError_ = kRecordCannotWrite;
    return false;
  }
  int input = library_.SetCurrentInput(flag);
  int error = 0;
  int recording = library_.PhoneRecordFile(path.c_str(), 11025, 1, input, &error);
  lastError_ = ErrorOf(error);
  if (lastError_ != kRecordOk) return false;
  recording_ = recording;
  path_ = path;
  flag_ = flag;
  return true;
}

void PhoneRecorder::Stop() {
  if (recording_ != 0) library_.PhoneStopRecord(recording_);
}

// Only forgets the recording, without calling the library. Stop must come first, because
// afterwards neither Stop nor the destructor has the handle to end it.
void PhoneRecorder::Finish() {
  if (recording_ == 0) return;
  recording_ = 0;
  path_.clear();
}

/*
 * Carries out playing, recording and volume changes on one mixer, one recorder and one player,
 * which CreateDevices obtains from the device maker in services_. The calls tolerate a missing
 * device and answer with -1, 0, false or an error code. playing_ and recording_ refuse a second
 * start until StopPlaying or StopRecording clears them. The player is a raw pointer given back
 * with Release, which may run callbacks, so player_ is emptied before that call. Volumes pass
 * through percentages of the mixer's maximum, partly reduced by the 20/38 scaling, and
 * ClampLineVolume writes only when a bound or recommendation asks for another value.
 */
#include "media/lindro_center.h"

#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <utility>

#include "app/language.h"
#include "app/message_box.h"
#include "media/mci_devices.h"
#include "platform/codepage/codepage.h"
#include "ui/layout/list_pager.h"
#include "ui/layout/placement.h"

namespace {

namespace fs = std::filesystem;

int Mul(std::uint32_t a, int b, int c) { return MulDiv(static_cast<int>(a), b, c); }

// Negative results become 0; a plain cast would turn -1 into 4294967295, the loudest value there
// is.
std::uint32_t AsVolume(int value) { return value < 0 ? 0u : static_cast<std::uint32_t>(value); }

}  // namespace

// Works in two climbs: first up to the nearest folder that exists, then up through the parents as
// long as they lie on the same device. With a volume mounted at /home, /home/a/new gives /home
// even if "new" does not exist.
std::wstring MountPointOf(const std::wstring& folder) {
  namespace cp = platform::codepage;
  std::error_code ec;
  fs::path path = fs::absolute(cp::NativePath(folder), ec).lexically_normal();
  struct stat st {};
  while (::stat(path.c_str(), &st) != 0) {
    // At the root there is no parent left to try, so the loop has to end here.
    if (path == path.root_path() || !path.has_relative_path()) return cp::WidePath(path);
    path = path.parent_path();
  }
  // Links are resolved first, because the parent of a link may lie on another volume than its
  // target. If that fails, the unresolved path is used.
  if (fs::path real = fs::canonical(path, ec); !ec) path = real;
  const dev_t device = st.st_dev;
  while (path.has_relative_path()) {
    fs::path parent = path.parent_path();
    struct stat up {};
    // A different device number above means that path is the mount point itself; a parent that
    // cannot be read ends the climb as well.
    if (::stat(parent.c_str(), &up) != 0 || up.st_dev != device) break;
    path = parent;
  }
  return cp::WidePath(path);
}

TextId RecordErrorText(int code) {
  for (const RecordErrorEntry& entry : RecordErrorTable)
    if (entry.code == code) return entry.text;
  return MessageId("Unknown error");
}

std::wstring RecordingErrorMessage(int code, const FreeDiskSpace& space) {
  switch (code) {
    case kRecordOk:
      return {};
    case kRecordDiskFull:
      // The volume is named by its mount point: there are no drive letters here.
      return FillFormat(Translate("Disk %s is full, recording failed, please run disk cleaner to free some space"), {},
                        {MountPointOf(space.folder)});
    case kRecordUnknown:
      return L"录音设备连接异常，请重新插拔设备！";
    default:
      return Translate(RecordErrorText(code));
  }
}

void ShowRecordingError(int code) {
  if (code == kRecordOk) return;
  // Only the disk-full message reads the folder, so the other codes do without the query.
  const FreeDiskSpace space = code == kRecordDiskFull ? QueryFreeDiskSpace(L"") : FreeDiskSpace{};
  ShowMessageBox(nullptr, RecordingErrorMessage(code, space), Translate("Unable to record"),
                 msgbox::kOk | msgbox::kIconError);
}

std::uint32_t ScaleVolumeForWindowsVersion(std::uint32_t value) {
  // For example, 38000 becomes 20000 and a percentage of 95 becomes 50.
  return kNewerVolumeRules ? AsVolume(Mul(value, 20, 38)) : value;
}

LindroCenter::LindroCenter(AudioCenterServices services) : services_(std::move(services)) {}

LindroCenter::~LindroCenter() {
  // player_ is already null while Release runs, so a callback that calls StopPlaying finds no
  // player and makes none.
  if (IPlayer* player = std::exchange(player_, nullptr)) player->Release();
  recorder_.reset();
  mixer_.reset();
}

bool LindroCenter::SetNotifyWindow(platform::msgwin::WindowId window) {
  notifyWindow_ = window;
  return true;
}

std::uint32_t LindroCenter::PlayerIdOf(const IPlayer* player) { return player ? player->id() + 1 : 0; }

// Without the service the answer is false, which means the adapter.
bool LindroCenter::UseSoundCard() const { return services_.useSoundCard && services_.useSoundCard(); }

// The caller owns the result and must Release it.
IPlayer* LindroCenter::MakePlayer() {
  if (!services_.devices) return nullptr;
  try {
    return services_.devices->MakePlayer(UseSoundCard());
  } catch (const std::exception&) {
    // The audio-control library did not load (the user has been told): no player.
    return nullptr;
  }
}

void LindroCenter::CreateDevices() {
  // A recording running keeps what was recorded so far as a complete file.
  if (recorder_ && recording_) {
    // Stop and Finish need the old recorder, so they come before the reset below.
    recorder_->Stop();
    recorder_->Finish();
  }
  mixer_.reset();
  recorder_.reset();
  if (IPlayer* player = std::exchange(player_, nullptr)) player->Release();
  if (!services_.devices) return;
  // Asked once, so that the three devices belong to the same family even if the setting changes
  // meanwhile.
  const bool soundCard = UseSoundCard();
  try {
    mixer_ = services_.devices->MakeMixer(soundCard);
    recorder_ = services_.devices->MakeRecorder(soundCard);
    player_ = services_.devices->MakePlayer(soundCard);
  } catch (const std::exception&) {
    // Without the audio-control library the adapter family has no devices. Falling back to the
    // sound card would record the PC's microphone in place of the line; the next call tries again.
    mixer_.reset();
    recorder_.reset();
    if (IPlayer* player = std::exchange(player_, nullptr)) player->Release();
  }
}

int LindroCenter::GetSoundLength(const std::wstring& path, int unit) {
  // A player of its own measures the file, so a running play and player_ stay untouched.
  IPlayer* player = MakePlayer();
  if (!player) return -1;
  const bool self = services_.selfPlayback && services_.selfPlayback();
  const int length = player->Open(self, path, {}, unit);
  player->Release();
  return length;
}

int LindroCenter::PlayFile(bool flag, const std::wstring& path) {
  std::error_code ec;
  const fs::path file = platform::codepage::NativePath(path);
  if (path.empty() || !fs::exists(file, ec) || playing_ || !player_) return -1;
  // The end of a play does not clear this flag; until StopPlaying is called, further calls return
  // -1.
  playing_ = true;
  IPlayer* player = player_;
  player->Stop();
  // The copy binds this play to the handler set now; a later SetPlayEndHandler affects only later
  // plays.
  const PlayEndHandler handler = playEnd_;
  const int length = player->Open(flag, path, [handler](IPlayer& ended) {
    if (handler) handler(ended);
  }, 1);
  if (length == -1) {
    // Cleared before the handler is told, so that the handler finds the centre idle and may start
    // another play.
    playing_ = false;
    if (handler) handler(*player);
    return -1;
  }
  player->Play(0, 1);
  if (mixer_) mixer_->SetMute(flag, kPlaybackLine, false);
  return length;
}

void LindroCenter::Seek(int positionMs) {
  if (player_) player_->Seek(positionMs, 1);
}

int LindroCenter::GetPosition() { return player_ ? player_->GetPosition(1) : -1; }

void LindroCenter::StopPlaying() {
  if (IPlayer* player = std::exchange(player_, nullptr)) {
    // Its callback may run StopPlaying again; that call finds no player and makes none.
    player->Release();
    IPlayer* fresh = MakePlayer();
    if (player_) {
      // A callback already put a player in place; keep that one.
      if (fresh) fresh->Release();
    } else {
      player_ = fresh;
    }
  }
  // Cleared also when there was no player, so the flag cannot block a later PlayFile.
  playing_ = false;
}

bool LindroCenter::StartRecording(bool flag, const std::wstring& path) {
  const FreeDiskSpace space = services_.freeSpace ? services_.freeSpace() : FreeDiskSpace{L"", INT32_MAX};
  const std::uint32_t limit = services_.stopRecordingMegabytes ? services_.stopRecordingMegabytes() : 0;
  // With a limit of 100 megabytes, 99 free count as full and 100 do not; a limit of 0 switches the
  // test off. The flag is renewed on each call, even one refused because a recording is running.
  diskFull_ = static_cast<std::uint32_t>(space.megabytes) < limit;
  if (diskFull_ || recording_ || !recorder_) return false;
  recorder_->Stop();
  if (!recorder_->Start(flag, path)) return false;
  recording_ = true;
  return true;
}

void LindroCenter::StopRecording() {
  if (recorder_) {
    recorder_->Stop();
    recorder_->Finish();
  }
  recording_ = false;
}

int LindroCenter::GetRecordError() const {
  // The disk-full result of the last StartRecording hides the recorder's own error until the next
  // attempt.
  if (diskFull_) return kRecordDiskFull;
  return recorder_ ? recorder_->lastError() : kRecordDeviceNotReady;
}

bool LindroCenter::SelectDefaultDevices(bool flag) {
  if (!mixer_) return false;
  const bool output = mixer_->SelectDefaultDevice(kDefaultOutputKind, flag);
  // Both selections are made before the results are combined, so a failed output does not keep the
  // input from being selected.
  const bool input = mixer_->SelectDefaultDevice(kDefaultInputKind, flag);
  return output && input;
}

void LindroCenter::SetVolume(bool flag, std::uint32_t value) {
  if (mixer_) mixer_->SetVolume(flag, kPlaybackLine, value);
}

void LindroCenter::SetVolumePercent(bool flag, int percent) {
  // With a maximum of 65535, 20 percent gives 13107. Negative percentages give 0; values above 100
  // are not cut here.
  SetVolume(flag, AsVolume(Mul(GetMaxVolume(), percent, 100)));
}

void LindroCenter::SetScaledVolumePercent(bool flag, int percent) {
  // The percentage itself is scaled, not the volume: 95 becomes 50, and the line is set to half
  // the maximum.
  SetVolumePercent(flag, static_cast<int>(ScaleVolumeForWindowsVersion(AsVolume(percent))));
}

std::uint32_t LindroCenter::GetVolume(bool flag) { return mixer_ ? mixer_->GetVolume(flag, kPlaybackLine) : 0; }

std::uint32_t LindroCenter::GetMaxVolume() { return mixer_ ? mixer_->GetMaxVolume() : 0; }

std::uint32_t LindroCenter::ScaledMax() { return ScaleVolumeForWindowsVersion(GetMaxVolume()); }

void LindroCenter::ApplyDeviceVolumes() {
  if (!mixer_ || !services_.volumeRecord) return;
  const auto record = services_.volumeRecord();
  const std::uint32_t s = ScaledMax();
  auto range = [s](int upper, int recommended, int lower) {
    // The record's values are percentages of the scaled maximum: for a maximum of 38000, s is
    // 20000 and a bound of 80 becomes 16000.
    return VolumeRange{AsVolume(Mul(s, upper, 100)), AsVolume(Mul(s, recommended, 100)), AsVolume(Mul(s, lower, 100))};
  };
  ClampLineVolume(kCaptureLine, range(record.captureMax, record.captureRecommended, record.captureMin));
  ClampLineVolume(kPlaybackLine, range(record.playbackMax, record.playbackRecommended, record.playbackMin));
}

void LindroCenter::ApplyDefaultVolume() {
  if (!mixer_ || !services_.volumeRecord) return;
  const std::uint32_t v = AsVolume(Mul(ScaledMax(), services_.volumeRecord().memoLinePlayback, 100));
  // Three equal values leave no room around v, so any other reading is moved to it. If v is 0,
  // ClampLineVolume sees neither bounds nor a recommendation and changes nothing.
  ClampLineVolume(kPlaybackLine, VolumeRange{v, v, v});
}

void LindroCenter::ClampLineVolume(int line, const VolumeRange& range) {
  if (!mixer_) return;
  // The reading is scaled like the bounds, which its callers here derive from ScaledMax.
  const std::uint32_t current = ScaleVolumeForWindowsVersion(mixer_->GetVolume(true, line));
  std::uint32_t v = current;
  // With bounds 200 to 500 and 300 recommended, readings of 150 and 600 both become 300, and 400
  // stays. Without a recommendation they move to the nearer bound, 200 and 500. A recommendation
  // without bounds is taken for any reading.
  if (range.lower != 0 && v < range.lower) {
    v = range.recommended != 0 ? range.recommended : range.lower;
  } else if (range.upper != 0 && v > range.upper) {
    v = range.recommended != 0 ? range.recommended : range.upper;
  } else if (range.lower == 0 && range.upper == 0 && range.recommended != 0) {
    v = range.recommended;
  }
  if (v != current) mixer_->SetVolume(true, line, v);
}

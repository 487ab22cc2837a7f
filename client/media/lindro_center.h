#pragma once
// The audio centre: the one place through which the program plays sound files, records from the
// adapter or the sound card, and reads and sets volumes. It owns one mixer, one recorder and one
// player of the family chosen by [Functions] "UseMci" (non-zero: the sound card; else the
// adapter). GUI thread only; completion callbacks arrive on the same thread, possibly from inside
// StopPlaying.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/data_store.h"
#include "app/language.h"
#include "app/singleton.h"
#include "logic/driver/device.h"
#include "media/audio_device.h"
#include "platform/msgwin/msgwin.h"

// A line's volume bounds: 0 in upper or lower is no bound, 0 in recommended no recommendation.
struct VolumeRange {
  std::uint32_t upper = 0;
  std::uint32_t recommended = 0;
  std::uint32_t lower = 0;
};

struct RecordErrorEntry {
  int code;
  TextId text;
};
// The recorders' codes and the disk-full code of the centre.
inline constexpr RecordErrorEntry RecordErrorTable[] = {
    {kRecordOk, MessageId("OK")},
    {kRecordDeviceNotReady, MessageId("Device not ready")},
    {kRecordDeviceBusy, MessageId("Device busy")},
    {kRecordCannotWrite, MessageId("Failed to write file")},
    {kRecordDiskFull, MessageId("Disk full")},
    {kRecordUnknown, MessageId("Unknown error")},
};
// The English text of a code; "Unknown error" for a code not in the table.
TextId RecordErrorText(int code);

// The message box that explains a failed recording (nothing for code 0).
void ShowRecordingError(int code);
// The mount point of the volume that holds the folder (or, for a folder that does not exist, its
// nearest existing folder).
std::wstring MountPointOf(const std::wstring& folder);
// The text ShowRecordingError shows for a code (empty for 0), with the free-space answer given.
std::wstring RecordingErrorMessage(int code, const FreeDiskSpace& space);

// The volume scaling of the newer systems' rules, which hold on every machine here: 20/38 of the
// value.
std::uint32_t ScaleVolumeForWindowsVersion(std::uint32_t value);

// Makes the devices of the two families. Making an adapter device may throw (the audio-control
// library failing to load); a player that cannot be made is null.
class AudioDeviceMaker {
 public:
  virtual ~AudioDeviceMaker() = default;
  virtual std::unique_ptr<IMixer> MakeMixer(bool soundCard) = 0;
  virtual std::unique_ptr<IRecorder> MakeRecorder(bool soundCard) = 0;
  virtual IPlayer* MakePlayer(bool soundCard) = 0;
};

// What the centre asks of the rest of the program.
struct AudioCenterServices {
  std::shared_ptr<AudioDeviceMaker> devices;
  // [Functions] "UseMci", read afresh each time a device is made.
  std::function<bool()> useSoundCard;
  // The free space of the recordings folder's volume.
  std::function<FreeDiskSpace()> freeSpace;
  // sp_dwstoprecdisk.
  std::function<std::uint32_t()> stopRecordingMegabytes;
  // The current device's volume record and its hasSelfPlayback.
  std::function<Logic::Phone::Driver::DeviceVolumeRange()> volumeRecord;
  std::function<bool()> selfPlayback;
};

// The program's services: the program's families, FuncCfg, QueryFreeDiskSpace, the settings and
// the current device.
AudioCenterServices ProgramAudioCenterServices();

class LindroCenter : public Singleton<LindroCenter> {
 public:
  // The main window's play-end handler, given every player PlayFile starts.
  using PlayEndHandler = std::function<void(IPlayer& player)>;

  explicit LindroCenter(AudioCenterServices services);
  virtual ~LindroCenter();
  LindroCenter(const LindroCenter&) = delete;
  LindroCenter& operator=(const LindroCenter&) = delete;

  bool SetNotifyWindow(platform::msgwin::WindowId window);
  platform::msgwin::WindowId NotifyWindow() const { return notifyWindow_; }
  void SetPlayEndHandler(PlayEndHandler handler) { playEnd_ = std::move(handler); }

  // Replaces the three devices with new ones of the family "UseMci" chooses now. A recording
  // running is stopped and finished first, so its file is complete; the flags stay.
  void CreateDevices();

  IPlayer* GetPlayer() const { return player_; }
  // The current player's id where a 32-bit value stands for it; 0 without a player.
  std::uint32_t GetPlayerId() const { return PlayerIdOf(player_); }
  // The players number from 1, and 1 stands for the adapter's own ring: the ids given out here
  // are the players' own moved up by one.
  static std::uint32_t PlayerIdOf(const IPlayer* player);

  // Length in units of `unit` milliseconds, -1 when the file cannot be opened.
  int GetSoundLength(const std::wstring& path, int unit);
  // Length in milliseconds, or -1 (missing file, a play running, no player, a file that cannot be
  // opened: then the play-end handler is told at once).
  int PlayFile(bool flag, const std::wstring& path);
  void Seek(int positionMs);
  int GetPosition();
  // Ends the play and gives the centre a fresh player.
  void StopPlaying();

  bool StartRecording(bool flag, const std::wstring& path);
  void StopRecording();
  int GetRecordError() const;

  bool SelectDefaultDevices(bool flag);
  void SetVolume(bool flag, std::uint32_t value);
  void SetVolumePercent(bool flag, int percent);
  void SetScaledVolumePercent(bool flag, int percent);
  std::uint32_t GetVolume(bool flag);
  std::uint32_t GetMaxVolume();

  void ApplyDeviceVolumes();
  void ApplyDefaultVolume();
  void ClampLineVolume(int line, const VolumeRange& range);

  bool IsRecording() const { return recording_; }
  bool IsPlaying() const { return playing_; }
  bool IsDiskFull() const { return diskFull_; }
  IMixer* GetMixer() const { return mixer_.get(); }
  IRecorder* GetRecorder() const { return recorder_.get(); }

 private:
  friend class Singleton<LindroCenter>;
  LindroCenter();

  bool UseSoundCard() const;
  // A new player of the current family; null when it cannot be made.
  IPlayer* MakePlayer();
  std::uint32_t ScaledMax();

  AudioCenterServices services_;
  bool recording_ = false;
  bool playing_ = false;
  platform::msgwin::WindowId notifyWindow_ = 0;
  std::unique_ptr<IMixer> mixer_;
  std::unique_ptr<IRecorder> recorder_;
  IPlayer* player_ = nullptr;
  bool diskFull_ = false;
  PlayEndHandler playEnd_;
};

// The program's centre; the first call makes sure MixerChangedRelay exists.
LindroCenter& GetLindroCenter();

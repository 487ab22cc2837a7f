#pragma once
// The audio centre's view of sound: a player, a mixer and a recorder, each in two families (the
// PC's sound card, and the adapter's own sound device through the audio-control library).
//
// Shared conventions. The first argument of most operations is the audio-path flag: true routes
// through the adapter's sound device, false through the PC's. Line 0 is capture, line 1 playback
// (mute acts on line 1 only). Default-device kinds: 0 input, 1 output. Lengths and positions are
// held in milliseconds; an operation given a unit u answers milliseconds / u and takes positions
// as position x u milliseconds.
#include <cstdint>
#include <functional>
#include <string>

// The codes of a refused or failed recording, as the audio centre words them.
enum RecordError : int {
  kRecordOk = 0,
  kRecordDeviceNotReady = 1,
  kRecordDeviceBusy = 2,
  kRecordCannotWrite = 3,
  kRecordDiskFull = 4,
  kRecordUnknown = 5,
};

inline constexpr int kCaptureLine = 0;
inline constexpr int kPlaybackLine = 1;
inline constexpr int kDefaultInputKind = 0;
inline constexpr int kDefaultOutputKind = 1;

// Names of the hidden windows the devices receive their notices on.
inline constexpr char kMciPlayerObserverName[] = "Observer.MciPlayer";
inline constexpr char kMciMixerObserverName[] = "Observer.MciMixer";
inline constexpr char kPhonePlayerObserverName[] = "Observer.PhonePlayer";
inline constexpr char kPhoneMixerObserverName[] = "Observer.PhoneMixer";

// Plays one file. Players live on the heap and are given up only with Release (also from inside
// their own completion callback); they delete themselves.
class IPlayer {
 public:
  // Fired each time the player closes an open file: its end, Close, Release.
  using Completion = std::function<void(IPlayer& player)>;

  IPlayer();
  IPlayer(const IPlayer&) = delete;
  IPlayer& operator=(const IPlayer&) = delete;

  // The length in units, or -1 (a file already open, or one that cannot be opened).
  virtual int Open(bool flag, const std::wstring& path, Completion completion, int unit) = 0;
  // 0 when playing started.
  virtual int Play(int position, int unit) = 0;
  virtual void Seek(int position, int unit) = 0;
  virtual int GetPosition(int unit) = 0;
  // Ends the play without the completion callback; a later Close fires it.
  virtual void Stop() = 0;
  virtual void Close() = 0;
  // Closes an open file (the callback fires) and deletes the player, at once or, from inside the
  // player's own callback, once the callback has returned.
  virtual void Release();

  // Non-zero and unique in the run: "the player" where a 32-bit value must stand for it.
  std::uint32_t id() const { return id_; }
  const std::wstring& path() const { return path_; }
  // In milliseconds; -1 before the first open.
  int length() const { return length_; }

 protected:
  virtual ~IPlayer();
  // Calls the completion callback when there is one. False when the player was released inside
  // it and is gone: the caller returns at once without touching it.
  bool FireCompletion();
  // For destructors: Release from now on does nothing.
  void BeginDestruction() { destroying_ = true; }

  Completion completion_;
  std::wstring path_;
  int length_ = -1;

 private:
  std::uint32_t id_;
  int callbackDepth_ = 0;
  bool releaseRequested_ = false;
  bool destroying_ = false;
};

// Volume and mute of the capture and playback lines; a change raises MixerChangedSignal with the
// mixer and the playback volume.
class IMixer {
 public:
  virtual ~IMixer() = default;
  virtual void SetMute(bool flag, int line, bool on) = 0;
  virtual bool IsMuted(bool flag, int line) = 0;
  virtual bool SelectDefaultDevice(int kind, bool flag) = 0;
  virtual std::uint32_t GetMaxVolume() = 0;
  virtual void SetVolume(bool flag, int line, std::uint32_t value) = 0;
  virtual std::uint32_t GetVolume(bool flag, int line) = 0;
};

// Records into an MP3 file, written as the sound comes: Stop ends the capture, Finish completes
// the file (so does destroying a recorder that still records).
class IRecorder {
 public:
  virtual ~IRecorder() = default;
  // False with lastError() set (a RecordError) when the recording cannot start.
  virtual bool Start(bool flag, const std::wstring& path) = 0;
  virtual void Stop() = 0;
  virtual void Finish() = 0;

  const std::wstring& path() const { return path_; }
  int lastError() const { return lastError_; }

 protected:
  std::wstring path_;
  int lastError_ = kRecordOk;
};

// An operation's unit: anything below 1 counts as 1 millisecond.
inline int AudioUnit(int unit) { return unit > 0 ? unit : 1; }

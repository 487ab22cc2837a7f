#pragma once
// The adapter family: plays, records and mixes through the audio-control library, which reports
// by message to hidden windows of the calling (GUI) thread. Creating one loads the library on its
// first use (and may raise PhoneAudioLoadError).
#include "media/audio_device.h"
#include "media/phone_audio_library.h"
#include "platform/msgwin/msgwin.h"

// The timer that closes a player once its play has ended.
inline constexpr std::uintptr_t kPhonePlayerCloseTimer = 0;

class PhonePlayer final : public IPlayer {
 public:
  static constexpr const char* kObserverName = kPhonePlayerObserverName;
  PhonePlayer();

  int Open(bool flag, const std::wstring& path, Completion completion, int unit) override;
  int Play(int position, int unit) override;
  void Seek(int position, int unit) override;
  int GetPosition(int unit) override;
  void Stop() override;
  void Close() override;

  int expectedEnds() const { return expected_; }

 private:
  ~PhonePlayer() override;
  platform::msgwin::LResult OnMessage(platform::msgwin::MessageId message, platform::msgwin::WParam wparam);

  PhoneAudioLibrary& library_;
  platform::msgwin::MessageWindow window_;
  int sound_ = 0;
  int expected_ = 0;
  bool flag_ = true;
};

class PhoneMixer final : public IMixer {
 public:
  static constexpr const char* kObserverName = kPhoneMixerObserverName;
  PhoneMixer();
  ~PhoneMixer() override;

  void SetMute(bool flag, int line, bool on) override;
  bool IsMuted(bool flag, int line) override;
  bool SelectDefaultDevice(int kind, bool flag) override;
  std::uint32_t GetMaxVolume() override;
  void SetVolume(bool flag, int line, std::uint32_t value) override;
  std::uint32_t GetVolume(bool flag, int line) override;

 private:
  PhoneAudioLibrary& library_;
  platform::msgwin::MessageWindow window_;
};

class PhoneRecorder final : public IRecorder {
 public:
  PhoneRecorder();
  // A recording still held is stopped, which completes its file.
  ~PhoneRecorder() override;

  bool Start(bool flag, const std::wstring& path) override;
  void Stop() override;
  void Finish() override;

  // The recorder's code for an error of PhoneRecordFile.
  static int ErrorOf(int libraryError);

 private:
  PhoneAudioLibrary& library_;
  int recording_ = 0;
  bool flag_ = true;
};

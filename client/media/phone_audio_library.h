#pragma once
// The binding of the adapter's audio-control library: its 22 entry points, resolved by name from
// the library file beside the executable (or from a resolver, e.g. the library's core linked into
// a test), initialised for the adapter, and shared by its holders until the last lets go.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "peripherals/phoneaudctrl/PhoneAudCtrl.h"

// The library's file in the program folder.
inline constexpr char kPhoneAudioLibraryName[] = "libPhoneAudCtrl-win6.so";
// The adapter's sound device, as the library is told to look for it.
inline constexpr wchar_t kPhoneAudioDeviceName[] = L"HOLTEK USB PHONE";

// Raised when the library or one of its entry points is missing; the user has been told.
class PhoneAudioLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PhoneAudioLibrary {
 public:
  // The address of an entry point by name, or null.
  using Resolver = std::function<void*(const char* name)>;

  // dlopen's the file. Shows "Failed to load <name>" or "Failed to get symbol <entry point>"
  // (caption "Error", error icon) and throws PhoneAudioLoadError with the same text.
  static std::unique_ptr<PhoneAudioLibrary> Load(const std::filesystem::path& file);
  // Binds through the resolver (`name` only for messages); the same failures as Load.
  static std::unique_ptr<PhoneAudioLibrary> Bind(const Resolver& resolver, const std::string& name);
  // Unloads: message window 0, UninitPhoneAudModule, dlclose, every pointer overwritten.
  ~PhoneAudioLibrary();
  PhoneAudioLibrary(const PhoneAudioLibrary&) = delete;
  PhoneAudioLibrary& operator=(const PhoneAudioLibrary&) = delete;

  // Select the library's current or default device for the audio-path flag and return the
  // selector passed (true as 0, the adapter; false as 1, the PC).
  int SetCurrentInput(bool flag);
  int SetCurrentOutput(bool flag);
  int SetDefaultInput(bool flag);
  int SetDefaultOutput(bool flag);

  bool loaded() const { return loaded_; }

  // The entry points, in the library's table order.
  PFN_InitPhoneAudModule InitPhoneAudModule = nullptr;
  PFN_SetAudMessageHandle SetAudMessageHandle = nullptr;
  PFN_UninitPhoneAudModule UninitPhoneAudModule = nullptr;
  PFN_GetPhoneVolume GetPhoneVolume = nullptr;
  PFN_SetPhoneVolume SetPhoneVolume = nullptr;
  PFN_GetPhoneMute GetPhoneMute = nullptr;
  PFN_MutePhone MutePhone = nullptr;
  PFN_GetVolumeMax GetVolumeMax = nullptr;
  PFN_PhoneOpenSoundFile PhoneOpenSoundFile = nullptr;
  PFN_PhonePlaySoundFile PhonePlaySoundFile = nullptr;
  PFN_GetCurPos GetCurPos = nullptr;
  PFN_SetCurPos SetCurPos = nullptr;
  PFN_GetDuration GetDuration = nullptr;
  PFN_PhoneRecordFile PhoneRecordFile = nullptr;
  PFN_PhoneStopPlay PhoneStopPlay = nullptr;
  PFN_PhoneStopRecord PhoneStopRecord = nullptr;
  PFN_PhoneSetDeviceProp PhoneSetDeviceProp = nullptr;
  PFN_PhoneAudioCat PhoneAudioCat = nullptr;
  PFN_PhoneSetCurInputDevice PhoneSetCurInputDevice = nullptr;
  PFN_PhoneSetCurOutputDevice PhoneSetCurOutputDevice = nullptr;
  PFN_PhoneSetDefaultInputDevice PhoneSetDefaultInputDevice = nullptr;
  PFN_PhoneSetDefaultOutputDevice PhoneSetDefaultOutputDevice = nullptr;

 private:
  PhoneAudioLibrary() = default;
  void Resolve(const Resolver& resolver, const std::string& name);
  void Initialise();

  void* module_ = nullptr;
  bool loaded_ = false;
};

// A holder's share of the process's library: the first request of a holder takes it, the first
// share of all loads the library, the last share given back unloads it.
class PhoneAudModuleShare {
 public:
  PhoneAudModuleShare() = default;
  ~PhoneAudModuleShare() { Release(); }
  PhoneAudModuleShare(const PhoneAudModuleShare&) = delete;
  PhoneAudModuleShare& operator=(const PhoneAudModuleShare&) = delete;
  void Release();

 private:
  friend PhoneAudioLibrary& GetPhoneAudModule(PhoneAudModuleShare& share);
  std::uint64_t generation_ = 0;  // 0: not held
};

// The one library, loaded on the first share of all. A failed load is shown once per run and
// raised to every request (PhoneAudioLoadError).
PhoneAudioLibrary& GetPhoneAudModule(PhoneAudModuleShare& share);

// How the library is made: by default Load of the file in the program folder. Setting a loader
// (tests: the core linked in, or a stub) first unloads the library and forgets a failure; every
// share held becomes void.
using PhoneAudModuleLoader = std::function<std::unique_ptr<PhoneAudioLibrary>()>;
void SetPhoneAudModuleLoader(PhoneAudModuleLoader loader);
// The share count, for tests.
int PhoneAudModuleShares();

// What every user of the library in the program holds (players, mixers, recorders, the joiner of
// recording parts), given back at exit.
PhoneAudModuleShare& PlayerAudModuleShare();
PhoneAudModuleShare& MixerAudModuleShare();
PhoneAudModuleShare& RecorderAudModuleShare();
PhoneAudModuleShare& JoinerAudModuleShare();

// The library's entry points by their C names, each the core's.
#include "PhoneAudCtrl.h"
#include "audio_control.h"

namespace {
// The type F is taken on the caller's word, as the table holds bare addresses: each PFN type has
// to agree with the function behind the name. The wrappers call the result straight away, so a
// name used here must be in kEntries, spelt the same.
template <typename F>
F Core(const char* name) {
  return reinterpret_cast<F>(phoneaudctrl::FindEntryPoint(name));
}
}  // namespace

// Keeps these symbols visible to users of the shared library even when it is built with hidden
// visibility as the default.
#define LINDRO_EXPORT __attribute__((visibility("default")))

extern "C" {
// The argument is passed on, but the core ignores its value.
LINDRO_EXPORT int InitPhoneAudModule(int reserved) { return Core<PFN_InitPhoneAudModule>("InitPhoneAudModule")(reserved); }
LINDRO_EXPORT int SetAudMessageHandle(MessagePort window) {
  return Core<PFN_SetAudMessageHandle>("SetAudMessageHandle")(window);
}
LINDRO_EXPORT int UninitPhoneAudModule(void) { return Core<PFN_UninitPhoneAudModule>("UninitPhoneAudModule")(); }
LINDRO_EXPORT int GetPhoneVolume(int* master, int* volume) {
  return Core<PFN_GetPhoneVolume>("GetPhoneVolume")(master, volume);
}
LINDRO_EXPORT int SetPhoneVolume(int master, int volume) {
  return Core<PFN_SetPhoneVolume>("SetPhoneVolume")(master, volume);
}
LINDRO_EXPORT int GetPhoneMute(void) { return Core<PFN_GetPhoneMute>("GetPhoneMute")(); }
LINDRO_EXPORT int MutePhone(int mute) { return Core<PFN_MutePhone>("MutePhone")(mute); }
// Works before initialisation too, since the core returns a constant.
LINDRO_EXPORT uint32_t GetVolumeMax(void) { return Core<PFN_GetVolumeMax>("GetVolumeMax")(); }
// Returns 0 on failure, with the reason in `error`, which may be null.
LINDRO_EXPORT int PhoneOpenSoundFile(const wchar_t* path, int output, int* error, MessagePort window) {
  return Core<PFN_PhoneOpenSoundFile>("PhoneOpenSoundFile")(path, output, error, window);
}
LINDRO_EXPORT int PhonePlaySoundFile(int sound) { return Core<PFN_PhonePlaySoundFile>("PhonePlaySoundFile")(sound); }
LINDRO_EXPORT int GetCurPos(int sound, int64_t* positionMs) { return Core<PFN_GetCurPos>("GetCurPos")(sound, positionMs); }
LINDRO_EXPORT int SetCurPos(int sound, int64_t positionMs) { return Core<PFN_SetCurPos>("SetCurPos")(sound, positionMs); }
LINDRO_EXPORT int GetDuration(int sound, int64_t* lengthMs) {
  return Core<PFN_GetDuration>("GetDuration")(sound, lengthMs);
}
LINDRO_EXPORT int PhoneRecordFile(const wchar_t* path, int rate, int channels, int input, int* error) {
  return Core<PFN_PhoneRecordFile>("PhoneRecordFile")(path, rate, channels, input, error);
}
// Also closes the sound, so playing it again takes a new PhoneOpenSoundFile.
LINDRO_EXPORT int PhoneStopPlay(int sound) { return Core<PFN_PhoneStopPlay>("PhoneStopPlay")(sound); }
LINDRO_EXPORT int PhoneStopRecord(int recording) { return Core<PFN_PhoneStopRecord>("PhoneStopRecord")(recording); }
LINDRO_EXPORT int PhoneSetDeviceProp(const wchar_t* deviceName) {
  return Core<PFN_PhoneSetDeviceProp>("PhoneSetDeviceProp")(deviceName);
}
// Needs no initialisation and blocks the caller until the files are joined.
LINDRO_EXPORT int PhoneAudioCat(const wchar_t* output, const wchar_t* const* inputs, int count) {
  return Core<PFN_PhoneAudioCat>("PhoneAudioCat")(output, inputs, count);
}
// This and the three selections below accept only 0 and 1 and return -1 for other values, or when
// the module is not initialised.
LINDRO_EXPORT int PhoneSetCurInputDevice(int selector) {
  return Core<PFN_PhoneSetCurInputDevice>("PhoneSetCurInputDevice")(selector);
}
LINDRO_EXPORT int PhoneSetCurOutputDevice(int selector) {
  return Core<PFN_PhoneSetCurOutputDevice>("PhoneSetCurOutputDevice")(selector);
}
LINDRO_EXPORT int PhoneSetDefaultInputDevice(int selector) {
  return Core<PFN_PhoneSetDefaultInputDevice>("PhoneSetDefaultInputDevice")(selector);
}
LINDRO_EXPORT int PhoneSetDefaultOutputDevice(int selector) {
  return Core<PFN_PhoneSetDefaultOutputDevice>("PhoneSetDefaultOutputDevice")(selector);
}
}

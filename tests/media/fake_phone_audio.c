/* A stand-in for the audio-control library that writes down every call: built whole, and without
 * PhoneAudioCat. Extra entry points (Stub*) let the test read the log and steer the results. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include "peripherals/phoneaudctrl/PhoneAudCtrl.h"

/* Default visibility keeps a function in the library's dynamic symbol table even when the build
   hides symbols, so a lookup by name can find it. */
#define EXPORT __attribute__((visibility("default")))

static char g_log[16384];
static int g_recordError = 0;
static int g_mute = 0;
static int g_volume = 1234;
static int g_volumeResult = 0;
static MessagePort g_soundPort;
static MessagePort g_mixerPort;

static void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));
#include <stdarg.h>
/* Finds the end of the log with strlen on every call, which is why StubClearLog has to zero just
   the first byte. Text that does not fit is cut off, and the newline goes in only while there is
   room for it and the terminating zero. */
static void Note(const char* format, ...) {
  size_t used = strlen(g_log);
  va_list args;
  va_start(args, format);
  vsnprintf(g_log + used, sizeof g_log - used, format, args);
  va_end(args);
  used = strlen(g_log);
  if (used + 1 < sizeof g_log) strcat(g_log, "\n");
}

EXPORT const char* StubLog(void) { return g_log; }
EXPORT void StubClearLog(void) { g_log[0] = 0; }
EXPORT void StubSetRecordError(int error) { g_recordError = error; }
/* Steers GetPhoneVolume alone. SetPhoneVolume just logs its arguments, so a volume set through it
   is not read back, while a mute set through MutePhone is. */
EXPORT void StubSetVolume(int volume, int result) {
  g_volume = volume;
  g_volumeResult = result;
}
/* The 7 is the handle PhoneOpenSoundFile gives out, and the port is the one from its latest call,
   so a sound has to be opened before this message can reach anyone. */
EXPORT int StubPostPlayEnd(void) { return MessagePortPost(&g_soundPort, PHONEAUD_PLAY_END_MESSAGE, 7, 0); }
EXPORT int StubPostMixer(int volume) { return MessagePortPost(&g_mixerPort, PHONEAUD_MIXER_MESSAGE, 0, volume); }

EXPORT int InitPhoneAudModule(int reserved) {
  Note("InitPhoneAudModule %d", reserved);
  return 0;
}
/* Logs whether the port has a post function rather than its address, which could differ from run
   to run. */
EXPORT int SetAudMessageHandle(MessagePort window) {
  g_mixerPort = window;
  Note("SetAudMessageHandle %s", window.post ? "window" : "0");
  return 0;
}
EXPORT int UninitPhoneAudModule(void) {
  Note("UninitPhoneAudModule");
  return 0;
}
EXPORT int GetPhoneVolume(int* master, int* volume) {
  Note("GetPhoneVolume");
  *master = 1;
  *volume = g_volume;
  return g_volumeResult;
}
EXPORT int SetPhoneVolume(int master, int volume) {
  Note("SetPhoneVolume %d %d", master, volume);
  return 0;
}
EXPORT int GetPhoneMute(void) {
  Note("GetPhoneMute");
  return g_mute;
}
EXPORT int MutePhone(int mute) {
  Note("MutePhone %d", mute);
  g_mute = mute;
  return 0;
}
EXPORT uint32_t GetVolumeMax(void) { return 0xFFFF; }
/* A path containing "missing" fails with an error code and handle 0; other paths get handle 7 and
   error 0. The port is kept in both cases. */
EXPORT int PhoneOpenSoundFile(const wchar_t* path, int output, int* error, MessagePort window) {
  Note("PhoneOpenSoundFile %ls %d", path, output);
  g_soundPort = window;
  *error = wcsstr(path, L"missing") ? PHONEAUD_CANNOT_CREATE : 0;
  return *error ? 0 : 7;
}
EXPORT int PhonePlaySoundFile(int sound) {
  Note("PhonePlaySoundFile %d", sound);
  return 0;
}
/* The position and length queries leave no line in the log, so calling them does not change what a
   test compares. */
EXPORT int GetCurPos(int sound, int64_t* positionMs) {
  *positionMs = 2500;
  return 0;
}
EXPORT int SetCurPos(int sound, int64_t positionMs) {
  Note("SetCurPos %d %lld", sound, (long long)positionMs);
  return 0;
}
EXPORT int GetDuration(int sound, int64_t* lengthMs) {
  *lengthMs = 1500;
  return 0;
}
/* With g_recordError at 0 the recording gets handle 9; with another value that value goes to the
   caller and the handle is 0. */
EXPORT int PhoneRecordFile(const wchar_t* path, int rate, int channels, int input, int* error) {
  Note("PhoneRecordFile %ls %d %d %d", path, rate, channels, input);
  *error = g_recordError;
  return g_recordError ? 0 : 9;
}
EXPORT int PhoneStopPlay(int sound) {
  Note("PhoneStopPlay %d", sound);
  return 0;
}
EXPORT int PhoneStopRecord(int recording) {
  Note("PhoneStopRecord %d", recording);
  return 0;
}
EXPORT int PhoneSetDeviceProp(const wchar_t* deviceName) {
  Note("PhoneSetDeviceProp %ls", deviceName);
  return 0;
}
#if !defined(FAKE_NO_CAT)
/* Building with FAKE_NO_CAT drops this one symbol, while the other entry points can still be
   found. */
EXPORT int PhoneAudioCat(const wchar_t* output, const wchar_t* const* inputs, int count) {
  Note("PhoneAudioCat %d", count);
  return count;
}
#endif
EXPORT int PhoneSetCurInputDevice(int selector) {
  Note("PhoneSetCurInputDevice %d", selector);
  return 0;
}
EXPORT int PhoneSetCurOutputDevice(int selector) {
  Note("PhoneSetCurOutputDevice %d", selector);
  return 0;
}
EXPORT int PhoneSetDefaultInputDevice(int selector) {
  Note("PhoneSetDefaultInputDevice %d", selector);
  return 0;
}
EXPORT int PhoneSetDefaultOutputDevice(int selector) {
  Note("PhoneSetDefaultOutputDevice %d", selector);
  return 0;
}

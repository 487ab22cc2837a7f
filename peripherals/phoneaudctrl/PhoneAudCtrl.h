/* The audio-control library: plays sound files, records MP3 files and sets volume and mute on the
 * telephone adapter's own sound device (selector 0) or the PC's default device (selector 1), and
 * joins recording parts. The program loads it at run time (libPhoneAudCtrl-win6.so beside the
 * executable) and binds these 22 entry points by name.
 *
 * Messages: 0xB11 to the window given to SetAudMessageHandle when the selected output's mixer
 * changed (lparam the new volume); 0xB12 to the window given to PhoneOpenSoundFile once per play
 * when the sound has been played to its end. Paths are wide (UTF-32) text. */
#ifndef LINDRO_PHONEAUDCTRL_H
#define LINDRO_PHONEAUDCTRL_H

#include <stdint.h>
#include <wchar.h>

#include "platform/msgwin/message_port.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PHONEAUD_MIXER_MESSAGE 0xB11u
#define PHONEAUD_PLAY_END_MESSAGE 0xB12u

/* Errors of PhoneOpenSoundFile and PhoneRecordFile. */
#define PHONEAUD_OK 0
#define PHONEAUD_ERROR (-1)          /* anything else */
#define PHONEAUD_NO_DEVICE (-2)      /* no such device, or it is busy */
#define PHONEAUD_CANNOT_CREATE (-3)  /* the file cannot be created (or opened, for playing) */
#define PHONEAUD_CANNOT_WRITE (-4)   /* writing failed, or the disk is full */

typedef int (*PFN_InitPhoneAudModule)(int reserved);
typedef int (*PFN_SetAudMessageHandle)(MessagePort window);
typedef int (*PFN_UninitPhoneAudModule)(void);
typedef int (*PFN_GetPhoneVolume)(int* master, int* volume);
typedef int (*PFN_SetPhoneVolume)(int master, int volume);
typedef int (*PFN_GetPhoneMute)(void);
typedef int (*PFN_MutePhone)(int mute);
typedef uint32_t (*PFN_GetVolumeMax)(void);
typedef int (*PFN_PhoneOpenSoundFile)(const wchar_t* path, int output, int* error, MessagePort window);
typedef int (*PFN_PhonePlaySoundFile)(int sound);
typedef int (*PFN_GetCurPos)(int sound, int64_t* positionMs);
typedef int (*PFN_SetCurPos)(int sound, int64_t positionMs);
typedef int (*PFN_GetDuration)(int sound, int64_t* lengthMs);
typedef int (*PFN_PhoneRecordFile)(const wchar_t* path, int rate, int channels, int input, int* error);
typedef int (*PFN_PhoneStopPlay)(int sound);
typedef int (*PFN_PhoneStopRecord)(int recording);
typedef int (*PFN_PhoneSetDeviceProp)(const wchar_t* deviceName);
typedef int (*PFN_PhoneAudioCat)(const wchar_t* output, const wchar_t* const* inputs, int count);
typedef int (*PFN_PhoneSetCurInputDevice)(int selector);
typedef int (*PFN_PhoneSetCurOutputDevice)(int selector);
typedef int (*PFN_PhoneSetDefaultInputDevice)(int selector);
typedef int (*PFN_PhoneSetDefaultOutputDevice)(int selector);

int InitPhoneAudModule(int reserved);
int SetAudMessageHandle(MessagePort window);
int UninitPhoneAudModule(void);
int GetPhoneVolume(int* master, int* volume);
int SetPhoneVolume(int master, int volume);
int GetPhoneMute(void);
int MutePhone(int mute);
uint32_t GetVolumeMax(void);
int PhoneOpenSoundFile(const wchar_t* path, int output, int* error, MessagePort window);
int PhonePlaySoundFile(int sound);
int GetCurPos(int sound, int64_t* positionMs);
int SetCurPos(int sound, int64_t positionMs);
int GetDuration(int sound, int64_t* lengthMs);
int PhoneRecordFile(const wchar_t* path, int rate, int channels, int input, int* error);
int PhoneStopPlay(int sound);
int PhoneStopRecord(int recording);
int PhoneSetDeviceProp(const wchar_t* deviceName);
int PhoneAudioCat(const wchar_t* output, const wchar_t* const* inputs, int count);
int PhoneSetCurInputDevice(int selector);
int PhoneSetCurOutputDevice(int selector);
int PhoneSetDefaultInputDevice(int selector);
int PhoneSetDefaultOutputDevice(int selector);

#ifdef __cplusplus
}
#endif

#endif

/* The simulated telephone adapter's driver library: the entry points the program binds by name.
 * All use the C calling convention. The library posts its device messages (message 0x70B, the
 * message type as the first parameter and its parameter as the second) to the port it was given,
 * from a thread of its own. */
#ifndef LINDRO_PHONESIM_H
#define LINDRO_PHONESIM_H

#include "platform/msgwin/message_port.h"

#if defined(__GNUC__)
#define LINDRO_PHONESIM_API __attribute__((visibility("default")))
#else
#define LINDRO_PHONESIM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Takes the adapter (started the first time) with a copy of the port; a plugged-in adapter
 * reports itself to it. Non-zero when it runs. */
LINDRO_PHONESIM_API int InitQVUsb(int reserved, MessagePort* port);
/* Sends a command with its data (null when the length is 0). 1 when the adapter took it. */
LINDRO_PHONESIM_API int SendCmd(int command, int length, const unsigned char* data);
/* The line state as a state report gives it (0 idle, 2 line held, 3 handset off hook); -1 when
 * no driver has the adapter or it is unplugged. */
LINDRO_PHONESIM_API int ReadStatus(void);
/* Sets the tone and the pause of a dialled digit (1 to 1000 ms each). */
LINDRO_PHONESIM_API int SetDTMFDialTime(int toneMs, int pauseMs);
/* Lets the adapter go: nothing is posted after it returns. The adapter itself (its line, its
 * cable and its control socket) stays until the process ends. */
LINDRO_PHONESIM_API int EndQVUsb(void);
/* Caller ID of the last call: 8 date characters (month, day, hour, minute) and the number,
 * zero-terminated, in a buffer of 64 bytes. Non-zero when there is one. */
LINDRO_PHONESIM_API int ReadCallId(char* buffer);
/* The caller's name, zero-terminated, in a buffer of 32 bytes. Non-zero when there is one. */
LINDRO_PHONESIM_API int ReadCIDName(char* buffer);
/* 1 when the adapter is plugged in. */
LINDRO_PHONESIM_API int TestInitQVUsb(void);
/* How many adapters are plugged in (0 or 1). */
LINDRO_PHONESIM_API int UsbPnpDector(void);

#ifdef __cplusplus
}
#endif

#endif

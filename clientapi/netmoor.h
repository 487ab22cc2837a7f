/* The C interface of libNetmoor.so, the server-client library, for the program that loads it with
 * dlopen and binds these functions by name (decltype(&initSocket) gives each one's type).
 *
 * Every function returns at once. Results come later, from the library's own threads, as
 * messages to the host window given to initSocket:
 *   NETMOOR_WM_NET_EVENT (0x1634)    wparam: event code, lparam: a status or a pointer
 *   NETMOOR_WM_NET_PROGRESS (0x1635) wparam: progress code, lparam: a number
 * Some are posted, some sent (see the codes below). The pointer of a sent message is valid only
 * until the window's handler returns: copy what you keep. The records it points to are laid out
 * in clientapi/records.h. Wide texts are wchar_t; narrow texts inside records and on the wire
 * are in the ANSI code page of the program that loads the library (its language's, or [ExtParam]
 * AnsiCodePage); a host that does not share its setting gets that override of the configuration
 * file, or 1252.
 *
 * Unloading: call UnloadSocket before dlclose. It stops and joins every thread of the library,
 * and one of them may be waiting in a message sent to your window. So keep answering sent
 * messages until UnloadSocket returns: call it from another thread while the window's thread runs
 * platform::msgwin::MessageLoop::DispatchSentMessages, or close the windows first (a send to a
 * closed window returns at once). Calling it on the window's own thread while a send waits for
 * that thread never returns. */
#ifndef LINDRO_CLIENTAPI_NETMOOR_H
#define LINDRO_CLIENTAPI_NETMOOR_H

#include <stdint.h>
#include <wchar.h>

#include "platform/msgwin/message_port.h"

#ifdef NETMOOR_BUILDING_LIBRARY
#define NETMOOR_EXPORT __attribute__((visibility("default")))
#else
#define NETMOOR_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct UserInfoRecord;
struct schedule_sms_t;

enum {
  NETMOOR_WM_NET_EVENT = 0x1634,
  NETMOOR_WM_NET_PROGRESS = 0x1635
};

/* NETMOOR_WM_NET_EVENT codes. */
enum {
  NETMOOR_EVENT_LOGIN = 1,           /* posted: 0 logged in, 2 login pending, 3 no password, 4 already
                                        logged in, 9 no reply in time, other: the server's status */
  NETMOOR_EVENT_CHANGE_INFO = 2,     /* posted: 0 done, 9 no reply in time, other: server status */
  NETMOOR_EVENT_CHANGE_PASSWORD = 3, /* posted: as CHANGE_INFO */
  NETMOOR_EVENT_SERVER_NOTICE = 4,   /* posted: the notice's number */
  NETMOOR_EVENT_SERVER_MESSAGE = 5,  /* sent: const ServerMessageRecord* */
  NETMOOR_EVENT_USER_INFO = 6,       /* sent: const UserInfoRecord*; posted with 0 on failure */
  NETMOOR_EVENT_CONNECTION = 7,      /* posted (sent when no socket): 0 connected, 1 failed or lost,
                                        9 no reply in time */
  NETMOOR_EVENT_LOGOUT = 10,         /* posted: 0 or 1 logged out, 2 logged out by the server */
  NETMOOR_EVENT_SMC_SESSION = 11,    /* posted: session type, 0 when none opened */
  NETMOOR_EVENT_SMC_CANCEL = 12,     /* posted: 0 done, other: failed */
  NETMOOR_EVENT_NEW_USER = 14,       /* sent: 0, first login of the account */
  NETMOOR_EVENT_SMC_INFO = 15,       /* sent: const SmcInfoRecord*, or 0 */
  NETMOOR_EVENT_MESSAGE_LIST = 16,   /* sent: 0, "msglist.dat" rewritten */
  NETMOOR_EVENT_SCHEDULE_LIST = 50,  /* sent: 0 "schedule_sms.dat" written, 1 not writable, other:
                                        the server's status */
  NETMOOR_EVENT_SCHEDULE_SENT = 51,  /* sent: const schedule_sms_t* with the server's id, or 0 */
  NETMOOR_EVENT_SCHEDULE_MODIFIED = 52,  /* sent: the number returned, 0 on failure */
  NETMOOR_EVENT_SCHEDULE_CANCELLED = 53, /* sent: the number returned, 0 on failure */
  NETMOOR_EVENT_LOG_LINE = 101       /* sent to the debug window: const wchar_t* log text */
};

/* NETMOOR_WM_NET_PROGRESS codes. */
enum {
  NETMOOR_PROGRESS_VERSION_CURRENT = 1,   /* posted: 0 */
  NETMOOR_PROGRESS_VERSION_OFFERED = 2,   /* posted: 0 */
  NETMOOR_PROGRESS_UPDATE_DOWNLOADED = 3, /* posted: 0 package in place, 1 download failed */
  NETMOOR_PROGRESS_TOTAL_SIZE = 4,        /* sent: bytes of the file being downloaded, -1 unknown */
  NETMOOR_PROGRESS_RECEIVED = 5           /* sent: bytes received so far */
};

/* Keeps the window and the configuration file (the program's function-configuration file, whose
 * [Functions] ServerIPAddress and ServerPort name the server), opens the log and connects.
 * 0, or -1 when the window is not a window, the path is null, the executable's path cannot be
 * read, or the library was initialised (or unloaded) before. */
NETMOOR_EXPORT int initSocket(const MessagePort* window, const wchar_t* configuration, uint16_t zone);

/* The functions returning uintptr_t return non-zero when they started a thread. */
NETMOOR_EXPORT uintptr_t Connect(uint16_t zone);
NETMOOR_EXPORT void disconnect(void);
NETMOOR_EXPORT uintptr_t connectRetry(void);
NETMOOR_EXPORT void UnloadSocket(void);
/* A window that receives every log line (event 101); null ends the copies. Returns `window`. */
NETMOOR_EXPORT const MessagePort* setDebugHwnd(const MessagePort* window);

/* The account number as two 32-bit halves, low half first. The password travels as the server's
 * protocol has it. */
NETMOOR_EXPORT void UsrLogin(uint32_t accountLow, uint32_t accountHigh, const wchar_t* password, uint32_t value);
NETMOOR_EXPORT void UsrLogout(void);
NETMOOR_EXPORT void GetInfo(void);
NETMOOR_EXPORT void ChangeInfo(const struct UserInfoRecord* record);
NETMOOR_EXPORT void ChangePasswd(const wchar_t* oldPassword, const wchar_t* newPassword);
NETMOOR_EXPORT void SmcSessionNew(void);
NETMOOR_EXPORT void CancelSmcService(const wchar_t* text);
NETMOOR_EXPORT void GetSmcInfo(void);
NETMOOR_EXPORT void getScheduleSms(void);
NETMOOR_EXPORT void sendScheduleSms(const struct schedule_sms_t* record);
NETMOOR_EXPORT void modifyScheduleSms(const struct schedule_sms_t* record);
NETMOOR_EXPORT void cancelScheduleSms(uint32_t first, uint32_t second);

/* The web jobs. Their addresses are [ExtParam] KeepAliveUrl, UpdateUrl, StatServer and
 * StatPageFolder of the configuration file; a job without its address does not run. The update
 * description goes to "newversion.ini" and the package into the folder "update" of the per-user
 * data folder; the library never runs the package. */
NETMOOR_EXPORT void KeepAlive(const wchar_t* version, uint16_t zone);
NETMOOR_EXPORT void CheckUpdate(const wchar_t* version, uint16_t zone);
NETMOOR_EXPORT uintptr_t DownUpdate(void);
/* The per-user data folder with a closing "/", into a buffer of at least 128 characters; an empty
 * text when the folder's path is longer. */
NETMOOR_EXPORT void GetUpdatePath(wchar_t* buffer);
/* kind: 1 incoming call, 2 outgoing call, 3 SMS received, 4 SMS sent. */
NETMOOR_EXPORT uintptr_t usageFeedback(int kind);

#ifdef __cplusplus
}
#endif

#endif

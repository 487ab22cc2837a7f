/*
 * The Lindro integration library: other programs start the Lindro program, dial, take the line,
 * hang up and follow its phone events.
 *
 * Two builds of one library: libLindroAPIU.so takes wide text (wchar_t) and libLindroAPI.so takes
 * 8-bit text in the charset of the calling thread's locale (LC_CTYPE; a program in the plain C
 * locale is taken to write UTF-8). Define LINDRO_API_WIDE before including this header when you
 * link libLindroAPIU.so.
 *
 * Every function returns 0 on success or a negative error:
 *   LINDRO_FAILED      (-1) no usable temporary folder, the dial file could not be written whole
 *                           (or the number is too long for it), no conversation with the program,
 *                           or the program did not acknowledge the command within 5 seconds
 *   LINDRO_NO_DDE      (-2) the library could not set up its own service for events
 *   LINDRO_NO_DIAL_FILE (-3) the dial file could not be created
 * or, from lindroStartup and lindroDial (and the commands, which start with lindroStartup), a code
 * from 1 to 31 when the program could not be started or reached:
 *   LINDRO_PROGRAM_NOT_FOUND   (2)  the program file does not exist
 *   LINDRO_PROGRAM_DENIED      (5)  the program file may not be run
 *   LINDRO_PROGRAM_NO_MEMORY   (8)  the system could not start another process
 *   LINDRO_PROGRAM_BAD_FORMAT  (11) the program file is not a program
 *   LINDRO_PROGRAM_TIMEOUT     (28) the program did not come up in time, or did not answer the
 *                                   dial request within 5 seconds
 *   LINDRO_PROGRAM_FAILED      (29) the program ended before it came up, or refused the request
 *
 * When the program does not run, lindroStartup and lindroDial start it: the file "LindroU" in the
 * folder of this library, or the program named by the environment variable LINDRO_PROGRAM.
 *
 * Events: the program keeps at most 256 events waiting for an observer's process. One that falls
 * further behind (stopped for a while) is dropped and misses events; the next lindroStartup,
 * lindroDial, lindroHookOff, lindroHangUp or lindroAddObserver subscribes again, and the observer
 * hears the events that come after it.
 *
 * Threads: every function may be called from any thread. Observer callbacks run on a thread of
 * the library (never on the caller's), one at a time, in the order the events came. Once
 * lindroRemoveObserver has returned, the observer it removed is not called again; it waits for a
 * call that is running on another thread, and may be called from inside the observer itself.
 */
#ifndef LINDRO_API_H
#define LINDRO_API_H

#include <wchar.h>

#if defined(LINDRO_API_BUILDING)
#define LINDRO_API_EXPORT __attribute__((visibility("default")))
#else
#define LINDRO_API_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define LINDRO_OK 0
#define LINDRO_FAILED (-1)
#define LINDRO_NO_DDE (-2)
#define LINDRO_NO_DIAL_FILE (-3)
#define LINDRO_PROGRAM_NOT_FOUND 2
#define LINDRO_PROGRAM_DENIED 5
#define LINDRO_PROGRAM_NO_MEMORY 8
#define LINDRO_PROGRAM_BAD_FORMAT 11
#define LINDRO_PROGRAM_TIMEOUT 28
#define LINDRO_PROGRAM_FAILED 29

#if defined(LINDRO_API_WIDE)
typedef wchar_t LindroChar;
#else
typedef char LindroChar;
#endif

/*
 * An observer of phone events. argv[0] is the event's name ("onIncomingPhoneCall", "onHookOff",
 * "onHangUp", "onBusy", ...), argv[1] to argv[argc - 1] its arguments (for onIncomingPhoneCall
 * the number and the contact's name), argv[argc] is NULL. The texts are 8-bit, in the ANSI code
 * page, in both builds, and live only during the call. Called on a thread of the library.
 */
typedef void (*LindroObserver)(int argc, char** argv);

/* Starts the program, or reaches the running one. */
LINDRO_API_EXPORT int lindroStartup(void);
/* Asks the program to dial a number; the name is shown with it and may be empty. Line breaks and
 * other control characters in the name are dropped, and it is cut to 95 bytes of UTF-8 (or ASCII).
 * Line ends at the end of the number ("555\n" as fgets leaves it, "555\r\n") are dropped; a number
 * that still holds a control character, or is longer than 83 bytes, is refused (LINDRO_FAILED). */
LINDRO_API_EXPORT int lindroDial(const LindroChar* name, const LindroChar* number);
/* Takes the line. */
LINDRO_API_EXPORT int lindroHookOff(void);
/* Hangs up. */
LINDRO_API_EXPORT int lindroHangUp(void);
/* Subscribes to the program's events and makes `observer` the one observer, in place of any
 * earlier one. A NULL observer is refused (LINDRO_FAILED). */
LINDRO_API_EXPORT int lindroAddObserver(LindroObserver observer);
/* Removes the observer that lindroAddObserver registered (LINDRO_FAILED for any other) and ends
 * the conversation with the program; the next command opens a new one. */
LINDRO_API_EXPORT int lindroRemoveObserver(LindroObserver observer);

#ifdef __cplusplus
}
#endif

#endif /* LINDRO_API_H */

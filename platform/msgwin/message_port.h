/* The form in which a message window is handed to a library loaded at run time (the adapter
 * driver library, the audio-control library, the server-client library). Plain C so that such a
 * library needs nothing of ours but this header.
 *
 * The context names the window; it is not a pointer to memory and stays safe to use after the
 * window is gone: posting then returns 0, sending returns 0 and isValid returns 0. A port whose
 * functions are null (or a null port) is "no window". Copy the struct by value. */
#ifndef LINDRO_PLATFORM_MSGWIN_MESSAGE_PORT_H
#define LINDRO_PLATFORM_MSGWIN_MESSAGE_PORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MessagePort {
  void* context;
  /* Queues the message for the window's thread. Any thread. 1 when queued, 0 when the window
   * is gone. */
  int (*post)(void* context, uint32_t message, uintptr_t wparam, intptr_t lparam);
  /* Delivers the message and waits for the window's answer: a direct call on the window's own
   * thread, a blocking call from others. 0 when the window is gone or goes while waiting. */
  intptr_t (*send)(void* context, uint32_t message, uintptr_t wparam, intptr_t lparam);
  /* 1 while the window exists. */
  int (*isValid)(void* context);
} MessagePort;

static inline int MessagePortPost(const MessagePort* port, uint32_t message, uintptr_t wparam,
                                  intptr_t lparam) {
  return port && port->post ? port->post(port->context, message, wparam, lparam) : 0;
}

static inline intptr_t MessagePortSend(const MessagePort* port, uint32_t message, uintptr_t wparam,
                                       intptr_t lparam) {
  return port && port->send ? port->send(port->context, message, wparam, lparam) : 0;
}

static inline int MessagePortIsValid(const MessagePort* port) {
  return port && port->isValid ? port->isValid(port->context) : 0;
}

#ifdef __cplusplus
}
#endif

#endif

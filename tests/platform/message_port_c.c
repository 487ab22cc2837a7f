/* A caller written in C, as an outside library may be: the port header must serve it as it is. */
#include "platform/msgwin/message_port.h"

int PostThroughPortFromC(MessagePort port, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return MessagePortPost(&port, message, wparam, lparam);
}

intptr_t SendThroughPortFromC(MessagePort port, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return MessagePortSend(&port, message, wparam, lparam);
}

int PortIsValidFromC(MessagePort port) { return MessagePortIsValid(&port); }

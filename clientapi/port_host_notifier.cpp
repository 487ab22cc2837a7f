/*
 * Forwards messages to the held port; after release, a send returns 0 at once while posts still go
 * through.
 */
#include "clientapi/port_host_notifier.h"

namespace netmoor {

bool PortHostNotifier::post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  return MessagePortPost(&port_, message, wparam, lparam) != 0;
}

intptr_t PortHostNotifier::send(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (released_) return 0;
  return MessagePortSend(&port_, message, wparam, lparam);
}

}  // namespace netmoor

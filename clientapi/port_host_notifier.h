#pragma once
// A host window given as a message port (the form in which the host hands its window over).
#include <atomic>

#include "clientapi/host_notifier.h"
#include "platform/msgwin/message_port.h"

namespace netmoor {

class PortHostNotifier final : public HostNotifier {
 public:
  explicit PortHostNotifier(MessagePort port) : port_(port) {}

  bool isValid() const { return MessagePortIsValid(&port_) != 0; }

  bool post(uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  intptr_t send(uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  // Later sends return 0 without reaching the window. A send that is already waiting inside the
  // port ends only when the window answers it or goes: the port offers no way to withdraw it.
  void releaseSends() override { released_ = true; }

 private:
  MessagePort port_;
  std::atomic<bool> released_{false};
};

}  // namespace netmoor

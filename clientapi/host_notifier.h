#pragma once
// How Netmoor reaches a window of its host: messages 0x1634 and 0x1635, posted or sent.
#include <cstdint>

namespace netmoor {

inline constexpr uint32_t WM_NET_EVENT = 0x1634;
inline constexpr uint32_t WM_NET_PROGRESS = 0x1635;

// First parameter of WM_NET_EVENT.
namespace event {
inline constexpr uintptr_t kLogin = 1;
inline constexpr uintptr_t kChangeInfo = 2;
inline constexpr uintptr_t kChangePassword = 3;
inline constexpr uintptr_t kServerNotice = 4;
inline constexpr uintptr_t kServerMessage = 5;
inline constexpr uintptr_t kUserInfo = 6;
inline constexpr uintptr_t kConnection = 7;
inline constexpr uintptr_t kLogout = 10;
inline constexpr uintptr_t kSmcSession = 11;
inline constexpr uintptr_t kSmcCancel = 12;
inline constexpr uintptr_t kNewUser = 14;
inline constexpr uintptr_t kSmcInfo = 15;
inline constexpr uintptr_t kMessageList = 16;
inline constexpr uintptr_t kScheduleList = 50;
inline constexpr uintptr_t kScheduleSent = 51;
inline constexpr uintptr_t kScheduleModified = 52;
inline constexpr uintptr_t kScheduleCancelled = 53;
inline constexpr uintptr_t kLogLine = 101;
}  // namespace event

// One host window. The exports back it with the window's message port; tests use fakes.
class HostNotifier {
 public:
  virtual ~HostNotifier() = default;

  // Queues a message for the window; false when the window is gone.
  virtual bool post(uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;

  // Delivers a message and returns when the window has handled it (a pointer in lparam only has
  // to live until then). Returns the handler's result, or 0 when the window is gone or sends
  // have been released.
  virtual intptr_t send(uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;

  // Ends every send that is waiting and makes later ones return 0 at once without delivering.
  // The library calls it first when it stops, so that a host thread that unloads the library
  // while a Netmoor thread waits on that same host thread cannot deadlock.
  virtual void releaseSends() = 0;
};

}  // namespace netmoor

#pragma once
// Devices that no system service announces (the simulated adapter) say here that they were
// plugged in or pulled out, as udev says it of USB devices: one datagram, "add" or "remove", to an
// endpoint in the runtime folder. The program's device watcher receives there, from this user
// only, and rescans as it does for udev.
#include <functional>
#include <optional>
#include <string_view>

#include "platform/localsock/localsock.h"

namespace platform::devnotice {

enum class Change { kAdded, kRemoved };

inline constexpr std::string_view kEndpoint = "device-changes";

// Tells the listener, never waiting; false when none listens or the runtime folder is unusable.
bool Announce(Change change);

// The change a datagram announces; nullopt for anything else.
std::optional<Change> ChangeOf(std::string_view datagram);

// Hears the announcements on a thread of its own, handing each change to `heard` there, until it
// is destroyed.
class Listener {
 public:
  // Throws std::system_error when the endpoint cannot be bound (another listener holds it).
  explicit Listener(std::function<void(Change)> heard);

 private:
  localsock::ReceiverThread receiver_;
};

}  // namespace platform::devnotice

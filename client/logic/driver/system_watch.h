#pragma once
// What the device registry hears of the system: devices coming and going, sleep and wake-up. The
// watchers run on threads of their own and tell the registry's hidden observer window through the
// messages below, so that everything they cause runs on the window's (the GUI) thread.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/msgwin/msgwin.h"

namespace Logic::Phone::Driver {

// The observer window's messages and the parameters it acts on.
inline constexpr platform::msgwin::MessageId kDeviceChangeMessage = 0x0219;
inline constexpr platform::msgwin::WParam kDeviceNodesChanged = 0x0007;   // rescan, restart the sweep
inline constexpr platform::msgwin::WParam kDeviceArrival = 0x8000;        // rescan
inline constexpr platform::msgwin::WParam kDeviceQueryRemove = 0x8001;    // restart the sweep
inline constexpr platform::msgwin::MessageId kPowerMessage = 0x0218;
inline constexpr platform::msgwin::WParam kPowerSuspend = 4;              // close every driver
inline constexpr platform::msgwin::WParam kPowerResume = 7;               // rescan

// A watcher reports until it is destroyed. Destroy the window it reports to first: a watcher
// may be waiting for the window to handle a suspend, and a gone window releases it.
class ISystemWatcher {
 public:
  virtual ~ISystemWatcher() = default;
};

using SystemWatchers = std::vector<std::unique_ptr<ISystemWatcher>>;

// Every watcher this system can run, reporting to the window: USB devices through udev and the
// devices that announce themselves, sleep through logind on the system bus. One that cannot start
// is left out; none is not an error.
SystemWatchers StartSystemWatchers(platform::msgwin::WindowId observer);

// USB devices added or removed (as udev announces them) post kDeviceNodesChanged. Null when udev
// cannot be watched.
std::unique_ptr<ISystemWatcher> StartUsbWatcher(platform::msgwin::WindowId observer);
// Whether a udev event is one the registry rescans for: a whole USB device added or removed.
bool IsUsbDeviceChange(std::string_view action, std::string_view subsystem, std::string_view devtype);

// Devices that announce themselves (platform/devnotice: the simulated adapter's cable) post
// kDeviceNodesChanged as udev's do. Null when another watcher of this runtime folder hears them.
std::unique_ptr<ISystemWatcher> StartAnnouncedDeviceWatcher(platform::msgwin::WindowId observer);

// logind's PrepareForSleep: before sleep the watcher sends kPowerSuspend and waits until the window
// has handled it, holding a delay lock of logind meanwhile so that the drivers are closed before
// the system sleeps; after wake-up it posts kPowerResume. Only the signal of the bus name
// org.freedesktop.login1 counts. `busAddress` empty means the system bus. Null when the bus cannot
// be reached.
std::unique_ptr<ISystemWatcher> StartSleepWatcher(platform::msgwin::WindowId observer, const std::string& busAddress = {});

}  // namespace Logic::Phone::Driver

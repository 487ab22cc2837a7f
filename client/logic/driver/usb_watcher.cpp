// USB devices coming and going, from udev's monitor socket and from the devices that announce
// themselves, each on a thread of its own.
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <thread>

#include "logic/driver/system_watch.h"
#include "platform/devnotice/devnotice.h"
#include "platform/runtime/unique_fd.h"

namespace Logic::Phone::Driver {

namespace {

using platform::runtime::UniqueFd;

// Owns one reference each to the udev context and monitor, plus the eventfd that ends its thread.
// The thread runs from construction until the destructor has joined it, and posting to the window
// is its only effect outside the class.
class UsbWatcher final : public ISystemWatcher {
 public:
  UsbWatcher(platform::msgwin::WindowId observer, udev* context, udev_monitor* monitor, UniqueFd stop)
      : observer_(observer), context_(context), monitor_(monitor), stop_(std::move(stop)) {
    // Started in the constructor body, when the members Run() reads are already set.
    thread_ = std::thread([this] { Run(); });
  }

  ~UsbWatcher() override {
    const uint64_t one = 1;
    // Adding 1 to the eventfd's counter makes it readable and wakes the poll, which has no
    // timeout. Run() never reads the counter back, so the stop request cannot be lost even if it
    // comes before the thread reaches poll.
    [[maybe_unused]] const ssize_t written = ::write(stop_.get(), &one, sizeof one);
    // The join has to come before the unrefs, since Run() uses the monitor until it returns.
    thread_.join();
    udev_monitor_unref(monitor_);
    udev_unref(context_);
  }

 private:
  void Run() {
    pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    for (;;) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Stop is checked first, so destruction does not wait for queued device events to be worked
      // through.
      if (fds[1].revents) return;
      // A broken socket would make every further poll return at once, so the thread ends instead
      // of spinning; the watcher object stays but posts nothing more.
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
      if (!(fds[0].revents & POLLIN)) continue;
      udev_device* device = udev_monitor_receive_device(monitor_);
      if (!device) continue;
      const char* action = udev_device_get_action(device);
      const char* subsystem = udev_device_get_subsystem(device);
      const char* devtype = udev_device_get_devtype(device);
      // udev returns null for a property the event lacks, and a string_view must not be built from
      // null. The empty string matches none of the wanted values.
      if (IsUsbDeviceChange(action ? action : "", subsystem ? subsystem : "", devtype ? devtype : ""))
        platform::msgwin::Post(observer_, kDeviceChangeMessage, kDeviceNodesChanged, 0);
      // The three strings belong to the device, so it is released only after they have been
      // compared.
      udev_device_unref(device);
    }
  }

  platform::msgwin::WindowId observer_;
  udev* context_;
  udev_monitor* monitor_;
  UniqueFd stop_;
  std::thread thread_;
};

class AnnouncedDeviceWatcher final : public ISystemWatcher {
 public:
  explicit AnnouncedDeviceWatcher(platform::msgwin::WindowId observer)
      : listener_([observer](platform::devnotice::Change) {
          platform::msgwin::Post(observer, kDeviceChangeMessage, kDeviceNodesChanged, 0);
        }) {}

 private:
  platform::devnotice::Listener listener_;
};

}  // namespace

bool IsUsbDeviceChange(std::string_view action, std::string_view subsystem, std::string_view devtype) {
  // Interfaces of the same device come with events of their own; one rescan per device is enough.
  return subsystem == "usb" && devtype == "usb_device" && (action == "add" || action == "remove");
}

std::unique_ptr<ISystemWatcher> StartUsbWatcher(platform::msgwin::WindowId observer) {
  // The counter starts at 0, so the descriptor stays unreadable until the destructor writes to it.
  UniqueFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop) return nullptr;
  udev* context = udev_new();
  if (!context) return nullptr;
  // Events after udev has made the device nodes, so that the driver library finds its device.
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  // The filter goes in before receiving is enabled, so that no unfiltered events queue up. It does
  // not look at the action: a "change" of a usb_device still arrives and is dropped by
  // IsUsbDeviceChange.
  if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device") < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (monitor) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  // From here the watcher holds both udev references, so nothing is unreferenced on this path.
  return std::make_unique<UsbWatcher>(observer, context, monitor, std::move(stop));
}

std::unique_ptr<ISystemWatcher> StartAnnouncedDeviceWatcher(platform::msgwin::WindowId observer) {
  // Only a system_error becomes null; other exceptions reach the caller.
  try {
    return std::make_unique<AnnouncedDeviceWatcher>(observer);
  } catch (const std::system_error&) {
    return nullptr;
  }
}

SystemWatchers StartSystemWatchers(platform::msgwin::WindowId observer) {
  SystemWatchers watchers;
  // Each start stands alone: a null from one does not keep the next from being tried.
  if (auto usb = StartUsbWatcher(observer)) watchers.push_back(std::move(usb));
  if (auto announced = StartAnnouncedDeviceWatcher(observer)) watchers.push_back(std::move(announced));
  if (auto sleep = StartSleepWatcher(observer)) watchers.push_back(std::move(sleep));
  return watchers;
}

}  // namespace Logic::Phone::Driver

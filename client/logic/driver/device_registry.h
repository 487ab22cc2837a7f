#pragma once
// The device registry: the drivers made from the description files of the "Driver" folder, the
// fallback device, the devices that have attached and the current one, and the queue that carries
// device events to the phone logic one at a time. GUI thread only.
//
// Each description file gets one driver, made by the driver factory; a driver is registered under
// its library's full path and opened only when no other driver has that path and no other program
// instance holds the driver's lock. The first device to attach becomes current; when the current
// one detaches the next attached one takes over, and the logic hears a disconnect and a connect.
//
// A hidden observer window, made by the first scan that opens a driver, rescans on device changes
// and wake-up, closes every driver before sleep, and runs the sweep: 300000 ms after it was last
// started it destroys the drivers whose device never attached, unless they are at most 20 s old.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/signals2/signal.hpp>

#include "logic/driver/device.h"
#include "logic/driver/device_link.h"
#include "logic/driver/event.h"
#include "logic/driver/system_watch.h"
#include "platform/msgwin/msgwin.h"

namespace Logic::Phone::Driver {

// Makes the driver of one description file: the adapter driver in the program, fakes in tests.
class IDriverFactory {
 public:
  virtual ~IDriverFactory() = default;
  // The driver for the file, not yet opened; null when none can be made.
  virtual std::unique_ptr<Base> CreateDriver(const std::string& descriptionPath) = 0;
};

// The registry as the main window and the phone logic use it.
class IDeviceRegistry : public Logic::IDeviceLink {
 public:
  // The slot runs whenever the current device changes.
  virtual DeviceEventConnection ConnectCurrentDeviceChanged(std::function<void()> slot) = 0;
  // Scans the description files, then asks every registered driver to rescan.
  virtual void RescanDevices() = 0;
  // Destroys every registered driver.
  virtual void RemoveAllDevices() = 0;
};

struct DeviceRegistryEnvironment {
  // Where the description files are; empty: the "Driver" folder of the program folder.
  std::function<std::filesystem::path()> driverFolder;
  // Which drivers to make; set it before the first scan (SetDriverFactory).
  std::shared_ptr<IDriverFactory> factory;
  // The watchers to start with the observer window; empty: StartSystemWatchers.
  std::function<SystemWatchers(platform::msgwin::WindowId observer)> startWatchers;
  // Wall-clock seconds, against the drivers' creation times; empty: the system clock.
  std::function<int64_t()> wallClockSeconds;
  // The loop of the observer window; null: the loop of the thread that first needs the window.
  platform::msgwin::MessageLoop* loop = nullptr;
};

class DeviceRegistry final : public IDeviceRegistry {
 public:
  static constexpr uint32_t kSweepTimerId = 0;
  static constexpr uint32_t kSweepDelayMs = 300000;
  static constexpr int64_t kYoungDriverSeconds = 20;

  using DeviceEventSignal = boost::signals2::signal<bool(const Event&)>;
  using CurrentDeviceChanged = boost::signals2::signal<void()>;

  explicit DeviceRegistry(DeviceRegistryEnvironment environment = {});
  // Closes the observer window, stops the watchers and destroys every driver.
  ~DeviceRegistry() override;
  DeviceRegistry(const DeviceRegistry&) = delete;
  DeviceRegistry& operator=(const DeviceRegistry&) = delete;

  void SetDriverFactory(std::shared_ptr<IDriverFactory> factory) { factory_ = std::move(factory); }

  // Every event the registry delivers; the answer is the last slot's, none without slots.
  DeviceEventSignal OnDeviceEvent;
  CurrentDeviceChanged CurrentDeviceChangedSignal;

  // IDeviceLink.
  DeviceEventConnection ConnectDeviceEvent(EventSlot slot) override;
  // The current device, else the fallback.
  IDevice& GetCurrentDevice() override;
  // Queues the event. When a delivery is running already, true at once: the running delivery
  // sends it on after the events before it. Otherwise delivers until the queue is empty and
  // returns whether any slot answered true.
  bool PostDeviceEvent(const Event& event) override;

  // IDeviceRegistry.
  DeviceEventConnection ConnectCurrentDeviceChanged(std::function<void()> slot) override;
  void RescanDevices() override;
  void RemoveAllDevices() override;

  // PostDeviceEvent when the driver is the current device; else false, and the event is dropped.
  bool PostCurrentDeviceEvent(const Base& driver, const Event& event);

  // Makes and opens a driver for every "*.ini" file of the driver folder (in name order) and
  // returns how many opened. When one did, the sweep timer is (re)started. Throws
  // std::logic_error when no driver factory is set.
  int ScanDriverFolder();
  // Registers the driver under its library path and opens it while holding its lock, with the
  // library's folder as the current directory. On failure (no library, path taken, lock held
  // elsewhere, Open failed) the driver is destroyed and false returned.
  bool RegisterAndOpen(std::unique_ptr<Base> driver);

  // The attached list, through Base::AttachDevice and Base::DetachDevice.
  void AddAttached(Base& driver);
  void RemoveAttached(Base& driver);

  Base* CurrentDriver() const { return current_; }
  Dummy& Fallback() { return fallback_; }
  const std::vector<Base*>& AttachedDrivers() const { return attached_; }
  // The registered drivers in library-path order.
  std::vector<Base*> RegisteredDrivers() const;
  Base* FindDriver(const std::string& libraryPath) const;

  // The hidden observer window; 0 until the first scan that opened a driver.
  platform::msgwin::WindowId ObserverWindow() const { return window_ ? window_->id() : 0; }
  // (Re)starts the sweep timer, making the observer window when there is none yet.
  void RestartSweepTimer();
  // Destroys every registered driver that is not alive: neither attached nor at most 20 s old.
  void Sweep();

 private:
  friend class Base;

  // A driver being destroyed: out of the attached list, switching the current device on when it
  // was current and never detached.
  void ForgetDriver(Base& driver);
  void DestroyDriver(std::map<std::string, std::unique_ptr<Base>>::iterator it);
  void MakeCurrent(Base* driver, bool postConnect);
  void EnsureObserverWindow();
  platform::msgwin::LResult HandleObserverMessage(platform::msgwin::MessageId message, platform::msgwin::WParam wparam,
                                                  platform::msgwin::LParam lparam);
  std::filesystem::path DriverFolder() const;
  int64_t NowSeconds() const;

  std::function<std::filesystem::path()> driverFolder_;
  std::shared_ptr<IDriverFactory> factory_;
  std::function<SystemWatchers(platform::msgwin::WindowId)> startWatchers_;
  std::function<int64_t()> wallClockSeconds_;
  platform::msgwin::MessageLoop* loop_;

  std::map<std::string, std::unique_ptr<Base>> drivers_;
  Dummy fallback_;
  std::vector<Base*> attached_;
  Base* current_ = nullptr;
  std::deque<Event> queue_;
  std::unique_ptr<platform::msgwin::MessageWindow> window_;
  SystemWatchers watchers_;
};

// The process-wide registry, made on first use and kept until exit.
DeviceRegistry& GetDeviceRegistry();

// The process-wide registry's operations, as the rest of the program calls them.
IDevice& GetCurrentDevice();
bool PostDeviceEvent(const Event& event);
bool PostCurrentDeviceEvent(const Base& driver, const Event& event);
int ScanDriverFolder();
void RescanDevices();
void RemoveAllDevices();

}  // namespace Logic::Phone::Driver

#pragma once
// What the phone logic needs of the device registry and of the system clock. The registry's
// side of this link carries the current driver's events to the host and commands to the
// current device; tests put a fake registry and a manual clock in their place.
#include <cstdint>
#include <functional>
#include <utility>

#include "logic/driver/device.h"
#include "logic/driver/event.h"

namespace Logic {

// Keeps one slot connected to the device-event signal; disconnects when it ends.
class DeviceEventConnection {
 public:
  DeviceEventConnection() = default;
  explicit DeviceEventConnection(std::function<void()> disconnect) : disconnect_(std::move(disconnect)) {}
  DeviceEventConnection(DeviceEventConnection&& other) noexcept : disconnect_(std::exchange(other.disconnect_, {})) {}
  DeviceEventConnection& operator=(DeviceEventConnection&& other) noexcept {
    if (this != &other) {
      Disconnect();
      disconnect_ = std::exchange(other.disconnect_, {});
    }
    return *this;
  }
  DeviceEventConnection(const DeviceEventConnection&) = delete;
  DeviceEventConnection& operator=(const DeviceEventConnection&) = delete;
  ~DeviceEventConnection() { Disconnect(); }

  void Disconnect() {
    if (auto disconnect = std::exchange(disconnect_, {})) disconnect();
  }
  bool connected() const { return static_cast<bool>(disconnect_); }

 private:
  std::function<void()> disconnect_;
};

class IDeviceLink {
 public:
  using EventSlot = std::function<bool(const Phone::Driver::Event&)>;

  virtual ~IDeviceLink() = default;
  // Every device event the registry delivers reaches the slot while the connection lives.
  virtual DeviceEventConnection ConnectDeviceEvent(EventSlot slot) = 0;
  // The current device, or the fallback device when none is current.
  virtual Phone::Driver::IDevice& GetCurrentDevice() = 0;
  // Queues an event for every receiver of the device-event signal, delivered without re-entry.
  virtual bool PostDeviceEvent(const Phone::Driver::Event& event) = 0;
};

// The device registry installs its link here when it starts, and removes it (nullptr) before it
// goes away.
void InstallProgramDeviceLink(IDeviceLink* link);
IDeviceLink* ProgramDeviceLink();

class IClock {
 public:
  virtual ~IClock() = default;
  // The current UTC time in milliseconds since 1 January 1601.
  virtual int64_t NowMs() const = 0;
};

class SystemClock : public IClock {
 public:
  int64_t NowMs() const override;
};

}  // namespace Logic

#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "logic/driver/device.h"
#include "logic/driver/device_link.h"
#include "logic/harness/call_trace.h"

namespace Logic::Testing {

// A device that records every command as a trace line prefixed "Device.", such as
// "Device.DialString(\"5550100\")" or "Device.SetSwitches(0x000, 0x07f, false)".
class FakeDevice : public Phone::Driver::Base {
 public:
  explicit FakeDevice(CallTrace& trace);

  Phone::Driver::DeviceCapability& capability() { return capability_; }
  Phone::Driver::DeviceProtocolProperty& protocolProperty() { return protocolProperty_; }
  // What every command answers.
  bool commandResult = true;
  // Runs after each command is traced, for a device that answers at once (a synchronous reset).
  std::function<void(const std::string& line)> onCommand;

  bool Probe() override { return Command("Probe()"); }
  bool QueryState() override { return Command("QueryState()"); }
  void Nop() override { Command("Nop()"); }
  bool SyncClock() override { return Command("SyncClock()"); }
  bool SelectMode(int32_t mode) override { return Command(TraceLine("SelectMode", mode)); }
  bool HookOff() override { return Command("HookOff()"); }
  bool HangUp() override { return Command("HangUp()"); }
  bool DialString(const std::string& digits) override { return Command(TraceLine("DialString", digits)); }
  bool Flash(int32_t milliseconds) override { return Command(TraceLine("Flash", milliseconds)); }
  bool SetSwitches(const Phone::Driver::DeviceSwitches& switches, bool handsetOffHook) override;
  bool Rescan() override { return Command("Rescan()"); }
  bool Open() override { return Command("Open()"); }
  void Close() override { Command("Close()"); }

 private:
  bool Command(const std::string& call);

  CallTrace& trace_;
};

// The device registry as the logic sees it: the current device and the device-event signal, with
// the registry's queue that delivers posted events one at a time to every connected slot.
class FakeDeviceLink : public IDeviceLink {
 public:
  explicit FakeDeviceLink(Phone::Driver::IDevice& device) : device_(&device) {}

  DeviceEventConnection ConnectDeviceEvent(EventSlot slot) override;
  Phone::Driver::IDevice& GetCurrentDevice() override { return *device_; }
  // Appends the event; when a delivery runs already, true at once. Otherwise every event in the
  // queue goes to every slot in connection order and the answers of the last slots are ORed.
  bool PostDeviceEvent(const Phone::Driver::Event& event) override;

  void SetCurrentDevice(Phone::Driver::IDevice& device) { device_ = &device; }
  size_t SlotCount() const { return slots_->size(); }
  // Every event posted, in order.
  const std::vector<Phone::Driver::Event>& Posted() const { return posted_; }

 private:
  using SlotMap = std::map<uint64_t, EventSlot>;

  Phone::Driver::IDevice* device_;
  std::shared_ptr<SlotMap> slots_ = std::make_shared<SlotMap>();
  uint64_t lastSlotId_ = 0;
  std::deque<Phone::Driver::Event> queue_;
  std::vector<Phone::Driver::Event> posted_;
};

}  // namespace Logic::Testing

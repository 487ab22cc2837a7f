/*
 * Records device commands as trace lines answered with a preset result, and hands posted events to
 * the connected slots. An event posted from inside a slot waits until the running delivery reaches
 * it.
 */
#include "logic/harness/fake_device.h"

#include <cstdio>
#include <optional>

namespace Logic::Testing {

FakeDevice::FakeDevice(CallTrace& trace) : Base(L"Fake", "fake.ini"), trace_(trace) { modelName_ = L"Fake adapter"; }

bool FakeDevice::SetSwitches(const Phone::Driver::DeviceSwitches& switches, bool handsetOffHook) {
  char text[64];
  std::snprintf(text, sizeof text, "SetSwitches(0x%03x, 0x%03x, %s)", switches.value(), switches.mask(),
                handsetOffHook ? "true" : "false");
  return Command(text);
}

bool FakeDevice::Command(const std::string& call) {
  const std::string line = "Device." + call;
  trace_.Add(line);
  if (onCommand) onCommand(line);
  return commandResult;
}

DeviceEventConnection FakeDeviceLink::ConnectDeviceEvent(EventSlot slot) {
  const uint64_t id = ++lastSlotId_;
  slots_->emplace(id, std::move(slot));
  // Held weakly, so a connection that outlives the link finds nothing to erase.
  std::weak_ptr<SlotMap> slots = slots_;
  return DeviceEventConnection([slots, id] {
    if (auto alive = slots.lock()) alive->erase(id);
  });
}

bool FakeDeviceLink::PostDeviceEvent(const Phone::Driver::Event& event) {
  posted_.push_back(event);
  // The front event stays queued while it is out, so a non-empty queue marks a running delivery.
  const bool draining = !queue_.empty();
  queue_.push_back(event);
  if (draining) return true;
  bool result = false;
  // Events left behind by a throwing slot would make every later post look nested and go
  // undelivered.
  struct ClearOnThrow {
    std::deque<Phone::Driver::Event>& queue;
    ~ClearOnThrow() { queue.clear(); }
  } clearOnThrow{queue_};
  while (!queue_.empty()) {
    const Phone::Driver::Event front = queue_.front();
    // Slots may connect or disconnect while the event is out.
    const SlotMap slots = *slots_;
    std::optional<bool> answer;
    for (const auto& [id, slot] : slots) {
      // Skips slots disconnected since the copy; the last answer wins, so true then false counts
      // as false.
      if (slots_->count(id)) answer = slot(front);
    }
    if (answer && *answer) result = true;
    queue_.pop_front();
  }
  return result;
}

}  // namespace Logic::Testing

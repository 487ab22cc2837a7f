#pragma once
// A phone logic that only records what the main window asks of it; a test reports states to the
// observer it was made for.
#include <functional>
#include <stdexcept>
#include <vector>

#include "logic/phone_logic.h"

namespace lindro::test {

class FakePhoneLogic : public Logic::IPhoneLogic {
 public:
  explicit FakePhoneLogic(Logic::IPhoneLogicObserver& observer) : observer_(observer) {}
  ~FakePhoneLogic() override {
    if (onDestroy) onDestroy(observer_);
  }

  // Runs in Start, with the observer (a machine reporting its first states).
  std::function<void(Logic::IPhoneLogicObserver&)> onStart;
  // Runs in the destructor, with the observer (a machine cleaning up its timers).
  std::function<void(Logic::IPhoneLogicObserver&)> onDestroy;
  // The answer of PostTimerExpiry: whether the timer keeps running.
  bool keepTimers = true;
  std::vector<int32_t> expiries;
  std::vector<PhoneLogicCommand> commands;
  std::vector<NumberPartQueue> dialled;
  bool selfLineUsing = false;
  bool flashing = false;
  int starts = 0;
  int hangUps = 0;

  void Start() override {
    ++starts;
    if (onStart) onStart(observer_);
  }
  Logic::IPhoneLogicObserver& GetObserver() override { return observer_; }
  void AddEventObserver(Logic::IEventObserver*) override {}
  void RemoveEventObserver(Logic::IEventObserver*) override {}
  bool PostCommand(const PhoneLogicCommand& command) override {
    commands.push_back(command);
    return true;
  }
  bool PostTimerExpiry(int32_t timerId) override {
    expiries.push_back(timerId);
    return keepTimers;
  }
  void SetTimer(const LogicTimerCallback&, int32_t) override {}
  void KillTimer(const LogicTimerCallback&) override {}
  bool SetDeviceSwitches(const Logic::Phone::Driver::DeviceSwitches&) override { return false; }
  bool Answer() override { return false; }
  bool HookOff() override { return false; }
  bool HangUp() override {
    ++hangUps;
    return false;
  }
  bool IsActive() override { return false; }
  bool IsLineIncoming() override { return false; }
  bool IsSelfLineUsing() override { return selfLineUsing; }
  bool IsSelfUsing() override { return false; }
  bool IsFlashing() override { return flashing; }
  bool IsHandsetOffHook() override { return false; }
  Logic::IDeviceLink& GetDeviceLink() override { throw std::logic_error("no device link in this fake"); }
  int64_t NowMs() override { return 0; }
  bool Dial(const NumberPartQueue& parts) override {
    dialled.push_back(parts);
    return true;
  }

 private:
  Logic::IPhoneLogicObserver& observer_;
};

}  // namespace lindro::test

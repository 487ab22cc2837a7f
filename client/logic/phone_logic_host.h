#pragma once
// The phone-logic host: one queue for device events, commands, timer expiries and dial requests,
// delivered to the registered machines strictly one at a time.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "logic/driver/device_link.h"
#include "logic/phone_logic.h"

namespace Logic {

// The Main machine as the host needs it: a machine, the dialer of the user interface, and the
// source of the state queries.
class IMainMachine : public IEventObserver, public Phone::IDialer {
 public:
  virtual bool IsActive() const = 0;
  virtual bool IsLineIncoming() const = 0;
  virtual bool IsSelfLineUsing() const = 0;
  virtual bool IsSelfUsing() const = 0;
  virtual bool IsFlashing() const = 0;
  virtual bool IsHandsetOffHook() const = 0;
  virtual bool IsLineReleasing() const { return false; }
  virtual bool IsPcDialDroppedByRelease() const { return false; }
  virtual bool IsFlashDialWaiting() const { return false; }
  // How long before the talk it reports now the call began talking (0: as it is reported).
  virtual int64_t TalkBeganAgoMs(int64_t /*nowMs*/) const { return 0; }
  virtual bool IsTalkFoundUnderWay() const { return false; }
  virtual bool IsBothOffHook() const { return false; }
  virtual void GiveUpFlashDial() {}
};

// Builds a Main machine for the host; the machine registers itself with the host it is given.
using MainMachineFactory = std::function<std::unique_ptr<IMainMachine>(IPhoneLogic& logic)>;

struct PhoneLogicEnvironment {
  IDeviceLink* devices = nullptr;
  const IClock* clock = nullptr;
  MainMachineFactory createMainMachine;
};

// A new host for the observer, which owns it. Throws std::invalid_argument when the environment
// lacks a part.
std::unique_ptr<IPhoneLogic> CreatePhoneLogic(IPhoneLogicObserver& observer, PhoneLogicEnvironment environment);

namespace Impl {

struct PhoneLogicQueueItem {
  enum Kind : int32_t { TimerExpiry = 0, Command = 1, DeviceEvent = 2, Dial = 3, Restart = 4 };

  int32_t kind = Command;
  Phone::Driver::Event event;   // DeviceEvent
  PhoneLogicCommand command;    // Command
  int32_t timerId = 0;          // TimerExpiry
  uint64_t timerArming = 0;     // TimerExpiry: the arming of the id the expiry belongs to
  NumberPartQueue parts;        // Dial
  bool* dialResult = nullptr;   // Dial: where a caller waits for the answer
};

class PhoneLogic final : public IPhoneLogic {
 public:
  static constexpr int32_t kTimerCount = 100;
  static constexpr int64_t kRingFilterMs = 800;
  // Flushes in a row while each one registers new machines.
  static constexpr int32_t kMaxFlushRounds = 8;

  PhoneLogic(IPhoneLogicObserver& observer, PhoneLogicEnvironment environment);
  ~PhoneLogic() override;
  PhoneLogic(const PhoneLogic&) = delete;
  PhoneLogic& operator=(const PhoneLogic&) = delete;

  bool Dial(const NumberPartQueue& parts) override;
  void Start() override;
  IPhoneLogicObserver& GetObserver() override { return observer_; }
  void AddEventObserver(IEventObserver* machine) override;
  void RemoveEventObserver(IEventObserver* machine) override;
  bool PostCommand(const PhoneLogicCommand& command) override;
  bool PostTimerExpiry(int32_t timerId) override;
  void SetTimer(const LogicTimerCallback& callback, int32_t milliseconds) override;
  void KillTimer(const LogicTimerCallback& callback) override;
  bool SetDeviceSwitches(const Phone::Driver::DeviceSwitches& switches) override;
  bool Answer() override;
  bool HookOff() override;
  bool HangUp() override;
  bool IsActive() override { return main_ && main_->IsActive(); }
  bool IsLineIncoming() override { return main_ && main_->IsLineIncoming(); }
  bool IsSelfLineUsing() override { return main_ && main_->IsSelfLineUsing(); }
  bool IsSelfUsing() override { return main_ && main_->IsSelfUsing(); }
  bool IsFlashing() override { return main_ && main_->IsFlashing(); }
  bool IsHandsetOffHook() override { return main_ && main_->IsHandsetOffHook(); }
  bool IsLineReleasing() override { return main_ && main_->IsLineReleasing(); }
  bool IsPcDialDroppedByRelease() override { return main_ && main_->IsPcDialDroppedByRelease(); }
  bool IsFlashDialWaiting() override { return main_ && main_->IsFlashDialWaiting(); }
  int64_t TalkBeganAgoMs() override { return main_ ? main_->TalkBeganAgoMs(clock_.NowMs()) : 0; }
  bool IsTalkFoundUnderWay() override { return main_ && main_->IsTalkFoundUnderWay(); }
  void GiveUpFlashDial() override {
    if (main_) main_->GiveUpFlashDial();
  }
  IDeviceLink& GetDeviceLink() override { return devices_; }
  int64_t NowMs() override { return clock_.NowMs(); }

  // The slot on the registry's device-event signal.
  bool HandleDeviceEvent(const Phone::Driver::Event& event);

  const std::vector<IEventObserver*>& RegisteredMachines() const { return machines_; }
  size_t ArmedTimerCount() const { return armedTimers_.size(); }
  IMainMachine* MainMachine() const { return main_.get(); }

 private:
  enum PendingChange : int32_t {
    PendingAdd = 0,
    PendingRemove = 1,
    // Removed, then added again: a machine destroyed during a delivery and a new one built at
    // the same address. The old entry goes and the new machine is appended once.
    PendingReplace = 2,
  };

  struct ArmedTimer {
    LogicTimerCallback callback;
    uint64_t arming;
  };

  bool Deliver(PhoneLogicQueueItem item);
  bool Process(PhoneLogicQueueItem& item);
  bool Dispatch(const PhoneLogicQueueItem& item);
  bool DialNow(PhoneLogicQueueItem& item);
  void Restart();
  int32_t RunTimer(int32_t id, uint64_t arming);
  // Lowers the depth; at 0 applies the pending registry changes. True when machines were added.
  bool EndDispatch();
  void FlushAll();
  bool ApplyPendingChanges();
  bool IsPendingRemoval(IEventObserver* machine) const;
  void EraseFirst(IEventObserver* machine);

  std::deque<PhoneLogicQueueItem> queue_;
  DeviceEventConnection deviceEvents_;
  std::map<IEventObserver*, int32_t> pendingChanges_;
  int32_t depth_ = 0;
  IPhoneLogicObserver& observer_;
  std::vector<IEventObserver*> machines_;
  std::vector<int32_t> freeTimerIds_;
  std::map<int32_t, ArmedTimer> armedTimers_;
  bool shuttingDown_ = false;
  int64_t lastRingMs_ = 0;
  std::unique_ptr<IMainMachine> main_;

  IDeviceLink& devices_;
  const IClock& clock_;
  MainMachineFactory createMainMachine_;
  uint64_t lastArming_ = 0;
};

}  // namespace Impl
}  // namespace Logic

#include "logic/phone_logic_host.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "logic/reentry_guard.h"

namespace Logic {

namespace {

IDeviceLink& RequireDevices(const PhoneLogicEnvironment& environment) {
  if (!environment.devices) throw std::invalid_argument("phone logic: no device link");
  return *environment.devices;
}

const IClock& RequireClock(const PhoneLogicEnvironment& environment) {
  if (!environment.clock) throw std::invalid_argument("phone logic: no clock");
  return *environment.clock;
}

}  // namespace

std::unique_ptr<IPhoneLogic> CreatePhoneLogic(IPhoneLogicObserver& observer, PhoneLogicEnvironment environment) {
  return std::make_unique<Impl::PhoneLogic>(observer, std::move(environment));
}

namespace Impl {

using Phone::Driver::Event;

PhoneLogic::PhoneLogic(IPhoneLogicObserver& observer, PhoneLogicEnvironment environment)
    : observer_(observer),
      devices_(RequireDevices(environment)),
      clock_(RequireClock(environment)),
      createMainMachine_(std::move(environment.createMainMachine)) {
  if (!createMainMachine_) throw std::invalid_argument("phone logic: no Main machine factory");
  // Used as a stack: the first timer gets the highest id.
  freeTimerIds_.reserve(kTimerCount);
  for (int32_t id = 0; id < kTimerCount; ++id) freeTimerIds_.push_back(id);
  deviceEvents_ = devices_.ConnectDeviceEvent([this](const Event& event) { return HandleDeviceEvent(event); });
}

PhoneLogic::~PhoneLogic() {
  if (!queue_.empty() || depth_ > 0) ReportReentry("the phone logic was destroyed while it delivered an item");
  shuttingDown_ = true;
  // The machine's own exit actions still kill their timers through the observer.
  main_.reset();
  // Whatever is left is dropped without telling the observer: its window goes with it.
  armedTimers_.clear();
  freeTimerIds_.clear();
  deviceEvents_.Disconnect();
  queue_.clear();
}

bool PhoneLogic::HandleDeviceEvent(const Event& event) {
  if (event.code == Phone::Driver::EventIncomingRing) {
    const int64_t now = clock_.NowMs();
    const int64_t sinceLastRing = now - lastRingMs_;
    // A clock that went back lets the ring through.
    if (sinceLastRing >= 0 && sinceLastRing < kRingFilterMs) return false;
    lastRingMs_ = now;
  }
  PhoneLogicQueueItem item;
  item.kind = PhoneLogicQueueItem::DeviceEvent;
  item.event = event;
  bool result = Deliver(item);
  // A device that does not report dialled digits itself: its keys are the digits dialled.
  if (event.code == Phone::Driver::EventKey &&
      !devices_.GetCurrentDevice().GetProtocolProperty().hasPhoneKeyDialEvent && IsSelfLineUsing()) {
    item.event.code = Phone::Driver::EventNumberDialled;
    if (Deliver(item)) result = true;
  }
  return result;
}

bool PhoneLogic::Dial(const NumberPartQueue& parts) {
  PhoneLogicQueueItem item;
  item.kind = PhoneLogicQueueItem::Dial;
  item.parts = parts;
  bool dialled = false;
  // While a delivery runs the parts wait for their turn and count as only queued.
  if (queue_.empty()) item.dialResult = &dialled;
  Deliver(std::move(item));
  return dialled;
}

void PhoneLogic::Start() {
  PhoneLogicQueueItem item;
  item.kind = PhoneLogicQueueItem::Restart;
  Deliver(std::move(item));
}

void PhoneLogic::AddEventObserver(IEventObserver* machine) {
  if (!machine) return;
  if (depth_ == 0) {
    machines_.push_back(machine);
    return;
  }
  auto found = pendingChanges_.find(machine);
  if (found == pendingChanges_.end()) {
    pendingChanges_.emplace(machine, PendingAdd);
  } else if (found->second == PendingRemove) {
    found->second = PendingReplace;
  }
}

void PhoneLogic::RemoveEventObserver(IEventObserver* machine) {
  if (!machine) return;
  if (depth_ == 0) {
    EraseFirst(machine);
    return;
  }
  pendingChanges_[machine] = PendingRemove;
}

bool PhoneLogic::PostCommand(const PhoneLogicCommand& command) {
  PhoneLogicQueueItem item;
  item.kind = PhoneLogicQueueItem::Command;
  item.command = command;
  return Deliver(std::move(item));
}

bool PhoneLogic::PostTimerExpiry(int32_t timerId) {
  PhoneLogicQueueItem item;
  item.kind = PhoneLogicQueueItem::TimerExpiry;
  item.timerId = timerId;
  // An expiry that waits in the queue belongs to this arming only: should the id be freed and
  // armed again meanwhile, the new timer is not fired early.
  auto armed = armedTimers_.find(timerId);
  item.timerArming = armed == armedTimers_.end() ? 0 : armed->second.arming;
  const bool result = Deliver(std::move(item));
  // The window stops its timer on false; a callback that armed its timer again (and got the
  // same id back) still needs it.
  return result || armedTimers_.count(timerId) != 0;
}

void PhoneLogic::SetTimer(const LogicTimerCallback& callback, int32_t milliseconds) {
  KillTimer(callback);
  if (freeTimerIds_.empty()) {
    std::fprintf(stderr, "phone logic: all %d logic timers are in use; timer not armed\n", kTimerCount);
    return;
  }
  const int32_t id = freeTimerIds_.back();
  freeTimerIds_.pop_back();
  armedTimers_.insert_or_assign(id, ArmedTimer{callback, ++lastArming_});
  observer_.SetLogicTimer(id, milliseconds);
}

void PhoneLogic::KillTimer(const LogicTimerCallback& callback) {
  auto found = std::find_if(armedTimers_.begin(), armedTimers_.end(),
                            [&](const auto& entry) { return entry.second.callback.SameTimer(callback); });
  if (found == armedTimers_.end()) return;
  const int32_t id = found->first;
  freeTimerIds_.push_back(id);
  armedTimers_.erase(found);
  observer_.KillLogicTimer(id);
}

bool PhoneLogic::SetDeviceSwitches(const Phone::Driver::DeviceSwitches& switches) {
  return devices_.GetCurrentDevice().SetSwitches(switches, IsHandsetOffHook());
}

bool PhoneLogic::Answer() {
  PostCommand(PhoneLogicCommand{CommandAnswer, 0});
  devices_.GetCurrentDevice().HookOff();
  return true;
}

bool PhoneLogic::HookOff() {
  devices_.GetCurrentDevice().HookOff();
  return true;
}

bool PhoneLogic::HangUp() {
  const bool both = main_ && main_->IsBothOffHook();
  devices_.GetCurrentDevice().HangUp();
  // The hang-up lets the hands-free go; the handset beside it keeps holding the line, and the hook
  // is known to be the handset's alone, as if the hands-free key had been pressed.
  if (both) devices_.PostDeviceEvent(Event(Phone::Driver::EventHandsFreeSwitched, false));
  return true;
}

bool PhoneLogic::Deliver(PhoneLogicQueueItem item) {
  if (shuttingDown_) return false;
  const bool outerDeliveryRuns = !queue_.empty();
  queue_.push_back(std::move(item));
  if (outerDeliveryRuns) return true;

  bool result = false;
  try {
    while (!queue_.empty()) {
      // The front item stays in the queue while it is processed, so that anything posted
      // meanwhile waits behind it. Appending to a deque keeps references to it valid.
      if (Process(queue_.front())) result = true;
      queue_.pop_front();
    }
  } catch (...) {
    // A machine that throws must not leave the logic deaf: start clean for the next item.
    queue_.clear();
    depth_ = 0;
    ApplyPendingChanges();
    throw;
  }
  return result;
}

bool PhoneLogic::Process(PhoneLogicQueueItem& item) {
  switch (item.kind) {
    case PhoneLogicQueueItem::TimerExpiry:
      return RunTimer(item.timerId, item.timerArming) != 0;
    case PhoneLogicQueueItem::Command:
    case PhoneLogicQueueItem::DeviceEvent:
      return Dispatch(item);
    case PhoneLogicQueueItem::Dial:
      DialNow(item);
      return false;
    case PhoneLogicQueueItem::Restart:
      Restart();
      return false;
    default:
      return false;
  }
}

bool PhoneLogic::Dispatch(const PhoneLogicQueueItem& item) {
  bool handled = false;
  ++depth_;
  // Last registered first; every machine gets the item, whatever the others answered.
  for (size_t i = machines_.size(); i-- > 0;) {
    IEventObserver* machine = machines_[i];
    if (IsPendingRemoval(machine)) continue;
    const bool answer = item.kind == PhoneLogicQueueItem::Command ? machine->OnCommand(item.command)
                                                                 : machine->OnDeviceEvent(item.event);
    if (answer) handled = true;
  }
  EndDispatch();
  FlushAll();
  return handled;
}

bool PhoneLogic::DialNow(PhoneLogicQueueItem& item) {
  bool dialled = false;
  if (main_) {
    ++depth_;
    dialled = main_->Dial(item.parts);
    EndDispatch();
    FlushAll();
  }
  if (item.dialResult) *item.dialResult = dialled;
  return dialled;
}

void PhoneLogic::Restart() {
  std::unique_ptr<IMainMachine> machine = createMainMachine_(*this);
  if (!machine) throw std::logic_error("phone logic: the Main machine factory built nothing");
  std::unique_ptr<IMainMachine> previous = std::exchange(main_, std::move(machine));
  previous.reset();
  main_->Start();
  FlushAll();
}

int32_t PhoneLogic::RunTimer(int32_t id, uint64_t arming) {
  auto armed = armedTimers_.find(id);
  if (armed == armedTimers_.end() || armed->second.arming != arming) return LogicTimerFinished;
  // The callback may kill or re-arm its own timer; call a copy.
  const LogicTimerCallback callback = armed->second.callback;
  const int32_t result = callback();
  if (result != LogicTimerKeep) {
    auto still = armedTimers_.find(id);
    if (still != armedTimers_.end() && still->second.arming == arming) {
      armedTimers_.erase(still);
      freeTimerIds_.push_back(id);
      observer_.KillLogicTimer(id);
    }
  }
  // Whatever the callback answered, what it posted runs now, in this turn, and not later
  // inside some other machine's processing.
  FlushAll();
  return result;
}

bool PhoneLogic::EndDispatch() {
  --depth_;
  return depth_ == 0 && ApplyPendingChanges();
}

void PhoneLogic::FlushAll() {
  // Machines built during a flush (a timer whose posted event enters a state that builds
  // machines) start with events posted to themselves: they are flushed too, in this turn,
  // rather than at whatever item comes next.
  for (int32_t round = 0; round < kMaxFlushRounds; ++round) {
    ++depth_;
    for (size_t i = machines_.size(); i-- > 0;) {
      IEventObserver* machine = machines_[i];
      if (!IsPendingRemoval(machine)) machine->Flush();
    }
    if (!EndDispatch()) return;
  }
  std::fprintf(stderr, "phone logic: machines keep being built while flushing; flush stopped after %d rounds\n",
               kMaxFlushRounds);
}

bool PhoneLogic::ApplyPendingChanges() {
  // In address order, as the map holds them.
  std::map<IEventObserver*, int32_t> changes;
  changes.swap(pendingChanges_);
  bool added = false;
  for (const auto& [machine, change] : changes) {
    if (change == PendingRemove || change == PendingReplace) EraseFirst(machine);
    if (change == PendingAdd || change == PendingReplace) {
      machines_.push_back(machine);
      added = true;
    }
  }
  return added;
}

bool PhoneLogic::IsPendingRemoval(IEventObserver* machine) const {
  auto found = pendingChanges_.find(machine);
  return found != pendingChanges_.end() && found->second != PendingAdd;
}

void PhoneLogic::EraseFirst(IEventObserver* machine) {
  auto found = std::find(machines_.begin(), machines_.end(), machine);
  if (found != machines_.end()) machines_.erase(found);
}

}  // namespace Impl
}  // namespace Logic

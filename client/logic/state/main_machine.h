#pragma once
// The Main machine: the top call machine of the phone logic. It follows the adapter from
// disconnected through data synchronisation to active use; while active, its Active state owns
// the Incoming and Hook machines. Device events and commands are translated here into the
// machine's own events.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <boost/statechart/state_machine.hpp>

#include "app/number_part.h"
#include "logic/phone_logic_host.h"
#include "logic/state/events.h"
#include "logic/state/machine_faces.h"
#include "logic/state/main_states.h"
#include "logic/state/state_base.h"

namespace Logic::StateImpl::Main {

class State : public boost::statechart::state_machine<State, State_>, public StateBase<State, IMainMachine> {
 public:
  // Registers with the host; the states do not exist until Start. Throws std::invalid_argument
  // without a factory of the Active state's machines.
  State(IPhoneLogic& logic, ActiveMachinesFactory createActiveMachines);
  ~State() override;

  // IEventObserver
  void Start() override;
  void Stop() override;
  // Also settles a hang-up that came while the program's own flash was on its way.
  void Flush() override;
  bool OnDeviceEvent(const Phone::Driver::Event& event) override;
  bool OnCommand(const PhoneLogicCommand& command) override;

  // Phone::IDialer: the Hook machine's dial face while Active exists; otherwise the parts wait
  // in the root state's dial queue (false), or are dropped when the machine has no states.
  bool Dial(const NumberPartQueue& parts) override;

  // IMainMachine
  bool IsActive() const override;
  bool IsLineIncoming() const override;
  bool IsSelfLineUsing() const override;
  bool IsSelfUsing() const override;
  bool IsFlashing() const override;
  bool IsHandsetOffHook() const override;
  bool IsLineReleasing() const override;
  // Tells the user interface the line's state, and keeps it: a call shown talking has its entry in
  // the log until another state is shown.
  void ShowLineState(int32_t state) {
    lineStateShown_ = state;
    GetObserver().OnLineStateChanged(state);
  }
  bool IsTalkShown() const { return lineStateShown_ == IPhoneLogicObserver::LineTalking; }
  bool IsPcDialDroppedByRelease() const override;
  bool IsFlashDialWaiting() const override;
  // The handset is down within the hook-flash window: whether anybody holds the line is not known
  // until the window decides it.
  bool IsDetectingFlash() const;
  int64_t TalkBeganAgoMs(int64_t nowMs) const override;
  bool IsTalkFoundUnderWay() const override;
  bool IsBothOffHook() const override;
  // What waits for the flash goes; whoever holds the line after it keeps it, undialled.
  void GiveUpFlashDial() override;

  // The outermost state while it exists.
  State_* GetRootState() const { return root_; }
  // The Active state while it exists.
  Active* GetActiveState() const;
  // The rest of a number after a flash: filled by the Dialer, dialled by the flash region.
  NumberPartQueue& GetFlashQueue() { return flashQueue_; }
  // The Dialer's report of the parts it dials; shown by Active, ignored without it.
  void SetCallNumberFromParts(const NumberPartQueue& parts);
  void HangUpCurrentDevice();
  // The hook hung up while the program's own flash was on its way: at the end of this turn, a
  // release that was not the flash's (the handset put down just before) lets go of the line and
  // of the flash.
  void ExpectFlashRelease() { flashReleaseExpected_ = true; }
  // The program's own flash on the line, from the Dialer's flash to the device's end of it (or a
  // while longer than it lasts): it ends the call, and whoever holds the line at its end has the
  // next one. A person's moves meanwhile are judged by who holds the line when it is over.
  static constexpr int32_t kOwnFlashLimitMs = 2500;
  void OwnFlashStarted();
  bool IsOwnFlashOnLine() const { return ownFlashOnLine_; }
  // The flash's release has been seen: a line use entered since is the next call's.
  bool OwnFlashReleased() const { return ownFlashOnLine_ && ownFlashReleased_; }
  // Which of the program's flashes is (or was last) on the line: counted from 1.
  uint32_t OwnFlashNumber() const { return ownFlashes_; }
  // The Dialer gave the adapter digits to dial. Their end is reported also when the line was let
  // go under that Dialer meanwhile: until then a dial end is theirs, not the program's flash's.
  void DigitsSent(const std::string& text, bool ofNumber);
  // The Dialer went away with the rest of what it had to dial.
  void DialerDropped();
  // The adapter still sends digits it was given (their Dialer may have gone meanwhile).
  bool AreDigitsOnAdapter() const { return digitsOnAdapter_ > 0; }
  // When the adapter last finished the digits it was given (the logic's clock), none since.
  std::optional<int64_t> DigitsEndMs() const { return digitsEndMs_; }
  // How many times digits were handed to the adapter so far.
  uint32_t DigitsSentCount() const { return digitsSent_; }
  // As a transition action.
  template <class AnyEvent>
  void HangUpCurrentDevice(const AnyEvent&) {
    HangUpCurrentDevice();
  }
  // A line-use report of the current device means another set on the line: the device has a
  // handset of its own and cannot capture an idle line.
  bool IsLineUseParallel() const;

  // Used by the states.
  void SetRootState(State_* root) { root_ = root; }
  // The adapter went away during a line use of its own (taken once, when it is back).
  bool TakeLineUseCutByDisconnect() { return std::exchange(lineUseCutByDisconnect_, false); }
  std::unique_ptr<IActiveMachines> CreateActiveMachines(bool handsetOffHook, bool lineUsed, bool speakerWithHandset);

  // Called by the statechart for an event that no state took: it is dropped. A tap, when set,
  // sees each one (diagnostics and tests).
  void unconsumed_event(const boost::statechart::event_base& event);
  void SetDroppedEventTap(std::function<void(const boost::statechart::event_base&)> tap) {
    droppedEventTap_ = std::move(tap);
  }

 private:
  bool TranslateKey(const Phone::Driver::DeviceKey& key);
  // A release (the handset down, the line let go) for the flash region.
  void FlashCheckRelease();
  void OwnFlashEnded();
  int32_t OnOwnFlashLimit();

  ActiveMachinesFactory createActiveMachines_;
  State_* root_ = nullptr;
  bool flashReleaseExpected_ = false;
  bool lineUseCutByDisconnect_ = false;
  bool ownFlashOnLine_ = false;
  bool ownFlashReleased_ = false;
  uint32_t ownFlashes_ = 0;
  // Dial commands of digits whose end the adapter has not reported.
  uint32_t digitsOnAdapter_ = 0;
  // What ShowLineState told last.
  int32_t lineStateShown_ = 0;
  std::optional<int64_t> digitsEndMs_;
  uint32_t digitsSent_ = 0;
  NumberPartQueue flashQueue_;
  std::function<void(const boost::statechart::event_base&)> droppedEventTap_;
};

}  // namespace Logic::StateImpl::Main

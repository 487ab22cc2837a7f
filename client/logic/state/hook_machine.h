#pragma once
// The Hook machine: follows how this device itself holds the line (on hook, handset, hands-free,
// both). It reports the hook to the user interface, tells the Incoming and Main machines when
// the device takes and releases the line and when the user takes over an automatic answer,
// owns the Dialer while the line is held, refuses dialling while muted, and turns a short
// handset flash into a dialled "R". The Main machine's Active state builds it after the
// Incoming machine and destroys it first.
#include <memory>

#include <boost/statechart/state_machine.hpp>

#include "app/number_part.h"
#include "logic/state/events.h"
#include "logic/state/hook_states.h"
#include "logic/state/machine_faces.h"
#include "logic/state/state_base.h"

namespace Logic::StateImpl::Hook {

class State : public boost::statechart::state_machine<State, Initializing>, public StateBase<State, IHookMachine> {
 public:
  // Registers with the host, starts in Initializing and posts what the synchronisation learnt:
  // the posted events run at the machine's next processing (the host's flush). Without a
  // Dialer factory no Dialer is built and numbers wait until the line is released.
  State(IPhoneLogic& logic, Main::State& main, IIncomingMachine& incoming, bool handsetOffHook, bool lineUsed,
        bool speakerWithHandset, DialerFactory createDialer = {});
  ~State() override;

  // IEventObserver
  void Start() override;
  void Stop() override;
  bool OnDeviceEvent(const Phone::Driver::Event& event) override;
  bool OnCommand(const PhoneLogicCommand& command) override;

  // Phone::IDialer: refused (false, parts dropped) while muted; false while no Dialer exists
  // (the parts wait); true once handed to the Dialer.
  bool Dial(const NumberPartQueue& parts) override;

  // IHookMachine
  bool IsHandsetOffHook() const override;
  bool IsSelfLineUsing() const override;
  bool IsDetectingFlash() const override;
  bool IsLineReleasing() const override { return releasing_; }
  bool IsBothOffHook() const override;
  bool IsDialWaiting() const override { return !pending_.empty() || pcDialDropped_; }
  bool IsFlashDialWaiting() const override {
    return !pending_.empty() && pending_.parts().front().kind() == Phone::NumberPart::Flash;
  }
  bool IsPcDialDroppedByRelease() const override { return pcDialDropped_; }
  bool IsHandsetReportedUp() const override { return handsetUp_; }

  // The exchange lets go of a line this long after the last holder let go at the latest (the
  // device's report of the idle line usually comes first); taken again before, the call goes on.
  static constexpr int32_t kReleaseGuardMs = 1200;

  // Used by the states.
  Main::State& GetMain() const { return main_; }
  IIncomingMachine& GetIncoming() const { return incoming_; }
  std::unique_ptr<IDialerMachine> CreateDialer();
  void SetDialer(Phone::IDialer* dialer);
  void SetDialBlocked(bool blocked);
  bool IsDialBlocked() const { return dialBlocked_; }
  const NumberPartQueue& GetPendingParts() const { return pending_; }
  void DropPendingDial();
  // The user takes over a call being answered automatically.
  template <class AnyEvent>
  void SendManualAnswer(const AnyEvent&) {
    SendManualAnswer();
  }
  void SendManualAnswer();
  // The line was let go (the handset put down, or the device released it): armed, or armed again,
  // at each. Ended when the line is held again or reported idle, or by its timer.
  void ArmReleaseGuard();
  void EndReleaseGuard();
  // Nothing holds the line: a report of the handset's path to the PC that never came (the device
  // cleared its switches) is not waited for any longer.
  void ForgetHandsetPath() { handsetPathOn_ = false; }

 private:
  bool ForwardPending();
  int32_t OnReleaseGuardEnd();

  Main::State& main_;
  IIncomingMachine& incoming_;
  DialerFactory createDialer_;
  NumberPartQueue pending_;
  Phone::IDialer* dialer_ = nullptr;
  bool dialBlocked_ = false;
  bool releasing_ = false;
  // A PC dial that waited for the dialler was dropped by the line let go before it began.
  bool pcDialDropped_ = false;
  bool ending_ = false;
  bool handsetUp_ = false;
  // The device reported the hands-free output switched on: the handset's path to the PC.
  bool handsetPathOn_ = false;
};

}  // namespace Logic::StateImpl::Hook

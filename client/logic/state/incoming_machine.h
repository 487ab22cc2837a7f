#pragma once
// The Incoming machine: follows one incoming call from the first ring until the line is idle
// again. It counts the rings, waits for the caller's number, confirms the call, notices when it
// is answered and when the caller gives up; it reports each of its states to the user interface
// and tells the Main machine that a call arrives or is confirmed. The Main machine's Active
// state builds it (before the Hook machine) and destroys it.
#include <cstdint>
#include <string>

#include <boost/statechart/state_machine.hpp>

#include "logic/state/events.h"
#include "logic/state/incoming_states.h"
#include "logic/state/machine_faces.h"
#include "logic/state/state_base.h"

namespace Logic::StateImpl::Incoming {

class State : public boost::statechart::state_machine<State, Idle>, public StateBase<State, IIncomingMachine> {
 public:
  // Registers with the host and starts in Idle.
  State(IPhoneLogic& logic, Main::State& main);
  ~State() override;

  // IEventObserver
  void Start() override;
  void Stop() override;
  bool OnDeviceEvent(const Phone::Driver::Event& event) override;
  bool OnCommand(const PhoneLogicCommand&) override { return false; }

  // IIncomingMachine
  bool IsHandling() const override { return handling_; }
  bool IsCallConfirmed() const override { return callConfirmed_; }
  int32_t GetRingCount() const override { return ringCount_; }
  const std::string& GetNumber() const override { return number_; }
  bool CanCallGoOn() const override { return callCanGoOn_; }

  // The value last reported through OnIncomingCall.
  int32_t GetReportedState() const { return reportedState_; }

  // Used by the states.
  Main::State& GetMain() const { return main_; }
  void Report(int32_t value);
  void StoreNumber(const Event::IncomingNumber& event) { number_ = event.number; }
  void ClearCall();
  void SetHandling(bool handling);
  void SetCallConfirmed(bool confirmed) { callConfirmed_ = confirmed; }
  void ResetRingCount() { ringCount_ = 0; }
  // The call ended by the hook, kept in case the line is taken again before the exchange lets
  // it go; forgotten as soon as anything else begins.
  void KeepCallForGoingOn(const Hook::ChainEvent::HangUp&) {
    goOnNumber_ = number_;
    callCanGoOn_ = true;
  }
  void TakeCallGoingOn(const Main::ChainEvent::CallGoesOn&) {
    number_ = goOnNumber_;
    ForgetCallGoingOn();
  }
  void ForgetCallGoingOn() {
    callCanGoOn_ = false;
    goOnNumber_.clear();
  }
  // The Main machine uses the line for a call of the user's (dialling, talking, answering
  // automatically).
  bool IsMainUsingLine() const;

 private:
  // Caller ID for a second caller while the user's call goes on (call waiting).
  bool IsWaitingCall() const;

  Main::State& main_;
  int32_t reportedState_ = IPhoneLogicObserver::IncomingIdle;
  std::string number_;
  bool handling_ = false;
  bool callConfirmed_ = false;
  int32_t ringCount_ = 0;
  bool callCanGoOn_ = false;
  std::string goOnNumber_;
};

}  // namespace Logic::StateImpl::Incoming

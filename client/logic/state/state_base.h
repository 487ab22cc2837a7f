#pragma once
// The common base of the call state machines. A machine is a Boost.Statechart state machine that
// derives from StateBase of itself:
//
//   class State : public boost::statechart::state_machine<State, Idle>,
//                 public StateBase<State> { ... };
//
// StateBase implements Flush and keeps the machine from being entered again while it
// processes: every event that reaches the machine from outside its own reactions (translated
// device events and commands, chain events from other machines, dial requests) goes through
// ProcessEvent. An event handed to a machine that is processing already (a chain event that
// came back to its sender) is reported and processed right after the current one instead of
// inside it. States post events to their own machine with post_event as usual.
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include <boost/core/demangle.hpp>
#include <boost/intrusive_ptr.hpp>
#include <boost/statechart/event.hpp>

#include "logic/driver/device_link.h"
#include "logic/phone_logic.h"
#include "logic/reentry_guard.h"
#include "logic/state/state_templates.h"

namespace Logic::StateImpl {

namespace Event {
// Processed by every machine on the host's flush; no state reacts to it, so its only effect is
// that the events a machine posted to itself are processed.
struct FlushEvent : my_event<FlushEvent> {};
}  // namespace Event

template <class Machine, class Face = IEventObserver>
class StateBase : public Face {
 public:
  explicit StateBase(IPhoneLogic& logic) : logic_(logic) {}
  ~StateBase() override {
    if (processing_) ReportReentry(MachineName() + " destroyed while it processes an event");
  }
  StateBase(const StateBase&) = delete;
  StateBase& operator=(const StateBase&) = delete;

  IPhoneLogic& GetLogic() const { return logic_; }
  IPhoneLogicObserver& GetObserver() const { return logic_.GetObserver(); }
  Phone::Driver::IDevice& GetCurrentDevice() const { return logic_.GetDeviceLink().GetCurrentDevice(); }

  // True when some current innermost state is S or lies inside S. While a transition runs (in
  // entry and exit actions and in transition actions) the states it leaves or enters may not
  // count yet.
  template <class S>
  bool IsStateActive() const {
    return AsMachine().template state_cast<const S*>() != nullptr;
  }

  void Flush() override { ProcessEvent(Event::FlushEvent()); }

  // Overrides the face's own where the face declares it (the Incoming machine's), so it cannot be
  // marked as overriding for every face.
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
  void ProcessEvent(const boost::statechart::event_base& event) {
    if (inputTap_) inputTap_(event);
    BusyScope busy(processing_);
    if (!busy.entered()) {
      ReportReentry(MachineName() + " entered again with " + boost::core::demangle(typeid(event).name()));
      deferred_.push_back(event.intrusive_from_this());
      return;
    }
    AsMachine().process_event(event);
    ProcessDeferred();
  }
#ifdef __clang__
#pragma clang diagnostic pop
#endif

  // Leaves every state (exit actions run), then enters the initial states and processes what
  // their entries posted. Starting a machine that is processing is refused and reported.
  void Restart() {
    BusyScope busy(processing_);
    if (!busy.entered()) {
      ReportReentry(MachineName() + " restarted while it processes an event");
      return;
    }
    AsMachine().terminate();
    AsMachine().initiate();
    ProcessDeferred();
  }

  void Terminate() {
    BusyScope busy(processing_);
    if (!busy.entered()) {
      ReportReentry(MachineName() + " terminated while it processes an event");
      return;
    }
    AsMachine().terminate();
    deferred_.clear();
  }

  bool IsProcessing() const { return processing_; }

  // Sees every event handed to the machine through ProcessEvent (translated device events and
  // commands, chain events), before it is processed. For diagnostics and tests.
  void SetInputTap(std::function<void(const boost::statechart::event_base&)> tap) { inputTap_ = std::move(tap); }

 private:
  Machine& AsMachine() { return static_cast<Machine&>(*this); }
  const Machine& AsMachine() const { return static_cast<const Machine&>(*this); }
  static std::string MachineName() { return boost::core::demangle(typeid(Machine).name()); }

  void ProcessDeferred() {
    while (!deferred_.empty()) {
      boost::intrusive_ptr<const boost::statechart::event_base> next = deferred_.front();
      deferred_.pop_front();
      AsMachine().process_event(*next);
    }
  }

  IPhoneLogic& logic_;
  bool processing_ = false;
  std::deque<boost::intrusive_ptr<const boost::statechart::event_base>> deferred_;
  std::function<void(const boost::statechart::event_base&)> inputTap_;
};

}  // namespace Logic::StateImpl

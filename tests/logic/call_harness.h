#pragma once
// The whole phone logic in the logic harness: the real Main machine with the real Incoming and
// Hook machines its Active state builds. The Dialer is a fake (the Hook machine's seam) unless
// the harness is built with the program's Dialer.
// Besides the observer's slots and the device's commands, the trace shows the events one
// machine hands another:
//   "Main<-Incoming::ChainEvent::Incoming"   processed by the Main machine at once
//   "Main<-Event::PeerHangUp"                the Incoming machine's hand-over of a hang-up
//   "Incoming<-Hook::ChainEvent::HangUp"
// and the fake Dialer: "Dialer.created", "Dialer.Dial(\"123\")", "Dialer.destroyed".
#include <memory>
#include <string>
#include <vector>

#include "logic/state/hook_machine.h"
#include "logic/state/hook_tree.h"
#include "logic/state/incoming_machine.h"
#include "logic/state/incoming_tree.h"
#include "logic/state/main_regions.h"
#include "main_harness.h"

namespace Logic::Testing {

// The real Main machine; what other machines hand it is traced, its own translations are not.
class TracedMainMachine : public StateImpl::Main::State {
 public:
  TracedMainMachine(IPhoneLogic& logic, StateImpl::ActiveMachinesFactory machines, CallTrace& trace)
      : State(logic, std::move(machines)) {
    SetInputTap([this, &trace](const boost::statechart::event_base& event) {
      if (translating_ || dynamic_cast<const StateImpl::Event::FlushEvent*>(&event)) return;
      trace.Add("Main<-" + StateEventName(event));
    });
  }

  bool OnDeviceEvent(const Phone::Driver::Event& event) override {
    Translating scope(translating_);
    return State::OnDeviceEvent(event);
  }
  bool OnCommand(const PhoneLogicCommand& command) override {
    Translating scope(translating_);
    return State::OnCommand(command);
  }

 private:
  struct Translating {
    explicit Translating(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    ~Translating() { flag_ = previous_; }
    bool& flag_;
    bool previous_;
  };
  bool translating_ = false;
};

class FakeDialer : public StateImpl::IDialerMachine {
 public:
  explicit FakeDialer(CallTrace& trace) : trace_(trace) { trace_.Add("Dialer.created"); }
  ~FakeDialer() override { trace_.Add("Dialer.destroyed"); }
  bool Dial(const NumberPartQueue& parts) override {
    trace_.Add(TraceLine("Dialer.Dial", parts.ToString()));
    return true;
  }

 private:
  CallTrace& trace_;
};

// As the program builds them, but with the fake Dialer.
struct CallMachines : StateImpl::IActiveMachines {
  CallMachines(IPhoneLogic& logic, CallTrace& trace, StateImpl::Main::State& main, bool handsetOffHook, bool lineUsed,
               bool speakerWithHandset, StateImpl::DialerFactory dialer = {})
      : incoming(logic, main),
        hook(
            logic, main, incoming, handsetOffHook, lineUsed, speakerWithHandset,
            dialer ? std::move(dialer)
                   : [&trace](IPhoneLogic&, StateImpl::Main::State&) -> std::unique_ptr<StateImpl::IDialerMachine> {
              return std::make_unique<FakeDialer>(trace);
            }) {
    incoming.SetInputTap([&trace](const boost::statechart::event_base& event) {
      const std::string name = StateEventName(event);
      if (name.find("ChainEvent::") != std::string::npos) trace.Add("Incoming<-" + name);
    });
  }

  StateImpl::IIncomingMachine& GetIncoming() override { return incoming; }
  StateImpl::IHookMachine& GetHook() override { return hook; }

  StateImpl::Incoming::State incoming;
  StateImpl::Hook::State hook;
};

class CallHarness : public LogicHarness {
 public:
  // With programDialer the Hook machine builds the program's Dialer in place of the fake.
  explicit CallHarness(bool programDialer = false)
      : LogicHarness([this](IPhoneLogic& logic) -> std::unique_ptr<IMainMachine> {
          auto machine = std::make_unique<TracedMainMachine>(logic, ActiveMachines(), trace);
          main = machine.get();
          return machine;
        }),
        programDialer_(programDialer) {}

  StateImpl::ActiveMachinesFactory ActiveMachines() {
    return [this](IPhoneLogic& logic, StateImpl::Main::State& mainMachine, bool handsetOffHook, bool lineUsed,
                  bool speakerWithHandset) {
      auto built = std::make_unique<Machines>(*this, logic, mainMachine, handsetOffHook, lineUsed, speakerWithHandset);
      machines = built.get();
      return built;
    };
  }

  // Starts the logic, attaches the adapter and lets the synchronisation run out; the trace is
  // cleared afterwards.
  void StartActive(std::vector<Phone::Driver::Event> reports = {}) {
    logic->Start();
    DeviceEvent(Phone::Driver::EventConnect);
    for (const Phone::Driver::Event& report : reports) DeviceEvent(report);
    Advance(2000);
    TakeTrace();
  }

  // Lines of the trace so far that start with one of the prefixes (forgotten afterwards).
  std::vector<std::string> TakeTrace(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> kept;
    for (std::string& line : LogicHarness::TakeTrace()) {
      for (const char* prefix : prefixes) {
        if (line.rfind(prefix, 0) == 0) {
          kept.push_back(std::move(line));
          break;
        }
      }
    }
    return kept;
  }
  // The trace without the adapter's periodic probe, which runs through every call.
  std::vector<std::string> TakeTrace() {
    std::vector<std::string> kept;
    for (std::string& line : LogicHarness::TakeTrace()) {
      if (line != "Device.Probe()") kept.push_back(std::move(line));
    }
    return kept;
  }

  StateImpl::Incoming::State& incoming() { return machines->incoming; }
  StateImpl::Hook::State& hook() { return machines->hook; }

  TracedMainMachine* main = nullptr;
  // The machines of the current Active state; null while there is none.
  CallMachines* machines = nullptr;

 private:
  struct Machines : CallMachines {
    Machines(CallHarness& harness, IPhoneLogic& logic, StateImpl::Main::State& main, bool handsetOffHook, bool lineUsed,
             bool speakerWithHandset)
        : CallMachines(logic, harness.trace, main, handsetOffHook, lineUsed, speakerWithHandset,
                       harness.programDialer_ ? StateImpl::ProgramDialerMachine() : StateImpl::DialerFactory()),
          owner(harness) {}
    ~Machines() override {
      if (owner.machines == this) owner.machines = nullptr;
    }
    CallHarness& owner;
  };

  bool programDialer_;
};

}  // namespace Logic::Testing

#pragma once
// The real Main machine in the logic harness, with fakes of the Incoming and Hook machines that
// its Active state creates. The fakes register with the host like the real machines and write
// into the harness trace:
//   "Incoming.created", "Hook.created(<handset off hook>, <line used>)", "Hook.destroyed", ...
//   "Hook.Dial(\"123\")"                         the Main machine dialled through the Hook
//   "Incoming.ProcessEvent(Main::ChainEvent::AutoAnswer)"   a chain event handed to Incoming
//   "Hook.OnDeviceEvent(13)", "Incoming.OnCommand(19)"      only with traceInput on
// Events that no state of the Main machine takes are traced as "Main.dropped(Event::LineIdle)"
// (the host's flush event is left out).
#include <memory>
#include <string>

#include <boost/core/demangle.hpp>

#include "logic/harness/logic_harness.h"
#include "logic/state/main_machine.h"

namespace Logic::Testing {

// "Event::LineIdle" for Logic::StateImpl::Event::LineIdle.
inline std::string StateEventName(const boost::statechart::event_base& event) {
  std::string name = boost::core::demangle(typeid(event).name());
  const std::string prefix = "Logic::StateImpl::";
  if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
  return name;
}

template <class Face>
class FakeMachineOf : public Face {
 public:
  FakeMachineOf(IPhoneLogic& logic, CallTrace& trace, std::string name, bool traceInput)
      : logic_(logic), trace_(trace), name_(std::move(name)), traceInput_(traceInput) {
    logic_.AddEventObserver(this);
  }
  ~FakeMachineOf() override {
    trace_.Add(name_ + ".destroyed");
    logic_.RemoveEventObserver(this);
  }

  void Start() override {}
  void Stop() override {}
  bool OnDeviceEvent(const Phone::Driver::Event& event) override {
    if (traceInput_) trace_.Add(name_ + ".OnDeviceEvent(" + std::to_string(event.code) + ")");
    return false;
  }
  bool OnCommand(const PhoneLogicCommand& command) override {
    if (traceInput_) trace_.Add(name_ + ".OnCommand(" + std::to_string(command.code) + ")");
    return false;
  }
  void Flush() override {}

 protected:
  IPhoneLogic& logic_;
  CallTrace& trace_;
  std::string name_;
  bool traceInput_;
};

class FakeIncomingMachine : public FakeMachineOf<StateImpl::IIncomingMachine> {
 public:
  FakeIncomingMachine(IPhoneLogic& logic, CallTrace& trace, StateImpl::Main::State& mainMachine, bool traceInput)
      : FakeMachineOf(logic, trace, "Incoming", traceInput), main(mainMachine) {
    trace.Add("Incoming.created");
  }

  void ProcessEvent(const boost::statechart::event_base& event) override {
    trace_.Add("Incoming.ProcessEvent(" + StateEventName(event) + ")");
  }
  bool IsHandling() const override { return handling; }
  bool IsCallConfirmed() const override { return callConfirmed; }
  int32_t GetRingCount() const override { return ringCount; }
  const std::string& GetNumber() const override { return number; }

  StateImpl::Main::State& main;
  bool handling = false;
  bool callConfirmed = false;
  int32_t ringCount = 0;
  std::string number;
};

class FakeHookMachine : public FakeMachineOf<StateImpl::IHookMachine> {
 public:
  FakeHookMachine(IPhoneLogic& logic, CallTrace& trace, StateImpl::Main::State& mainMachine,
                  FakeIncomingMachine& incomingMachine, bool handsetOffHookFlag, bool lineUsedFlag,
                  bool speakerWithHandsetFlag, bool traceInput)
      : FakeMachineOf(logic, trace, "Hook", traceInput),
        main(mainMachine),
        incoming(incomingMachine),
        createdHandsetOffHook(handsetOffHookFlag),
        createdLineUsed(lineUsedFlag),
        createdSpeakerWithHandset(speakerWithHandsetFlag) {
    trace.Add(TraceLine("Hook.created", handsetOffHookFlag, lineUsedFlag));
  }

  bool Dial(const NumberPartQueue& parts) override {
    trace_.Add(TraceLine("Hook.Dial", parts.ToString()));
    return dialAnswer;
  }
  bool IsHandsetOffHook() const override { return handsetOffHook; }
  bool IsSelfLineUsing() const override { return selfLineUsing; }
  bool IsDetectingFlash() const override { return detectingFlash; }

  StateImpl::Main::State& main;
  FakeIncomingMachine& incoming;
  // What the Main machine knew when it built this machine.
  bool createdHandsetOffHook;
  bool createdLineUsed;
  bool createdSpeakerWithHandset;
  // The answers of the queries; like the real machine, it has not looked at the hook yet.
  bool handsetOffHook = false;
  bool selfLineUsing = false;
  bool detectingFlash = false;
  bool dialAnswer = true;
};

// As Active holds the real ones: the Incoming machine first, so it registers first and goes last.
struct FakeActiveMachines : StateImpl::IActiveMachines {
  FakeActiveMachines(IPhoneLogic& logic, CallTrace& trace, StateImpl::Main::State& main, bool handsetOffHook,
                     bool lineUsed, bool speakerWithHandset, bool traceInput)
      : incoming(logic, trace, main, traceInput),
        hook(logic, trace, main, incoming, handsetOffHook, lineUsed, speakerWithHandset, traceInput) {}

  StateImpl::IIncomingMachine& GetIncoming() override { return incoming; }
  StateImpl::IHookMachine& GetHook() override { return hook; }

  FakeIncomingMachine incoming;
  FakeHookMachine hook;
};

class MainHarness : public LogicHarness {
 public:
  MainHarness()
      : LogicHarness([this](IPhoneLogic& logic) -> std::unique_ptr<IMainMachine> {
          auto machine = std::make_unique<StateImpl::Main::State>(logic, ActiveMachines());
          machine->SetDroppedEventTap([this](const boost::statechart::event_base& event) {
            if (!dynamic_cast<const StateImpl::Event::FlushEvent*>(&event))
              trace.Add("Main.dropped(" + StateEventName(event) + ")");
          });
          main = machine.get();
          return machine;
        }) {}

  StateImpl::ActiveMachinesFactory ActiveMachines() {
    return [this](IPhoneLogic& logic, StateImpl::Main::State& mainMachine, bool handsetOffHook, bool lineUsed,
                  bool speakerWithHandset) {
      auto built = std::make_unique<Machines>(*this, logic, mainMachine, handsetOffHook, lineUsed, speakerWithHandset);
      machines = built.get();
      return built;
    };
  }

  // Starts the machine, attaches the adapter and lets the synchronisation run out; the trace is
  // cleared afterwards.
  void StartActive() {
    logic->Start();
    DeviceEvent(Phone::Driver::EventConnect);
    Advance(2000);
    TakeTrace();
  }

  FakeIncomingMachine& incoming() { return machines->incoming; }
  FakeHookMachine& hook() { return machines->hook; }

  StateImpl::Main::State* main = nullptr;
  // The fakes of the current Active state; null while there is none.
  FakeActiveMachines* machines = nullptr;
  // Fakes trace the device events and commands the host gives them.
  bool traceMachineInput = false;

 private:
  struct Machines : FakeActiveMachines {
    Machines(MainHarness& harness, IPhoneLogic& logic, StateImpl::Main::State& main, bool handsetOffHook, bool lineUsed,
             bool speakerWithHandset)
        : FakeActiveMachines(logic, harness.trace, main, handsetOffHook, lineUsed, speakerWithHandset,
                             harness.traceMachineInput),
          owner(harness) {}
    ~Machines() override {
      if (owner.machines == this) owner.machines = nullptr;
    }
    MainHarness& owner;
  };
};

}  // namespace Logic::Testing

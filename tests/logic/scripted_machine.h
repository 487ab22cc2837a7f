/*
 * Lets a test stand in for the machines that a phone logic drives, and see what reaches them and
 * in which order. A machine adds itself as an observer, writes its calls into the shared trace,
 * runs the test's hook and then gives the answer the test has set. ScriptedHarness supplies such a
 * machine as the Main machine each time the logic asks for one. Logic and trace are held by
 * reference and must outlive the machines.
 */
#pragma once
// Plain machines for the host's tests: they write what reaches them into the harness trace
// ("B.OnDeviceEvent(13)") and run a test's hooks while they handle it.
#include <functional>
#include <memory>
#include <string>

#include "logic/harness/logic_harness.h"

namespace Logic::Testing {

template <class Face>
class ScriptedMachineOf : public Face {
 public:
  // With registerNow false the machine is not added, so a test can choose the moment itself.
  ScriptedMachineOf(IPhoneLogic& logic, CallTrace& trace, std::string name, bool registerNow = true)
      : logic_(logic), trace_(trace), name_(std::move(name)) {
    if (registerNow) logic_.AddEventObserver(this);
  }
  ~ScriptedMachineOf() override {
    trace_.Add(name_ + ".destroyed");
    // The hook runs while the machine is still registered, so a test can act in the middle of its
    // destruction.
    if (onDestroy) onDestroy();
    logic_.RemoveEventObserver(this);
  }

  // Returned by both OnDeviceEvent and OnCommand. It is read after the hook, so a hook can still
  // change the answer to the very call it handles.
  bool answer = false;
  // Off by default: Flush then runs its hook without a line in the trace.
  bool traceFlush = false;
  std::function<void(const Phone::Driver::Event&)> onEvent;
  std::function<void(const PhoneLogicCommand&)> onCommand;
  std::function<void()> onFlush;
  std::function<void()> onDestroy;

  void Start() override { trace_.Add(name_ + ".Start"); }
  void Stop() override { trace_.Add(name_ + ".Stop"); }
  bool OnDeviceEvent(const Phone::Driver::Event& event) override {
    trace_.Add(name_ + ".OnDeviceEvent(" + std::to_string(event.code) + ")");
    if (onEvent) onEvent(event);
    return answer;
  }
  bool OnCommand(const PhoneLogicCommand& command) override {
    trace_.Add(name_ + ".OnCommand(" + std::to_string(command.code) + ")");
    if (onCommand) onCommand(command);
    return answer;
  }
  void Flush() override {
    if (traceFlush) trace_.Add(name_ + ".Flush");
    if (onFlush) onFlush();
  }

 protected:
  IPhoneLogic& logic_;
  CallTrace& trace_;
  std::string name_;
};

using ScriptedMachine = ScriptedMachineOf<IEventObserver>;

class ScriptedMain : public ScriptedMachineOf<IMainMachine> {
 public:
  using ScriptedMachineOf::ScriptedMachineOf;

  bool active = false, lineIncoming = false, selfLineUsing = false, selfUsing = false, flashing = false,
       handsetOffHook = false;
  bool dialAnswer = true;
  std::function<void(const NumberPartQueue&)> onDial;

  bool Dial(const NumberPartQueue& parts) override {
    trace_.Add(name_ + ".Dial(" + parts.ToString() + ")");
    if (onDial) onDial(parts);
    return dialAnswer;
  }
  bool IsActive() const override { return active; }
  bool IsLineIncoming() const override { return lineIncoming; }
  bool IsSelfLineUsing() const override { return selfLineUsing; }
  bool IsSelfUsing() const override { return selfUsing; }
  bool IsFlashing() const override { return flashing; }
  bool IsHandsetOffHook() const override { return handsetOffHook; }
};

// A harness whose Main machine is a ScriptedMain named "main" (then "main2", ... on restarts).
class ScriptedHarness : public LogicHarness {
 public:
  ScriptedHarness()
      : LogicHarness([this](IPhoneLogic& logic) {
          // The counter rises before the comparison: the first machine is "main", the second
          // "main2".
          auto machine = std::make_unique<ScriptedMain>(logic, trace, ++built_ == 1 ? "main" : "main" + std::to_string(built_));
          if (configure) configure(*machine);
          // A borrowed pointer: ownership goes to the caller, and each new build replaces the
          // value. It is not cleared when the machine dies.
          main = machine.get();
          return machine;
        }) {}

  // Applied to each Main machine as it is built.
  std::function<void(ScriptedMain&)> configure;
  ScriptedMain* main = nullptr;

 private:
  // Initialised after the base class has been constructed, as are configure and main, so the base
  // may store the factory in its constructor but not call it there.
  int built_ = 0;
};

}  // namespace Logic::Testing

/*
 * Wires the real phone logic to the fakes for one test. The scoped classes swap the process-wide
 * re-entry handler and hand the previous one back when they end, so nested scopes must end in
 * reverse order.
 */
#include "logic/harness/logic_harness.h"

#include <gtest/gtest.h>

namespace Logic::Testing {

ScopedReentryFailure::ScopedReentryFailure()
    : previous_(SetReentryHandler([](const std::string& what) { ADD_FAILURE() << "machine re-entered: " << what; })) {}

ScopedReentryFailure::~ScopedReentryFailure() { SetReentryHandler(std::move(previous_)); }

ScopedReentryCapture::ScopedReentryCapture()
    : previous_(SetReentryHandler([reports = reports_](const std::string& what) { reports->push_back(what); })) {}

ScopedReentryCapture::~ScopedReentryCapture() { SetReentryHandler(std::move(previous_)); }

LogicHarness::LogicHarness(MainMachineFactory createMainMachine) {
  observer.AttachTimers(&timers);
  // The observer already has the pump here, so a timer set during construction is kept.
  logic = std::make_unique<Impl::PhoneLogic>(observer,
                                             PhoneLogicEnvironment{&devices, &clock, std::move(createMainMachine)});
  timers.Attach(logic.get());
}

LogicHarness::~LogicHarness() {
  // The logic goes while its fakes still live; then the pump drops the pointer left dangling.
  logic.reset();
  timers.Attach(nullptr);
}

bool LogicHarness::CallerId(const std::string& number) {
  Phone::Driver::Event event(Phone::Driver::EventIncomingNumber, false);
  event.number = number;
  return DeviceEvent(event);
}

bool LogicHarness::Key(int32_t keyCode) {
  Phone::Driver::Event event(Phone::Driver::EventKey, false);
  event.key = Phone::Driver::DeviceKey(keyCode);
  return DeviceEvent(event);
}

}  // namespace Logic::Testing

#pragma once
// Test harness of the phone logic and its state machines.
//
// LogicHarness builds the real host (Logic::Impl::PhoneLogic) over fakes of everything around it:
//   - trace:    one CallTrace that the observer and the device write to, one line per call, e.g.
//               "OnLineStateChanged(3)", "SetLogicTimer(99, 8000)", "Device.HookOff()";
//               TakeTrace() returns the lines so far and forgets them;
//   - observer: RecordingObserver, the user interface; its answers (music ids, card types) and an
//               onCall hook (to act as the user interface inside a slot) are settable;
//   - device:   FakeDevice, the current device; capability and protocol flags are settable, and
//               an onCommand hook lets it answer a command at once;
//   - devices:  FakeDeviceLink, the device registry: its signal reaches the host, and events are
//               posted through its queue exactly as the registry delivers them;
//   - clock and timers: a ManualClock and a TimerPump playing the main window's timers (logic
//               timer id + 24, repeating until killed, killed when the host answers false);
//               Advance(ms) moves time and fires what falls due, in order.
// The Main machine comes from the factory given to the constructor (a test's own machine, or the
// real one); Start() starts it. Machines that a test builds by hand register with `logic` like any
// machine. Every re-entry report fails the test unless a ScopedReentryCapture collects them, and
// the process-wide PhoneLogicParameters are reset to their defaults for each harness and
// restored afterwards.
#include <memory>
#include <string>
#include <vector>

#include "logic/driver/phone_logic_parameters.h"
#include "logic/harness/call_trace.h"
#include "logic/harness/fake_device.h"
#include "logic/harness/recording_observer.h"
#include "logic/harness/timer_pump.h"
#include "logic/phone_logic_host.h"
#include "logic/reentry_guard.h"

namespace Logic::Testing {

// Turns every re-entry report into a test failure while it lives.
class ScopedReentryFailure {
 public:
  ScopedReentryFailure();
  ~ScopedReentryFailure();

 private:
  ReentryHandler previous_;
};

// Collects re-entry reports while it lives, for tests that provoke one.
class ScopedReentryCapture {
 public:
  ScopedReentryCapture();
  ~ScopedReentryCapture();
  const std::vector<std::string>& reports() const { return *reports_; }

 private:
  std::shared_ptr<std::vector<std::string>> reports_ = std::make_shared<std::vector<std::string>>();
  ReentryHandler previous_;
};

// Resets the process-wide parameters to their defaults, and puts the old ones back at the end.
class ScopedPhoneLogicParameters {
 public:
  ScopedPhoneLogicParameters() : saved_(CurrentPhoneLogicParameters()) { CurrentPhoneLogicParameters() = {}; }
  ~ScopedPhoneLogicParameters() { CurrentPhoneLogicParameters() = saved_; }

 private:
  PhoneLogicParameters saved_;
};

class LogicHarness {
 public:
  explicit LogicHarness(MainMachineFactory createMainMachine);
  ~LogicHarness();
  LogicHarness(const LogicHarness&) = delete;
  LogicHarness& operator=(const LogicHarness&) = delete;

  // Device events as the registry delivers them; the answer is the host's.
  bool DeviceEvent(const Phone::Driver::Event& event) { return devices.PostDeviceEvent(event); }
  bool DeviceEvent(int32_t code, bool flag = false) { return DeviceEvent(Phone::Driver::Event(code, flag)); }
  bool Ring() { return DeviceEvent(Phone::Driver::EventIncomingRing); }
  bool CallerId(const std::string& number);
  bool Key(int32_t keyCode);
  bool Command(int32_t code, int32_t argument = 0) { return logic->PostCommand(PhoneLogicCommand{code, argument}); }
  void Advance(int64_t ms) { timers.Advance(ms); }
  std::vector<std::string> TakeTrace() { return trace.Take(); }

  ScopedPhoneLogicParameters parameters;
  ScopedReentryFailure reentryFails;
  CallTrace trace;
  ManualClock clock;
  FakeDevice device{trace};
  FakeDeviceLink devices{device};
  RecordingObserver observer{trace};
  TimerPump timers{clock};
  std::unique_ptr<Impl::PhoneLogic> logic;
};

}  // namespace Logic::Testing

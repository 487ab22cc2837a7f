#pragma once
// The Incoming and Hook machines as the Main machine sees them. The Main machine's Active state
// creates both on entry (the Incoming machine first, so that it registers with the host before
// the Hook machine) and destroys them on exit (the Hook machine first); both live in one
// IActiveMachines object, members in that order.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/statechart/event_base.hpp>

#include "logic/phone_logic.h"
#include "logic/state/main_states.h"

namespace Logic::StateImpl {

class IIncomingMachine : public IEventObserver {
 public:
  // Processes a chain event at once (through the machine's re-entry guard).
  virtual void ProcessEvent(const boost::statechart::event_base& event) = 0;
  // A call rings (the machine handles an incoming call).
  virtual bool IsHandling() const = 0;
  // The ringing call is confirmed.
  virtual bool IsCallConfirmed() const = 0;
  // Rings of the current call.
  virtual int32_t GetRingCount() const = 0;
  // The caller's number; empty until caller ID arrives.
  virtual const std::string& GetNumber() const = 0;
  // The last call worked on was ended by the hook and no other has begun since: it can go on.
  virtual bool CanCallGoOn() const { return false; }
};

// The Hook machine is the dial face of the Main machine while Active exists.
class IHookMachine : public IEventObserver, public Phone::IDialer {
 public:
  virtual bool IsHandsetOffHook() const = 0;
  virtual bool IsSelfLineUsing() const = 0;
  // The handset is down within the flash window: the line the device reports free meanwhile may
  // be a hook flash's.
  virtual bool IsDetectingFlash() const = 0;
  // This device let go of the line and the exchange may not have yet: taken again now, the line
  // would carry on the call it had.
  virtual bool IsLineReleasing() const { return false; }
  // Handset and hands-free both hold the line.
  virtual bool IsBothOffHook() const { return false; }
  // A dial was taken and waits for the dialler to be ready.
  virtual bool IsDialWaiting() const { return false; }
  // Such a dial begins with a flash: it ends the call on the line before its number.
  virtual bool IsFlashDialWaiting() const { return false; }
  // The handset is off hook as the device last reported it, whatever the machine made of it.
  virtual bool IsHandsetReportedUp() const { return false; }
  // A PC dial that waited for the dialler was dropped undialled when the line was let go; true
  // until the next dial.
  virtual bool IsPcDialDroppedByRelease() const { return false; }
};

// The Dialer machine as the Hook machine sees it: the Hook machine builds it once the line has
// been held for the dialer init delay, hands it every number to dial through its dial face, and
// destroys it when the line is released. It registers with the host like every machine.
class IDialerMachine : public Phone::IDialer {
 public:
  virtual ~IDialerMachine() = default;
};

// Builds the Dialer machine (logic, main).
using DialerFactory = std::function<std::unique_ptr<IDialerMachine>(IPhoneLogic& logic, Main::State& main)>;

class IActiveMachines {
 public:
  virtual ~IActiveMachines() = default;
  virtual IIncomingMachine& GetIncoming() = 0;
  virtual IHookMachine& GetHook() = 0;
};

// Builds the machines of one Active state: the Incoming machine (logic, main), then the Hook
// machine (logic, main, the Incoming machine, and what the synchronisation learnt: handset off
// hook, line in use, the adapter holding it beside the handset). Each registers with the host and
// starts.
using ActiveMachinesFactory = std::function<std::unique_ptr<IActiveMachines>(
    IPhoneLogic& logic, Main::State& main, bool handsetOffHook, bool lineUsed, bool speakerWithHandset)>;

// The machines of the program.
ActiveMachinesFactory ProgramActiveMachines();
// The program's Dialer machine.
DialerFactory ProgramDialerMachine();

}  // namespace Logic::StateImpl

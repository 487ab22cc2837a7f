/*
 * Drives the phone logic host through a scripted harness and compares what comes out with an
 * expected list of strings. Device events, commands, dials and timer expiries go in; the machines,
 * the fake device and the timer observer write their calls to one shared trace, so the expected
 * lists fix the order across all of them. Taking the trace also empties it, so an expectation
 * covers just what happened since the previous take. The numbers in strings such as
 * "main.OnDeviceEvent(9)" are event or command codes. Time is a manual clock that moves when a
 * test advances it, which makes the millisecond limits exact.
 */
#include "logic/phone_logic_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "logic/harness/logic_harness.h"
#include "scripted_machine.h"

using namespace Logic;
using namespace Logic::Testing;
using Logic::Phone::Driver::Event;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class HostTest : public testing::Test {
 protected:
  // The configure hook has to be set before Start, because Start is what builds the main machine.
  // With answer set to true, a delivered item makes the posting call return true, so a false
  // result in a test means the item was dropped. The last step throws away the entries of the
  // start itself.
  HostTest() {
    h.configure = [](ScriptedMain& main) { main.answer = true; };
    h.logic->Start();
    h.TakeTrace();
  }

  // A timer callback on a test-owned object; each call writes "timer:<name>" to the trace.
  LogicTimerCallback Timer(const void* owner, int32_t tag, std::function<int32_t()> result) {
    // The result function is captured by value because the callback outlives this call. The host
    // recognises a timer by owner and tag, not by the function, so a callback built with a null
    // result can still be used to kill a timer, but must not be run.
    return LogicTimerCallback(owner, tag, [this, tag, result] {
      h.trace.Add("timer:" + std::to_string(tag));
      return result();
    });
  }

  // Machines declared in a test body are destroyed before this member, so their references to the
  // logic and the trace stay valid.
  ScriptedHarness h;
};

NumberPartQueue Digits(const std::string& text) {
  return NumberPartQueue::MakeSingle(Logic::Phone::NumberPart(Logic::Phone::NumberPart::Digits, text));
}

TEST_F(HostTest, RingFilterKeepsRingsAtLeast800MsApart) {
  struct Case {
    int64_t gap;
    // Gaps from 0 to 799 are dropped and 800 is the first to pass. A negative gap means the clock
    // was set back; such a ring is accepted, otherwise rings would stay blocked until the clock
    // caught up again.
    bool delivered;
  } cases[] = {{0, false}, {500, false}, {799, false}, {800, true}, {801, true}, {-1, true}, {-5000, true}};
  for (const auto& c : cases) {
    // The filter remembers the last ring, so a harness shared between cases would let one case
    // decide the next.
    ScriptedHarness harness;
    harness.configure = [](ScriptedMain& main) { main.answer = true; };
    harness.logic->Start();
    EXPECT_TRUE(harness.Ring());
    harness.TakeTrace();
    harness.clock.Advance(c.gap);
    EXPECT_EQ(harness.Ring(), c.delivered) << c.gap;
    EXPECT_EQ(harness.TakeTrace().size(), c.delivered ? 1u : 0u) << c.gap;
  }
}

TEST_F(HostTest, RingFilterMeasuresFromTheLastAcceptedRing) {
  EXPECT_TRUE(h.Ring());
  h.clock.Advance(500);
  EXPECT_FALSE(h.Ring());  // dropped, and not remembered
  // The gap is now 900 ms from the accepted ring but just 400 ms from the dropped one, so this
  // ring passes only if the dropped one did not move the reference point.
  h.clock.Advance(400);
  EXPECT_TRUE(h.Ring());  // 900 ms after the first
  // The ring just accepted is the new reference: 799 ms after it is still too early, although 1699
  // ms have passed since the first.
  h.clock.Advance(799);
  EXPECT_FALSE(h.Ring());
  EXPECT_TRUE(h.DeviceEvent(Logic::Phone::Driver::EventIncomingNumber));  // other events pass
  EXPECT_THAT(h.TakeTrace(), ElementsAre("main.OnDeviceEvent(13)", "main.OnDeviceEvent(13)", "main.OnDeviceEvent(14)"));
}

// One key press gives event 12, and a second event 10 is added when two things hold: the device
// does not report dialled digits itself, and the main machine says the program uses the line. If
// the device does report them, adding another would count the digit twice.
TEST_F(HostTest, KeyIsAlsoADialledDigitWhileTheProgramUsesTheLine) {
  struct Case {
    bool deviceReportsDigits;
    bool selfLineUsing;
    std::vector<std::string> delivered;
  } cases[] = {
      {false, true, {"main.OnDeviceEvent(12)", "main.OnDeviceEvent(10)"}},
      {false, false, {"main.OnDeviceEvent(12)"}},
      {true, true, {"main.OnDeviceEvent(12)"}},
  };
  for (const auto& c : cases) {
    h.device.protocolProperty().hasPhoneKeyDialEvent = c.deviceReportsDigits;
    h.main->selfLineUsing = c.selfLineUsing;
    // Each delivered event overwrites this, so in the first case it ends up holding the added
    // event 10, and the check on the key below tests that copy. Key code 5 carries the character
    // '4'.
    Event seen;
    h.main->onEvent = [&](const Event& event) { seen = event; };
    EXPECT_TRUE(h.Key(5));
    EXPECT_EQ(h.TakeTrace(), c.delivered);
    EXPECT_EQ(seen.key.character(), '4');  // the copy keeps the key
  }
  // The handler refers to a variable local to the loop body, which no longer exists here.
  h.main->onEvent = nullptr;
}

TEST_F(HostTest, EveryMachineGetsEveryItemLastRegisteredFirst) {
  ScriptedMachine a(*h.logic, h.trace, "A");
  ScriptedMachine b(*h.logic, h.trace, "B");
  // The result is true if at least one machine answers true, but an early true does not stop the
  // delivery: the expected trace is the same full list in all five cases.
  struct Case {
    bool main, a, b;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}};
  for (const auto& c : cases) {
    h.main->answer = c.main;
    a.answer = c.a;
    b.answer = c.b;
    const bool any = c.main || c.a || c.b;
    EXPECT_EQ(h.DeviceEvent(Logic::Phone::Driver::EventLineIdle), any);
    EXPECT_EQ(h.Command(CommandRecordingOn), any);
    EXPECT_THAT(h.TakeTrace(), ElementsAre("B.OnDeviceEvent(9)", "A.OnDeviceEvent(9)", "main.OnDeviceEvent(9)",
                                           "B.OnCommand(14)", "A.OnCommand(14)", "main.OnCommand(14)"));
  }
}

TEST_F(HostTest, ItemPostedDuringDispatchRunsAfterItNotInside) {
  ScriptedMachine a(*h.logic, h.trace, "A");
  ScriptedMachine b(*h.logic, h.trace, "B");
  // Flushes are traced here to show where an item ends: both machines are flushed for event 11
  // before command 7 reaches anyone.
  a.traceFlush = b.traceFlush = true;
  // This runs for events only, so delivering the posted command does not post another one.
  b.onEvent = [&](const Event&) {
    // Queued behind the event being delivered: the nested call answers true at once.
    const bool queued = h.Command(CommandDialFinished);
    h.trace.Add(std::string("posted:") + (queued ? "true" : "false"));
  };
  EXPECT_TRUE(h.DeviceEvent(Logic::Phone::Driver::EventDialEnd));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("B.OnDeviceEvent(11)", "posted:true", "A.OnDeviceEvent(11)",
                                         "main.OnDeviceEvent(11)", "B.Flush", "A.Flush", "B.OnCommand(7)",
                                         "A.OnCommand(7)", "main.OnCommand(7)", "B.Flush", "A.Flush"));
}

TEST_F(HostTest, RegistrationsDuringADeliveryTakeEffectAfterIt) {
  ScriptedMachine a(*h.logic, h.trace, "A");
  ScriptedMachine late(*h.logic, h.trace, "late", false);
  // Both requests are made while the host is walking its machines. A's own entry is still in the
  // trace because its handler had already begun when it asked to be removed.
  a.onEvent = [&](const Event&) {
    h.logic->AddEventObserver(&late);
    h.logic->RemoveEventObserver(&a);
  };
  h.DeviceEvent(Logic::Phone::Driver::EventLineIdle);
  // a is skipped from the moment it asked to go; late waits for the next item.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("A.OnDeviceEvent(9)", "main.OnDeviceEvent(9)"));
  h.DeviceEvent(Logic::Phone::Driver::EventLineIdle);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("late.OnDeviceEvent(9)", "main.OnDeviceEvent(9)"));
  h.logic->RemoveEventObserver(&late);
}

TEST_F(HostTest, RemovalSkipsAMachineForTheRestOfTheDelivery) {
  ScriptedMachine a(*h.logic, h.trace, "A");
  ScriptedMachine b(*h.logic, h.trace, "B");
  // With flush tracing on, the expected trace also proves that a removed machine gets no flush for
  // the item during which it was removed.
  a.traceFlush = true;
  // B is registered later and so runs first, which means A is removed before its turn comes.
  b.onEvent = [&](const Event&) { h.logic->RemoveEventObserver(&a); };
  h.DeviceEvent(Logic::Phone::Driver::EventLineIdle);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("B.OnDeviceEvent(9)", "main.OnDeviceEvent(9)"));
  EXPECT_THAT(h.logic->RegisteredMachines(), ElementsAre(h.main, &b));
}

TEST_F(HostTest, MachinesAddedDuringADeliveryAreRegisteredInAddressOrder) {
  // Elements of an array have a known address order, which two separate locals would not have.
  // They are added in reverse, second element first, and the registered list must still show the
  // first element first.
  ScriptedMachine pair[2] = {{*h.logic, h.trace, "X", false}, {*h.logic, h.trace, "Y", false}};
  h.main->onEvent = [&](const Event&) {
    h.logic->AddEventObserver(&pair[1]);
    h.logic->AddEventObserver(&pair[0]);
  };
  h.DeviceEvent(Logic::Phone::Driver::EventLineIdle);
  h.main->onEvent = nullptr;
  EXPECT_THAT(h.logic->RegisteredMachines(), ElementsAre(h.main, &pair[0], &pair[1]));
}

TEST_F(HostTest, MachineRebuiltAtTheSameAddressDuringADeliveryIsRegisteredOnce) {
  // A machine destroyed and built again in one delivery may come back at the same address.
  ScriptedMachine a(*h.logic, h.trace, "A");
  ScriptedMachine b(*h.logic, h.trace, "B");
  // Removing and adding the same address in one delivery must not cancel out. A misses the rest of
  // this item, then joins at the end of the list behind B, and so comes before B in the next
  // delivery.
  b.onEvent = [&](const Event&) {
    h.logic->RemoveEventObserver(&a);
    h.logic->AddEventObserver(&a);
  };
  h.DeviceEvent(Logic::Phone::Driver::EventLineIdle);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("B.OnDeviceEvent(9)", "main.OnDeviceEvent(9)"));
  b.onEvent = nullptr;
  EXPECT_THAT(h.logic->RegisteredMachines(), ElementsAre(h.main, &b, &a));
  h.DeviceEvent(Logic::Phone::Driver::EventLineIdle);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("A.OnDeviceEvent(9)", "B.OnDeviceEvent(9)", "main.OnDeviceEvent(9)"));
}

TEST_F(HostTest, TimersGoThroughTheObserverAndComeBack) {
  int owner = 0;
  int32_t answer = LogicTimerKeep;
  // The answer is captured by reference, so the test can change what the running timer returns
  // between two advances.
  h.logic->SetTimer(Timer(&owner, 1, [&] { return answer; }), 500);
  h.logic->SetTimer(Timer(&owner, 2, [] { return LogicTimerFinished; }), 2000);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("SetLogicTimer(99, 500)", "SetLogicTimer(98, 2000)"));
  // Timer ids are handed out from 99 downwards, and the window timer id is the logic id plus 24:
  // 122 and 123 here, listed in ascending order.
  EXPECT_THAT(h.timers.ArmedWindowTimerIds(), ElementsAre(98 + 24, 99 + 24));

  h.Advance(1000);  // 1 keeps the timer running
  EXPECT_THAT(h.TakeTrace(), ElementsAre("timer:1", "timer:1"));
  // Timer 1 has fired at 500 and 1000 ms. At 1500 ms it returns this value, which ends it just as
  // the plain finished result ends timer 2 at 2000 ms.
  answer = LogicTimerFinishedFlush;
  h.Advance(500);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("timer:1", "KillLogicTimer(99)"));
  h.Advance(500);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("timer:2", "KillLogicTimer(98)"));
  EXPECT_EQ(h.timers.ArmedCount(), 0u);
  EXPECT_EQ(h.logic->ArmedTimerCount(), 0u);

  // Freed ids go back on the stack: the last freed is the next taken.
  h.logic->SetTimer(Timer(&owner, 3, [] { return 0; }), 10);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("SetLogicTimer(98, 10)"));
  EXPECT_FALSE(h.logic->PostTimerExpiry(97));  // not armed
  // This fires the timer directly, without moving the clock through its 10 ms period.
  EXPECT_TRUE(h.timers.Fire(98 - 0));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("timer:3", "KillLogicTimer(98)"));
  EXPECT_FALSE(h.logic->PostTimerExpiry(98));  // ended
}

TEST_F(HostTest, ReArmingTheSameCallbackReplacesTheTimer) {
  struct State {
    int32_t OnTimer() { return LogicTimerFinished; }
    int32_t OnOther() { return LogicTimerFinished; }
  } state, otherState;
  // A bound callback is identified by method and object together, so the first three calls arm
  // three separate timers with ids 99, 98 and 97.
  h.logic->SetTimer(LogicTimerCallback::Bind(&State::OnTimer, &state), 300);
  h.logic->SetTimer(LogicTimerCallback::Bind(&State::OnOther, &state), 300);
  h.logic->SetTimer(LogicTimerCallback::Bind(&State::OnTimer, &otherState), 300);
  // Same method and same object as the first call: the old timer is killed, its id goes back, and
  // the new one takes 99 again with the new period.
  h.logic->SetTimer(LogicTimerCallback::Bind(&State::OnTimer, &state), 700);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("SetLogicTimer(99, 300)", "SetLogicTimer(98, 300)", "SetLogicTimer(97, 300)",
                                         "KillLogicTimer(99)", "SetLogicTimer(99, 700)"));
  h.logic->KillTimer(LogicTimerCallback::Bind(&State::OnOther, &state));
  h.logic->KillTimer(LogicTimerCallback::Bind(&State::OnOther, &otherState));  // never armed
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(98)"));
  EXPECT_EQ(h.timers.PeriodOf(99), 700);
}

TEST_F(HostTest, QueuedExpiryOfAFreedIdDoesNotFireItsNextTimer) {
  int owner = 0;
  const LogicTimerCallback first = Timer(&owner, 1, [] { return LogicTimerKeep; });
  const LogicTimerCallback second = Timer(&owner, 2, [] { return LogicTimerFinished; });
  h.logic->SetTimer(first, 1000);
  // The handler runs inside a delivery, so the posted expiry is queued and comes up only after id
  // 99 has changed hands. An expiry matched by id alone would run the second callback almost 5
  // seconds early.
  h.main->onEvent = [&](const Event&) {
    // The window timer of the first fires in a nested loop: the expiry waits in the queue...
    EXPECT_TRUE(h.logic->PostTimerExpiry(99));
    // ...while the first is killed and the second takes its id.
    h.logic->KillTimer(first);
    h.logic->SetTimer(second, 5000);
  };
  h.DeviceEvent(Logic::Phone::Driver::EventLineIdle);
  h.main->onEvent = nullptr;
  EXPECT_THAT(h.TakeTrace(), ElementsAre("SetLogicTimer(99, 1000)", "main.OnDeviceEvent(9)", "KillLogicTimer(99)",
                                         "SetLogicTimer(99, 5000)"));
  // One millisecond short of the second timer's full period, nothing may have fired, neither from
  // the stale expiry nor from the first timer's old 1000 ms period.
  h.Advance(4999);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  h.Advance(1);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("timer:2", "KillLogicTimer(99)"));
}

TEST_F(HostTest, CallbackThatArmsItsTimerAgainKeepsIt) {
  int owner = 0;
  int runs = 0;
  // The callback arms itself by name, so the variable must exist before the real function, which
  // captures it by reference, can be assigned.
  LogicTimerCallback callback(&owner, 1, [] { return 0; });
  callback = LogicTimerCallback(&owner, 1, [&] {
    h.trace.Add("timer");
    if (++runs < 3) h.logic->SetTimer(callback, 100);
    // In the first two runs the timer has already been replaced when this result is returned, and
    // the result must not end the new one. In the third run nothing was armed again, so it ends
    // the timer: fires at 100, 200 and 300 ms, then silence up to 1000.
    return LogicTimerFinished;
  });
  h.logic->SetTimer(callback, 100);
  h.Advance(1000);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("SetLogicTimer(99, 100)", "timer", "KillLogicTimer(99)", "SetLogicTimer(99, 100)", "timer",
                          "KillLogicTimer(99)", "SetLogicTimer(99, 100)", "timer", "KillLogicTimer(99)"));
  EXPECT_EQ(runs, 3);
}

TEST_F(HostTest, AtMostAHundredTimers) {
  h.observer.set_trace_timers(false);
  int owners[101];
  // Only the addresses of the owners matter; they make the 101 callbacks distinct. The first
  // hundred take ids 99 down to 0, and the last request arms nothing.
  for (int& owner : owners) h.logic->SetTimer(Timer(&owner, 0, [] { return 0; }), 1000);
  EXPECT_EQ(h.logic->ArmedTimerCount(), 100u);
  EXPECT_EQ(h.timers.ArmedCount(), 100u);
  // The eighth owner holds id 99 - 7 = 92. Killing its timer frees the one slot that the owner
  // refused above can now use.
  h.logic->KillTimer(Timer(&owners[7], 0, nullptr));
  h.logic->SetTimer(Timer(&owners[100], 0, [] { return 0; }), 1000);
  EXPECT_EQ(h.logic->ArmedTimerCount(), 100u);
  EXPECT_TRUE(h.timers.IsArmed(92));  // the id owners[7] gave back
}

TEST_F(HostTest, WhatATimerCallbackPostsIsDeliveredInTheSameTurn) {
  // A machine whose timer callback posts an event to itself; the event is processed on flush.
  ScriptedMachine a(*h.logic, h.trace, "A");
  bool posted = false;
  // Clearing the flag in the same step as reading it makes the entry appear once for each posted
  // event, however many flushes follow.
  a.onFlush = [&] {
    if (std::exchange(posted, false)) h.trace.Add("A processes its posted event");
  };
  int owner = 0;
  for (int32_t result : {LogicTimerFinished, LogicTimerKeep, LogicTimerFinishedFlush}) {
    h.logic->SetTimer(LogicTimerCallback(&owner, 0, [&] {
                        posted = true;
                        return result;
                      }),
                      100);
    h.TakeTrace();
    // The call reports false for the plain finished result and true for the other two, yet the
    // flush must happen in all three cases.
    EXPECT_EQ(h.logic->PostTimerExpiry(99), result != LogicTimerFinished) << result;
    const std::vector<std::string> trace = h.TakeTrace();
    EXPECT_FALSE(posted) << result;
    EXPECT_EQ(trace.back(), "A processes its posted event") << result;
    // Only the keep result leaves the timer armed. Its callback refers to this round's loop
    // variable, so it must not outlive the round.
    h.logic->KillTimer(LogicTimerCallback(&owner, 0, nullptr));
  }
}

TEST_F(HostTest, MachinesBuiltByATimersFlushAreFlushedInTheSameTurn) {
  // A's timer posts an event to A; processing it on flush builds B, and B builds C when it is
  // flushed, each starting with an event posted to itself.
  ScriptedMachine a(*h.logic, h.trace, "A");
  std::unique_ptr<ScriptedMachine> b, c;
  bool posted = false;
  // The list of machines grows while it is being flushed. A's flush builds B, and B's flush builds
  // C, and both newcomers must still get their flush in this turn, since no later item is coming
  // to trigger one.
  a.onFlush = [&] {
    if (!std::exchange(posted, false)) return;
    b = std::make_unique<ScriptedMachine>(*h.logic, h.trace, "B");
    b->onFlush = [&] {
      if (c) return;
      h.trace.Add("B processes its first event");
      c = std::make_unique<ScriptedMachine>(*h.logic, h.trace, "C");
      c->onFlush = [&] { h.trace.Add("C processes its first event"); };
    };
  };
  int owner = 0;
  h.logic->SetTimer(LogicTimerCallback(&owner, 0,
                                       [&] {
                                         posted = true;
                                         return LogicTimerFinished;
                                       }),
                    100);
  h.TakeTrace();
  h.Advance(100);
  // The timer is ended before the flush starts, so its kill comes ahead of the entries from B and
  // C.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(99)", "B processes its first event",
                                         "C processes its first event"));
  EXPECT_THAT(h.logic->RegisteredMachines(), ElementsAre(h.main, &a, b.get(), c.get()));
  c->onFlush = nullptr;
}

TEST_F(HostTest, DialOutsideADispatchGoesToTheMainMachineAtOnce) {
  // Outside a dispatch the caller gets the main machine's own answer back, so both values are
  // tried.
  h.main->dialAnswer = true;
  EXPECT_TRUE(h.logic->Dial(Digits("5550100")));
  h.main->dialAnswer = false;
  EXPECT_FALSE(h.logic->Dial(Digits("12")));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("main.Dial(5550100)", "main.Dial(12)"));
}

TEST_F(HostTest, DialArrivingDuringADispatchIsQueuedBehindIt) {
  // The device answers a command synchronously and the user dials meanwhile: neither may enter
  // a machine that is processing.
  ScriptedMachine a(*h.logic, h.trace, "A");
  a.onEvent = [&](const Event& event) {
    if (event.code == Logic::Phone::Driver::EventLineUse) h.device.HangUp();
  };
  h.device.onCommand = [&](const std::string&) {
    h.DeviceEvent(Event::MakeReset());
    // A queued dial answers false, unlike a queued command, which answers true. The dial is still
    // carried out later, and it reaches the main machine before the reset event 2 that was posted
    // ahead of it.
    h.trace.Add(std::string("Dial answered ") + (h.logic->Dial(Digits("777")) ? "true" : "false"));
  };
  h.DeviceEvent(Logic::Phone::Driver::EventLineUse);
  EXPECT_THAT(h.TakeTrace(),
              ElementsAre("A.OnDeviceEvent(8)", "Device.HangUp()", "Dial answered false", "main.OnDeviceEvent(8)",
                          "main.Dial(777)", "A.OnDeviceEvent(2)", "main.OnDeviceEvent(2)"));
}

TEST_F(HostTest, DialWithoutAMainMachineIsRefused) {
  // This harness is never started, so it has no main machine. The queries must then answer false
  // instead of reaching for one.
  ScriptedHarness fresh;
  EXPECT_FALSE(fresh.logic->Dial(Digits("1")));
  EXPECT_FALSE(fresh.logic->IsActive());
  EXPECT_FALSE(fresh.logic->IsBusy());
  EXPECT_FALSE(fresh.logic->IsHandsetOffHook());
  EXPECT_THAT(fresh.TakeTrace(), IsEmpty());
}

TEST_F(HostTest, StartRebuildsTheMainMachine) {
  // Kept for its address alone; the object behind it is destroyed by the Start below.
  ScriptedMain* first = h.main;
  h.logic->Start();
  EXPECT_NE(h.main, first);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("main.destroyed", "main2.Start"));
  EXPECT_THAT(h.logic->RegisteredMachines(), ElementsAre(h.main));
  EXPECT_EQ(h.logic->MainMachine(), h.main);
}

TEST_F(HostTest, StartDuringADispatchWaitsForIt) {
  // The handler belongs to the main machine that Start replaces. Rebuilding at once would destroy
  // the machine while its own handler is still running, so the expected trace puts the destruction
  // after the delivery.
  h.main->onEvent = [&](const Event&) { h.logic->Start(); };
  h.DeviceEvent(Logic::Phone::Driver::EventLineIdle);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("main.OnDeviceEvent(9)", "main.destroyed", "main2.Start"));
}

TEST_F(HostTest, QueriesComeFromTheMainMachine) {
  EXPECT_FALSE(h.logic->IsBusy());
  h.main->selfUsing = true;
  EXPECT_TRUE(h.logic->IsBusy());
  h.main->selfUsing = false;
  h.main->lineIncoming = true;
  EXPECT_TRUE(h.logic->IsBusy());
  EXPECT_TRUE(h.logic->IsLineIncoming());
  h.main->lineIncoming = false;
  // Flashing alone does not count as busy; either using the line or an incoming call does. Each
  // state is cleared before the next is set so that they are tested apart.
  h.main->flashing = true;
  EXPECT_FALSE(h.logic->IsBusy());
  EXPECT_TRUE(h.logic->IsFlashing());
  h.main->active = true;
  EXPECT_TRUE(h.logic->IsActive());
}

TEST_F(HostTest, DeviceOperations) {
  // The device now reports failure. Answer, HookOff and HangUp return true regardless, while
  // SetDeviceSwitches passes the device's result on.
  h.device.commandResult = false;
  EXPECT_TRUE(h.logic->Answer());
  EXPECT_TRUE(h.logic->HookOff());
  EXPECT_TRUE(h.logic->HangUp());
  EXPECT_FALSE(h.logic->SetDeviceSwitches(Logic::Phone::Driver::DeviceSwitches::FromBits(0, 0x7F)));
  // The third value traced for the switches follows the main machine's handset state: false in the
  // call above, true in the one below.
  h.main->handsetOffHook = true;
  h.logic->SetDeviceSwitches(Logic::Phone::Driver::DeviceSwitches::FromBits(0x40, 0x7F));
  // Answer first sends command 19 to the main machine and then takes the line off hook; HookOff
  // makes the device call without a command.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("main.OnCommand(19)", "Device.HookOff()", "Device.HookOff()", "Device.HangUp()",
                                         "Device.SetSwitches(0x000, 0x07f, false)",
                                         "Device.SetSwitches(0x040, 0x07f, true)"));
  EXPECT_EQ(&h.logic->GetDeviceLink(), &h.devices);
  EXPECT_EQ(&h.logic->GetObserver(), &h.observer);
}

TEST_F(HostTest, DestructionDropsTimersAndLaterItems) {
  int owner = 0;
  h.logic->SetTimer(Timer(&owner, 1, [] { return 0; }), 1000);
  // The plain pointer is needed because reset empties h.logic before it destroys the object, so
  // the handler below could not reach the logic through the harness.
  Impl::PhoneLogic* logic = h.logic.get();
  h.main->onDestroy = [&] {
    const bool posted = logic->PostCommand(PhoneLogicCommand{CommandStartListening, 0});
    h.trace.Add(std::string("post while closing: ") + (posted ? "true" : "false"));
  };
  h.TakeTrace();
  h.logic.reset();
  // The leftover timer is not killed through the observer; nothing is delivered any more.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("main.destroyed", "post while closing: false"));
  EXPECT_EQ(h.devices.SlotCount(), 0u);
}

TEST_F(HostTest, MachineThatThrowsDoesNotBlockLaterItems) {
  h.main->onEvent = [](const Event& event) {
    if (event.code == Logic::Phone::Driver::EventLineIdle) throw std::runtime_error("broken");
  };
  ScriptedMachine a(*h.logic, h.trace, "A");
  // A is registered last and so handles the event before the main machine throws, which means a
  // command is already waiting when the delivery fails.
  a.onEvent = [&](const Event&) { h.logic->PostCommand(PhoneLogicCommand{CommandPlayEnd, 0}); };
  EXPECT_THROW(h.DeviceEvent(Logic::Phone::Driver::EventLineIdle), std::runtime_error);
  h.TakeTrace();
  EXPECT_TRUE(h.DeviceEvent(Logic::Phone::Driver::EventLineUse));
  // The host must leave its dispatching state when an exception passes through, or this event
  // would only be queued. There is a single command 6, the one posted during event 8, so nothing
  // from the failed delivery turns up late.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("A.OnDeviceEvent(8)", "main.OnDeviceEvent(8)", "A.OnCommand(6)", "main.OnCommand(6)"));
}

TEST(PhoneLogicCreation, RefusesAMissingPart) {
  CallTrace trace;
  RecordingObserver observer(trace);
  FakeDevice device(trace);
  FakeDeviceLink devices(device);
  ManualClock clock;
  auto factory = [](IPhoneLogic& logic) -> std::unique_ptr<IMainMachine> { return nullptr; };
  EXPECT_THROW(CreatePhoneLogic(observer, {nullptr, &clock, factory}), std::invalid_argument);
  EXPECT_THROW(CreatePhoneLogic(observer, {&devices, nullptr, factory}), std::invalid_argument);
  EXPECT_THROW(CreatePhoneLogic(observer, {&devices, &clock, nullptr}), std::invalid_argument);
  // Creation succeeds with a factory that returns null, because the factory's result matters only
  // at Start.
  auto logic = CreatePhoneLogic(observer, {&devices, &clock, factory});
  // A count of one also shows that the refused attempts above, two of which were given this link,
  // left no slot taken.
  EXPECT_EQ(devices.SlotCount(), 1u);
  EXPECT_THROW(logic->Start(), std::logic_error);  // a factory that builds nothing
  logic.reset();
  EXPECT_EQ(devices.SlotCount(), 0u);
}

TEST(SystemClock, CountsFrom1601) {
  // 1 January 2020 is 13,222,310,400,000 ms after 1 January 1601.
  EXPECT_GT(SystemClock().NowMs(), 13'222'310'400'000);
}

}  // namespace

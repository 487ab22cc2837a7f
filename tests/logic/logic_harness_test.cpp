// A small incoming-call machine on Boost.Statechart, run through the harness the way the call
// state machines are: device events through the registry's queue, a ring time-out through the
// window timers, reports to the observer, and a chain event between two machines.
#include "logic/harness/logic_harness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/simple_state.hpp>
#include <boost/statechart/state.hpp>
#include <boost/statechart/state_machine.hpp>
#include <boost/statechart/transition.hpp>

#include "logic/state/state_base.h"

namespace {

namespace sc = boost::statechart;
using namespace Logic;
using namespace Logic::Testing;
using Logic::Phone::Driver::Event;
using Logic::StateImpl::StateBase;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

struct EvRing : sc::event<EvRing> {};
struct EvNumber : sc::event<EvNumber> {
  explicit EvNumber(std::string text) : number(std::move(text)) {}
  std::string number;
};
struct EvLineIdle : sc::event<EvLineIdle> {};
struct EvGiveUp : sc::event<EvGiveUp> {};
struct ChainAsk : sc::event<ChainAsk> {};
struct ChainAnswer : sc::event<ChainAnswer> {};

struct Idle;
struct Ringing;
class Watcher;

// Life cycle: the constructor only registers the machine for device events. No state exists until
// Start() calls Restart(), which enters Idle.
class CallMachine : public sc::state_machine<CallMachine, Idle>, public StateBase<CallMachine, IMainMachine> {
 public:
  explicit CallMachine(IPhoneLogic& logic) : StateBase(logic) { logic.AddEventObserver(this); }
  // Terminate() has to come first: it exits the active state, and the destructor of Ringing still
  // needs GetLogic() to kill its timer. Left to the base class destructors, that exit would run
  // after StateBase is gone. Stop() then reports the inactive line, so the observer hears of it
  // after the timer is dead.
  ~CallMachine() override {
    Terminate();
    Stop();
    GetLogic().RemoveEventObserver(this);
  }

  // Stop() reports LineInactive before Restart() enters Idle, which is why a start shows as
  // OnLineStateChanged(0) and then OnLineStateChanged(1).
  void Start() override {
    Stop();
    Restart();
  }
  void Stop() override { GetObserver().OnLineStateChanged(IPhoneLogicObserver::LineInactive); }
  // Returns true for the three codes it turns into events, even when the current state has no
  // reaction to them, as with a number that arrives in Idle.
  bool OnDeviceEvent(const Event& event) override {
    switch (event.code) {
      case Phone::Driver::EventIncomingRing:
        ProcessEvent(EvRing());
        return true;
      case Phone::Driver::EventIncomingNumber:
        ProcessEvent(EvNumber(event.number));
        return true;
      case Phone::Driver::EventLineIdle:
        ProcessEvent(EvLineIdle());
        return true;
      default:
        return false;
    }
  }
  bool OnCommand(const PhoneLogicCommand&) override { return false; }
  bool Dial(const NumberPartQueue&) override { return false; }
  bool IsActive() const override { return true; }
  bool IsLineIncoming() const override;
  bool IsSelfLineUsing() const override { return false; }
  bool IsSelfUsing() const override { return false; }
  bool IsFlashing() const override { return false; }
  bool IsHandsetOffHook() const override { return false; }

  // Not owned, and null unless a test sets it. While it is null, a number is only shown and nobody
  // is asked.
  Watcher* watcher = nullptr;
};

// Derives from sc::state rather than sc::simple_state because the constructor already reaches the
// machine through outermost_context(), which a simple_state can't do while it is being
// constructed.
struct Idle : sc::state<Idle, CallMachine> {
  using reactions = sc::transition<EvRing, Ringing>;
  explicit Idle(my_context context) : my_base(context) {
    outermost_context().GetObserver().OnLineStateChanged(IPhoneLogicObserver::LineIdle);
  }
};

// A repeated ring is a custom reaction, not a transition to Ringing itself. A self-transition
// would leave and re-enter the state and report LineIncoming again for the same call.
struct Ringing : sc::state<Ringing, CallMachine> {
  using reactions = boost::mpl::list<sc::custom_reaction<EvRing>, sc::custom_reaction<EvNumber>,
                                     sc::custom_reaction<ChainAnswer>, sc::transition<EvGiveUp, Idle>,
                                     sc::transition<EvLineIdle, Idle>>;

  explicit Ringing(my_context context) : my_base(context) {
    outermost_context().GetObserver().OnLineStateChanged(IPhoneLogicObserver::LineIncoming);
    ArmTimeout();
  }
  // Runs on every way out: time-out, idle line or termination of the machine. Without it the timer
  // would keep a callback bound to a destroyed state. The exit comes before the entry of the next
  // state, so the kill precedes the report from Idle.
  ~Ringing() { outermost_context().GetLogic().KillTimer(Timeout()); }

  // Builds a new callback each time. Timers are matched by what the callback is bound to, so the
  // one made for KillTimer finds the timer armed with an earlier one.
  LogicTimerCallback Timeout() { return LogicTimerCallback::Bind(&Ringing::OnTimeout, this); }
  // The wait is read at each arming, so a changed parameter counts from the next ring. Arming
  // while the timer runs replaces it: the trace shows a kill and then a set with the same id, 99.
  void ArmTimeout() {
    outermost_context().GetLogic().SetTimer(Timeout(), CurrentPhoneLogicParameters().incomingNumberWait);
  }
  // Posts and answers "finished" without asking for a flush: the host delivers it all the same.
  int32_t OnTimeout() {
    // Posted rather than processed here, because the transition to Idle destroys this Ringing
    // object while its own member function is still running.
    post_event(EvGiveUp());
    return LogicTimerFinished;
  }

  sc::result react(const EvRing&) {
    ArmTimeout();
    return discard_event();
  }
  // Only declared here, since the body calls into Watcher, which is still an incomplete type at
  // this point.
  sc::result react(const EvNumber& event);
  sc::result react(const ChainAnswer&) {
    outermost_context().GetObserver().OnIncomingCall(IPhoneLogicObserver::IncomingCall, "answered");
    return discard_event();
  }
};

// The pointer form of state_cast gives null when Ringing is not active, where the reference form
// would throw. It is defined here because the cast needs the complete Ringing type.
bool CallMachine::IsLineIncoming() const { return state_cast<const Ringing*>() != nullptr; }

struct WatcherIdle;

// A second machine that, asked by the call machine, answers it with a chain event of its own.
class Watcher : public sc::state_machine<Watcher, WatcherIdle>, public StateBase<Watcher> {
 public:
  Watcher(IPhoneLogic& logic, CallMachine& main) : StateBase(logic), main(main) {
    logic.AddEventObserver(this);
    Start();
  }
  // Exits the state and deregisters while the logic still exists, so a Watcher must be destroyed
  // before the logic and before the machine that main refers to.
  ~Watcher() override {
    Terminate();
    GetLogic().RemoveEventObserver(this);
  }
  void Start() override { Restart(); }
  void Stop() override {}
  bool OnDeviceEvent(const Event&) override { return false; }
  bool OnCommand(const PhoneLogicCommand&) override { return false; }

  CallMachine& main;
};

struct WatcherIdle : sc::simple_state<WatcherIdle, Watcher> {
  using reactions = sc::custom_reaction<ChainAsk>;
  // Runs nested inside the call machine's reaction to EvNumber. That machine is still busy, so
  // ProcessEvent(ChainAnswer()) returns with the answer only queued, and the re-entry is reported.
  sc::result react(const ChainAsk&) {
    outermost_context().GetObserver().OnIncomingHandlingChanged(true);
    outermost_context().main.ProcessEvent(ChainAnswer());
    return discard_event();
  }
};

// Looks up the card type first because ShowCallNumber takes it as an argument: CardVip appears as
// the 2 in the trace. The state does not change and the time-out is not restarted, so a number
// gives the call no extra time.
sc::result Ringing::react(const EvNumber& event) {
  CallMachine& machine = outermost_context();
  const int32_t card = machine.GetObserver().GetCardTypeOfNumber(event.number, true);
  machine.GetObserver().ShowCallNumber(event.number, card, event.number);
  if (machine.watcher) {
    machine.watcher->ProcessEvent(ChainAsk());
    machine.GetObserver().Reserved10();  // marks the end of this reaction in the trace
  }
  return discard_event();
}

class HarnessScenario : public testing::Test {
 protected:
  // The factory keeps a raw pointer before handing over ownership, so call is valid only as long
  // as the logic holds the machine. Declaring call before h matters: its nullptr initializer has
  // then already run whenever the factory stores the pointer.
  HarnessScenario()
      : h([this](IPhoneLogic& logic) -> std::unique_ptr<IMainMachine> {
          auto machine = std::make_unique<CallMachine>(logic);
          call = machine.get();
          return machine;
        }) {}

  CallMachine* call = nullptr;
  LogicHarness h;
};

TEST_F(HarnessScenario, IncomingCallThatTheCallerGivesUp) {
  h.logic->Start();
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnLineStateChanged(0)", "OnLineStateChanged(1)"));

  EXPECT_TRUE(h.Ring());
  EXPECT_TRUE(h.logic->IsLineIncoming());
  EXPECT_TRUE(h.logic->IsBusy());
  h.clock.Advance(500);
  // The machine itself returns true for every ring, so this false means the repeat was dropped
  // before reaching it. The trace below accordingly holds a single SetLogicTimer.
  EXPECT_FALSE(h.Ring());  // the same ring, reported twice
  h.observer.cardTypeOfNumber = [](const std::string&, bool) { return IPhoneLogicObserver::CardVip; };
  EXPECT_TRUE(h.CallerId("5550100"));
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnLineStateChanged(3)", "SetLogicTimer(99, 8000)",
                                         "GetCardTypeOfNumber(\"5550100\", true)",
                                         "ShowCallNumber(\"5550100\", 2, \"5550100\")"));

  h.Advance(400);  // 900 ms after the first ring: the next ring restarts the time-out
  EXPECT_TRUE(h.Ring());
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(99)", "SetLogicTimer(99, 8000)"));

  // The 8000 ms now count from the second ring, at 900 ms, so the time-out is due at 8900 ms. One
  // millisecond earlier nothing may happen.
  h.Advance(7999);
  EXPECT_THAT(h.TakeTrace(), IsEmpty());
  h.Advance(1);
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(99)", "OnLineStateChanged(1)"));
  EXPECT_FALSE(h.logic->IsLineIncoming());
  EXPECT_EQ(h.timers.ArmedCount(), 0u);
  EXPECT_EQ(h.logic->ArmedTimerCount(), 0u);
}

TEST_F(HarnessScenario, WaitsComeFromTheParameters) {
  CurrentPhoneLogicParameters().incomingNumberWait = 3000;
  h.logic->Start();
  h.Ring();
  h.DeviceEvent(Phone::Driver::EventLineIdle);
  // The idle line leaves Ringing by the other transition, yet the timer is killed by the same exit
  // code.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("OnLineStateChanged(0)", "OnLineStateChanged(1)", "OnLineStateChanged(3)",
                                         "SetLogicTimer(99, 3000)", "KillLogicTimer(99)", "OnLineStateChanged(1)"));
}

TEST_F(HarnessScenario, ChainEventBackToABusyMachineWaitsForItsReactionToEnd) {
  h.logic->Start();
  Watcher watcher(*h.logic, *call);
  call->watcher = &watcher;
  h.Ring();
  h.TakeTrace();
  {
    // Collects the re-entry report that this scenario provokes on purpose; it must be in place
    // before the number arrives.
    ScopedReentryCapture capture;
    h.CallerId("5550100");
    // An ASSERT, because the next lines index the first report.
    ASSERT_EQ(capture.reports().size(), 1u);
    EXPECT_THAT(capture.reports()[0], HasSubstr("CallMachine"));
    EXPECT_THAT(capture.reports()[0], HasSubstr("ChainAnswer"));
  }
  // The answer is processed after the reaction that asked, not inside it.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("GetCardTypeOfNumber(\"5550100\", true)",
                                         "ShowCallNumber(\"5550100\", 1, \"5550100\")",
                                         "OnIncomingHandlingChanged(true)", "Reserved10()",
                                         "OnIncomingCall(2, \"answered\")"));
  // The watcher is a local and dies at the end of this body, while the machine lives on in the
  // fixture, so the pointer is cleared first.
  call->watcher = nullptr;
}

TEST_F(HarnessScenario, StoppingTheLogicEndsTheMachine) {
  h.logic->Start();
  h.Ring();
  h.TakeTrace();
  // Destroys the machine along with the logic, leaving call dangling. The observer and the timers
  // belong to the harness and can still be checked.
  h.logic.reset();
  // Leaving Ringing kills its timer; the machine then resets the line state.
  EXPECT_THAT(h.TakeTrace(), ElementsAre("KillLogicTimer(99)", "OnLineStateChanged(0)"));
  EXPECT_EQ(h.timers.ArmedCount(), 0u);
}

TEST(ReentryGuard, DefaultHandlerIsRestored) {
  std::vector<std::string> seen;
  // The handler refers to the local vector, so it must be replaced before the test ends. The
  // previous one is kept for that and put back in the last line.
  ReentryHandler previous = SetReentryHandler([&](const std::string& what) { seen.push_back(what); });
  ReportReentry("one");
  SetReentryHandler(nullptr);  // back to the log
  testing::internal::CaptureStderr();
  ReportReentry("two");
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("two"));
  // Still only the first report: the second went to the default handler, which writes to stderr.
  EXPECT_THAT(seen, ElementsAre("one"));
  SetReentryHandler(std::move(previous));
}

}  // namespace

// A machine built the way the Incoming machine is (Boost.Statechart on StateBase with the
// IIncomingMachine face) takes chain events through the face, guarded against re-entry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/state_machine.hpp>

#include "main_harness.h"

namespace {

namespace sc = boost::statechart;
using namespace Logic;
using namespace Logic::Testing;
using Logic::StateImpl::IIncomingMachine;
using Logic::StateImpl::my_simple_state;
using Logic::StateImpl::StateBase;
using testing::ElementsAre;
using testing::HasSubstr;

// Declared ahead because the machine names its initial state as a template argument, while the
// state's reaction needs the complete machine.
struct Waiting;

// Overrides no ProcessEvent of its own: the face's version comes from StateBase, and that
// inherited path is what the test exercises.
class SmallIncoming : public sc::state_machine<SmallIncoming, Waiting>, public StateBase<SmallIncoming, IIncomingMachine> {
 public:
  SmallIncoming(IPhoneLogic& logic, CallTrace& trace, StateImpl::Main::State& mainMachine)
      : StateBase(logic), trace(trace), main(mainMachine) {
    logic.AddEventObserver(this);
    // The references are already bound here, and the virtual call resolves to this class's own
    // Start, so the machine is in Waiting before the first event is handed in.
    Start();
  }
  ~SmallIncoming() override {
    // Ends the states while the members they reach through outermost_context still exist; after
    // this body those are gone.
    Terminate();
    GetLogic().RemoveEventObserver(this);
  }

  void Start() override { Restart(); }
  void Stop() override {}
  bool OnDeviceEvent(const Phone::Driver::Event&) override { return false; }
  bool OnCommand(const PhoneLogicCommand&) override { return false; }
  bool IsHandling() const override { return false; }
  bool IsCallConfirmed() const override { return false; }
  int32_t GetRingCount() const override { return 0; }
  const std::string& GetNumber() const override { return number; }

  CallTrace& trace;
  StateImpl::Main::State& main;
  std::string number;
};

struct Waiting : my_simple_state<Waiting, SmallIncoming> {
  using reactions = sc::custom_reaction<StateImpl::Main::ChainEvent::AutoAnswer>;
  sc::result react(const StateImpl::Main::ChainEvent::AutoAnswer&) {
    SmallIncoming& machine = outermost_context();
    machine.trace.Add("AutoAnswer");
    // Handing an event back to this very machine waits until this reaction is over.
    IIncomingMachine& face = machine;
    // Waiting has no reaction to SelfLineUse, so this nested call leaves nothing in the trace and
    // shows only in the captured reports.
    face.ProcessEvent(StateImpl::Main::ChainEvent::SelfLineUse());
    machine.trace.Add("AutoAnswer done");
    return discard_event();
  }
};

TEST(MainMachineFaces, ChainEventsThroughTheFaceAreGuarded) {
  MainHarness h;
  h.logic->Start();
  // Declared after the harness, so it is destroyed first; its destructor still needs the harness's
  // logic.
  SmallIncoming incoming(*h.logic, h.trace, *h.main);
  h.TakeTrace();
  IIncomingMachine& face = incoming;
  ScopedReentryCapture capture;
  face.ProcessEvent(StateImpl::Main::ChainEvent::AutoAnswer());
  EXPECT_THAT(h.TakeTrace(), ElementsAre("AutoAnswer", "AutoAnswer done"));
  // Exactly one report: the outer AutoAnswer call raises none, only the nested one does.
  ASSERT_EQ(capture.reports().size(), 1u);
  EXPECT_THAT(capture.reports()[0], HasSubstr("SelfLineUse"));
}

}  // namespace

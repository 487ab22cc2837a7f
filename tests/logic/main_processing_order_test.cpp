// The call machines rely on the statechart engine's own order of processing: which innermost
// state is offered an event first, the order of exits and entries in a transition, and when
// posted events run. These tests pin that order on a small machine built from the same parts
// as the call machines, so that a change of engine cannot change it unnoticed.
//
// The machine: Top { Multi [A1 | A2] [B1 | B2] [C1 | C2], Other }. Every state logs its entry
// and exit; Ping is logged by every state on the way and passed on; Grab is taken by B1 and C1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <boost/mpl/list.hpp>
#include <boost/statechart/custom_reaction.hpp>
#include <boost/statechart/state_machine.hpp>
#include <boost/statechart/transition.hpp>

#include "logic/state/state_templates.h"

namespace {

namespace sc = boost::statechart;
namespace mpl = boost::mpl;
using Logic::StateImpl::my_event;
using Logic::StateImpl::my_simple_state;
using Logic::StateImpl::my_state;
using testing::ElementsAre;
using testing::IsEmpty;

struct Ping : my_event<Ping> {};
struct Grab : my_event<Grab> {};
struct MoveA : my_event<MoveA> {};
struct MoveB : my_event<MoveB> {};
struct Leave : my_event<Leave> {};
struct Again : my_event<Again> {};
struct EnterB2 : my_event<EnterB2> {};
struct PostTwo : my_event<PostTwo> {};
struct First : my_event<First> {};
struct Second : my_event<Second> {};
struct Third : my_event<Third> {};
struct AskOther : my_event<AskOther> {};
struct Asked : my_event<Asked> {};
struct AskedFollowUp : my_event<AskedFollowUp> {};

struct Top;
struct Multi;
struct A1;
struct A2;
struct B1;
struct B2;
struct C1;
struct C2;
struct Other;

struct OrderMachine : sc::state_machine<OrderMachine, Top> {
  void unconsumed_event(const sc::event_base&) { log.push_back("dropped"); }
  std::vector<std::string> Take() { return std::exchange(log, {}); }

  std::vector<std::string> log;
  OrderMachine* other = nullptr;  // receives chain events
};

// Entry and exit are logged; Ping is logged and passed on to the enclosing state.
template <class Self, class Context, class Inner = mpl::list<>>
struct Logged : my_state<Self, Context, Inner> {
  using Base = my_state<Self, Context, Inner>;
  Logged(typename Base::my_context ctx, const char* stateName) : Base(ctx), name(stateName) {
    this->outermost_context().log.push_back(std::string("enter ") + name);
  }
  ~Logged() { this->outermost_context().log.push_back(std::string("exit ") + name); }

  sc::result react(const Ping&) {
    this->outermost_context().log.push_back(std::string("Ping@") + name);
    return this->forward_event();
  }

  const char* name;
};

struct Top : Logged<Top, OrderMachine, Multi> {
  using reactions = mpl::list<sc::custom_reaction<Ping>, sc::custom_reaction<PostTwo>, sc::custom_reaction<First>,
                              sc::custom_reaction<Second>, sc::custom_reaction<Third>,
                              sc::custom_reaction<AskOther>, sc::custom_reaction<Asked>,
                              sc::custom_reaction<AskedFollowUp>>;
  explicit Top(my_context ctx) : Logged(ctx, "Top") {}

  using Logged::react;
  void Action(const Leave&) { outermost_context().log.push_back("action"); }
  sc::result react(const PostTwo&) {
    post_event(First());
    post_event(Second());
    outermost_context().log.push_back("posted First, Second");
    return discard_event();
  }
  sc::result react(const First&) {
    post_event(Third());
    outermost_context().log.push_back("First");
    return discard_event();
  }
  sc::result react(const Second&) { return Log("Second"); }
  sc::result react(const Third&) { return Log("Third"); }
  // A chain event to the other machine is processed there to the end, with what it posts,
  // before this reaction goes on.
  sc::result react(const AskOther&) {
    outermost_context().log.push_back("asking");
    outermost_context().other->process_event(Asked());
    outermost_context().log.push_back("asked");
    return discard_event();
  }
  sc::result react(const Asked&) {
    post_event(AskedFollowUp());
    return Log("other: Asked");
  }
  sc::result react(const AskedFollowUp&) { return Log("other: AskedFollowUp"); }

  sc::result Log(const char* what) {
    outermost_context().log.push_back(what);
    return discard_event();
  }
};

struct Multi : Logged<Multi, Top, mpl::list<A1, B1, C1>> {
  using reactions = mpl::list<sc::custom_reaction<Ping>, sc::transition<Leave, Other, Top, &Top::Action>>;
  explicit Multi(my_context ctx) : Logged(ctx, "Multi") {}
};

struct A1 : Logged<A1, Multi::orthogonal<0>> {
  using reactions = mpl::list<sc::custom_reaction<Ping>, sc::transition<MoveA, A2>>;
  explicit A1(my_context ctx) : Logged(ctx, "A1") {}
};

struct A2 : Logged<A2, Multi::orthogonal<0>> {
  using reactions = mpl::list<sc::custom_reaction<Ping>, sc::transition<MoveA, A1>>;
  explicit A2(my_context ctx) : Logged(ctx, "A2") {}
};

struct B1 : Logged<B1, Multi::orthogonal<1>> {
  using reactions = mpl::list<sc::custom_reaction<Ping>, sc::custom_reaction<Grab>, sc::transition<MoveB, B2>>;
  explicit B1(my_context ctx) : Logged(ctx, "B1") {}
  using Logged::react;
  sc::result react(const Grab&) {
    outermost_context().log.push_back("B1 took Grab");
    return discard_event();
  }
};

struct B2 : Logged<B2, Multi::orthogonal<1>> {
  using reactions = mpl::list<sc::custom_reaction<Ping>, sc::transition<MoveB, B1>>;
  explicit B2(my_context ctx) : Logged(ctx, "B2") {}
};

struct C1 : Logged<C1, Multi::orthogonal<2>> {
  using reactions = mpl::list<sc::custom_reaction<Ping>, sc::custom_reaction<Grab>>;
  explicit C1(my_context ctx) : Logged(ctx, "C1") {}
  using Logged::react;
  sc::result react(const Grab&) {
    outermost_context().log.push_back("C1 took Grab");
    return discard_event();
  }
};

struct Other : Logged<Other, Top> {
  using reactions =
      mpl::list<sc::custom_reaction<Ping>, sc::transition<Again, Other>, sc::transition<EnterB2, B2>>;
  explicit Other(my_context ctx) : Logged(ctx, "Other") {}
};

// The engine's list of innermost states, read through the machine's own iteration.
std::vector<std::string> Leaves(const OrderMachine& machine) {
  std::vector<std::string> names;
  for (auto state = machine.state_begin(); state != machine.state_end(); ++state) {
    if (dynamic_cast<const A1*>(&*state)) names.push_back("A1");
    if (dynamic_cast<const A2*>(&*state)) names.push_back("A2");
    if (dynamic_cast<const B1*>(&*state)) names.push_back("B1");
    if (dynamic_cast<const B2*>(&*state)) names.push_back("B2");
    if (dynamic_cast<const C1*>(&*state)) names.push_back("C1");
    if (dynamic_cast<const Other*>(&*state)) names.push_back("Other");
  }
  return names;
}

class ProcessingOrder : public testing::Test {
 protected:
  ProcessingOrder() { machine.initiate(); }
  ~ProcessingOrder() override { machine.terminate(); }

  OrderMachine machine;
};

TEST_F(ProcessingOrder, EntryIsOutermostFirstAndRegionByRegion) {
  EXPECT_THAT(machine.Take(), ElementsAre("enter Top", "enter Multi", "enter A1", "enter B1", "enter C1"));
  EXPECT_THAT(Leaves(machine), ElementsAre("A1", "B1", "C1"));
}

TEST_F(ProcessingOrder, EachInnermostStateInTurnWithItsEnclosingStates) {
  machine.Take();
  machine.process_event(Ping());
  EXPECT_THAT(machine.Take(), ElementsAre("Ping@A1", "Ping@Multi", "Ping@Top", "Ping@B1", "Ping@Multi", "Ping@Top",
                                          "Ping@C1", "Ping@Multi", "Ping@Top", "dropped"));
  machine.process_event(Grab());
  EXPECT_THAT(machine.Take(), ElementsAre("B1 took Grab"));
}

TEST_F(ProcessingOrder, ALeftStateIsReplacedByTheLastAndAnEnteredOneIsAppended) {
  machine.process_event(MoveA());
  EXPECT_THAT(machine.Take(), ElementsAre("enter Top", "enter Multi", "enter A1", "enter B1", "enter C1", "exit A1",
                                          "enter A2"));
  EXPECT_THAT(Leaves(machine), ElementsAre("C1", "B1", "A2"));
  machine.process_event(Ping());
  EXPECT_THAT(machine.Take(), ElementsAre("Ping@C1", "Ping@Multi", "Ping@Top", "Ping@B1", "Ping@Multi", "Ping@Top",
                                          "Ping@A2", "Ping@Multi", "Ping@Top", "dropped"));
  // The same event now reaches region 2 first.
  machine.process_event(Grab());
  EXPECT_THAT(machine.Take(), ElementsAre("C1 took Grab"));

  machine.process_event(MoveB());
  EXPECT_THAT(Leaves(machine), ElementsAre("C1", "A2", "B2"));
  machine.process_event(MoveA());
  EXPECT_THAT(Leaves(machine), ElementsAre("C1", "B2", "A1"));
  machine.process_event(MoveB());
  EXPECT_THAT(Leaves(machine), ElementsAre("C1", "A1", "B1"));
  machine.Take();
  machine.process_event(Grab());
  EXPECT_THAT(machine.Take(), ElementsAre("C1 took Grab"));
}

TEST_F(ProcessingOrder, ExitIsInnermostFirstAndLastRegionFirstThenTheActionThenEntries) {
  machine.process_event(MoveA());
  machine.process_event(MoveB());  // leaves now C1, A2, B2
  machine.Take();
  machine.process_event(Leave());
  EXPECT_THAT(machine.Take(), ElementsAre("exit C1", "exit B2", "exit A2", "exit Multi", "action", "enter Other"));

  machine.process_event(Again());  // to itself: left and entered again
  EXPECT_THAT(machine.Take(), ElementsAre("exit Other", "enter Other"));

  // A target deep in region 1: the regions before it get their initial states first, those
  // after it afterwards.
  machine.process_event(EnterB2());
  EXPECT_THAT(machine.Take(), ElementsAre("exit Other", "enter Multi", "enter A1", "enter B2", "enter C1"));
  EXPECT_THAT(Leaves(machine), ElementsAre("A1", "B2", "C1"));
}

TEST_F(ProcessingOrder, PostedEventsRunAfterTheCurrentOneInPostingOrder) {
  machine.Take();
  machine.process_event(PostTwo());
  EXPECT_THAT(machine.Take(), ElementsAre("posted First, Second", "First", "Second", "Third"));
}

TEST_F(ProcessingOrder, AChainEventIsProcessedCompletelyBeforeTheSenderGoesOn) {
  OrderMachine other;
  other.initiate();
  machine.other = &other;
  machine.Take();
  other.Take();
  machine.process_event(AskOther());
  EXPECT_THAT(machine.Take(), ElementsAre("asking", "asked"));
  EXPECT_THAT(other.Take(), ElementsAre("other: Asked", "other: AskedFollowUp"));
  other.terminate();
}

TEST_F(ProcessingOrder, StateCastFindsAStateOrAnyStateAroundTheCurrentOnes) {
  EXPECT_NE(machine.state_cast<const Multi*>(), nullptr);
  EXPECT_NE(machine.state_cast<const B1*>(), nullptr);
  EXPECT_EQ(machine.state_cast<const B2*>(), nullptr);
  EXPECT_EQ(machine.state_cast<const Other*>(), nullptr);
  machine.process_event(Leave());
  EXPECT_EQ(machine.state_cast<const Multi*>(), nullptr);
  EXPECT_NE(machine.state_cast<const Top*>(), nullptr);
}

}  // namespace

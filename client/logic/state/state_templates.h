#pragma once
// The building blocks every state and event of the call machines is made of.
//
// A state with an entry or exit action derives from my_state: its constructor is the entry
// action, its destructor the exit action, and it may reach its enclosing states and the machine
// in both:
//
//   struct Connected : my_state<Connected, State_, DataSyncing> {
//     explicit Connected(my_context ctx);
//     ~Connected();
//   };
//
// A state with neither derives from my_simple_state. Events derive from my_event of themselves.
#include <utility>

#include <boost/mpl/list.hpp>
#include <boost/statechart/event.hpp>
#include <boost/statechart/simple_state.hpp>
#include <boost/statechart/state.hpp>

namespace Logic::StateImpl {

// Marks every state and event class; it carries no data and does nothing.
template <class T>
class ObjectLifeDebugger {};

template <class MostDerived, class Context, class InnerInitial = boost::mpl::list<>,
          boost::statechart::history_mode historyMode = boost::statechart::has_no_history>
class my_state : public boost::statechart::state<MostDerived, Context, InnerInitial, historyMode>,
                 public ObjectLifeDebugger<MostDerived> {
  using base_type = boost::statechart::state<MostDerived, Context, InnerInitial, historyMode>;

 protected:
  using typename base_type::my_context;
  using my_base = my_state;

  explicit my_state(my_context ctx) : base_type(std::move(ctx)) {}
  ~my_state() = default;
};

template <class MostDerived, class Context, class InnerInitial = boost::mpl::list<>,
          boost::statechart::history_mode historyMode = boost::statechart::has_no_history>
class my_simple_state : public boost::statechart::simple_state<MostDerived, Context, InnerInitial, historyMode>,
                        public ObjectLifeDebugger<MostDerived> {
 protected:
  ~my_simple_state() = default;
};

template <class MostDerived>
struct my_event : boost::statechart::event<MostDerived>, ObjectLifeDebugger<MostDerived> {};

}  // namespace Logic::StateImpl

#pragma once
// Region 1 of Active: the rest of a number after a flash. The flash usually makes the device
// report the line released, which ends the Dialer; the rest waits here until the line has gone
// idle and has been taken again, and is then dialled through the Main machine's dial face.
#include <boost/mpl/list.hpp>
#include <boost/statechart/transition.hpp>

#include "logic/state/main_root.h"

namespace Logic::StateImpl::Main {

struct FlashDialHandler_ : my_state<FlashDialHandler_, Active::orthogonal<1>, NoFlash> {
  explicit FlashDialHandler_(my_context ctx);
  ~FlashDialHandler_();

  // The line is back after a flash: the rest of the number goes to the dial face.
  void DialFlashQueue(const InternalCommand::FlashCheckLineUse&);
};

struct NoFlash : my_state<NoFlash, FlashDialHandler_> {
  using reactions = sc::transition<Dialer::ChainEvent::WaitFlash, WaitingFlashLineIdle>;

  explicit NoFlash(my_context ctx);
};

struct Flashing : my_simple_state<Flashing, FlashDialHandler_, WaitingFlashLineIdle> {};

// Shows the flash in progress while it lives.
class FlashingFlag {
 protected:
  void Raise(State& machine);
  void Lower(State& machine);
};

// The device flashes; the line release is awaited.
struct WaitingFlashLineIdle : my_state<WaitingFlashLineIdle, Flashing>, FlashingFlag {
  using reactions = sc::transition<InternalCommand::FlashCheckLineIdle, WaitingFlashLineUse>;

  explicit WaitingFlashLineIdle(my_context ctx);
  ~WaitingFlashLineIdle();
};

// The line went idle; the rest of the number waits for it to be taken again. A second release
// (or the handset put down) abandons the flash.
struct WaitingFlashLineUse : my_state<WaitingFlashLineUse, Flashing>, FlashingFlag {
  using reactions = boost::mpl::list<
      sc::transition<InternalCommand::FlashCheckLineUse, NoFlash, FlashDialHandler_,
                     &FlashDialHandler_::DialFlashQueue>,
      sc::transition<InternalCommand::FlashCheckLineIdle, NoFlash>>;

  explicit WaitingFlashLineUse(my_context ctx);
  ~WaitingFlashLineUse();
};

}  // namespace Logic::StateImpl::Main

/*
 * Carries the rest of a number across a hook flash: both waiting states keep the flashing flag
 * raised, and DialFlashQueue runs after they are left but before NoFlash is entered, which clears
 * whatever remains.
 */
#include "logic/state/main_flash.h"

#include <utility>

namespace Logic::StateImpl::Main {

FlashDialHandler_::FlashDialHandler_(my_context ctx) : my_base(ctx) {}

// The queue belongs to the machine and outlives this region: a rest still waiting here must not be
// found by the next Active.
FlashDialHandler_::~FlashDialHandler_() { outermost_context().GetFlashQueue().Clear(); }

NoFlash::NoFlash(my_context ctx) : my_base(ctx) {
  outermost_context().GetFlashQueue().Clear();
  context<State_>().recordAfterFlash = false;
}

void FlashDialHandler_::DialFlashQueue(const InternalCommand::FlashCheckLineUse&) {
  State& machine = outermost_context();
  // Taken out first: dialling may fill the flash queue again.
  const NumberPartQueue parts = std::exchange(machine.GetFlashQueue(), NumberPartQueue());
  State_& root = context<State_>();
  // Taken now, because the entry of NoFlash right after this action resets it.
  const bool record = std::exchange(root.recordAfterFlash, false);
  // (Given up during the flash: the line taken again is left to whoever holds it.)
  if (parts.empty()) return;
  root.recordFlashDial = record;
  machine.Dial(parts);
}

void FlashingFlag::Raise(State& machine) {
  machine.GetRootState()->flashing = true;
  machine.GetObserver().OnFlashingChanged(true);
}

// Passing from one waiting state to the other lowers the flag and raises it again: the observer
// hears false, then true.
void FlashingFlag::Lower(State& machine) {
  machine.GetRootState()->flashing = false;
  machine.GetObserver().OnFlashingChanged(false);
}

WaitingFlashLineIdle::WaitingFlashLineIdle(my_context ctx) : my_base(ctx) { Raise(outermost_context()); }

WaitingFlashLineIdle::~WaitingFlashLineIdle() { Lower(outermost_context()); }

WaitingFlashLineUse::WaitingFlashLineUse(my_context ctx) : my_base(ctx) { Raise(outermost_context()); }

WaitingFlashLineUse::~WaitingFlashLineUse() { Lower(outermost_context()); }

}  // namespace Logic::StateImpl::Main

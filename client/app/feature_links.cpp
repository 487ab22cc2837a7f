/*
 * Holds the two registered callbacks, one slot each; setting replaces the earlier one, and an
 * empty value clears it.
 */
#include "app/feature_links.h"

#include <utility>

namespace {

// Built on first call, so registering during static initialization already finds it.
SmsComposerOpener& ComposerOpenerSlot() {
  static SmsComposerOpener opener;
  return opener;
}

BatchDialStarter& BatchDialStarterSlot() {
  static BatchDialStarter starter;
  return starter;
}

}  // namespace

void SetSmsComposerOpener(SmsComposerOpener opener) { ComposerOpenerSlot() = std::move(opener); }
const SmsComposerOpener& ProgramSmsComposerOpener() { return ComposerOpenerSlot(); }

void SetBatchDialStarter(BatchDialStarter starter) { BatchDialStarterSlot() = std::move(starter); }
const BatchDialStarter& ProgramBatchDialStarter() { return BatchDialStarterSlot(); }

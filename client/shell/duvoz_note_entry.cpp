/*
 * Keeps the registered notes dialog runner, the card dialog functions and the count of open notes
 * dialogs in one registry for the whole process, which Reset replaces with a fresh one.
 */
#include "shell/duvoz_note_entry.h"

#include <utility>

namespace {

struct Registry {
  DuvozNoteEntry::Runner runner;
  DuvozNoteEntry::CardDialogs cards;
  int open = 0;
};

// Built at first use, so registering works even during static initialisation.
Registry& Entries() {
  static Registry registry;
  return registry;
}

}  // namespace

void DuvozNoteEntry::SetRunner(Runner runner) { Entries().runner = std::move(runner); }

bool DuvozNoteEntry::Available() { return static_cast<bool>(Entries().runner); }

bool DuvozNoteEntry::Run(QWidget* parent, CardInfo* card, CallRegister* call, const std::string& number) {
  // A copy: the dialog may register again while it runs.
  const Runner runner = Entries().runner;
  if (!runner) return false;
  runner(parent, card, call, number);
  return true;
}

int DuvozNoteEntry::OpenCount() { return Entries().open; }

void DuvozNoteEntry::AddOpen(int delta) {
  Registry& entries = Entries();
  // The count stops at zero: AddOpen(-1) after a Reset leaves 0, not -1.
  entries.open = entries.open + delta < 0 ? 0 : entries.open + delta;
}

void DuvozNoteEntry::SetCardDialogs(CardDialogs dialogs) { Entries().cards = std::move(dialogs); }

const DuvozNoteEntry::CardDialogs& DuvozNoteEntry::GetCardDialogs() { return Entries().cards; }

void DuvozNoteEntry::Reset() { Entries() = Registry{}; }

#pragma once
// The contacts' card dialog as the main window reaches it: edit a card, offer a new card for a
// number, open the card of a call-log entry, and the count of card dialogs open now. The program
// registers the entries the contacts put in its window registry once at start-up, and the
// registry hands them to the main window's seams (the call history's card linker, the caller
// panels' card button). While none are registered every call does nothing and those buttons stay
// disabled.
#include <cstdint>
#include <functional>
#include <string>

#include "shell/window_registry.h"

class CallRegister;
class CardInfo;
class QWidget;

class CardDialogRegistry {
 public:
  // Registers the entries and plugs them into the main window's seams; empty entries take them
  // out again.
  static void Register(CardDialogEntries entries);
  // Takes every entry out (tests share one process).
  static void Reset();
  static bool Available();

  // Each does nothing (false, null, 0) while no entries are registered.
  static bool EditCard(QWidget* parent, CardInfo* card);
  static CardInfo* NewCard(const std::string& number, QWidget* parent, int32_t classId);
  static CardInfo* OpenCardForCallRecord(QWidget* parent, CallRegister& entry);
  static int OpenCount();
};

#pragma once
// The contacts' card dialog as the rest of the program reaches it: edit a card, offer a new card
// for a number, open the card of a call-log entry, and the count of card dialogs open now. The
// contacts register the entries once at start-up and the registry hands them to the main window's
// seams (the call history's card linker, the caller's card on an incoming call, the caller
// panels' card button). While none are registered every call does nothing and those buttons stay
// disabled.
#include <cstdint>
#include <functional>
#include <string>

class CallRegister;
class CardInfo;
class QWidget;

struct CardDialogEntries {
  // Edits a stored card; true on OK.
  std::function<bool(QWidget* parent, CardInfo* card)> editCard;
  // Offers a new card for the number (may be empty) in the category; a card already holding the
  // number is edited instead. The card on OK, else null.
  std::function<CardInfo*(const std::string& number, QWidget* parent, int32_t classId)> newCard;
  // Opens or makes the card of a call-log entry; the entry and every entry of its number are
  // given the card. The card, else null.
  std::function<CardInfo*(QWidget* parent, CallRegister& entry)> openCardForCallRecord;
  // Card dialogs open now.
  std::function<int()> openCount;
};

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

#pragma once
// How other windows reach the call-notes dialog, and what the notes dialog needs of the card
// dialogs: both sides register plain functions, so that neither links the other's window.
#include <functional>
#include <string>

class CallRegister;
class CardInfo;
class QWidget;

class DuvozNoteEntry {
 public:
  // Runs the notes dialog modally. The card and the call may be null; the number is the caller's
  // (narrow, ANSI code page).
  using Runner = std::function<void(QWidget* parent, CardInfo* card, CallRegister* call, const std::string& number)>;

  // What the notes dialog opens of the contacts.
  struct CardDialogs {
    // Edits a stored card; true on OK.
    std::function<bool(QWidget* parent, CardInfo* card)> editCard;
    // Offers a new card for the number; the card when confirmed, else null.
    std::function<CardInfo*(QWidget* parent, const std::string& number)> newCard;
    // The card dialogs open now.
    std::function<int()> openCardDialogs;
  };

  // Registered by the notes dialog; empty removes it.
  static void SetRunner(Runner runner);
  static bool Available();
  // False when no notes dialog is registered.
  static bool Run(QWidget* parent, CardInfo* card, CallRegister* call, const std::string& number);

  // Notes dialogs open now: the card dialog hides its notes button while one is open.
  static int OpenCount();
  // Kept by the notes dialog while it exists.
  static void AddOpen(int delta);

  // Registered by the contacts; empty members leave the card button hidden.
  static void SetCardDialogs(CardDialogs dialogs);
  static const CardDialogs& GetCardDialogs();

  // Forgets the runner, the card dialogs and the count (tests share one process).
  static void Reset();
};

#pragma once
// The three ways the rest of the program opens the card dialog: edit a stored card, offer a new
// card for a number, and open (or make) the card of a call-log entry and link the entry to it.
// InstallCardDialogs puts them in the window registry.
#include <cstdint>
#include <functional>
#include <string>

#include "contacts/dialogs/view_card_info_dlg.h"

class CallRegister;
class CardClassManager;
class CallRegisterManager;
struct CallRegisterEvents;
class CardInfo;
class CardManager;
class CPhoneNumberAX;
class QWidget;
struct WindowRegistry;

// What the entries work on; a member left empty means the program's.
struct CardEntryServices {
  CardManager* cards = nullptr;
  CallRegisterManager* callLog = nullptr;
  CallRegisterEvents* callEvents = nullptr;
  const CPhoneNumberAX* numbers = nullptr;
  // Runs the card dialog modally on the card under the title; true with OK.
  std::function<bool(QWidget* parent, CardInfo& card, const std::wstring& title)> runDialog;
};
// {} gives back the program's (tests share one process).
void SetCardEntryServices(CardEntryServices services);

// After the data-access check (Edit Card): the dialog on the card, announced to the card store as
// an edit; true with OK.
bool EditCardDialog(QWidget* parent, CardInfo* card);
// The card already holding the number is edited instead (returned with OK). Otherwise, after the
// data-access check (New Card), a new normal card with the number in the category; with OK it is
// added to the store and returned. Null otherwise.
CardInfo* NewCardDialog(const std::string& number, QWidget* parent, int32_t classId);
// The entry's card (by its card id, else by its number) is edited, or a new card offered when
// there is none; with a card, the entry and every entry of its number are given it and the call
// log is marked modified.
CardInfo* OpenCardForCallRecord(QWidget* parent, CallRegister& entry);

// The category picker and editor over the store (null: the program's), as the card dialog runs them.
CardCategoryDialogFactory MakeCardCategoryDialogs(CardClassManager* classes);

// Puts the entries and the count of open card dialogs in the window registry.
void InstallCardDialogs(WindowRegistry& windows);

/*
 * Keeps one set of card dialog functions for the whole process and passes calls on to them.
 * Register replaces the set as a whole and then rewires the call history's card linker and the
 * caller windows' card hooks to match. Those hooks call the static methods here, which look the
 * function up at each call and return false, null or 0 when it is not set.
 */
#include "mainwnd/card_dialog_registry.h"

#include <QWidget>

#include "contacts/card_info.h"
#include "mainwnd/call_history_services.h"
#include "mainwnd/rules/phone_status.h"

namespace {

// Created at first use, so a caller does not depend on the order in which static objects are set
// up.
CardDialogEntries& Entries() {
  static CardDialogEntries entries;
  return entries;
}

}  // namespace

void CardDialogRegistry::Register(CardDialogEntries entries) {
  Entries() = std::move(entries);
  const CardDialogEntries& now = Entries();

  if (now.openCardForCallRecord) {
    MainCallHistoryServices::SetCardLinker([](PromptParent parent, CallRegister& record) {
      return OpenCardForCallRecord(static_cast<QWidget*>(parent), record);
    });
  } else {
    MainCallHistoryServices::SetCardLinker(nullptr);
  }

  // The notes button of the caller windows belongs to the notes dialog: only the card entries change.
  CallerDialogs caller = PhoneStatusImpl::GetCallerDialogs();
  // Both are cleared first, so a hook from an earlier registration does not outlast its entry.
  caller.editCard = nullptr;
  caller.newCard = nullptr;
  if (now.editCard) caller.editCard = [](QWidget* parent, CardInfo* card) { return EditCard(parent, card); };
  if (now.newCard) {
    // The hook's arguments come in another order than NewCard's: class, number, parent here
    // against number, parent, class there.
    caller.newCard = [](int32_t classId, const std::string& number, QWidget* parent) {
      return NewCard(number, parent, classId);
    };
  }
  PhoneStatusImpl::SetCallerDialogs(std::move(caller));
}

void CardDialogRegistry::Reset() { Register({}); }

bool CardDialogRegistry::Available() {
  // openCount is not asked for, since OpenCount answers 0 without it.
  const CardDialogEntries& entries = Entries();
  return entries.editCard && entries.newCard && entries.openCardForCallRecord;
}

bool CardDialogRegistry::EditCard(QWidget* parent, CardInfo* card) {
  const auto& edit = Entries().editCard;
  return edit && card != nullptr && edit(parent, card);
}

CardInfo* CardDialogRegistry::NewCard(const std::string& number, QWidget* parent, int32_t classId) {
  const auto& create = Entries().newCard;
  return create ? create(number, parent, classId) : nullptr;
}

CardInfo* CardDialogRegistry::OpenCardForCallRecord(QWidget* parent, CallRegister& entry) {
  const auto& open = Entries().openCardForCallRecord;
  return open ? open(parent, entry) : nullptr;
}

int CardDialogRegistry::OpenCount() {
  const auto& count = Entries().openCount;
  return count ? count() : 0;
}

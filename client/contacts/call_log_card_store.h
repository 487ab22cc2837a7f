#pragma once
// The call log's cards from a card store: the program's store offers itself when it is first
// asked for; tests give their own.
#include "media/records/call_log_cards.h"

class CardManager;

namespace call_log_cards {

// The card store the call log asks; null for the program's. Returns the previous one.
CardManager* SetCardStore(CardManager* store);

}  // namespace call_log_cards

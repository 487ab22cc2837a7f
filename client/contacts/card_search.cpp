// The search of the card store: one matcher per search, applied to the twenty fields of each card.
#include "app/keyword_matcher.h"
#include "contacts/card_manager.h"

namespace {

// text: room for each field's text, reused from card to card.
bool CardMatches(const CardInfo& card, const KeywordMatcher& matcher, std::wstring& text) {
  if (!card.name.empty() && matcher.Match(card.name)) return true;
  for (int field = kFirstNumberField; field < kCardFieldCount; ++field) {
    if (!card.HasField(field)) continue;
    card.GetField(field, text);
    if (matcher.Match(text)) return true;
  }
  return false;  // the custom values are not searched
}

}  // namespace

std::size_t CardManager::Search(CardList& list, const std::wstring& keyword, const std::set<int32_t>* classes) const {
  const KeywordMatcher matcher(keyword);
  list.clear();
  std::wstring text;
  for (const CardPtr& card : cards_) {
    if (classes && !classes->count(card->classId)) continue;
    if (CardMatches(*card, matcher, text)) list.push_back(card.get());
  }
  SortCardsByName(list);
  return list.size();
}

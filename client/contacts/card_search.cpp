// The search of the card store: one matcher per search, applied to the twenty fields of each card.
#include "app/text.h"
#include "contacts/card_manager.h"
#include "contacts/keyword_matcher.h"

namespace {

bool CardMatches(const CardInfo& card, const KeywordMatcher& matcher) {
  if (!card.name.empty() && matcher.Match(card.name)) return true;
  for (const std::string& number : card.numbers)
    if (!number.empty() && matcher.Match(AnsiToWide(number))) return true;
  for (const std::wstring& text : card.texts)
    if (!text.empty() && matcher.Match(text)) return true;
  return false;  // the custom values are not searched
}

}  // namespace

std::size_t CardManager::Search(CardList& list, const std::wstring& keyword, const std::set<int32_t>* classes) const {
  const KeywordMatcher matcher(keyword);
  list.clear();
  for (const CardPtr& card : cards_) {
    if (classes && !classes->count(card->classId)) continue;
    if (CardMatches(*card, matcher)) list.push_back(card.get());
  }
  SortCardsByName(list);
  return list.size();
}

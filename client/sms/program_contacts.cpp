/*
 * Answers the SMS side's card lookups, keyword matching and category searches by passing each call
 * on to the program's card and category stores.
 */
#include "sms/program_contacts.h"

#include "app/keyword_matcher.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"

std::optional<SmsCard> ProgramCardDirectory::FindByNumber(const std::string& number) const {
  const CardInfo* card = GetCardManager().FindByNumber(number);
  if (!card) return std::nullopt;
  return SmsCard{card->cardId, card->name};
}

const ProgramCardDirectory& GetProgramCardDirectory() {
  // Static, because a RecipientNamePass keeps the directory's address long after the call that
  // passed it.
  static const ProgramCardDirectory directory;
  return directory;
}

SmsTextMatch MakeKeywordMatch(const std::wstring& keyword) {
  return [matcher = KeywordMatcher(keyword)](const std::wstring& text) { return matcher.Match(text); };
}

CardList ProgramPickerCards::FindCards(int32_t classId, const std::wstring& keyword) const {
  CardList cards;
  // Only an empty keyword lists the category; blanks would be searched for, so callers trim first.
  if (keyword.empty())
    GetCardClassManager().GetCardsOfClass(classId, cards, true, false);
  else
    GetCardClassManager().SearchCardsInClass(cards, keyword, classId);
  return cards;
}

std::wstring ProgramPickerCards::ClassPath(int32_t classId) const {
  std::wstring path;
  GetCardClassManager().GetClassPath(classId, path);
  return path;
}

#include "sms/program_contacts.h"

#include "contacts/card_manager.h"
#include "contacts/keyword_matcher.h"

std::optional<SmsCard> ProgramCardDirectory::FindByNumber(const std::string& number) const {
  const CardInfo* card = GetCardManager().FindByNumber(number);
  if (!card) return std::nullopt;
  return SmsCard{card->cardId, card->name};
}

const ProgramCardDirectory& GetProgramCardDirectory() {
  static const ProgramCardDirectory directory;
  return directory;
}

SmsTextMatch MakeKeywordMatch(const std::wstring& keyword) {
  return [matcher = KeywordMatcher(keyword)](const std::wstring& text) { return matcher.Match(text); };
}

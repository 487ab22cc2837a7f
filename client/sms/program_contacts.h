#pragma once
// The SMS side's view of the program's contacts: the card store's number lookup and the search
// boxes' keyword matcher.
#include "sms/number_picker_model.h"
#include "sms/sms_seams.h"

class ProgramCardDirectory : public ISmsCardDirectory {
 public:
  // The process-wide card store (loaded on first use).
  std::optional<SmsCard> FindByNumber(const std::string& number) const override;
};

const ProgramCardDirectory& GetProgramCardDirectory();

// KeywordMatcher, built once per search.
SmsTextMatch MakeKeywordMatch(const std::wstring& keyword);

// The number picker's cards from the program's category store.
class ProgramPickerCards : public IPickerCardSource {
 public:
  CardList FindCards(int32_t classId, const std::wstring& keyword) const override;
  std::wstring ClassPath(int32_t classId) const override;
};

#pragma once
// The SMS side's view of the program's contacts: the card store's number lookup and the search
// boxes' keyword matcher.
#include "sms/sms_seams.h"

class ProgramCardDirectory : public ISmsCardDirectory {
 public:
  // The process-wide card store (loaded on first use).
  std::optional<SmsCard> FindByNumber(const std::string& number) const override;
};

const ProgramCardDirectory& GetProgramCardDirectory();

// KeywordMatcher, built once per search.
SmsTextMatch MakeKeywordMatch(const std::wstring& keyword);

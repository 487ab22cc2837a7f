// No card store yet: no card is found, and keywords match case-insensitively.
#include <algorithm>
#include <cwctype>

#include "media/call_log_cards.h"

namespace call_log_cards {
// Gives the call log card functions that know no cards: lookups return null and texts come back
// empty. CallLogKeyword does real work, keeping its keyword and finding it anywhere in a text.
const CardInfo* FindById(int32_t) { return nullptr; }
const CardInfo* FindByNumber(const std::string&) { return nullptr; }
int32_t IdOf(const CardInfo&) { return 0; }
std::wstring NameOf(const CardInfo&) { return {}; }
std::wstring CompanyOf(const CardInfo&) { return {}; }
std::wstring FieldCaption(const CardInfo&, const std::string&) { return {}; }
}  // namespace call_log_cards

struct CallLogKeyword::Matcher {
  std::wstring keyword;
};

CallLogKeyword::CallLogKeyword(const std::wstring& keyword) : matcher_(new Matcher{keyword}) {}
CallLogKeyword::~CallLogKeyword() = default;

bool CallLogKeyword::Match(const std::wstring& text) const {
  auto lower = [](std::wstring s) {
    std::transform(s.begin(), s.end(), s.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return s;
  };
  // Both sides are lowered on each call, so neither is changed. An empty keyword is found in every
  // text.
  return lower(text).find(lower(matcher_->keyword)) != std::wstring::npos;
}

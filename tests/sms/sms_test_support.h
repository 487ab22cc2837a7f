#pragma once
// Shared pieces of the SMS tests: the ANSI code page set for a test and put back after it, a
// keyword test by plain substring, and a card directory held in a map.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/codepage/codepage.h"
#include "sms/sms_seams.h"

namespace sms_test {

class ScopedAnsiCodePage {
 public:
  explicit ScopedAnsiCodePage(unsigned codePage) : old_(platform::codepage::AnsiCodePage()) {
    platform::codepage::SetAnsiCodePage(codePage);
  }
  ~ScopedAnsiCodePage() { platform::codepage::SetAnsiCodePage(old_); }

 private:
  unsigned old_;
};

inline SmsTextMatch SubstringMatcher(const std::wstring& keyword) {
  return [keyword](const std::wstring& text) { return text.find(keyword) != std::wstring::npos; };
}

class MapCards : public ISmsCardDirectory {
 public:
  std::map<std::string, SmsCard> cards;
  std::optional<SmsCard> FindByNumber(const std::string& number) const override {
    const auto found = cards.find(number);
    if (found == cards.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace sms_test

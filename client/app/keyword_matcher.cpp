#include "app/keyword_matcher.h"

#include <algorithm>
#include <cwctype>
#include <utility>

#include "app/pinyin_initials_table.h"

namespace {

constexpr uint32_t kFirstIdeograph = 0x4E00;
constexpr uint32_t kLastIdeograph = 0x9FA6;
static_assert(sizeof(kPinyinInitials) == kLastIdeograph - kFirstIdeograph + 1);

wchar_t Upper(wchar_t c) { return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))); }

std::wstring UpperCopy(const std::wstring& text) {
  std::wstring upper(text);
  for (wchar_t& c : upper) c = Upper(c);
  return upper;
}

// upperNeedle is already upper-cased; each character of the text is upper-cased as it is compared.
bool ContainsFolded(const std::wstring& text, const std::wstring& upperNeedle) {
  if (upperNeedle.size() > text.size()) return false;
  auto hit = std::search(text.begin(), text.end(), upperNeedle.begin(), upperNeedle.end(),
                         [](wchar_t a, wchar_t b) { return Upper(a) == b; });
  return hit != text.end();
}

}  // namespace

KeywordMatcher::KeywordMatcher(std::wstring keyword) : keyword_(std::move(keyword)) {
  upperKeyword_ = UpperCopy(keyword_);
  initialsAllowed_ = std::all_of(keyword_.begin(), keyword_.end(),
                                 [](wchar_t c) { return std::iswalnum(static_cast<wint_t>(c)) != 0; });
}

bool KeywordMatcher::Match(const std::wstring& text) const {
  if (keyword_.empty()) return true;
  if (ContainsFolded(text, upperKeyword_)) return true;
  if (!initialsAllowed_) return false;
  const std::wstring initials = CChineseSearch::Instance().GetInitials(text);
  if (initials.empty() || initials.size() < upperKeyword_.size()) return false;
  // The initials form is upper-cased already.
  return std::equal(upperKeyword_.begin(), upperKeyword_.end(), initials.begin());
}

CChineseSearch& CChineseSearch::Instance() {
  static CChineseSearch instance;
  return instance;
}

std::wstring CChineseSearch::GetInitials(const std::wstring& text) const {
  std::wstring initials;
  initials.reserve(text.size());
  for (wchar_t c : text) {
    const auto code = static_cast<uint32_t>(c);
    if (code == 0x20) continue;
    if (code <= 0x7F)
      initials.push_back(Upper(c));
    else
      initials.push_back(static_cast<wchar_t>(GetPinyinInitial(code)));
  }
  return initials;
}

uint8_t GetPinyinInitial(uint32_t codePoint) {
  if (codePoint < kFirstIdeograph || codePoint > kLastIdeograph) return 0;
  return kPinyinInitials[codePoint - kFirstIdeograph];
}

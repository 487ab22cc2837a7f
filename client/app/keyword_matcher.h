#pragma once
// The keyword test of every search box: a keyword matches a text that contains it, compared
// case-insensitively, or, when the keyword is only letters and digits, a text whose pinyin
// initials begin with it (zg finds 中国, read Zhong Guo).
#include <cstdint>
#include <string>

class KeywordMatcher {
 public:
  // Initials are allowed when every character is a letter or a digit of the current locale.
  explicit KeywordMatcher(std::wstring keyword);

  bool Match(const std::wstring& text) const;

  const std::wstring& Keyword() const { return keyword_; }
  bool InitialsAllowed() const { return initialsAllowed_; }

 private:
  std::wstring keyword_;
  std::wstring upperKeyword_;
  bool initialsAllowed_ = false;
};

// Turns texts into their initials form; one object for the process.
class CChineseSearch {
 public:
  static CChineseSearch& Instance();
  virtual ~CChineseSearch() = default;

  // Spaces dropped, ASCII kept, an ideograph U+4E00..U+9FA6 replaced by its initial letter (or
  // U+0000 when it has none), any other character by U+0000; then upper-cased with the locale.
  std::wstring GetInitials(const std::wstring& text) const;

 private:
  CChineseSearch() = default;
};

// The upper-case initial of an ideograph U+4E00..U+9FA6, 0 where it has none and for every other
// code point.
uint8_t GetPinyinInitial(uint32_t codePoint);

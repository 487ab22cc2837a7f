#include "app/keyword_matcher.h"

#include <gtest/gtest.h>

#include <string>

#include "contacts_fixture.h"

namespace {

using MatcherTest = lindro::test::ContactsTest;

struct MatchCase {
  const wchar_t* keyword;
  const wchar_t* text;
  bool matches;
};

TEST_F(MatcherTest, MatchesByContentOrByInitialsFromTheStart) {
  const MatchCase cases[] = {
      {L"zg", L"中国", true},
      {L"ZG", L"中国", true},
      {L"zg", L"中国人", true},
      {L"zg", L"人中国", false},        // initials only from the start
      {L"z g", L"中国", false},         // a space forbids initials
      {L"zhongg", L"Zhong Guo", true},  // the initials form runs over the spaces
      {L"zhong guo", L"zhong guo", true},
      {L"138", L"0138001380", true},  // inside a number
      {L"BOB", L"Uncle bob", true},   // case-insensitive content
      {L"", L"", true},
      {L"", L"anything", true},
      {L"a", L"   ", false},    // spaces only: empty initials
      {L"ab", L"ＡＢ", false},  // full-width letters: outside the table
      {L"ab", L"", false},
      {L"zgx", L"中国", false},  // longer than the initials
      {L"x", L"吖", false},      // an ideograph without an initial
      {L"l1", L"李1号", true},   // digits and Latin letters kept
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(KeywordMatcher(c.keyword).Match(c.text), c.matches)
        << "case " << (&c - cases);
  }
}

TEST_F(MatcherTest, InitialsAllowedOnlyForLettersAndDigits) {
  EXPECT_TRUE(KeywordMatcher(L"abc123").InitialsAllowed());
  EXPECT_TRUE(KeywordMatcher(L"中").InitialsAllowed());  // a letter of the locale
  EXPECT_FALSE(KeywordMatcher(L"a-b").InitialsAllowed());
  EXPECT_FALSE(KeywordMatcher(L"a b").InitialsAllowed());
}

TEST_F(MatcherTest, InitialsFormOfMixedText) {
  const std::wstring initials = CChineseSearch::Instance().GetInitials(L"王 a1Ｂ吖é");
  EXPECT_EQ(initials, std::wstring(L"WA1") + std::wstring(3, L'\0'));
  EXPECT_EQ(&CChineseSearch::Instance(), &CChineseSearch::Instance());
}

TEST_F(MatcherTest, PinnedRowsOfTheInitialsTable) {
  const struct {
    uint32_t code;
    char initial;
  } rows[] = {{0x4E00, 'Y'}, {0x4E01, 'D'}, {0x4E2D, 'Z'}, {0x56FD, 'G'}, {0x5218, 'L'}, {0x5F20, 'Z'},
              {0x674E, 'L'}, {0x738B, 'W'}, {0x9648, 'C'}, {0x9EC4, 'H'}, {0x5416, 0},   {0x9FA6, 0},
              {0x4DFF, 0},   {0x9FA7, 0},   {0x41, 0}};
  for (const auto& row : rows) EXPECT_EQ(GetPinyinInitial(row.code), static_cast<uint8_t>(row.initial)) << row.code;
}

}  // namespace

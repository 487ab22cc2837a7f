/*
 * Checks the text helpers for trimming, replacing, case mapping and splitting, mostly at their
 * edges. They work on bytes, so several inputs hold bytes outside ASCII that must come through a
 * call unharmed.
 */
#include "duvoz/strings.h"

#include <gtest/gtest.h>

namespace {

TEST(StringsTest, TrimmingRemovesOnlyTabsAndSpaces) {
  EXPECT_EQ(duvoz::LTrim("\t  ab "), "ab ");
  EXPECT_EQ(duvoz::RTrim(" ab \t"), " ab");
  EXPECT_EQ(duvoz::Trim(" \tab\t "), "ab");
  // A text of blanks alone comes back unchanged, not empty.
  for (const char* blanks : {" ", "\t \t", ""}) {
    EXPECT_EQ(duvoz::LTrim(blanks), blanks);
    EXPECT_EQ(duvoz::RTrim(blanks), blanks);
    EXPECT_EQ(duvoz::Trim(blanks), blanks);
  }
  EXPECT_EQ(duvoz::Trim("\r\n ab \n"), "\r\n ab \n");
  EXPECT_EQ(duvoz::Trim("\rab\n"), "\rab\n");
}

// In the first case "aab" becomes "ab", which matches again; a second look at the result would
// wrongly shorten it to "b".
TEST(StringsTest, ReplaceIsOnePassWithoutRescanning) {
  struct Case {
    const char* text;
    const char* from;
    const char* to;
    const char* expected;
  } cases[] = {
      {"aab", "ab", "b", "ab"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"abcabc", "bc", "", "aa"},
      {"abc", "", "x", "abc"},
      {"", "a", "b", ""},
      {"x\xc4\xe3x", "\xe3", "Y", "x\xc4Yx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(duvoz::replace(c.text, c.from, c.to), c.expected) << c.text;
    std::string text = c.text;
    duvoz::replaceInPlace(text, c.from, c.to);
    EXPECT_EQ(text, c.expected) << c.text;
  }
}

TEST(StringsTest, CaseMappingTouchesAsciiLettersOnly) {
  // "Zh" and two GBK characters whose bytes include ASCII-range trail bytes.
  const std::string gbk = "Zh\xc4\xe3\xba\xc3\x81\x41\xfe\x7a";
  // Mapping goes byte by byte, so a trail byte in the letter range changes too: 0x7a turns into
  // 0x5a here, and 0x41 into 0x61 below.
  EXPECT_EQ(duvoz::strtoupper(gbk), "ZH\xc4\xe3\xba\xc3\x81\x41\xfe\x5a");
  EXPECT_EQ(duvoz::strtolower(gbk), "zh\xc4\xe3\xba\xc3\x81\x61\xfe\x7a");
  EXPECT_EQ(duvoz::strtolower("\xc0\xc9\xdd"), "\xc0\xc9\xdd");
}

TEST(StringsTest, TokenizeAppendsNonEmptyPieces) {
  std::vector<std::string> tokens{"old"};
  EXPECT_EQ(duvoz::tokenize(tokens, "a;;b;", ";"), 3u);
  EXPECT_EQ(tokens, (std::vector<std::string>{"old", "a", "b"}));

  // An empty text returns 0 although the vector holds three pieces; otherwise the result is the
  // vector's size, with "old" counted.
  EXPECT_EQ(duvoz::tokenize(tokens, "", ";"), 0u);
  EXPECT_EQ(tokens.size(), 3u);

  // Delimiters only: nothing appended, but the result is still the vector's size.
  EXPECT_EQ(duvoz::tokenize(tokens, ";&;", ";&"), 3u);

  std::vector<std::string> fresh;
  EXPECT_EQ(duvoz::tokenize(fresh, "&a=1;b&&c", ";&"), 3u);
  EXPECT_EQ(fresh, (std::vector<std::string>{"a=1", "b", "c"}));
  fresh.clear();
  // Without delimiters the whole text is one piece.
  EXPECT_EQ(duvoz::tokenize(fresh, "abc", ""), 1u);
  EXPECT_EQ(fresh[0], "abc");
}

}  // namespace

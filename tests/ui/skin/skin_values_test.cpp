#include <gtest/gtest.h>

#include "ui/skin/skin_values.h"

namespace {

struct ColourCase {
  const wchar_t* text;
  COLORREF expected;
};

TEST(ParseSkinColour, ReadsEveryWrittenForm) {
  const ColourCase cases[] = {
      {L"#FFF", Rgb(15, 15, 15)},          // three digits are not scaled
      {L"#fff", Rgb(15, 15, 15)},
      {L"#1a2", Rgb(1, 10, 2)},
      {L"#FF0000", Rgb(255, 0, 0)},
      {L"#00ff7F", Rgb(0, 255, 127)},
      {L"#G0zz10", Rgb(0, 0, 16)},         // a non-hex digit counts as 0
      {L"#FF00", 0},                       // five characters: the decimal rule, no digits
      {L"#", 0},
      {L"255,255,255", Rgb(255, 255, 255)},
      {L"255 255 255", Rgb(255, 255, 255)},
      {L"255, ,255,,255", Rgb(255, 255, 255)},
      {L"\t1\t2\t3", Rgb(1, 2, 3)},
      {L"256,257,-1", Rgb(0, 1, 255)},     // each part cut to its low 8 bits
      {L"12px,0x10,+7", Rgb(12, 0, 7)},    // reading stops at the first other character
      {L"1,2", 1},                         // two parts: the whole value is one number
      {L"1,2,3,4", 1},
      {L"16777215", Rgb(255, 255, 255)},   // the colour word itself, blue in bits 16-23
      {L"65280", Rgb(0, 255, 0)},
      {L"red", 0},
      {L"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSkinColour(c.text), c.expected) << std::wstring(c.text).size() << " chars";
}

TEST(ParseSkinInteger, NumbersAndBooleanWords) {
  const struct {
    const wchar_t* text;
    int32_t expected;
  } cases[] = {
      {L"12", 12},          {L"-7", -7},          {L"+5", 5},
      {L"0", 0},            {L"2147483647", 2147483647},
      {L"-2147483648", INT32_MIN},
      {L"2147483648", 1},   // beyond 32 bits: a boolean word
      {L"12px", 1},         {L" 12", 1},          {L"Off", 0},
      {L"FALSE", 0},        {L"no", 0},           {L"on", 1},
      {L"true", 1},         {L"yes", 1},          {L"", 1},
      {L"-", 1},            {L"nope", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSkinInteger(c.text), c.expected);
}

TEST(ParseSkinPair, NoneOneOrTwoParts) {
  using Pair = std::pair<int32_t, int32_t>;
  EXPECT_EQ(ParseSkinPair(L""), Pair(0, 0));
  EXPECT_EQ(ParseSkinPair(L" ,, "), Pair(0, 0));
  EXPECT_EQ(ParseSkinPair(L"8"), Pair(8, 8));
  EXPECT_EQ(ParseSkinPair(L"12,12"), Pair(12, 12));
  EXPECT_EQ(ParseSkinPair(L"1, 2"), Pair(1, 2));
  EXPECT_EQ(ParseSkinPair(L"3 4 5"), Pair(3, 4));
  EXPECT_EQ(ParseSkinPair(L"a,-6"), Pair(0, -6));
}

}  // namespace

/*
 * Checks the text helpers: conversion between wide text and the bytes of a code page,
 * upper-casing, number formatting and the cleaning of file names. Some results depend on the
 * current ANSI code page, which is shared state, so the tests concerned set it through a guard
 * that puts the earlier page back at the end of its scope.
 */
#include "app/text.h"

#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"

namespace cp = platform::codepage;

namespace {
struct AnsiGuard {
  // Initialised before the constructor's body runs, so it holds the page in force before the
  // change.
  unsigned old = cp::AnsiCodePage();
  explicit AnsiGuard(unsigned page) { cp::SetAnsiCodePage(page); }
  ~AnsiGuard() { cp::SetAnsiCodePage(old); }
};
}  // namespace

TEST(TextHelpers, ConversionsThroughTheCodePages) {
  AnsiGuard ansi(936);
  EXPECT_EQ(StringToWString("", 65001), L"");
  EXPECT_EQ(WStringToMultiByte(L"", 0), "");
  EXPECT_EQ(AnsiToWide("\xCE\xB4\xD6\xAA"), L"未知");
  EXPECT_EQ(ConvertToNarrow(L"未知", 0), "\xCE\xB4\xD6\xAA");
  EXPECT_EQ(ConvertToWide("\xE6\x9C\xAA", 65001), L"未");
  // The literal has a zero byte after abc; the text is read as a C string and ends there.
  EXPECT_EQ(MultiByteToWString("abc\0def", 65001), L"abc");
  EXPECT_EQ(MultiByteToWString(nullptr, 65001), L"");
  EXPECT_EQ(MakeWString(nullptr), L"");
  EXPECT_EQ(CopyWString(L"x"), L"x");
}

TEST(TextHelpers, UpperAnsiCopyKeepsMultiByteCharacters) {
  {
    // This guard's scope must close before the 1252 guard starts, so that the latter saves the
    // original page.
    AnsiGuard ansi(936);
    EXPECT_EQ(UpperAnsiCopy(L"12p34"), "12P34");
    // In GBK the first character is 81 61, and 61 is also the letter a. Upper-casing byte by byte
    // would damage it; only the real a after it may change. The literal is split so that the a is
    // not read as a hex digit.
    EXPECT_EQ(UpperAnsiCopy(L"乤a"), "\x81" "aA");
    EXPECT_EQ(UpperAnsiCopy(L"é"), "\xA8\xA6");  // GBK holds é but not É: kept as it is
  }
  AnsiGuard ansi(1252);
  // Page 1252 has É at C9 but lacks the second character, which becomes a question mark.
  EXPECT_EQ(UpperAnsiCopy(L"é电"), "\xC9?");
}

TEST(TextHelpers, NumbersToText) {
  EXPECT_EQ(UShortToWString(2052), L"2052");
  EXPECT_EQ(IntToWString(-17), L"-17");
  EXPECT_EQ(IntToWString(0), L"0");
  // The largest 32-bit value; taken as signed it would print as -1.
  EXPECT_EQ(ULongToWString(4294967295u), L"4294967295");
}

TEST(TextHelpers, SmallTextFunctionsOfTheViews) {
  struct Case {
    int64_t value;
    const wchar_t* text;
  };
  for (const Case& c : {Case{0, L"0"}, Case{123, L"123"}, Case{999, L"999"}, Case{1000, L"1,000"}, Case{1233, L"1,233"},
                        Case{1234567, L"1,234,567"}, Case{100000, L"100,000"}}) {
    // Filled beforehand to show that the text is replaced, not appended to.
    std::wstring out = L"left over";
    FormatThousands(c.value, out);
    EXPECT_EQ(out, c.text) << c.value;
  }
  // The nine forbidden characters are dropped, with nothing put in their place.
  EXPECT_EQ(MakeValidFileName(L"a\\b/c:d?e*f\"g<h>i|j.mp3"), L"abcdefghij.mp3");
  EXPECT_EQ(MakeValidFileName(L"Wang(12345)-x"), L"Wang(12345)-x");
  AnsiGuard ansi(936);
  EXPECT_EQ(CStringToAnsi(L"未知"), "\xCE\xB4\xD6\xAA");
  EXPECT_EQ(WideCStrToMultiByte(L"未", 65001), "\xE6\x9C\xAA");
  EXPECT_EQ(WideCStrToMultiByte(L"", 65001), "");
  EXPECT_EQ(WideCStrToMultiByte(nullptr, 0), "");
}

#include "app/text.h"

#include <gtest/gtest.h>

#include "platform/codepage/codepage.h"

namespace cp = platform::codepage;

namespace {
struct AnsiGuard {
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
  EXPECT_EQ(MultiByteToWString("abc\0def", 65001), L"abc");
  EXPECT_EQ(MultiByteToWString(nullptr, 65001), L"");
  EXPECT_EQ(MakeWString(nullptr), L"");
  EXPECT_EQ(CopyWString(L"x"), L"x");
}

TEST(TextHelpers, UpperAnsiCopyKeepsMultiByteCharacters) {
  {
    AnsiGuard ansi(936);
    EXPECT_EQ(UpperAnsiCopy(L"12p34"), "12P34");
    EXPECT_EQ(UpperAnsiCopy(L"乤a"), "\x81" "aA");
    EXPECT_EQ(UpperAnsiCopy(L"é"), "\xA8\xA6");  // GBK holds é but not É: kept as it is
  }
  AnsiGuard ansi(1252);
  EXPECT_EQ(UpperAnsiCopy(L"é电"), "\xC9?");
}

TEST(TextHelpers, NumbersToText) {
  EXPECT_EQ(UShortToWString(2052), L"2052");
  EXPECT_EQ(IntToWString(-17), L"-17");
  EXPECT_EQ(IntToWString(0), L"0");
  EXPECT_EQ(ULongToWString(4294967295u), L"4294967295");
}

/*
 * Feeds fixed inputs to small helpers: line wrapping, line-end conversion, text cutting, width
 * sharing, the clock, opening links and local datagrams. Many of them change the caller's string
 * or object in place, so the checks look at the argument afterwards as well as at the return
 * value. The last two tests go through the platform layer, one with a recording launcher installed
 * and one with a real receiver on the local port.
 */
#include "app/common_helpers.h"

#include <chrono>
#include <gtest/gtest.h>

#include "platform/localsock/localsock.h"
#include "platform/shell/shell.h"
#include "support/test_support.h"

TEST(WrapTextLines, HardWrapAtSixty) {
  const std::wstring letters60(60, L'a');
  std::vector<std::wstring> lines{L"old"};
  std::wstring text = letters60;
  WrapTextLines(text, lines);
  EXPECT_EQ(text, letters60);
  EXPECT_TRUE(lines.empty());

  text = letters60 + L"b";
  WrapTextLines(text, lines);
  EXPECT_EQ(lines, (std::vector<std::wstring>{letters60, L"b"}));
  EXPECT_EQ(text, letters60 + L"\r\nb");

  // A blank line stays as an empty entry, and 70 letters split into 60 and 10. The text is rebuilt
  // from the lines with CR LF between them.
  text = L"abcde\n\n" + std::wstring(70, L'x');
  WrapTextLines(text, lines);
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"abcde", L"", std::wstring(60, L'x'), std::wstring(10, L'x')}));
  EXPECT_EQ(text, L"abcde\r\n\r\n" + std::wstring(60, L'x') + L"\r\n" + std::wstring(10, L'x'));

  // A "\n" as the 60th character ends the line at 59; a "\r" is an ordinary character.
  text = std::wstring(59, L'y') + L"\n" + L"z\r" + std::wstring(5, L'w');
  WrapTextLines(text, lines);
  EXPECT_EQ(lines, (std::vector<std::wstring>{std::wstring(59, L'y'), L"z\r" + std::wstring(5, L'w')}));
}

TEST(LineEnds, ToLfAndToCrLf) {
  std::wstring text = L"a\r\nb\rc\nd";
  ToLf(text);
  EXPECT_EQ(text, L"a\nb\nc\nd");
  ToCrLf(text);
  EXPECT_EQ(text, L"a\r\nb\r\nc\r\nd");
  text = L"x\ry\r\n";
  ToCrLf(text);
  EXPECT_EQ(text, L"x\r\ny\r\n");
  std::wstring stored = L"1\r\n2\r";
  CStringToLf(stored);
  EXPECT_EQ(stored, L"1\n2\n");
  CStringToCrLf(stored);
  EXPECT_EQ(stored, L"1\r\n2\r\n");
  const std::wstring original = L"p\r\nq";
  EXPECT_EQ(CopyWStringToLf(original), L"p\nq");
  EXPECT_EQ(CopyToLf(original), L"p\nq");
  EXPECT_EQ(original, L"p\r\nq");
}

TEST(TruncateText, CountsLineEndsAsOneCharacter) {
  struct Case {
    std::wstring text;
    int limit;
    bool cut;
    std::wstring result;
  };
  // Limit 3 on "ab\r\ncd" keeps a, b and the line end, which counts once though it takes two
  // characters in the string. Limit 5 covers the whole text, yet a lone LF still comes back as CR
  // LF. Limit 0 cuts nothing.
  const Case cases[] = {
      {L"ab\r\ncd", 3, true, L"ab\r\n"},
      {L"ab\r\ncd", 5, false, L"ab\r\ncd"},
      {L"ab\ncd", 5, false, L"ab\r\ncd"},
      {L"abcdef", 0, false, L"abcdef"},
      {L"ab\ncd", -1, false, L"ab\ncd"},  // untouched
      {L"abcdef", 1, true, L"a"},
  };
  for (const auto& c : cases) {
    std::wstring text = c.text;
    EXPECT_EQ(TruncateText(text, c.limit), c.cut) << c.limit;
    EXPECT_EQ(text, c.result);
  }
}

TEST(CommonHelpers, NameWithNumber) {
  EXPECT_EQ(FormatNameWithNumber(L"Ann", L"0123"), L"Ann(0123)");
  EXPECT_EQ(FormatNameWithNumber(L"", L"0123"), L"0123");
}

TEST(CommonHelpers, SystemTimeCountsFrom1601) {
  using namespace std::chrono;
  const auto unixMs = [] {
    return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
  };
  // The call is bracketed by two clock readings, so the check needs no tolerance for slow runs.
  const uint64_t before = unixMs();
  const uint64_t now = GetSystemTimeMs();
  const uint64_t after = unixMs();
  EXPECT_GE(now, before + 11644473600000ull);
  EXPECT_LE(now, after + 11644473600000ull);
}

TEST(WidthAllotment, SharesOutTheTotal) {
  WidthAllotment width(500);
  // 500 * 1 / 4 = 125 lies within 80 to 200, so Take(400) finds only 375 left; total() does not
  // shrink.
  EXPECT_EQ(width.TakeShare(1, 4, 80, 200), 125u);
  EXPECT_EQ(width.Take(400), 375u);
  EXPECT_EQ(width.TakeRest(), 0u);
  EXPECT_EQ(width.total(), 500u);

  WidthAllotment clamp(500);
  EXPECT_EQ(clamp.TakeShare(1, 10, 80, UINT32_MAX), 80u) << "raised to the minimum";
  EXPECT_EQ(clamp.TakeShare(9, 10, 0, 100), 100u) << "lowered to the maximum";
  EXPECT_EQ(clamp.TakeShare(1, 0, 30, 100), 30u) << "no denominator: the minimum";
  // 500 - 80 - 100 - 30 = 290.
  EXPECT_EQ(clamp.TakeRest(), 290u);
  EXPECT_EQ(clamp.remaining(), 0u);
}

TEST(CommonHelpers, OpenWithShellGoesThroughTheShellLayer) {
  lindro::test::IsolatedFolders folders;
  std::vector<std::vector<std::string>> runs;
  auto previous = platform::shell::SetLauncher([&](const std::vector<std::string>& argv) {
    runs.push_back(argv);
    return platform::shell::LaunchResult{true, 0};
  });
  // A result above 32 means success. U+4F60 reaches the launcher as its UTF-8 bytes,
  // percent-encoded.
  EXPECT_GT(OpenWithShell(L"mailto:\u4F60@example.com"), 32);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0], (std::vector<std::string>{"xdg-open", "mailto:%E4%BD%A0@example.com"}));
  EXPECT_LE(OpenWithShell(L"about:blank"), 32);
  EXPECT_LE(OpenWithShell(L"C:\\Program Files\\x.exe"), 32);
  EXPECT_EQ(runs.size(), 1u);
  // The recording launcher refers to locals of this test, so it must not stay installed after it.
  platform::shell::SetLauncher(previous);
}

TEST(CommonHelpers, SendLocalDatagramReachesTheLocalEndpoint) {
  lindro::test::IsolatedFolders folders;
  SendLocalDatagram("\xD2\x04\x00\x00", 4, platform::localsock::kCommandPort);  // nobody listens: no error
  platform::localsock::DatagramReceiver receiver(platform::localsock::kCommandPort);
  // 1234 is 0x04D2, which a little-endian machine sends as D2 04 00 00.
  const int32_t handOver = 1234;
  SendLocalDatagram(&handOver, sizeof handOver, platform::localsock::kCommandPort);
  EXPECT_EQ(receiver.Receive(), std::string("\xD2\x04\x00\x00", 4));
}

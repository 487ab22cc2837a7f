#include "app/phone_text.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app/number_part.h"
#include "app/simple_ini_parser.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"

using Logic::Phone::NumberPart;
namespace cp = platform::codepage;

namespace {

struct AnsiGuard {
  unsigned old = cp::AnsiCodePage();
  explicit AnsiGuard(unsigned page) { cp::SetAnsiCodePage(page); }
  ~AnsiGuard() { cp::SetAnsiCodePage(old); }
};

NumberPartQueue Queue(std::initializer_list<NumberPart> parts, int32_t tag = 0) {
  NumberPartQueue q;
  for (const auto& p : parts) q.PushBack(p);
  q.set_tag(tag);
  return q;
}

std::vector<std::pair<int32_t, std::string>> Parts(const NumberPartQueue& q) {
  std::vector<std::pair<int32_t, std::string>> out;
  for (const auto& p : q.parts()) out.emplace_back(p.kind(), p.text());
  return out;
}

using PartList = std::vector<std::pair<int32_t, std::string>>;

}  // namespace

TEST(DialableChars, Sets) {
  struct Case {
    char c;
    bool extended;
    bool dialable;
  } cases[] = {{'p', false, true}, {'P', false, true}, {'f', false, false}, {'f', true, true},
               {'R', true, true},  {'#', false, true}, {'A', true, false}, {'\xB0', true, false},
               {'\0', true, false}};
  for (const auto& c : cases) EXPECT_EQ(IsDialableChar(c.c, c.extended), c.dialable) << c.c << c.extended;
  EXPECT_FALSE(IsDialableCharW(L'电'));
  EXPECT_FALSE(IsDialableCharW(L'r'));  // basic set only
  EXPECT_TRUE(IsDialableCharW(L'9'));
  EXPECT_EQ(GetDialableChars(true), L"0123456789*#pPfFrR");
}

TEST(DialableChars, CallableNumbers) {
  for (const char* n : {"p", "P123", "o", "Out", "e", "E", ""}) EXPECT_FALSE(IsCallableNumber(n)) << n;
  for (const char* n : {"0755", "*99#", "13800000000"}) EXPECT_TRUE(IsCallableNumber(n)) << n;
}

TEST(UpperAnsi, AssignAndFixedFields) {
  AnsiGuard ansi(936);
  std::string s;
  AssignUpperAnsi(s, L"12p34");
  EXPECT_EQ(s, "12P34");
  AssignUpperAnsiCStr(s, L"ab");
  EXPECT_EQ(s, "AB");
  AssignUpperAnsiCStr(s, nullptr);
  EXPECT_EQ(s, "");
  EXPECT_EQ(UpperAnsiCopyOfAnsi("\x81" "ab"), "\x81" "aB");  // GBK trail byte untouched

  char field[6];
  std::string text = "abcdefgh";
  ExchangeFixedTextA(text, field, sizeof field, 0);
  EXPECT_EQ(std::string(field, 6), "abcdef");  // exactly width: no terminator
  std::string back;
  ExchangeFixedTextA(back, field, sizeof field, 1);
  EXPECT_EQ(back, "ABCDEF");

  std::wstring wide = L"电话号";  // 6 bytes in GBK; a 5-byte field keeps two whole characters
  char narrowField[5];
  ExchangeFixedTextW(wide, narrowField, sizeof narrowField, 0);
  EXPECT_EQ(std::string(narrowField, 5), std::string("\xB5\xE7\xBB\xB0\0", 5));
  std::wstring wideBack;
  ExchangeFixedTextW(wideBack, narrowField, sizeof narrowField, 1);
  EXPECT_EQ(wideBack, L"电话");
}

TEST(FeatureSounds, Kinds) {
  for (int k = 0; k <= 6; ++k) {
    EXPECT_EQ(IsSoundCardFeatureSound(k), k == 1 || k == 5) << k;
    EXPECT_EQ(IsDeviceOutputFeatureSound(k), k >= 2 && k <= 4) << k;
  }
}

TEST(NumberPartQueue, AppendRules) {
  NumberPartQueue q = Queue({NumberPart(1, "9"), NumberPart(5, "0755")});
  q.Append(Queue({NumberPart(5, "123")}));
  EXPECT_EQ(Parts(q), (PartList{{1, "9"}, {5, "0755123"}}));

  q.Append(Queue({NumberPart(0, "")}, 7));
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.tag(), 0);

  q = Queue({NumberPart(1, "9"), NumberPart(5, "1")}, 3);
  q.Append(Queue({NumberPart(8, ""), NumberPart(5, "1")}));
  EXPECT_EQ(Parts(q), (PartList{{8, ""}, {5, "1"}}));

  // The flash clears the tag taken from the source.
  q = Queue({NumberPart(1, "9")});
  q.Append(Queue({NumberPart(8, ""), NumberPart(5, "2")}, 42));
  EXPECT_EQ(q.tag(), 0);

  // An empty queue takes the source's tag even when it is 0; a zero tag does not replace one.
  q = Queue({}, 0);
  q.Append(Queue({NumberPart(5, "1")}, 9));
  EXPECT_EQ(q.tag(), 9);
  q.Append(Queue({NumberPart(6, "p2")}, 0));
  EXPECT_EQ(q.tag(), 9);
  EXPECT_EQ(q.ToString(), "1P2");
}

// Queued behind the PC's own number, keys and a number sent into its call stay apart from it:
// the end of the PC's number and its tag follow it through merging, a flash and the Dialer
// taking parts off the front.
TEST(NumberPartQueue, KeepsWhereThePcsNumberEnds) {
  NumberPartQueue pc = Queue({NumberPart(1, "9"), NumberPart(5, "2899855")}, 2);
  pc.set_pcNumber(true);
  EXPECT_EQ(pc.pcNumberEnd(), 8u);

  NumberPartQueue q;
  q.Append(pc);
  q.Append(Queue({NumberPart(5, "12")}));
  q.Append(Queue({NumberPart(6, "62346166")}, 3));
  EXPECT_EQ(q.ToString(), "928998551262346166");
  EXPECT_EQ(q.pcNumberEnd(), 10u);
  EXPECT_EQ(q.tag(), 2);
  // Keys behind a number sent into the call are not typed right behind the PC's number.
  q.Append(Queue({NumberPart(5, "3")}));
  EXPECT_EQ(q.pcNumberEnd(), 10u);

  // Another PC number queued behind it merges with its digits but is no part of it.
  NumberPartQueue twoNumbers = Queue({NumberPart(5, "82463586")});
  twoNumbers.set_pcNumber(true);
  NumberPartQueue second = Queue({NumberPart(5, "42124466")}, 2);
  second.set_pcNumber(true);
  twoNumbers.Append(second);
  EXPECT_EQ(twoNumbers.ToString(), "8246358642124466");
  EXPECT_EQ(twoNumbers.pcNumberEnd(), 8u);
  EXPECT_EQ(twoNumbers.tag(), 0);

  // Keys typed by hand first begin it.
  NumberPartQueue keysFirst = Queue({NumberPart(5, "5")});
  keysFirst.Append(pc);
  EXPECT_EQ(keysFirst.pcNumberEnd(), 9u);
  EXPECT_EQ(keysFirst.tag(), 2);

  // Behind a flash the whole of the source counts from the flash.
  NumberPartQueue flashed = Queue({NumberPart(5, "1")});
  flashed.set_pcNumber(true);
  NumberPartQueue afterFlash = Queue({NumberPart(8, ""), NumberPart(1, "9"), NumberPart(5, "77")}, 4);
  afterFlash.set_pcNumber(true);
  flashed.Append(afterFlash);
  flashed.Append(Queue({NumberPart(6, "55")}, 5));
  EXPECT_EQ(flashed.pcNumberEnd(), 3u);
  EXPECT_EQ(flashed.PopFront().kind(), NumberPart::Flash);
  EXPECT_EQ(flashed.pcNumberEnd(), 3u);
  EXPECT_EQ(flashed.PopFront().text(), "9");
  EXPECT_EQ(flashed.pcNumberEnd(), 2u);
  EXPECT_TRUE(flashed.pcNumber());
  EXPECT_EQ(flashed.PopFront().text(), "77");
  // What is left was sent behind it.
  EXPECT_FALSE(flashed.pcNumber());
  EXPECT_EQ(flashed.pcNumberEnd(), 0u);

  // A queue with no number of the PC's marks none.
  NumberPartQueue plain = Queue({NumberPart(5, "1")});
  plain.Append(Queue({NumberPart(6, "2")}));
  EXPECT_EQ(plain.pcNumberEnd(), 0u);
}

TEST(NumberPartQueue, PopFrontClearsTagWhenEmpty) {
  NumberPartQueue q = Queue({NumberPart(5, "12p"), NumberPart(7, "r8")}, 5);
  EXPECT_EQ(q.PopFront().text(), "12P");
  EXPECT_EQ(q.tag(), 5);
  EXPECT_EQ(q.PopFront().text(), "R8");
  EXPECT_EQ(q.tag(), 0);
  EXPECT_EQ(q.PopFront().kind(), NumberPart::Clear);
  EXPECT_EQ(NumberPartQueue::MakeSingle(NumberPart(2, "17951")).size(), 1u);
}

namespace {

struct Recorder : SimpleIniParser {
  std::vector<std::wstring> calls;
  int stopAt = -1;
  int OnSectionEnd() override {
    calls.push_back(L"end:" + section_);
    return 0;
  }
  int OnKeyValue(const std::wstring& key, const std::wstring& value) override {
    calls.push_back(section_ + L"|" + key + L"|" + value);
    return static_cast<int>(calls.size()) == stopAt ? 7 : 0;
  }
};

}  // namespace

TEST(SimpleIniParser, ReadsSectionsAndKeys) {
  lindro::test::TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::wstring> calls;
  } cases[] = {
      {"plain", "[A]\r\nname=a=b\r\n k = v \r\n\r\nno sign\r\n[B]\r\nx=1\r\n",
       {L"A|name|a=b", L"A| k | v ", L"end:A", L"B|x|1", L"end:B"}},
      {"last line without break", "[A]\nx=1\ny=2", {L"A|x|1", L"A|y|2", L"end:A"}},
      {"byte-order mark", "\xEF\xBB\xBF[S]\r\nk=\xE7\x94\xB5\r\n", {L"S|k|电", L"end:S"}},
      {"keys before any section", "k=v\r\n[]\r\n", {L"|k|v", L"end:"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = dir / c.name;
    lindro::test::WriteFileBytes(path, c.bytes);
    Recorder r;
    EXPECT_EQ(r.ParseFile(path), 0);
    EXPECT_EQ(r.calls, c.calls);
  }
}

TEST(SimpleIniParser, StopsOnHandlerResultAndMissingFile) {
  lindro::test::TempDir dir;
  lindro::test::WriteFileBytes(dir / "f", "[A]\r\na=1\r\nb=2\r\nc=3\r\n");
  Recorder r;
  r.stopAt = 2;
  EXPECT_EQ(r.ParseFile(dir / "f"), 7);
  EXPECT_EQ(r.calls.size(), 2u);
  Recorder missing;
  EXPECT_EQ(missing.ParseFile(dir / "none"), -1);
}

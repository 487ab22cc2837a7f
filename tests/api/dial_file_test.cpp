#include "api/dial_file.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <optional>
#include <string>

#include "support/test_support.h"

using lindro::api::CardText;
using lindro::api::DialCardText;
using lindro::api::FromCallerLocale;
using lindro::api::kUtf8Mark;
using lindro::api::NumberText;
using lindro::api::StartCardText;
using lindro::api::WithoutControls;
using lindro::test::TempDir;

namespace {

// What a vCard reader makes of the file: the N value and every TEL with its parameters.
std::string ReadWithVobject(const std::string& card, const std::string& encoding = "latin-1") {
  TempDir dir;
  lindro::test::WriteFileBytes(dir / "card.vcf", card);
  const char* script = R"(
import sys, vobject
card = vobject.readOne(open(sys.argv[1], encoding=sys.argv[2], newline='').read())
print('N=' + ascii((card.n.value.family, card.n.value.given)))
for tel in card.contents.get('tel', []):
    print('TEL=' + tel.value + ' ' + ','.join(sorted(tel.params.get('TYPE', []) + list(tel.singletonparams))))
)";
  std::string output;
  int status = lindro::test::RunProcess({lindro::test::Python3(), "-c", script, (dir / "card.vcf").string(), encoding}, &output);
  return status == 0 ? output : "python failed: " + std::to_string(status) + "\n" + output;
}

TEST(DialCard, HoldsTheStartAndDialTextsWithCrLf) {
  EXPECT_EQ(StartCardText(), "BEGIN:VCARD\r\nVERSION:2.1\r\nN:;0\r\nTEL;WORK;VOICE:0\r\nEND:VCARD\r\n");
  EXPECT_EQ(DialCardText("Bob", "0123456789"),
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:;Bob\r\nTEL;WORK;VOICE:0123456789\r\nEND:VCARD\r\n");
  EXPECT_EQ(DialCardText("", "123"), "BEGIN:VCARD\r\nVERSION:2.1\r\nN:;\r\nTEL;WORK;VOICE:123\r\nEND:VCARD\r\n");
}

TEST(DialCard, AVcardReaderSeesTheNameAndOneNumber) {
  EXPECT_EQ(ReadWithVobject(*DialCardText("Bob", "0123456789")), "N=('', 'Bob')\nTEL=0123456789 VOICE,WORK\n");
  EXPECT_EQ(ReadWithVobject(*DialCardText("", "123")), "N=('', '')\nTEL=123 VOICE,WORK\n");
  EXPECT_EQ(ReadWithVobject(StartCardText()), "N=('', '0')\nTEL=0 VOICE,WORK\n");
}

TEST(DialCard, ALineBreakCannotAddALine) {
  std::string card = *DialCardText("Bob\r\nTEL;WORK;VOICE:999\r\nX", "123");
  EXPECT_EQ(card, "BEGIN:VCARD\r\nVERSION:2.1\r\nN:;BobTEL;WORK;VOICE:999X\r\nTEL;WORK;VOICE:123\r\nEND:VCARD\r\n");
  // The name's semicolons split it into name parts, but it stays on its line: one number.
  EXPECT_EQ(ReadWithVobject(card), "N=('', 'BobTEL')\nTEL=123 VOICE,WORK\n");
  EXPECT_EQ(WithoutControls(std::wstring(L"a\u2028b\u2029c\u0085d\ne\tf")), L"abcdef");
  // Bytes of a multi-byte character are never taken for control characters.
  EXPECT_EQ(WithoutControls(std::string("\xd5\xc5\xc8\xfd")), "\xd5\xc5\xc8\xfd");
}

// A number with a control character is refused whole, as the program refuses it: dropping the
// character would dial another number.
TEST(DialCard, ANumberWithAControlCharacterIsRefused) {
  for (const std::wstring number : {L"12\n3", L"555\x1b[2J", L"555\a", L"1\x7f", L"1\u009b2"})
    EXPECT_FALSE(DialCardText("Bob", NumberText(number))) << NumberText(number);
  EXPECT_TRUE(DialCardText("Bob", NumberText(L"+86 (10) 1234-5678P99")));
}

// A number read with fgets or a line reader ends in its line end: the line end is not part of the
// number, so any run of CR and LF at its end is dropped; only what stays is checked.
TEST(DialCard, ALineEndAfterTheNumberIsDropped) {
  const std::string dial555 = "BEGIN:VCARD\r\nVERSION:2.1\r\nN:;Bob\r\nTEL;WORK;VOICE:555\r\nEND:VCARD\r\n";
  struct Case {
    std::wstring number;
    std::optional<std::string> card;
  } cases[] = {
      {L"555\n", dial555},
      {L"555\r\n", dial555},
      {L"555\r", dial555},
      {L"555\n\r\n\r\n", dial555},
      {L"555 \n", "BEGIN:VCARD\r\nVERSION:2.1\r\nN:;Bob\r\nTEL;WORK;VOICE:555 \r\nEND:VCARD\r\n"},
      // Inside the number a line end is still a control character.
      {L"5\n55\n", std::nullopt},
      {L"555\n ", std::nullopt},
      {L"555\t\n", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DialCardText("Bob", NumberText(c.number)), c.card) << NumberText(c.number);
  // The length limit counts the number without its line end.
  EXPECT_TRUE(DialCardText("", std::string(83, '1') + "\r\n"));
}

TEST(DialCard, KeepsEachLineWithinWhatTheProgramReads) {
  // The program reads lines of at most 99 bytes ("\r" included) and stops at a longer one.
  std::string number(83, '1');
  std::string card = *DialCardText(std::string(2000, 'n'), number);
  EXPECT_NE(card.find("\r\nN:;" + std::string(95, 'n') + "\r\nTEL;WORK;VOICE:" + number + "\r\nEND:VCARD\r\n"),
            std::string::npos);
  EXPECT_FALSE(DialCardText("", std::string(84, '1')));

  // A name is cut at a whole UTF-8 character, after the UTF-8 mark.
  std::string chinese;
  for (int i = 0; i < 400; ++i) chinese += "\xe5\xbc\xa0";  // U+5F20
  card = *DialCardText(chinese, "1");
  ASSERT_EQ(card.substr(0, 3), kUtf8Mark);
  std::size_t nameLength = card.find("\r\nTEL") - card.find("N:;") - 3;
  EXPECT_EQ(nameLength, 93u);  // two bytes short of the room: never part of a character
}

// A card that is not plain ASCII is UTF-8 with the UTF-8 mark, whatever code page the program
// reading it uses; a vCard reader sees the name.
TEST(DialCard, ChineseNameIsUtf8WithTheMark) {
  std::string card = *DialCardText(CardText(L"\u5f20\u4e09\n"), CardText(L"123"));
  EXPECT_EQ(card, "\xef\xbb\xbf" "BEGIN:VCARD\r\nVERSION:2.1\r\nN:;\xe5\xbc\xa0\xe4\xb8\x89\r\nTEL;WORK;VOICE:123\r\n"
                  "END:VCARD\r\n");
  EXPECT_EQ(ReadWithVobject(card, "utf-8-sig"), "N=('', '\\u5f20\\u4e09')\nTEL=123 VOICE,WORK\n");
  EXPECT_EQ(card.find('?'), std::string::npos);
}

// The narrow build's text is in the caller's locale charset.
TEST(DialCard, CallersTextInItsLocaleCharset) {
  struct Case {
    const char* locale;
    std::string text;
    std::wstring wide;
  } cases[] = {
      {"C.UTF-8", "\xe5\xbc\xa0\xe4\xb8\x89", L"\u5f20\u4e09"},
      {"C.UTF-8", "a\xff" "b\xe5\xbc", L"a\ufffdb\ufffd\ufffd"},  // no character, cut short
      // The plain C locale names no charset beyond ASCII: its callers' bytes are taken as UTF-8.
      {"C", "\xe5\xbc\xa0x", L"\u5f20x"},
  };
  for (const auto& c : cases) {
    locale_t locale = newlocale(LC_CTYPE_MASK, c.locale, nullptr);
    ASSERT_NE(locale, nullptr) << c.locale;
    locale_t old = uselocale(locale);
    std::wstring wide = FromCallerLocale(c.text);
    uselocale(old);
    freelocale(locale);
    EXPECT_EQ(wide, c.wide) << c.locale;
  }
}

}  // namespace

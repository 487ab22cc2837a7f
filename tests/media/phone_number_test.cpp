// Taking numbers apart, dial parts, comparable and stored forms, prefixes and the user's codes.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/number_part.h"
#include "app/text.h"
#include "media/phone_number.h"
#include "number_fakes.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"

using lindro::test::FakeAreaLocator;
using lindro::test::FakeNumberSettings;
using lindro::test::MakeNumberService;
using lindro::test::Parts;
using lindro::test::PartsOf;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {


// The user in Beijing (0086, 010) behind a switchboard (outside line "9") with IP dialling
// ("17951"); the tables know the nation 1 and the area 21 of 86.
class NumberServiceTest : public ::testing::Test {
 protected:
  // The two tables have to be on disk before the service is made, since it reads them in its
  // construction. The nation code and the outside line prefix are not set here and come from the
  // defaults of FakeNumberSettings. The service goes on reading settings_, so a test may change a
  // field later; for the local and nation codes it must also call changed().
  void SetUp() override {
    WriteFileBytes(folder_ / "nation.map", "1=USA\r\n44=UK\r\n86=China\r\n");
    WriteFileBytes(folder_ / "area.map", "[86]\r\n21=Shanghai\r\n755=Shenzhen\r\n");
    settings_.localCode = "010";
    settings_.outsideLineDial = true;
    settings_.ipDial = true;
    settings_.ipDialCode = "17951";
    service_ = MakeNumberService(settings_, &locator_, folder_ / "nation.map", folder_ / "area.map");
  }

  PhoneNumberInfo Parse(const std::string& number, int32_t tag = 0) { return PhoneNumberInfo(*service_, number, tag); }
  // Runs the parse and the dial step together and returns the queue as pairs of part type and
  // text, which can be compared with a literal list.
  Parts DialParts(const std::string& number) {
    NumberPartQueue queue;
    Parse(number).GetDialParts(queue);
    return PartsOf(queue);
  }

  // The service works with the settings and the locator, so it is declared last and destroyed
  // first.
  TempDir folder_;
  FakeNumberSettings settings_;
  FakeAreaLocator locator_;
  std::unique_ptr<CPhoneNumberAX> service_;
};

struct ParseCase {
  std::string number;
  PhoneNumberKind kind;
  std::string nation, area, local;
  bool trunkZero;
  bool isLocal;
  // The number in each pair is the part type, as the table shows: 1 outside line, 2 IP code, 3
  // nation, 4 area, 5 digits to dial, 6 pause, 7 extension, 8 flash.
  Parts parts;
  std::string comparable;  // NormalizeNumber; not checked when empty
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.number; }

// The fixture already derives from Test, so the parameter comes in through WithParamInterface
// instead of TestWithParam.
class ParseTable : public NumberServiceTest, public ::testing::WithParamInterface<ParseCase> {};

// The locality decides the dial parts. "01012345678" has the user's own area, so the area is left
// out and just "9" goes in front; "02112345678" has another one and becomes "9", "17951", "021",
// "12345678".
TEST_P(ParseTable, PartsLocalityAndComparableForm) {
  const ParseCase& c = GetParam();
  PhoneNumberInfo info = Parse(c.number);
  EXPECT_EQ(info.kind, c.kind);
  EXPECT_EQ(info.nationPart, c.nation);
  EXPECT_EQ(info.areaPart, c.area);
  EXPECT_EQ(info.localPart, c.local);
  EXPECT_EQ(info.mobileTrunkZero, c.trunkZero);
  EXPECT_EQ(info.givenNumber, c.number);
  EXPECT_EQ(info.IsLocalCall(), c.isLocal);
  EXPECT_EQ(DialParts(c.number), c.parts);
  if (!c.comparable.empty()) {
    EXPECT_EQ(service_->NormalizeNumber(c.number), c.comparable);
  }
}

using K = PhoneNumberKind;
// Some rows show rules that are easy to break. A leading "+" is read as "00". In "013912345678"
// the zero is kept as a part of its own and makes the call non-local, while the same number
// without it is local. "0075512345678" stays whole because no nation in the table fits the digits
// after "00". A star is dialled ahead of the outside line, and an internal number such as "801"
// gets no prefix at all.
INSTANTIATE_TEST_SUITE_P(
    Examples, ParseTable,
    ::testing::Values(
        ParseCase{"801", K::Internal, "", "", "801", false, true, {{5, "801"}}, "801"},
        ParseCase{"12345678", K::Unresolved, "", "", "12345678", false, true, {{1, "9"}, {5, "12345678"}},
                  "008601012345678"},
        ParseCase{"01012345678", K::AreaCoded, "", "010", "12345678", false, true, {{1, "9"}, {5, "12345678"}},
                  "008601012345678"},
        ParseCase{"02112345678", K::AreaCoded, "", "021", "12345678", false, false,
                  {{1, "9"}, {2, "17951"}, {4, "021"}, {5, "12345678"}}, "008602112345678"},
        ParseCase{"13912345678", K::Mobile, "", "", "13912345678", false, true, {{1, "9"}, {5, "13912345678"}},
                  "008613912345678"},
        ParseCase{"013912345678", K::Mobile, "", "", "13912345678", true, false,
                  {{1, "9"}, {2, "17951"}, {5, "0"}, {5, "13912345678"}}, "0086013912345678"},
        ParseCase{"+12125551234", K::Unresolved, "001", "", "2125551234", false, false,
                  {{1, "9"}, {2, "17951"}, {3, "001"}, {5, "2125551234"}}, "0012125551234"},
        ParseCase{"0012125551234", K::Unresolved, "001", "", "2125551234", false, false,
                  {{1, "9"}, {2, "17951"}, {3, "001"}, {5, "2125551234"}}, "0012125551234"},
        ParseCase{"008613912345678", K::Mobile, "0086", "", "13912345678", false, true,
                  {{1, "9"}, {5, "13912345678"}}, "008613912345678"},
        ParseCase{"F01012345678R123", K::AreaCoded, "", "010", "12345678", false, true,
                  {{8, ""}, {1, "9"}, {5, "12345678"}, {7, "123"}}, ""},
        ParseCase{"01012345678P123", K::AreaCoded, "", "010", "12345678", false, true,
                  {{1, "9"}, {5, "12345678"}, {6, "P123"}}, "008601012345678P123"},
        ParseCase{"*02112345678", K::AreaCoded, "", "021", "12345678", false, false,
                  {{5, "*"}, {1, "9"}, {2, "17951"}, {4, "021"}, {5, "12345678"}}, ""},
        ParseCase{"0075512345678", K::Unresolved, "", "", "0075512345678", false, false,
                  {{1, "9"}, {2, "17951"}, {5, "0075512345678"}}, "0075512345678"}));

// The pause part keeps its letter and the extension part loses it: "p1r2" gives "P1" and "2". Only
// the parts are upper-cased.
TEST_F(NumberServiceTest, PartsAreUpperCaseAndTheGivenNumberIsKept) {
  PhoneNumberInfo info = Parse("f02112345678p1r2");
  EXPECT_TRUE(info.flash);
  EXPECT_EQ(info.pausePart, "P1");
  EXPECT_EQ(info.extensionPart, "2");
  EXPECT_EQ(info.givenNumber, "f02112345678p1r2");
  // The extension is cut first, so a "P" after the "R" belongs to the extension.
  PhoneNumberInfo later = Parse("02112345678R1P2");
  EXPECT_EQ(later.extensionPart, "1P2");
  EXPECT_EQ(later.pausePart, "");
}

// A zero tag means there is nothing to hand over, so the 5 already in the queue survives the first
// call and the 9 of the second replaces it. Each call adds two parts, the outside line and the
// local number, which makes four.
TEST_F(NumberServiceTest, TheQueueTakesTheTagOnlyWhenItIsNotZero) {
  NumberPartQueue queue;
  queue.set_tag(5);
  Parse("01012345678", 0).GetDialParts(queue);
  EXPECT_EQ(queue.tag(), 5);
  Parse("01012345678", 9).GetDialParts(queue);
  EXPECT_EQ(queue.tag(), 9);
  EXPECT_EQ(queue.size(), 4u);  // appended, never merged
}

// A prefix needs both its switch and a text. The first half leaves the switches on and empties the
// texts, the second half does the reverse. Neither calls changed(), because these settings are
// read when a number is dialled.
TEST_F(NumberServiceTest, NoPrefixIsDialledWhenItsSettingIsEmptyOrOff) {
  settings_.outsideLinePrefix.clear();
  settings_.ipDialCode.clear();
  EXPECT_EQ(DialParts("02112345678"), (Parts{{4, "021"}, {5, "12345678"}}));
  settings_.outsideLinePrefix = "9";
  settings_.ipDialCode = "17951";
  settings_.outsideLineDial = false;
  settings_.ipDial = false;
  EXPECT_EQ(DialParts("02112345678"), (Parts{{4, "021"}, {5, "12345678"}}));
}

// The limit is inclusive. With an inside length of 4, "5555" is internal and keeps its form, while
// "55555" is an outside number and becomes "008601055555". The strip check guards an internal
// number that happens to begin with the outside line digit: "9111" must not lose its 9.
TEST_F(NumberServiceTest, InternalNumbersEndAtTheInsideLength) {
  for (uint32_t length : {3u, 4u, 6u}) {
    settings_.insideLength = length;
    const std::string atLimit(length, '5'), oneMore(length + 1, '5');
    EXPECT_EQ(Parse(atLimit).kind, PhoneNumberKind::Internal) << length;
    EXPECT_EQ(Parse(oneMore).kind, PhoneNumberKind::Unresolved) << length;
    EXPECT_EQ(DialParts(atLimit), (Parts{{5, atLimit}}));
    // Internal numbers come back as they are, separators aside.
    EXPECT_EQ(service_->NormalizeNumber(atLimit), atLimit);
    EXPECT_EQ(service_->NormalizeNumber(oneMore), "0086010" + oneMore);
    EXPECT_EQ(service_->StripDialPrefixes("9" + std::string(length - 1, '1')), "9" + std::string(length - 1, '1'));
  }
  settings_.insideLength = 4;
  EXPECT_EQ(service_->NormalizeNumber("80p1"), "80p1");  // not upper-cased
  EXPECT_EQ(service_->NormalizeNumber(""), "");
  // The star and the pause are not counted.
  EXPECT_EQ(Parse("*1234P5").kind, PhoneNumberKind::Internal);
}

// The bare "12345678" belongs to the first group because the user's nation and area are filled in.
// The area zero is added after "0086 10" and not doubled after "0086 010".
TEST_F(NumberServiceTest, EverySpellingOfOneNumberComparesEqual) {
  const std::vector<std::vector<std::string>> spellings = {
      {"+86 10 1234 5678", "0086 10 12345678", "010-12345678", "01012345678", "(010) 1234.5678", "00861012345678",
       "0086 010 12345678", "12345678", "1234 5678"},
      {"+86 21 1234 5678", "021 1234 5678", "0086-21-12345678", "02112345678"},
      {"+86 139 1234 5678", "139-1234-5678", "008613912345678", "13912345678"},
      {"+1 212-555-1234", "001 212 555 1234", "0012125551234"},
  };
  for (const auto& group : spellings) {
    const std::string expected = service_->NormalizeNumber(group.back());
    for (const auto& spelling : group) EXPECT_EQ(service_->NormalizeNumber(spelling), expected) << spelling;
  }
  // The loop compares the spellings just with each other; this line fixes the form itself as 0086,
  // 010 and the local number.
  EXPECT_EQ(service_->NormalizeNumber("+86 10 1234 5678"), "008601012345678");
}

// The third argument asks for the zero before a mobile number to be dropped, with or without a
// nation code in front. When it is false the result is the one NormalizeNumber gives in the table
// above, so the two spellings stay different.
TEST_F(NumberServiceTest, MobileTrunkZeroIsDroppedOnlyWhenAsked) {
  EXPECT_EQ(service_->NormalizeNumberEx("013912345678", 0, true), "008613912345678");
  EXPECT_EQ(service_->NormalizeNumberEx("013912345678", 0, false), "0086013912345678");
  EXPECT_EQ(service_->NormalizeNumberEx("13912345678", 0, true), "008613912345678");
  EXPECT_EQ(service_->NormalizeNumberEx("0086013912345678", 0, true), "008613912345678");
  // The tag has no effect on the form.
  EXPECT_EQ(service_->NormalizeNumberEx("02112345678", 77, true), service_->NormalizeNumber("02112345678"));
}

// Follows a number from the entry field to a comparison: the stored form need not be the
// comparable one, but normalising it has to give the form of the caller's number. "86 10 1234
// 5678" has no "+" or "00" and is recognised by the user's own nation code.
TEST_F(NumberServiceTest, StoredNumbersCompareEqualToTheCallersNumber) {
  for (const wchar_t* entered : {L"+86 10 1234 5678", L"010-1234-5678", L"(010) 12345678", L"86 10 1234 5678"}) {
    std::wstring stored;
    service_->CanonicalizeNumber(entered, stored);
    EXPECT_EQ(service_->NormalizeNumber(WStringToMultiByte(stored, 0)), "008601012345678")
        << WStringToMultiByte(entered, 65001) << " stored as " << WStringToMultiByte(stored, 65001);
  }
}

// The outside line comes off first, then the IP code, and the pauses around them go too. The order
// shows when a switch is off: without outside line dialling the number begins with "9" and not
// with "17951", so nothing is removed; without IP dialling just the "9" goes.
TEST_F(NumberServiceTest, StripDialPrefixes) {
  EXPECT_EQ(service_->StripDialPrefixes("9179510215551234"), "0215551234");
  EXPECT_EQ(service_->StripDialPrefixes("9123"), "9123");
  EXPECT_EQ(service_->StripDialPrefixes("p9p12345678"), "12345678");
  EXPECT_EQ(service_->StripDialPrefixes("17951P0215551234"), "0215551234");
  settings_.outsideLineDial = false;
  EXPECT_EQ(service_->StripDialPrefixes("9179510215551234"), "9179510215551234");
  settings_.ipDial = false;
  settings_.outsideLineDial = true;
  EXPECT_EQ(service_->StripDialPrefixes("9179510215551234"), "179510215551234");
}

// An empty setting removes nothing, and the comparison ignores case. A number equal to the prefix
// becomes empty, so callers have to expect an empty result.
TEST_F(NumberServiceTest, StripVirtualNumberPrefix) {
  EXPECT_EQ(service_->StripVirtualNumberPrefix("888813912345678"), "888813912345678");
  settings_.virtualNumber = "8888";
  EXPECT_EQ(service_->StripVirtualNumberPrefix("888813912345678"), "13912345678");
  EXPECT_EQ(service_->StripVirtualNumberPrefix("8889"), "8889");
  EXPECT_EQ(service_->StripVirtualNumberPrefix("8888"), "");  // no length condition
  settings_.virtualNumber = "AB";
  EXPECT_EQ(service_->StripVirtualNumberPrefix("ab123"), "123");
}

// Nine digits are the least that make a number beginning with "86" international: "861234567p12"
// gets its "00" and "86123456p12" does not. Digits after the pause are not counted. The pause
// letter is upper-cased in these two rows but left as it is in "010p123".
TEST_F(NumberServiceTest, CanonicalizeNumber) {
  const std::vector<std::pair<std::wstring, std::wstring>> cases = {
      {L"8613912345678", L"008613912345678"},
      {L"+8613912345678", L"008613912345678"},
      {L"0086013912345678", L"008613912345678"},
      {L"13912345678", L"13912345678"},
      {L"86123", L"86123"},
      {L"86123456p12", L"86123456P12"},  // eight digits before the pause: not an international number
      {L"861234567p12", L"00861234567P12"},
      {L"+1 (212) 555-1234", L"0012125551234"},
      // Separators are removed, not taken as the end of the number.
      {L"(010) 1234", L"0101234"},
      {L"+86 139 1234 5678", L"008613912345678"},
      {L"\t010\t1234 5678 ", L"01012345678"},
      // "/", "\" and line breaks separate two numbers in one field.
      {L"010-1234-5678/13912345678", L"01012345678"},
      {L"01012345678\\13912345678", L"01012345678"},
      {L"0101234\r\n139", L"0101234"},
      {L"0101234\n139", L"0101234"},
      {L"010p123", L"010p123"},
      {L"tel: 010 1234 \x4e2d", L"0101234"},
      {L"1+2", L"12"},  // "+" only in front
  };
  for (const auto& [entered, stored] : cases) {
    // The old text shows that the result is replaced and not appended to.
    std::wstring result = L"old";
    service_->CanonicalizeNumber(entered.c_str(), result);
    EXPECT_EQ(result, stored) << WStringToMultiByte(entered, 65001);
  }
  std::wstring result = L"old";
  // A null entry leaves the output untouched, while an entry without a usable digit clears it.
  service_->CanonicalizeNumber(nullptr, result);
  EXPECT_EQ(result, L"old");
  service_->CanonicalizeNumber(L"n/a", result);
  EXPECT_EQ(result, L"");
}

// Zeros and "+" in front are removed first, then one zero is put before the area and two before
// the nation. So "0010" becomes "10" and then "010", and "+0086" becomes "0086". If no digit is
// left, the code is empty and not a bare "0" or "00".
TEST_F(NumberServiceTest, CodesAreNormalisedFromTheSettingsOnEveryChange) {
  struct Case {
    std::string local, nation, area, nationCode;
  };
  for (const Case& c : std::vector<Case>{{"010", "0086", "010", "0086"},
                                          {"10", "86", "010", "0086"},
                                          {"0010", "+86", "010", "0086"},
                                          {"755", "+0086", "0755", "0086"},
                                          {"", "", "", ""},
                                          {"0", "00", "", ""},
                                          {"0", "+", "", ""}}) {
    settings_.localCode = c.local;
    settings_.nationCode = c.nation;
    // The normalised codes are renewed by this signal; without it the service would keep those of
    // the previous case.
    settings_.changed();
    EXPECT_EQ(service_->GetLocalAreaCode(), c.area) << c.local;
    EXPECT_EQ(service_->GetLocalNationCode(), c.nationCode) << c.nation;
  }
}

// A parsed number carries "010" and "0086", so comparing with the raw settings "10" and "86" would
// make every one of the user's own calls non-local.
TEST_F(NumberServiceTest, TheLocalCallTestComparesNormalisedCodes) {
  settings_.localCode = "10";
  settings_.nationCode = "86";
  settings_.changed();
  EXPECT_TRUE(Parse("01012345678").IsLocalCall());
  EXPECT_TRUE(Parse("008613912345678").IsLocalCall());
  EXPECT_EQ(DialParts("01012345678"), (Parts{{1, "9"}, {5, "12345678"}}));
  EXPECT_FALSE(Parse("02112345678").IsLocalCall());
}

// With no nation in force the mobile form is not recognised, and "8613912345678" gets no "00",
// because that step looks for the user's own nation code.
TEST_F(NumberServiceTest, EmptyCodesAddNothing) {
  settings_.localCode.clear();
  settings_.nationCode.clear();
  settings_.changed();
  EXPECT_EQ(service_->NormalizeNumber("12345678"), "12345678");
  EXPECT_EQ(Parse("13912345678").kind, PhoneNumberKind::Unresolved);  // no nation in force
  std::wstring stored;
  service_->CanonicalizeNumber(L"8613912345678", stored);
  EXPECT_EQ(stored, L"8613912345678");
}

// The signal renews the codes but does not go back to the files: 21 is still known as an area
// after its table was deleted.
TEST_F(NumberServiceTest, TheTablesAreReadOnlyAtConstruction) {
  std::filesystem::remove(folder_ / "area.map");
  settings_.changed();
  EXPECT_EQ(Parse("02112345678").areaPart, "021");
  EXPECT_EQ(service_->CharacterMap().at(L'('), L' ');
  EXPECT_EQ(service_->CharacterMap().at(L')'), L' ');
}

// The code page is global to the process, so it is saved and put back for the tests that follow.
// The literal is split after "\x52" because a hex escape takes in all hex digits behind it, and
// the "0211234" would become part of the character.
TEST_F(NumberServiceTest, DoubleByteCharactersAreNotTakenForPauseOrExtension) {
  const unsigned saved = platform::codepage::AnsiCodePage();
  platform::codepage::SetAnsiCodePage(936);
  // "\x81\x50" and "\x81\x52" are GBK characters whose second byte is "P" or "R".
  PhoneNumberInfo info = Parse("\x81\x50\x81\x52" "0211234P5");
  // If second bytes counted as letters, the byte 0x52 would start the extension and leave
  // "0211234P5" in it.
  EXPECT_EQ(info.pausePart, "P5");
  EXPECT_EQ(info.extensionPart, "");
  platform::codepage::SetAnsiCodePage(saved);
}

// Only pauses at the front are trimmed, in either case, so the last "p" of "pPp123p" stays.
TEST_F(NumberServiceTest, TrimLeadingPausesAndStripNonDialChars) {
  EXPECT_EQ(TrimLeadingPauses("pPp123p"), "123p");
  EXPECT_EQ(TrimLeadingPauses("ppp"), "");
  EXPECT_EQ(StripNonDialChars(L" +86 (10) 1234-5678#*pP"), L"+861012345678#*pP");
  EXPECT_EQ(StripNonDialChars(L"\x4e2d+1"), L"+1");
}

}  // namespace

// The location tables, the two prefix lookups and the location of a parsed number.
#include <gtest/gtest.h>

#include "media/phone_number.h"
#include "number_fakes.h"
#include "support/test_support.h"

using lindro::test::FakeAreaLocator;
using lindro::test::FakeNumberSettings;
using lindro::test::MakeNumberService;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

// 0086 and 010; nations 1 and 44, areas 21 and 755 of 86; a library that knows nothing.
class LocationTest : public ::testing::Test {
 protected:
  // The local code is set before the service is built, because nothing here fires the settings'
  // changed signal to announce a later edit.
  void SetUp() override {
    settings_.localCode = "010";
    Build("1=USA\r\n44=UK\r\n", "[86]\r\n21=Shanghai\r\n755=Shenzhen\r\n");
  }
  // Rewrites both files and replaces the service with one that has read them. Tests call it again
  // to swap the tables; settings and locator stay the same objects, so recorded queries carry
  // over.
  void Build(const std::string& nations, const std::string& areas) {
    WriteFileBytes(folder_ / "nation.map", nations);
    WriteFileBytes(folder_ / "area.map", areas);
    service_ = MakeNumberService(settings_, &locator_, folder_ / "nation.map", folder_ / "area.map");
  }

  TempDir folder_;
  FakeNumberSettings settings_;
  FakeAreaLocator locator_;
  // Holds pointers to settings_ and locator_, so it is declared after them and destroyed first.
  std::unique_ptr<CPhoneNumberAX> service_;
};

TEST_F(LocationTest, LookupNation) {
  struct Case {
    std::string number, prefix;
    std::wstring location;
  };
  // A prefix is "00" plus a code that is in the table or is the user's own. 0086 matches through
  // the settings alone and so has no place. "004" fails because 4 is no code by itself, and
  // "0099999999991" because no listed code starts it.
  for (const Case& c : std::vector<Case>{{"0012125551234", "001", L"USA"},
                                         {"00441234567", "0044", L"UK"},
                                         {"008613912345678", "0086", L""},
                                         {"0", "", L""},
                                         {"12345", "", L""},
                                         {"00", "", L""},
                                         {"001", "001", L"USA"},
                                         {"0044", "0044", L"UK"},
                                         {"004", "", L""},
                                         {"00x1", "", L""},
                                         {"0099999999991", "", L""}}) {
    PrefixMatch match = service_->LookupNation(c.number);
    EXPECT_EQ(match.prefix, c.prefix) << c.number;
    EXPECT_EQ(match.location, c.location) << c.number;
  }
  // Nations are looked up in the table only; the library is never consulted for them.
  EXPECT_TRUE(locator_.asked.empty());
}

TEST_F(LocationTest, LookupArea) {
  struct Case {
    std::string nation, rest, prefix;
    std::wstring location;
  };
  // An empty nation counts as the user's own, so "0755" is found without one. 010 comes from the
  // settings and has no place in the table. "0012345" starts with the international "00" and so
  // has no area, and nation 001 has no area table here.
  for (const Case& c : std::vector<Case>{{"0086", "02112345678", "021", L"Shanghai"},
                                         {"", "075512345678", "0755", L"Shenzhen"},
                                         {"0086", "01012345678", "010", L""},
                                         {"0086", "0012345", "", L""},
                                         {"001", "02125551234", "", L""},
                                         {"0086", "02", "", L""},
                                         {"0086", "021", "021", L"Shanghai"},
                                         {"0086", "0", "", L""},
                                         {"0086", "", "", L""}}) {
    PrefixMatch match = service_->LookupArea(c.nation, c.rest);
    EXPECT_EQ(match.prefix, c.prefix) << c.nation << " " << c.rest;
    EXPECT_EQ(match.location, c.location) << c.nation << " " << c.rest;
  }
}

TEST_F(LocationTest, TheLibraryIsAskedForNumbersOfNation86Only) {
  service_->LookupArea("001", "02125551234");
  EXPECT_TRUE(locator_.asked.empty());
  service_->LookupArea("0086", "02112345678");
  service_->LookupArea("", "01012345678");
  service_->LookupArea("0086", "013912345678");  // a mobile number with its trunk zero
  service_->LookupArea("0086", "13912345678");
  service_->LookupArea("0086", "099912345678");  // 12 characters, no area known: the first goes
  // The five calls for nation 86, given or implied, make five queries, and the one for 001 makes
  // none. An 11-character number with a known area goes whole, zero included. The mobile number is
  // listed twice: its trunk zero is dropped, and the same query is sent again instead of being
  // answered from the first.
  EXPECT_EQ(locator_.asked, (std::vector<std::string>{"02112345678", "01012345678", "13912345678", "13912345678",
                                                       "99912345678"}));
  // MakeNumberService puts this path in the environment; finding it here shows that the service
  // passed it on through SetDataPath.
  EXPECT_EQ(locator_.dataPath, L"/program/data/AreaLocation.dat");
  // Parsing needs only the prefixes and does not ask.
  locator_.asked.clear();
  PhoneNumberInfo(*service_, "02112345678", 0);
  EXPECT_EQ(service_->FindAreaPrefix("0086", "02112345678"), "021");
  EXPECT_TRUE(locator_.asked.empty());
}

// The library's answer comes first, even where the table has a place (021) or has none (010). For
// 0755 the fake returns an empty string, and the table's place is used.
TEST_F(LocationTest, AnAnswerOfTheLibraryReplacesTheTablesPlace) {
  locator_.answers["02112345678"] = L"上海";
  locator_.answers["01012345678"] = L"北京";
  EXPECT_EQ(service_->LookupArea("0086", "02112345678").location, L"上海");
  EXPECT_EQ(service_->LookupArea("0086", "01012345678").location, L"北京");
  EXPECT_EQ(service_->LookupArea("0086", "075512345678").location, L"Shenzhen");
}

TEST_F(LocationTest, GetLocation) {
  // The key has no trunk zero, so the answer is found for "013912345678" only if the zero is
  // dropped before the query.
  locator_.answers["13912345678"] = L"中国移动";
  NumberLocation home = PhoneNumberInfo(*service_, "02112345678", 0).GetLocation();
  EXPECT_EQ(home.nationPlace, L"");
  EXPECT_EQ(home.areaPlace, L"Shanghai");
  EXPECT_EQ(home.extraText, L"");
  EXPECT_EQ(PhoneNumberInfo(*service_, "013912345678", 0).GetLocation().areaPlace, L"中国移动");
  // A leading + stands for 00 and the spaces are ignored, so this is read as 0044 and then the
  // rest.
  NumberLocation abroad = PhoneNumberInfo(*service_, "+44 20 7946 0000", 0).GetLocation();
  EXPECT_EQ(abroad.DisplayText(), L"UK");
  EXPECT_EQ(PhoneNumberInfo(*service_, "0012125551234", 0).GetLocation().DisplayText(), L"USA");
}

TEST_F(LocationTest, NationFileEntriesWithAndWithoutZerosAndSections) {
  Build("0086=China\r\n86=Second\r\n[whatever]\r\n44=UK\r\n1 =bad\r\nabc=bad\r\n=bad\r\n0=zero\r\n"
        "no equals sign\r\n7=Russia=Kazakhstan\n33=France",
        "");
  // Codes are keyed by number, so "0086" and "86" are one entry and the first wins. Section lines
  // are skipped without ending the table, which is why 44 survives. "1 =bad" fails on its space,
  // and code 0 is not accepted. The place starts after the first equals sign, and neither a bare
  // LF nor an unfinished last line loses an entry.
  EXPECT_EQ(service_->Nations(), (CPhoneNumberAX::NationTable{
                                     {7, L"Russia=Kazakhstan"}, {33, L"France"}, {44, L"UK"}, {86, L"China"}}));
  EXPECT_TRUE(service_->Areas().empty());
}

TEST_F(LocationTest, AreaFileSections) {
  // Entries count only under a numeric heading: those before the first one or under [x] and [] are
  // lost, not added to the section before. Within a section the first of two equal codes wins (010
  // over 10), but a repeated section replaces the earlier one, so the second [44] leaves
  // Manchester and drops London.
  Build("", "21=before any section\r\n[0086]\r\n010=Beijing\r\n10=again\r\n21=Shanghai\r\n[x]\r\n5=lost\r\n"
            "[44]\r\n20=London\r\n[1]\r\n212=New York\r\n[44]\r\n161=Manchester\r\n[]\r\n9=lost\r\n");
  EXPECT_EQ(service_->Areas(),
            (CPhoneNumberAX::AreaTables{{86, {{10, L"Beijing"}, {21, L"Shanghai"}}},
                                        {1, {{212, L"New York"}}},
                                        {44, {{161, L"Manchester"}}}}));
}

TEST_F(LocationTest, AreaFileWithoutSectionsAndMissingFiles) {
  Build("", "21=Shanghai\r\n755=Shenzhen\r\n");
  EXPECT_TRUE(service_->Areas().empty());
  auto missing = MakeNumberService(settings_, &locator_, folder_ / "none.map", folder_ / "none.map");
  EXPECT_TRUE(missing->Nations().empty());
  EXPECT_TRUE(missing->Areas().empty());
  // Numbers are still parsed; only the user's own codes are recognised.
  EXPECT_EQ(PhoneNumberInfo(*missing, "01012345678", 0).areaPart, "010");
  // With no table, 1 is an unknown code, so the nation part stays empty although the number starts
  // with 00.
  EXPECT_EQ(PhoneNumberInfo(*missing, "0012125551234", 0).nationPart, "");
}

TEST_F(LocationTest, UnicodePlacesAndByteOrderMark) {
  // The literal is split after \xBF because a hex escape takes every hex digit that follows and
  // would swallow the 86. The mark has to be skipped, or the first line would not begin with a
  // digit and its entry would be lost. The area file carries no mark and is read as UTF-8 all the
  // same.
  Build("\xEF\xBB\xBF" "86=\xE4\xB8\xAD\xE5\x9B\xBD\r\n", "[86]\r\n21=\xE4\xB8\x8A\xE6\xB5\xB7\r\n");
  EXPECT_EQ(service_->Nations().at(86), L"中国");
  EXPECT_EQ(service_->LookupArea("0086", "02112345678").location, L"上海");
}

// Matching stops at the first code that fits: 1 is found before 1876, and 2 before 21. A longer
// code that begins with a listed one can therefore never be reached.
TEST_F(LocationTest, ShortestCodeWins) {
  Build("1=NANP\r\n1876=Jamaica\r\n", "[86]\r\n2=two\r\n21=Shanghai\r\n");
  EXPECT_EQ(service_->LookupNation("0018765551234").prefix, "001");
  EXPECT_EQ(service_->LookupArea("0086", "02112345678").prefix, "02");
}

}  // namespace

// The queue of parts dialled for a number: which prefixes go in front, which of the number's
// own parts are left out, and that no setting makes the program dial a wrong number.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/number_part.h"
#include "media/phone_number.h"
#include "number_fakes.h"
#include "support/test_support.h"

using lindro::test::FakeAreaLocator;
using lindro::test::FakeNumberSettings;
using lindro::test::MakeNumberService;
using lindro::test::Parts;
using lindro::test::PartsOf;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {


// The user in Beijing (0086, 010) behind a switchboard whose outside line is "9"; IP dialling
// with "17951" is off until a test switches it on. The UK's table holds an area written like
// the user's own.
class DialPartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(folder_ / "nation.map", "1=USA\r\n44=UK\r\n86=China\r\n");
    WriteFileBytes(folder_ / "area.map", "[86]\r\n21=Shanghai\r\n[44]\r\n10=Somewhere\r\n");
    settings_.localCode = "010";
    settings_.outsideLineDial = true;
    settings_.outsideLinePrefix = "9";
    settings_.ipDialCode = "17951";
    service_ = MakeNumberService(settings_, nullptr, folder_ / "nation.map", folder_ / "area.map");
  }

  void Reload() { settings_.changed(); }
  NumberPartQueue Queue(const std::string& number, int32_t tag = 0) {
    return PhoneNumberInfo::DialParts(PhoneNumberInfo(*service_, number, tag));
  }
  Parts Dial(const std::string& number) { return PartsOf(Queue(number)); }

  TempDir folder_;
  FakeNumberSettings settings_;
  std::unique_ptr<CPhoneNumberAX> service_;
};

struct DialCase {
  std::string number;
  bool ipDial;
  Parts parts;
};

void PrintTo(const DialCase& c, std::ostream* os) { *os << c.number << (c.ipDial ? " ip" : ""); }

class DialTable : public DialPartsTest, public ::testing::WithParamInterface<DialCase> {};

TEST_P(DialTable, PartsInDialOrder) {
  settings_.ipDial = GetParam().ipDial;
  EXPECT_EQ(Dial(GetParam().number), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, DialTable,
    ::testing::Values(
        // Another area of the own nation, and the own area, over the plain line.
        DialCase{"02112345678", false, {{1, "9"}, {4, "021"}, {5, "12345678"}}},
        DialCase{"01012345678", false, {{1, "9"}, {5, "12345678"}}},
        DialCase{"008601012345678", false, {{1, "9"}, {5, "12345678"}}},
        // Inside numbers: neither prefix.
        DialCase{"801", true, {{5, "801"}}},
        DialCase{"*801", true, {{5, "*"}, {5, "801"}}},
        // IP dialling for calls that are not local.
        DialCase{"02112345678", true, {{1, "9"}, {2, "17951"}, {4, "021"}, {5, "12345678"}}},
        DialCase{"01012345678", true, {{1, "9"}, {5, "12345678"}}},
        DialCase{"+12125551234", true, {{1, "9"}, {2, "17951"}, {3, "001"}, {5, "2125551234"}}},
        DialCase{"013912345678", true, {{1, "9"}, {2, "17951"}, {5, "0"}, {5, "13912345678"}}},
        DialCase{"13912345678", true, {{1, "9"}, {5, "13912345678"}}},
        // Flash first, pause tail after the digits, transfer tail last; upper case throughout.
        DialCase{"f*02112345678p12r34", true,
                 {{8, ""}, {5, "*"}, {1, "9"}, {2, "17951"}, {4, "021"}, {5, "12345678"}, {6, "P12"}, {7, "34"}}},
        DialCase{"F801R5", true, {{8, ""}, {5, "801"}, {7, "5"}}}));

TEST_F(DialPartsTest, EmptyOrSwitchedOffPrefixesAreNotDialled) {
  settings_.ipDial = true;
  settings_.outsideLinePrefix.clear();
  settings_.ipDialCode.clear();
  EXPECT_EQ(Dial("02112345678"), (Parts{{4, "021"}, {5, "12345678"}}));
  settings_.outsideLinePrefix = "0";
  settings_.ipDialCode = "17951";
  settings_.outsideLineDial = false;
  settings_.ipDial = false;
  EXPECT_EQ(Dial("02112345678"), (Parts{{4, "021"}, {5, "12345678"}}));
}

TEST_F(DialPartsTest, TheQueueCarriesTheTagAndKeepsTheDroppedZeroApartUntilAppended) {
  settings_.ipDial = true;
  EXPECT_EQ(Queue("013912345678").tag(), 0);
  NumberPartQueue queue = Queue("013912345678", 42);
  EXPECT_EQ(queue.tag(), 42);

  NumberPartQueue pending;
  pending.Append(queue);
  EXPECT_EQ(PartsOf(pending), (Parts{{1, "9"}, {2, "17951"}, {5, "013912345678"}}));
  EXPECT_EQ(pending.tag(), 42);

  // A flash at the front clears the queue it is appended to, tag included.
  NumberPartQueue flashing = Queue("F02112345678", 42);
  EXPECT_EQ(flashing.tag(), 42);
  NumberPartQueue dialling = NumberPartQueue::MakeSingle(Logic::Phone::NumberPart(5, "1"));
  dialling.set_tag(5);
  dialling.Append(flashing);
  EXPECT_EQ(dialling.tag(), 0);
  EXPECT_EQ(dialling.parts().front().kind(), Logic::Phone::NumberPart::Flash);
}

TEST_F(DialPartsTest, TheParsedNumberIsLeftAsItWas) {
  const PhoneNumberInfo info(*service_, "02112345678P1", 3);
  const PhoneNumberInfo copy = info;
  (void)PhoneNumberInfo::DialParts(info);
  (void)PhoneNumberInfo::DialParts(info);
  EXPECT_EQ(info.areaPart, copy.areaPart);
  EXPECT_EQ(info.localPart, copy.localPart);
  EXPECT_EQ(info.pausePart, copy.pausePart);
  EXPECT_EQ(PartsOf(PhoneNumberInfo::DialParts(info)), PartsOf(PhoneNumberInfo::DialParts(copy)));
}

// However the own area code is written in the settings, a number of the own area either keeps
// its area code or goes without the IP-dial prefix: never the prefix without the area code.
TEST_F(DialPartsTest, AnOwnAreaNumberIsNeverDialledBehindTheIpPrefixWithoutItsArea) {
  settings_.ipDial = true;
  for (const char* setting : {"010", "10", "0010"}) {
    SCOPED_TRACE(setting);
    settings_.localCode = setting;
    Reload();
    EXPECT_EQ(Dial("01012345678"), (Parts{{1, "9"}, {5, "12345678"}}));
    EXPECT_EQ(Dial("008601012345678"), (Parts{{1, "9"}, {5, "12345678"}}));
    // Local digits with a trunk zero make the call a long-distance one: dialled in full.
    EXPECT_EQ(Dial("0100123456"), (Parts{{1, "9"}, {2, "17951"}, {4, "010"}, {5, "0123456"}}));
  }
}

// The own area code means nothing after another nation's code.
TEST_F(DialPartsTest, AForeignNumberKeepsDigitsThatLookLikeTheOwnArea) {
  for (bool ip : {false, true}) {
    SCOPED_TRACE(ip);
    settings_.ipDial = ip;
    Parts usa{{1, "9"}, {3, "001"}, {5, "0105551234"}};
    Parts uk{{1, "9"}, {3, "0044"}, {4, "010"}, {5, "1234567"}};
    if (ip) {
      usa.insert(usa.begin() + 1, {2, "17951"});
      uk.insert(uk.begin() + 1, {2, "17951"});
    }
    EXPECT_EQ(Dial("0010105551234"), usa);
    EXPECT_EQ(Dial("00440101234567"), uk);
  }
  const PhoneNumberInfo usa(*service_, "0010105551234", 0);
  EXPECT_EQ(usa.areaPart, "");
  EXPECT_EQ(usa.kind, PhoneNumberKind::Unresolved);
}

}  // namespace

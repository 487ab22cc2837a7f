#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sms/recipient_list.h"
#include "sms/sms_manager.h"
#include "sms_test_support.h"
#include "support/test_support.h"

namespace {

// A mobile number written with its trunk zero: "0" and 11 digits starting with "1".
std::wstring DropZero(const std::wstring& number) {
  if (number.size() == 12 && number[0] == L'0' && number[1] == L'1') return number.substr(1);
  return number;
}

class RecipientListTest : public ::testing::Test {
 protected:
  RecipientListTest() {
    cards_.cards["13800138000"] = SmsCard{1, L"张三"};
    cards_.cards["5551234"] = SmsCard{2, L"Jane (work)"};
    cards_.cards["5550000"] = SmsCard{3, L""};
  }
  sms_test::MapCards cards_;
};

TEST_F(RecipientListTest, EntriesGetTheCardsNamesAndASecondRunChangesNothing) {
  struct Case {
    std::wstring in;
    bool dropZero, semicolons;
    std::wstring out;
    uint32_t lastCard;
  };
  const std::vector<Case> cases = {
      {L"Someone(013800138000)", true, true, L"张三(13800138000);", 1},
      {L"Someone(013800138000)", false, false, L"013800138000", 0},
      {L"13800138000;5551234", true, true, L"张三(13800138000);Jane (work)(5551234);", 2},
      {L"Old name(5551234);", false, true, L"Jane (work)(5551234);", 2},
      {L"A(b)(5551234)", false, false, L"Jane (work)(5551234)", 2},
      {L"5550000", false, true, L"5550000;", 3},                 // a card without a name
      {L"Bob(5559999)", false, true, L"5559999;", 0},            // no card: the number alone
      {L"Name(5551234", false, true, L"Name(5551234;", 0},       // no ")": left as it is
      {L"Alice;", false, true, L"Alice;", 0},                    // not a number: left as it is
      {L"  5551234 ; ;", false, true, L"Jane (work)(5551234);", 2},
  };
  for (const Case& c : cases) {
    std::wstring once = L"unchanged";
    const auto card = FormatRecipientList(c.in, once, c.dropZero, c.semicolons, &cards_, DropZero);
    EXPECT_EQ(once, c.out) << c.in;
    EXPECT_EQ(card ? card->id : 0u, c.lastCard) << c.in;
    std::wstring twice;
    FormatRecipientList(once, twice, c.dropZero, c.semicolons, &cards_, DropZero);
    if (c.semicolons || c.out.find(L';') == std::wstring::npos) {
      EXPECT_EQ(twice, once) << c.in;
    }
  }
  std::wstring untouched = L"keep";
  EXPECT_FALSE(FormatRecipientList(L"", untouched, true, true, &cards_, DropZero));
  EXPECT_EQ(untouched, L"keep");
}

TEST_F(RecipientListTest, TheStartUpRewriteWritesOnlyBodiesThatChange) {
  lindro::test::IsolatedFolders folders;
  lindro::test::TempDir temp;
  SmsManager store(temp.path());
  ASSERT_TRUE(store.Load());
  SmsInfo* named = store.AddOrUpdate(kSmsIncoming, L"13800138000", L"10001", L"hi", nullptr, nullptr);
  ASSERT_NE(store.AddOrUpdate(kSmsOutgoing, L"10001;", L"5559999;", L"yo", nullptr, nullptr), nullptr);

  EXPECT_EQ(RewriteSmsRecipientNames(store, &cards_, DropZero), 1u);
  std::wstring sender, receivers, text;
  ASSERT_TRUE(store.ReadBody(named, sender, receivers, text));
  EXPECT_EQ(sender, L"张三(13800138000);");
  EXPECT_EQ(receivers, L"10001;");
  EXPECT_EQ(text, L"hi");
  EXPECT_EQ(RewriteSmsRecipientNames(store, &cards_, DropZero), 0u) << "a second start changes nothing";
}

}  // namespace

namespace {

TEST(ProgramTrunkZero, OnlyAMobileNumberWrittenWithItsTrunkZeroLosesIt) {
  const TrunkZeroDropper drop = ProgramTrunkZeroDropper();
  EXPECT_EQ(drop(L"013800138000"), L"13800138000");
  EXPECT_EQ(drop(L"13800138000"), L"13800138000");
  EXPECT_EQ(drop(L"01012345678"), L"01012345678");
  EXPECT_EQ(drop(L"5551234"), L"5551234");
}

}  // namespace

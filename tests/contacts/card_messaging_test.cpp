// The texts behind the contacts window's messaging: recipients, mail lists, link addresses, batch
// numbers and the detail pane's clicks.
#include "contacts/window/card_messaging.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Every card gets id 7, so a test that tells cards apart by id has to set its own.
std::unique_ptr<CardInfo> MakeCard(const std::wstring& name, std::initializer_list<std::pair<int, std::string>> numbers,
                                   int32_t smsIndex = 0) {
  auto card = std::make_unique<CardInfo>();
  card->name = name;
  card->cardId = 7;
  card->smsRecvIndex = smsIndex;
  for (const auto& [field, number] : numbers) card->SetField(field, number);
  return card;
}

// Ann's index 6 and Bob's -1 lie outside the five choices and become 0, which is Mobile1. Cid's 3
// is valid and means Office2, whose short number gets the area code; without a name the number
// stands alone, with no brackets.
TEST(CardMessaging, GroupSmsTakesEachDefaultNumberAndResetsIndexesOutsideTheFive) {
  auto ann = MakeCard(L"Ann", {{kFieldMobile1, "13911112222"}, {kFieldHome, "01087654321"}}, 6);
  auto bob = MakeCard(L"Bob", {{kFieldMobile1, "13800000001"}, {kFieldOffice2, "62345678"}}, -1);
  auto cid = MakeCard(L"", {{kFieldOffice2, "62345678"}}, 3);
  auto dan = MakeCard(L"Dan", {{kFieldMobile2, "139"}}, 0);  // no Mobile1: nothing for Dan
  std::vector<CardInfo*> reset;
  const std::wstring recipients = GroupSmsRecipients({ann.get(), bob.get(), cid.get(), dan.get()}, "010",
                                                     [&](CardInfo& card) { reset.push_back(&card); });
  EXPECT_EQ(recipients, L"Ann(13911112222);Bob(13800000001);01062345678;");
  // The callback gets just the cards whose index was changed, in list order. Dan has no number to
  // send to, but his index 0 is valid and is left alone.
  EXPECT_EQ(reset, (std::vector<CardInfo*>{ann.get(), bob.get()}));
  EXPECT_EQ(ann->smsRecvIndex, 0);
  EXPECT_EQ(bob->smsRecvIndex, 0);
  EXPECT_EQ(cid->smsRecvIndex, 3);
  // Starts as true to show that the call writes false when the index, now corrected, needs no
  // reset.
  bool again = true;
  EXPECT_EQ(DefaultSmsNumber(*ann, again), "13911112222");
  EXPECT_FALSE(again);
}

// The code is added to numbers of one to eight characters that do not begin with 0. An empty
// number stays empty, or the area code alone would pass for a number.
TEST(CardMessaging, AreaCodeGoesBeforeShortNumbersWithoutTrunkZero) {
  const struct {
    const char* number;
    const char* sent;
  } cases[] = {
      {"62345678", "01062345678"},   // 8 characters, no 0
      {"1234", "0101234"},           // short
      {"06234567", "06234567"},      // a leading 0
      {"123456789", "123456789"},    // 9 characters
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithAreaCode(c.number, "010"), c.sent) << c.number;
  // The recipient text is built from the number as given: this call takes no area code and adds
  // none.
  EXPECT_EQ(SingleSmsRecipient(L"Ann", L"1234"), L"Ann(1234);");
}

// Letters, digits and . - _ @ stay as they are; other characters are written as percent codes of
// their UTF-8 bytes, so one Chinese character gives three codes.
TEST(CardMessaging, LinkValuesAreEncodedSoTheyAddNothing) {
  EXPECT_EQ(EncodeLinkValue(L"ann.lee-1_x@example.org"), L"ann.lee-1_x@example.org");
  EXPECT_EQ(EncodeLinkValue(L"a&b?c#d e;f"), L"a%26b%3Fc%23d%20e%3Bf");
  EXPECT_EQ(EncodeLinkValue(L"张三"), L"%E5%BC%A0%E4%B8%89");
  // Unencoded, the & would end the value and start a second contact parameter. Only the value is
  // encoded; the address keeps its own ? and =.
  EXPECT_EQ(MessengerChatAddress(L"x@y.com&contact=z"), L"msnim:chat?contact=x@y.com%26contact%3Dz");
  EXPECT_EQ(QqChatAddress(L"123?4", L"Corvel 电话"), L"tencent://message/?uin=123%3F4&site=Corvel%20%E7%94%B5%E8%AF%9D");
  EXPECT_EQ(SkypeCallAddress(L"bob#1"), L"skype:bob%231?call");
  EXPECT_EQ(CalltoAddress(L"bob smith"), L"callto:bob%20smith");
}

TEST(CardMessaging, HomepagesOpenOnlyOverHttp) {
  const struct {
    const wchar_t* text;
    const wchar_t* opened;  // null: not opened
  } cases[] = {
      {L"www.example.org/a?b=1#c", L"http://www.example.org/a?b=1#c"},
      {L"HTTPS://example.org", L"HTTPS://example.org"},
      {L"http://example.org", L"http://example.org"},
      {L"localhost:8080/x", L"http://localhost:8080/x"},
      {L"javascript:alert(1)", nullptr},
      {L"file:///etc/passwd", nullptr},
      {L"mailto:x@y", nullptr},
      {L"", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::wstring> page = HomepageAddress(c.text);
    // Null has to be tested first, since a std::wstring must not be built from a null pointer.
    if (c.opened)
      EXPECT_EQ(page, std::wstring(c.opened));
    else
      EXPECT_FALSE(page.has_value()) << *page;
  }
}

TEST(CardMessaging, GroupMailListsChosenAddressesEncoded) {
  auto ann = MakeCard(L"Ann", {});
  ann->SetField(kFieldMsn, std::wstring(L"ann@msn.example"));
  ann->SetField(kFieldEmail, std::wstring(L"ann@example.org?cc=spy@evil"));
  auto bob = MakeCard(L"Bob", {});
  bob->SetField(kFieldEmail, std::wstring(L"bob@example.org"));
  const CardList cards{ann.get(), bob.get()};
  // The first flag takes the Msn field and the second the Email field, card by card. Bob has no
  // Msn and adds nothing for it. Every address ends with a semicolon, the last one included.
  EXPECT_EQ(GroupMailAddresses(cards, true, true),
            L"ann@msn.example;ann@example.org%3Fcc%3Dspy@evil;bob@example.org;");
  EXPECT_EQ(GroupMailAddresses(cards, true, false), L"ann@msn.example;");
  // The list is already encoded and goes in as it is; encoding it again would turn %3F into %253F.
  // Ann's ?cc= therefore stays part of her address and does not become a mail header.
  EXPECT_EQ(MailtoAddress(GroupMailAddresses(cards, false, true)),
            L"mailto:ann@example.org%3Fcc%3Dspy@evil;bob@example.org;");
}

// Ann's fields are set out of order and numbered to show the result: Mobile1, Mobile2, Office1,
// Office2, Extension, Fax, Home. All of hers come before Bob's 8, and Cid, who has no numbers,
// leaves no entry.
TEST(CardMessaging, BatchNumbersFollowTheFieldOrderCardByCard) {
  auto ann = MakeCard(L"Ann", {{kFieldHome, "1"}, {kFieldFax, "2"}, {kFieldExtension, "3"}, {kFieldOffice2, "4"},
                               {kFieldOffice1, "5"}, {kFieldMobile2, "6"}, {kFieldMobile1, "7"}});
  auto bob = MakeCard(L"Bob", {{kFieldFax, "8"}});
  // Differs from the shared 7, so the last entry proves that it carries its own card's id.
  bob->cardId = 9;
  auto empty = MakeCard(L"Cid", {});
  const std::vector<CardDialNumber> numbers = BatchDialNumbers({ann.get(), empty.get(), bob.get()});
  std::vector<std::string> order;
  for (const CardDialNumber& n : numbers) order.push_back(n.number);
  EXPECT_EQ(order, (std::vector<std::string>{"7", "6", "5", "4", "3", "2", "1", "8"}));
  EXPECT_EQ(numbers.back(), (CardDialNumber{9, L"Bob", "8"}));
}

// Column 0 is the caption, 1 the value and 2 the SMS mark. The field is reported even when nothing
// is to be done, as for the empty Mobile2; -1 is kept for places that hold no item.
TEST(CardMessaging, DetailClicksByItemAndColumn) {
  auto ann = MakeCard(L"Ann", {{kFieldOffice1, "62345678"}, {kFieldMobile1, "13911112222"}, {kFieldExtension, "801"},
                               {kFieldHome, "1234"}});
  ann->SetField(kFieldEmail, std::wstring(L"ann@example.org"));
  ann->SetField(kFieldMsn, std::wstring(L"ann@msn"));
  ann->SetField(kFieldQq, std::wstring(L"12345"));
  const struct {
    int list, row, column;
    bool sms;
    DetailAction action;
    int field;
  } cases[] = {
      {0, 0, 0, true, DetailAction::kDial, kFieldOffice1},    // caption
      {0, 2, 1, true, DetailAction::kDial, kFieldMobile1},    // value
      {0, 2, 2, true, DetailAction::kSms, kFieldMobile1},     // SMS mark
      {0, 2, 2, false, DetailAction::kNone, kFieldMobile1},   // SMS module off
      {1, 0, 2, true, DetailAction::kNone, kFieldExtension},  // never an SMS to Ext.
      {1, 1, 2, true, DetailAction::kNone, kFieldHome},       // no longer than an extension
      {0, 3, 0, true, DetailAction::kNone, kFieldMobile2},    // empty
      {0, 4, 2, true, DetailAction::kMail, kFieldEmail},
      {1, 3, 1, true, DetailAction::kMessenger, kFieldMsn},
      {1, 4, 0, true, DetailAction::kQq, kFieldQq},
      {1, 5, 0, true, DetailAction::kNone, -1},  // the right list's sixth row holds nothing
      {2, 0, 0, true, DetailAction::kNone, -1},
  };
  for (const auto& c : cases) {
    // The final 4 is the length of the internal numbers: Home's 1234 is no longer than that, so a
    // click on its mark sends nothing.
    const DetailClick click = ClassifyDetailClick(ann.get(), c.list, c.row, c.column, c.sms, 4);
    EXPECT_EQ(click.action, c.action) << c.list << "," << c.row << "," << c.column;
    EXPECT_EQ(click.field, c.field) << c.list << "," << c.row << "," << c.column;
  }
  EXPECT_EQ(ClassifyDetailClick(ann.get(), 0, 2, 2, true, 4).value, L"13911112222");
  // Without a card the same cell that dialled above must give no action.
  EXPECT_EQ(ClassifyDetailClick(nullptr, 0, 2, 1, true, 4).action, DetailAction::kNone);
}

}  // namespace

// The numbers of call-log entries: how they are stored, brought into the comparable form and
// shown, with the settings of the examples (nation 0086, area 010, internal numbers up to 4
// digits, outside line "9", IP prefix "17951", virtual number "8888") and cards of the card store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/media/call_log_fixture.h"

using lindro::test::CallLogTest;

namespace {

struct StoreCase {
  CallRegisterType type;
  std::string given;
  std::string stored;
};

TEST_F(CallLogTest, SetNumberStoresTheComparableForm) {
  const std::vector<StoreCase> cases = {
      // Dialled: outside line and IP prefix go, then the comparable form.
      {kCallDialed, "91795102112345678", "008602112345678"},
      {kCallDialed, "pp9p1795113912345678", "008613912345678"},
      // Incoming: the virtual-number prefix goes; a dialled number keeps it.
      {kCallAnswered, "888813912345678", "008613912345678"},
      {kCallMissed, "888812345678", "008601012345678"},
      {kCallDialed, "888812345678", "0086010888812345678"},
      {kCallAnswered, "12345678", "008601012345678"},
      {kCallAnswered, "+86 10 1234-5678", "008601012345678"},
      // Caller-ID markers and short internal numbers stay as they are.
      {kCallMissed, "P", "P"},
      {kCallMissed, "801", "801"},
      {kCallDialed, "P1234", "1234"},
      {kCallMissed, "", ""},
      // 30 characters fit whole; a longer number keeps its first 30.
      {kCallAnswered, "004412345678901234567890123456", "004412345678901234567890123456"},
      {kCallAnswered, "0044123456789012345678901234567890", "004412345678901234567890123456"},
  };
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.given);
    CallRegister entry;
    entry.type = c.type;
    entry.SetNumber(c.given, nullptr);
    EXPECT_EQ(entry.Number(), c.stored);
    EXPECT_EQ(entry.cardId, 0);
  }
}

TEST_F(CallLogTest, SetNumberTakesTheGivenCardOrTheCardOfTheNumber) {
  CardInfo* li = AddCard(L"Li", L"", {{kFieldMobile1, "13912345678"}});
  CardInfo* wang = AddCard(L"Wang", L"", {{kFieldOffice1, "02112345678"}});

  CallRegister dialled;
  dialled.type = kCallDialed;
  dialled.SetNumber("91795113912345678", nullptr);
  EXPECT_EQ(dialled.cardId, IdOf(li));
  // The given card wins over the card of the number.
  dialled.SetNumber("91795113912345678", wang);
  EXPECT_EQ(dialled.cardId, IdOf(wang));
  CallRegister incoming;
  incoming.cardId = 99;
  incoming.SetNumber("88880086 21 12345678", nullptr);
  EXPECT_EQ(incoming.cardId, IdOf(wang));
  incoming.SetNumber("13700000000", nullptr);
  EXPECT_EQ(incoming.cardId, 0);
}

TEST_F(CallLogTest, NormalizeStoredNumberUpperCasesAndCompares) {
  CallRegister entry;
  entry.StoreNumber("01012345678p123");
  entry.NormalizeStoredNumber();
  EXPECT_EQ(entry.Number(), "008601012345678P123");
  // A number of 30 bytes has no NUL in the field: the reserved bytes after it are not read.
  entry.StoreNumber("004412345678901234567890123456");
  entry.reserved54[0] = '9';
  EXPECT_EQ(entry.Number().size(), 30u);
  entry.NormalizeStoredNumber();
  EXPECT_EQ(entry.Number(), "004412345678901234567890123456");
}

struct DisplayCase {
  CallRegisterType type;
  std::string stored;
  bool withName;
  bool withFieldName;
  std::wstring shown;
  bool keepsCard;  // false: the card id becomes 0
};

TEST_F(CallLogTest, DisplayNames) {
  CardInfo* li = AddCard(L"Li", L"", {{kFieldMobile1, "13912345678"}});
  CardInfo* nameless = AddCard(L"Nameless", L"", {});
  nameless->name.clear();
  CardInfo* zhang = AddCard(L"Zhang", L"", {{kFieldOffice2, "02188887777"}, {kFieldExtension, "801"}});

  const std::vector<DisplayCase> cases = {
      {kCallMissed, "P", true, true, L"Private Number", true},
      {kCallAnswered, "o", true, true, L"Number Unavailable", true},
      {kCallMissed, "E123", true, true, L"Invalid Number", true},
      // A dialled number is never a marker.
      {kCallDialed, "P1234", true, true, L"P1234", false},
      {kCallMissed, "", true, true, L"Unknown Number", false},
      // The own nation code goes; no card: the number alone.
      {kCallMissed, "008613700000000", true, true, L"13700000000", false},
      {kCallMissed, "008601012345678", true, false, L"01012345678", false},
      {kCallMissed, "0044201234567", true, true, L"0044201234567", false},
      // A card: its name with the caption of the field holding the number, or with the number.
      {kCallMissed, "008613912345678", true, true, L"Li(Mobile1)", true},
      {kCallMissed, "008613912345678", true, false, L"Li(13912345678)", true},
      {kCallMissed, "008613912345678", false, true, L"Mobile1", true},
      {kCallMissed, "008613912345678", false, false, L"13912345678", true},
      {kCallAnswered, "008602188887777", true, true, L"Zhang(Office2)", true},
      {kCallDialed, "801", true, true, L"Zhang(Ext.)", true},
  };
  for (const DisplayCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " " << c.withName << c.withFieldName);
    CallRegister entry;
    entry.type = c.type;
    entry.StoreNumber(c.stored);
    entry.cardId = 12345;  // a card that is gone: the card of the number takes its place
    EXPECT_EQ(CallRegister::GetDisplayName(&entry, c.withName, c.withFieldName), c.shown);
    if (!c.keepsCard) {
      EXPECT_EQ(entry.cardId, 0);
    }
  }

  CallRegister entry;
  entry.StoreNumber("008613912345678");
  CallRegister::GetDisplayName(&entry, true, true);
  EXPECT_EQ(entry.cardId, IdOf(li));
  // The entry's own card comes first, even when another card holds the number.
  entry.cardId = IdOf(zhang);
  EXPECT_EQ(CallRegister::GetDisplayName(&entry, true, false), L"Zhang(13912345678)");
  EXPECT_EQ(CallRegister::GetDisplayName(&entry, true, true), L"Zhang(13912345678)");
  // A card without a name shows the label alone.
  entry.cardId = IdOf(nameless);
  EXPECT_EQ(CallRegister::GetDisplayName(&entry, true, false), L"13912345678");
  EXPECT_EQ(CallRegister::GetDisplayName(nullptr, true, true), L"Unknown Number");
}

TEST_F(CallLogTest, SearchFieldsLookAtTheCard) {
  AddCard(L"李明", L"Acme Trading", {{kFieldMobile1, "13912345678"}});
  AddCard(L"Zhou", L"Beta 1391 Works", {{kFieldHome, "02100001111"}});
  CallRegister* li = Add(L"13912345678", kCallMissed);
  CallRegister* zhou = Add(L"02100001111", kCallAnswered);
  CallRegister* stranger = Add(L"13911112222", kCallDialed);
  ASSERT_NE(li->cardId, 0);

  using List = std::vector<CallRegister*>;
  struct Case {
    CallRegisterSearchField field;
    std::wstring keyword;
    List expected;
  };
  const std::vector<Case> cases = {
      {kSearchAll, L"lm", {li}},            // pinyin initials of the name
      {kSearchAll, L"acme", {li}},          // the company, any case
      {kSearchAll, L"1391", {stranger, zhou, li}},  // numbers, and Zhou's company
      {kSearchAll, L"", {stranger, zhou, li}},
      {kSearchFullName, L"", {zhou, li}},   // only entries with a card
      {kSearchFullName, L"zhou", {zhou}},
      {kSearchPhone, L"1391", {stranger, li}},
      {kSearchPhone, L"acme", {}},
      {kSearchCompany, L"WORKS", {zhou}},
      {kSearchCompany, L"李", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.field));
    EXPECT_EQ(manager_->SearchRecords(-1, 0, 0, c.field, c.keyword), c.expected);
  }
}

TEST_F(CallLogTest, LastDialedNumberGivesItsCard) {
  CardInfo* li = AddCard(L"Li", L"", {{kFieldMobile1, "13912345678"}});
  Add(L"13912345678", kCallDialed);
  Add(L"02100001111", kCallMissed);
  std::wstring number;
  EXPECT_EQ(manager_->GetLastDialedNumber(number), li);
  EXPECT_EQ(number, L"008613912345678");
}

}  // namespace

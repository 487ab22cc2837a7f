// Number lookup, lists and changes of the card store.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "card_store_fixture.h"

namespace {

using lindro::test::CardStoreTest;
using LookupTest = CardStoreTest;

TEST_F(LookupTest, FindByNumberFallsBackBeforeSuffixCharacters) {
  CardInfo* card = Add(L"Zhang", {{kFieldMobile1, "12345678"}});
  const struct {
    const char* number;
    bool found;
  } cases[] = {
      {"12345678", true},       {"12345678P123", true}, {"12345678p123", true}, {"12345678#5", true},
      {"12345678P1#2", true},   {"12345678F", true},    {"01012345678", true},  {"+86 10 12345678", true},
      {"P12345678", false},     {"1234567", false},     {"", false},            {"123456789", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cards->FindByNumber(c.number), c.found ? card : nullptr)
        << c.number << " -> " << numbers->NormalizeNumberEx(c.number, 0, true);
}

TEST_F(LookupTest, SuffixAtTheVeryStartEndsTheSearch) {
  settings.localCode.clear();
  settings.nationCode.clear();
  settings.changed();
  Add(L"Short", {{kFieldOffice1, "P"}});
  Add(L"Long", {{kFieldOffice1, "12345678"}});
  EXPECT_EQ(numbers->NormalizeNumberEx("P12345678", 0, true), "P12345678");
  EXPECT_EQ(cards->FindByNumber("P12345678"), nullptr);
}

TEST_F(LookupTest, CardsInTheTrashAreSkippedInAnyOrder) {
  for (int normalAt = 0; normalAt < 3; ++normalAt) {
    cards->OnDataRequest(*std::make_unique<DataStoreRequest>(DataStoreRequest{{}, {}, OpDrop, 210, 65001}));
    CardInfo* normal = nullptr;
    for (int i = 0; i < 3; ++i) {
      CardInfo* added = Add(L"C" + std::to_wstring(i), {{kFieldHome, "88886666"}}, i != normalAt);
      if (i == normalAt) normal = added;
    }
    EXPECT_EQ(cards->FindByNumber("88886666"), normal) << normalAt;
    normal->trash = true;
    EXPECT_EQ(cards->FindByNumber("88886666"), nullptr);
  }
}

TEST_F(LookupTest, EqualNumbersInOrderAddedAndAnEditedCardGoesBehind) {
  CardInfo* first = Add(L"First", {{kFieldMobile1, "13800138000"}});
  CardInfo* second = Add(L"Second", {{kFieldMobile2, "013800138000"}});
  EXPECT_EQ(cards->FindByNumber("13800138000"), first);
  CardList all;
  EXPECT_EQ(cards->FindAllByNumber(all, "+8613800138000"), 2u);
  EXPECT_EQ(all, (CardList{first, second}));

  GetCardEvents().Modifying(first);
  first->SetField(kFieldMemo, std::wstring(L"edited"));
  GetCardEvents().Modified(first, true);
  EXPECT_EQ(cards->FindByNumber("13800138000"), second);
  EXPECT_TRUE(dataStore->IsModified(kCardsSectionName));

  cards->RebuildIndex();  // list order again
  EXPECT_EQ(cards->FindByNumber("13800138000"), first);
}

TEST_F(LookupTest, AnEditThatChangesTheNumberMovesTheEntry) {
  CardInfo* card = Add(L"Mover", {{kFieldOffice1, "66665555"}});
  GetCardEvents().Modifying(card);
  card->SetField(kFieldOffice1, std::string("77778888"));
  GetCardEvents().Modified(card, false);
  EXPECT_EQ(cards->FindByNumber("66665555"), nullptr);
  EXPECT_EQ(cards->FindByNumber("77778888"), card);
  EXPECT_EQ(CardManagerTestAccess::IndexEntries(*cards), 1u);
}

TEST_F(LookupTest, ACardWithOneNumberTwiceLeavesTheIndexWhole) {
  CardInfo* twice = Add(L"Twice", {{kFieldMobile1, "13800138000"}, {kFieldMobile2, "013800138000"}});
  CardInfo* other = Add(L"Other", {{kFieldHome, "13800138000"}});
  EXPECT_EQ(CardManagerTestAccess::IndexEntries(*cards), 3u);
  cards->UnindexCard(twice);
  EXPECT_EQ(CardManagerTestAccess::IndexEntries(*cards), 1u);
  EXPECT_EQ(cards->FindByNumber("13800138000"), other);
  cards->UnindexCard(other);
  cards->UnindexCard(other);
  EXPECT_EQ(CardManagerTestAccess::IndexEntries(*cards), 0u);
  cards->IndexCard(twice);
  EXPECT_EQ(cards->FindByNumber("13800138000"), twice);
}

TEST_F(LookupTest, IndexFollowsAnAreaCodeChange) {
  CardInfo* card = Add(L"Local", {{kFieldOffice1, "12345678"}});  // stored as entered
  EXPECT_EQ(cards->FindByNumber("01012345678"), card);
  settings.localCode = "021";
  settings.changed();  // the number service reloads first, then the store rebuilds
  EXPECT_EQ(cards->FindByNumber("02112345678"), card);
  EXPECT_EQ(cards->FindByNumber("01012345678"), nullptr);
}

TEST_F(LookupTest, FindByIdSkipsZeroAndRemovedCards) {
  CardInfo* card = Add(L"Id");
  EXPECT_EQ(card->cardId, 1u);
  EXPECT_EQ(cards->FindById(1), card);
  EXPECT_EQ(cards->FindById(0), nullptr);
  card->trash = true;
  EXPECT_EQ(cards->FindById(1), card);
  card->removed = true;
  EXPECT_EQ(cards->FindById(1), nullptr);
}

TEST_F(LookupTest, ACopyOfAStoredCardIsNoneOfTheStoresAndAnAssignedCardStaysIn) {
  CardInfo* stored = Add(L"Stored", {{kFieldMobile1, "13800138000"}});
  CardInfo copy = *stored;
  copy.SetField(kFieldMobile1, std::string("13900139000"));
  GetCardEvents().Modified(&copy, true);
  cards->IndexCard(&copy);
  EXPECT_EQ(cards->FindByNumber("13900139000"), nullptr);
  EXPECT_EQ(CardManagerTestAccess::IndexEntries(*cards), 1u);

  GetCardEvents().Modifying(stored);
  *stored = copy;
  GetCardEvents().Modified(stored, true);
  EXPECT_EQ(cards->FindByNumber("13900139000"), stored);
  EXPECT_EQ(cards->FindByNumber("13800138000"), nullptr);
  EXPECT_EQ(CardManagerTestAccess::IndexEntries(*cards), 1u);

  // A card the store gave up is no longer indexed by an edit.
  stored->removed = true;
  EXPECT_EQ(cards->PurgeRemovedCards(), 1u);
  GetCardEvents().Modified(stored, true);
  EXPECT_EQ(cards->FindByNumber("13900139000"), nullptr);
  EXPECT_EQ(CardManagerTestAccess::IndexEntries(*cards), 0u);
}

// Edits take entries out and put new ones behind; thousands of them leave the order of equal
// numbers and every lookup as they would be in a fresh index.
TEST_F(LookupTest, ManyEditsKeepTheOrderOfEqualNumbers) {
  constexpr int kCards = 60;
  std::vector<CardInfo*> added;
  for (int i = 0; i < kCards; ++i)
    added.push_back(Add(L"C" + std::to_wstring(i),
                        {{kFieldHome, "88886666"}, {kFieldMobile1, "1380000" + std::to_string(1000 + i)}}));
  std::vector<CardInfo*> order = added;
  for (int round = 0; round < 100; ++round) {
    CardInfo* card = added[static_cast<std::size_t>((round * 7) % kCards)];
    for (int again = 0; again < 20; ++again) {
      GetCardEvents().Modifying(card);
      GetCardEvents().Modified(card, false);
    }
    order.erase(std::find(order.begin(), order.end(), card));
    order.push_back(card);
  }
  CardList all;
  cards->FindAllByNumber(all, "88886666");
  EXPECT_EQ(all, CardList(order.begin(), order.end()));
  for (int i = 0; i < kCards; ++i)
    EXPECT_EQ(cards->FindByNumber("1380000" + std::to_string(1000 + i)), added[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(CardManagerTestAccess::IndexEntries(*cards), 2u * kCards);
}

}  // namespace

// Adding, dropping and deleting cards, and the lists the views show.
#include <gtest/gtest.h>

#include <vector>

#include "card_store_fixture.h"

namespace {

using lindro::test::CardStoreTest;
using ChangesTest = CardStoreTest;

TEST_F(ChangesTest, AddCardGivesIdsAndRefusesAnEmptyName) {
  std::vector<const CardInfo*> added;
  boost::signals2::scoped_connection connection =
      GetCardEvents().Added.connect([&](const CardInfo* card) { added.push_back(card); });
  auto unnamed = std::make_unique<CardInfo>();
  unnamed->SetField(kFieldMobile1, std::string("13800138000"));
  EXPECT_FALSE(cards->AddCard(std::move(unnamed)));
  EXPECT_EQ(cards->NextId(), 1u);
  EXPECT_FALSE(dataStore->IsModified(kCardsSectionName));
  EXPECT_EQ(cards->FindByNumber("13800138000"), nullptr);

  auto named = std::make_unique<CardInfo>();
  named->name = L"N";
  named->cardId = 500;  // overwritten
  CardInfo* card = named.get();
  EXPECT_TRUE(cards->AddCard(std::move(named)));
  EXPECT_EQ(card->cardId, 1u);
  EXPECT_EQ(cards->NextId(), 2u);
  EXPECT_TRUE(dataStore->IsModified(kCardsSectionName));
  EXPECT_EQ(added, (std::vector<const CardInfo*>{card}));
}

TEST_F(ChangesTest, DropEmitsClearedWhileTheCardsStillExist) {
  Add(L"First", {{kFieldMobile1, "13800138000"}});
  std::vector<std::wstring> seen;
  boost::signals2::scoped_connection connection = GetCardEvents().Cleared.connect([&] {
    for (const auto& card : cards->Cards()) seen.push_back(card->name);
  });
  ASSERT_TRUE(dataStore->Unload(kCardsSectionName));
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"First"}));
  EXPECT_TRUE(cards->Cards().empty());
  EXPECT_EQ(cards->FindByNumber("13800138000"), nullptr);
  EXPECT_EQ(CardManagerTestAccess::IndexEntries(*cards), 0u);
}

TEST_F(ChangesTest, DeleteImportedCardsEmitsRemovedAndKeepsHeldCardsReadable) {
  CardInfo* own = Add(L"Own", {{kFieldMobile1, "13800138000"}});
  CardInfo* importedA = Add(L"ImportedA", {{kFieldMobile1, "13800138000"}});
  CardInfo* importedB = Add(L"ImportedB", {{kFieldHome, "66668888"}});
  importedA->classId = -3;
  importedB->classId = static_cast<int32_t>(0x80000000u);
  std::vector<const CardInfo*> removed;
  boost::signals2::scoped_connection connection =
      GetCardEvents().Removed.connect([&](const CardInfo* card) { removed.push_back(card); });
  int changed = 0;
  boost::signals2::scoped_connection relay = GetCardEvents().Changed.connect([&](const CardInfo*) { ++changed; });

  cards->DeleteImportedCards();
  EXPECT_EQ(removed, (std::vector<const CardInfo*>{importedB, importedA}));  // last to first
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(importedA->name, L"ImportedA");  // a pointer taken before stays readable
  ASSERT_EQ(cards->Cards().size(), 1u);
  EXPECT_EQ(cards->Cards()[0].get(), own);
  EXPECT_EQ(cards->FindByNumber("66668888"), nullptr);
  EXPECT_EQ(CardManagerTestAccess::IndexEntries(*cards), 1u);
  // Edits announced for a card that left the store change nothing.
  GetCardEvents().Modified(importedA, true);
  EXPECT_EQ(CardManagerTestAccess::IndexEntries(*cards), 1u);
}

TEST_F(ChangesTest, ListsOfTheViews) {
  CardInfo* zhang = Add(L"张三");
  CardInfo* zhangTrash = Add(L"张三", {}, true);
  CardInfo* li = Add(L"李四");
  CardInfo* vip = Add(L"Alice");
  CardInfo* gone = Add(L"张三");
  zhang->classId = 4;
  zhangTrash->classId = 4;
  li->classId = 4;
  vip->cardType = kCardVip;
  gone->removed = true;

  CardList list{vip};
  EXPECT_EQ(cards->FindByName(list, L""), 0u);
  EXPECT_EQ(list, CardList{vip});  // untouched
  EXPECT_EQ(cards->FindByName(list, L"张三"), 2u);

  list.clear();
  cards->AppendCardsOfClass(4, list, false);
  EXPECT_EQ(list, (CardList{zhang, li}));
  cards->AppendCardsOfClass(4, list, true);
  EXPECT_EQ(list.size(), 5u);

  EXPECT_EQ(cards->GetTrashCards(list), 1u);
  EXPECT_EQ(list, CardList{zhangTrash});
  EXPECT_EQ(cards->GetCardsOfType(list, kCardVip), 1u);
  EXPECT_EQ(list, CardList{vip});

  bool inTrash = true;
  CardInfo candidate;
  candidate.classId = 4;
  candidate.name = L"李四";
  EXPECT_TRUE(cards->FindByNameInClass(candidate, inTrash));
  EXPECT_FALSE(inTrash);
  candidate.classId = 5;
  EXPECT_FALSE(cards->FindByNameInClass(candidate, inTrash));
}

}  // namespace

// The search of the card store: the twenty fields of every card, the Trash included.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "card_store_fixture.h"

namespace {

using lindro::test::CardStoreTest;

class CardSearchTest : public CardStoreTest {
 protected:
  std::vector<std::wstring> Search(const std::wstring& keyword, const std::set<int32_t>* classes = nullptr) {
    CardList list{nullptr};  // cleared by the search
    const std::size_t count = cards->Search(list, keyword, classes);
    EXPECT_EQ(count, list.size());
    std::vector<std::wstring> names;
    for (const CardInfo* card : list) names.push_back(card->name);
    return names;
  }
};

TEST_F(CardSearchTest, FieldsTrashAndClasses) {
  CardInfo* mobile = Add(L"Mobile", {{kFieldMobile1, "13912345678"}});
  CardInfo* office = Add(L"Office", {{kFieldOffice2, "01013800000"}});
  CardInfo* trashed = Add(L"Trashed", {{kFieldHome, "66138"}}, true);
  CardInfo* removed = Add(L"Removed", {{kFieldFax, "5551380"}});
  removed->removed = true;
  CardInfo* custom = Add(L"Custom");
  custom->SetCustomValue(0, L"138");
  custom->SetCustomValue(3, L"custom words");
  Add(L"张三", {{kFieldMobile2, "13012345678"}});
  CardInfo* memo = Add(L"Zed");
  memo->SetField(kFieldMemo, std::wstring(L"Met at the 138th fair"));
  mobile->classId = 5;
  office->classId = 6;
  trashed->classId = 5;

  EXPECT_EQ(Search(L"138"), (std::vector<std::wstring>{L"Office", L"Removed", L"Trashed", L"Zed"}));
  EXPECT_EQ(Search(L"1391"), (std::vector<std::wstring>{L"Mobile"}));
  EXPECT_EQ(Search(L"custom words"), std::vector<std::wstring>{});  // custom values are not searched
  EXPECT_EQ(Search(L"ZS"), (std::vector<std::wstring>{L"张三"}));   // by pinyin initials
  const std::set<int32_t> fiveAndSix{5, 6};
  EXPECT_EQ(Search(L"138", &fiveAndSix), (std::vector<std::wstring>{L"Office", L"Trashed"}));
  const std::set<int32_t> none;
  EXPECT_EQ(Search(L"", &none), std::vector<std::wstring>{});
}

TEST_F(CardSearchTest, AnEmptyKeywordLeavesOutCardsWithoutAnyField) {
  Add(L"Named");
  CardInfo* blank = Add(L"Blank");
  blank->name.clear();
  blank->SetCustomValue(1, L"only a custom value");
  Add(L"Numbered", {{kFieldExtension, "801"}});
  EXPECT_EQ(Search(L""), (std::vector<std::wstring>{L"Named", L"Numbered"}));
}

}  // namespace

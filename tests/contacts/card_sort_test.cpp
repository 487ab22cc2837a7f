// Names in the collation order of the interface language.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "contacts/card_manager.h"

namespace {

std::vector<std::wstring> Sorted(const std::string& language, const std::vector<std::wstring>& names) {
  std::deque<CardInfo> cards;
  CardList list;
  for (const std::wstring& name : names) {
    cards.emplace_back().name = name;
    list.push_back(&cards.back());
  }
  CardNameCollator(language).Sort(list);
  std::vector<std::wstring> sorted;
  for (const CardInfo* card : list) sorted.push_back(card->name);
  return sorted;
}

TEST(CardSortTest, OrderOfEachLanguage) {
  const struct {
    std::string language;
    std::vector<std::wstring> names;
    std::vector<std::wstring> sorted;
  } cases[] = {
      {"zh_CN", {L"张三", L"Alice", L"陈六", L"阿九", L"王五"}, {L"阿九", L"陈六", L"王五", L"张三", L"Alice"}},
      {"zh_TW", {L"陳六", L"王五", L"丁一"}, {L"丁一", L"王五", L"陳六"}},
      {"en_US", {L"张三", L"bob", L"阿九", L"Alice"}, {L"Alice", L"bob", L"阿九", L"张三"}},
      {"en_US", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Sorted(c.language, c.names), c.sorted) << c.language;
}

TEST(CardSortTest, CompareAgreesWithTheSort) {
  CardNameCollator collator("en_US");
  EXPECT_LT(collator.Compare(L"Alice", L"阿九"), 0);
  EXPECT_GT(collator.Compare(L"张三", L"阿九"), 0);
  EXPECT_EQ(collator.Compare(L"bob", L"bob"), 0);
}

}  // namespace

// The column mapping of the card import: which column each field gets from the captions and the
// keyword table, and the texts of the mapping dialog's rows and column chooser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/card_column_mapping.h"
#include "contacts_fixture.h"

namespace lindro::test {
namespace {

using Header = std::vector<std::wstring>;

const CardFieldNameTable& English() { return *GetCardFieldNames(2); }
const CardFieldNameTable& Chinese() { return *GetCardFieldNames(4); }

Header TableHeader(int kind) {
  Header header;
  for (std::wstring_view caption : *GetCardFieldNames(kind)) header.emplace_back(caption);
  return header;
}

CardColumnMap Map(std::initializer_list<std::pair<int, int>> assigned) {
  CardColumnMap map;
  map.fill(-1);
  for (const auto& [field, column] : assigned) map[static_cast<std::size_t>(field)] = column;
  return map;
}

// Every field from the column of its own index.
CardColumnMap Identity() {
  CardColumnMap map;
  for (std::size_t field = 0; field < map.size(); ++field) map[field] = static_cast<int>(field);
  return map;
}

// The header of an English card backup as earlier versions wrote it.
Header EarlierEnglishBackup() {
  Header header = TableHeader(2);
  header[16] = header[18] = L"Post code";
  return header;
}

class CardColumnMappingTest : public ContactsTest {};

TEST_F(CardColumnMappingTest, KeywordTableIsComplete) {
  const auto& table = CardFieldKeywords();
  ASSERT_EQ(table.size(), 99u);
  EXPECT_EQ(table.front().keyword, L"中文称谓");
  EXPECT_EQ(table[8].keyword, L"ceil");  // kept as the address books' exports spell it
  EXPECT_EQ(table.back().keyword, L"名");
  EXPECT_EQ(CardFieldKeywordMode(), kKeywordMatchContains);
}

TEST_F(CardColumnMappingTest, ProposalsForTheShapesOfAddressBookFiles) {
  struct Case {
    const char* what;
    Header header;
    const CardFieldNameTable* captions;
    CardColumnMap expected;
  } cases[] = {
      // clang-format off
      {"Outlook layout, English interface", TableHeader(8), &English(),
       Map({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 12},
            {13, 13}, {14, 14}, {15, 15}, {16, 16}, {19, 19}})},
      // The Chinese captions name the home address and post code columns themselves.
      {"Outlook layout, Chinese interface", TableHeader(8), &Chinese(),
       Map({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 12},
            {13, 13}, {14, 14}, {15, 15}, {16, 16}, {17, 17}, {18, 18}, {19, 19}})},
      // "宅电" finds the home phone inside "住宅电话"; both post codes go to field 16's keyword.
      {"Outlook Express layout", TableHeader(9), &English(),
       Map({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11},
            {12, 12}, {13, 13}, {14, 14}, {16, 16}, {17, 17}, {19, 19}})},
      {"English export",
       {L"First Name", L"Last Name", L"Mobile Phone", L"Business Phone", L"Business Fax", L"E-mail Address",
        L"E-mail 2 Address", L"Company", L"Web Page", L"Notes"},
       &English(), Map({{0, 0}, {1, 2}, {6, 4}, {11, 5}, {12, 8}, {13, 7}})},
      // By caption OFFICE2 is field 4; the keyword "office" alone would have given it to field 3.
      {"caption before keyword", {L"Name", L"OFFICE2"}, &English(), Map({{0, 0}, {4, 1}})},
      {"keyword alone", {L"Name", L"office phone"}, &English(), Map({{0, 0}, {3, 1}})},
      // Every caption names its own field.
      {"English backup", TableHeader(2), &English(), Identity()},
      {"Chinese backup", TableHeader(4), &Chinese(), Identity()},
      // Earlier versions captioned both post codes "Post code": the company's came first. Under a
      // Chinese interface too, where the other English captions go to the keywords.
      {"English backup of an earlier version", EarlierEnglishBackup(), &English(), Identity()},
      {"one old post code", {L"Name", L"post code"}, &English(), Map({{0, 0}, {16, 1}})},
      {"three old post codes", {L"Post code", L"Name", L"Post code", L"Post code"}, &English(),
       Map({{0, 1}, {16, 0}, {18, 2}})},
      {"earlier English backup, Chinese interface", EarlierEnglishBackup(), &Chinese(),
       Map({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 12},
            {13, 13}, {16, 16}, {18, 18}})},
      {"spaces removed", {L"姓名", L"商务地址 街道", L"商务地址 邮政编码"}, &English(),
       Map({{0, 0}, {15, 1}, {16, 2}})},
      {"earlier keyword wins", {L"姓名", L"商务地址 邮政编码"}, &English(), Map({{0, 0}, {15, 1}})},
      {"home post code before home", {L"姓名", L"住宅地址邮政编码"}, &English(), Map({{0, 0}, {18, 1}})},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ProposeColumnMapping(c.header, std::vector<bool>(c.header.size(), false), *c.captions), c.expected);
  }
}

TEST_F(CardColumnMappingTest, EmptyColumnsAreNeitherMatchedByKeywordNorOffered) {
  const Header header = {L"Name", L"Mobile", L"Mobile 2", L"Fax"};
  const std::vector<bool> empty = {true, true, false, false};
  // The caption still assigns an empty column; the keyword passes over it to the next one.
  EXPECT_EQ(ProposeColumnMapping(header, empty, English()), Map({{0, 0}, {1, 2}, {6, 3}}));
  const std::vector<ColumnChoice> expected = {{L"  1. <None>", -1}, {L"  4. Mobile 2 (139)", 2}, {L"  5. Fax", 3}};
  EXPECT_EQ(ColumnChoices(header, {L"Ann", L"", L"139"}, empty), expected);
}

TEST_F(CardColumnMappingTest, RowAndAssignmentTexts) {
  EXPECT_EQ(CardFieldRowText(0, English()), L" 1. Name");
  EXPECT_EQ(CardFieldRowText(19, Chinese()), L"20. 备注信息");
  const Header header = {L"姓名", L"手机", L"备注"};
  EXPECT_EQ(ColumnAssignmentText(-1, header, {}), L"<None>");
  EXPECT_EQ(ColumnAssignmentText(1, header, {L"张三", L"138"}), L"手机 (138)");
  EXPECT_EQ(ColumnAssignmentText(2, header, {L"张三", L"138"}), L"备注");
  EXPECT_EQ(ColumnAssignmentText(0, header, {L"", L"138"}), L"姓名");
  // Columns beyond the hundredth keep their numbers whole.
  Header wide(120, L"x");
  EXPECT_EQ(ColumnChoices(wide, {}, {}).back().text, L"121. x");
  // A long header or value shows by its start.
  const std::wstring start(kShownColumnTextChars, L'h');
  const Header longHeader = {start + L"eader"};
  const std::vector<std::wstring> longValue = {std::wstring(kShownColumnTextChars, L'v') + L"alue"};
  const std::wstring shown = start + L"\u2026 (" + std::wstring(kShownColumnTextChars, L'v') + L"\u2026)";
  EXPECT_EQ(ColumnAssignmentText(0, longHeader, longValue), shown);
  EXPECT_EQ(ColumnChoices(longHeader, longValue, {}).back().text, L"  2. " + shown);
  EXPECT_EQ(ColumnAssignmentText(0, {start}, {L"v"}), start + L" (v)");
}

TEST_F(CardColumnMappingTest, InitialSettingsOfTheDialog) {
  CardMappingRequest request;
  request.proposedCategory = 1024;
  request.header = {L"Name", L"Mobile1"};
  request.emptyColumns = {false, false};
  CardImportSettings plain = InitialImportSettings(request, English());
  EXPECT_EQ(plain.columnOfField, Map({{0, 0}, {1, 1}}));
  EXPECT_TRUE(plain.appendUnmapped);
  EXPECT_FALSE(plain.oneCategory);
  EXPECT_EQ(plain.cardType, kCardNormal);
  EXPECT_EQ(plain.targetCategory, 1024);
  request.backup = true;
  EXPECT_FALSE(InitialImportSettings(request, English()).appendUnmapped);
}

}  // namespace
}  // namespace lindro::test

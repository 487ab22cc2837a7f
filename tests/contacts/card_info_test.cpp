// The card record: fields, captions, building cards from text, rows and numbers.
#include "contacts/card_info.h"

#include <gtest/gtest.h>

#include <set>

#include "app/language.h"
#include "contacts_fixture.h"

namespace {

using CardInfoTest = lindro::test::ContactsTest;

TEST_F(CardInfoTest, FieldAccessByIndex) {
  CardInfo card;
  const struct {
    int index;
    std::wstring written;
    std::wstring read;
  } cases[] = {
      {kFieldName, L"张三", L"张三"},
      {kFieldMobile1, L"13800138000p12", L"13800138000P12"},  // numbers are kept upper case
      {kFieldHome, L"88f", L"88F"},
      {kFieldEmail, L"a@b.c", L"a@b.c"},
      {kFieldMemo, L"备注\nline", L"备注\nline"},
      {20, L"x", L""},
      {-1, L"x", L""},
  };
  for (const auto& c : cases) {
    card.SetField(c.index, c.written);
    EXPECT_EQ(card.GetField(c.index), c.read) << c.index;
  }
  card.SetField(kFieldOffice2, std::string("010-p5"));
  EXPECT_EQ(card.Number(kFieldOffice2), "010-P5");
  card.SetField(kFieldCompany, std::string("\xB9\xAB\xCB\xBE"));  // GBK
  EXPECT_EQ(card.GetField(kFieldCompany), L"公司");
  EXPECT_EQ(card.customValues[0], L"");
  CardInfo copy = card;
  for (int i = 0; i < kCardFieldCount; ++i) EXPECT_EQ(copy.GetField(i), card.GetField(i));
}

TEST_F(CardInfoTest, FindFieldComparesNumbersFirstThenTexts) {
  CardInfo card;
  card.name = L"01012345678";
  card.SetField(kFieldOffice1, std::string("12345678"));
  card.SetField(kFieldMobile2, std::string("13800138000"));
  card.SetField(kFieldMemo, std::wstring(L"Note"));
  card.SetField(kFieldQq, std::wstring(L"Note"));
  const struct {
    std::wstring text;
    CardField field;
  } cases[] = {
      {L"+86 10 12345678", static_cast<CardField>(kFieldOffice1)},
      {L"01012345678", static_cast<CardField>(kFieldOffice1)},  // before the name with the same text
      {L"013800138000", static_cast<CardField>(kFieldMobile2)},
      {L"", static_cast<CardField>(kFieldMobile1)},  // the first empty number
      {L"Note", static_cast<CardField>(kFieldQq)},
      {L"note", kNoCardField},
  };
  for (const auto& c : cases) EXPECT_EQ(card.FindField(c.text, *numbers), c.field);
  card.numbers.fill("1");
  EXPECT_EQ(card.FindField(L"", *numbers), static_cast<CardField>(kFieldMsn));
  for (int i = kFieldMsn; i < kCardFieldCount; ++i) card.SetField(i, std::wstring(L"t"));
  EXPECT_EQ(card.FindField(L"", *numbers), kNoCardField);
  card.name = L"";
  EXPECT_EQ(card.FindField(L"", *numbers), static_cast<CardField>(kFieldName));
}

TEST_F(CardInfoTest, TextReachesACardThroughTheStoredForm) {
  CardInfo card;
  card.SetField(kFieldMobile1, std::string("999"));
  SetCardFieldFromText(card, kFieldMobile1, L"()-", *numbers);  // nothing usable: unchanged
  EXPECT_EQ(card.Number(kFieldMobile1), "999");
  SetCardFieldFromText(card, kFieldMobile1, L"", *numbers);
  EXPECT_EQ(card.Number(kFieldMobile1), "999");
  SetCardFieldFromText(card, kFieldMobile1, L"+86 138-0013-8000", *numbers);
  EXPECT_EQ(card.Number(kFieldMobile1), "008613800138000");
  SetCardFieldFromText(card, kFieldFax, L"010 1234p5", *numbers);
  EXPECT_EQ(card.Number(kFieldFax), "0101234P5");
  SetCardFieldFromText(card, kFieldEmail, L" as is ", *numbers);
  EXPECT_EQ(card.GetField(kFieldEmail), L" as is ");
  SetCardFieldFromText(card, 20, L"x", *numbers);
}

TEST_F(CardInfoTest, FillCardFromRowAppendsUnmappedColumnsToTheMemo) {
  const std::vector<std::wstring> headers = {L"Name", L"Phone", L"City", L"Remark", L"Empty"};
  const std::vector<std::wstring> row = {L"Li", L"13800138000", L"Xi'an", L"friend", L""};
  std::array<int, kCardFieldCount> columns;
  columns.fill(-1);
  columns[kFieldName] = 0;
  columns[kFieldMobile1] = 1;

  CardInfo noMemo;
  FillCardFromRow(noMemo, columns, headers, row, true, *numbers);
  EXPECT_EQ(noMemo.name, L"Li");
  EXPECT_EQ(noMemo.Number(kFieldMobile1), "13800138000");
  EXPECT_EQ(noMemo.GetField(kFieldMemo), L"\nCity: Xi'an\nRemark: friend");

  columns[kFieldMemo] = 3;
  CardInfo withMemo;
  FillCardFromRow(withMemo, columns, headers, row, true, *numbers);
  EXPECT_EQ(withMemo.GetField(kFieldMemo), L"friend\nCity: Xi'an");

  CardInfo plain;
  FillCardFromRow(plain, columns, headers, row, false, *numbers);
  EXPECT_EQ(plain.GetField(kFieldMemo), L"friend");

  columns[kFieldCompany] = 2;
  columns[kFieldEmail] = 4;
  columns[kFieldHome] = 9;  // past the row: no column
  CardInfo allMapped;
  FillCardFromRow(allMapped, columns, headers, row, true, *numbers);
  EXPECT_EQ(allMapped.GetField(kFieldMemo), L"friend");
  EXPECT_EQ(allMapped.GetField(kFieldCompany), L"Xi'an");
}

TEST_F(CardInfoTest, CreateCardForNumber) {
  const struct {
    std::wstring number;
    int field;
    std::string stored;
    int32_t smsIndex;
  } cases[] = {
      {L"13800138000", kFieldMobile1, "13800138000", 0},
      {L"+8613800138000", kFieldMobile1, "13800138000", 0},
      {L"01012345678", kFieldOffice1, "01012345678", 2},
      {L"12345678", kFieldOffice1, "01012345678", 2},
      {L"0012125550100", kFieldOffice1, "0012125550100", 2},
      {L"801", kFieldOffice1, "801", 2},
  };
  for (const auto& c : cases) {
    auto card = CreateCardForNumber(c.number, *numbers);
    EXPECT_EQ(card->cardType, kCardNormal);
    EXPECT_EQ(card->Number(c.field), c.stored) << c.number.size();
    EXPECT_EQ(card->smsRecvIndex, c.smsIndex);
  }
  auto empty = CreateCardForNumber(L"", *numbers);
  EXPECT_EQ(empty->cardType, kCardNormal);
  for (const std::string& n : empty->numbers) EXPECT_TRUE(n.empty());
}

TEST_F(CardInfoTest, CaptionTablesByKindAndLanguage) {
  EXPECT_EQ(GetCardFieldNames(10, kLanguageEnglishUs), nullptr);
  EXPECT_EQ(GetCardFieldNames(-1, kLanguageEnglishUs), nullptr);
  EXPECT_EQ(*GetCardFieldNames(6, 0), *GetCardFieldNames(4, 0));
  EXPECT_EQ(*GetCardFieldNames(7, 0), *GetCardFieldNames(5, 0));
  EXPECT_EQ(*GetCardFieldNames(2, 0), *GetCardFieldNames(3, 0));
  for (uint16_t language : {kLanguageChineseSimplified, kLanguageChineseTraditional}) {
    EXPECT_EQ(GetCardFieldNames(0, language), GetCardFieldNames(4, 0));
    EXPECT_EQ(GetCardFieldNames(1, language), GetCardFieldNames(5, 0));
  }
  EXPECT_EQ(GetCardFieldNames(0, kLanguageEnglishUs), GetCardFieldNames(2, 0));
  EXPECT_EQ(GetCardFieldNames(1, kLanguageEnglishUs), GetCardFieldNames(2, 0));
  // The backup marker and a few captions as the files carry them.
  EXPECT_EQ((*GetCardFieldNames(2, 0))[20], L"####qvorgclassid####");
  EXPECT_EQ((*GetCardFieldNames(4, 0))[20], L"####QVORGCLASSID####");
  EXPECT_EQ((*GetCardFieldNames(5, 0))[20], L"####QVORGCLASSID####");
  EXPECT_EQ((*GetCardFieldNames(8, 0))[20], L"类别");
  EXPECT_EQ((*GetCardFieldNames(8, 0))[4], L"商务电话 2");
  EXPECT_EQ((*GetCardFieldNames(9, 0))[18], L"住宅所在地的邮政编码");
  EXPECT_EQ((*GetCardFieldNames(2, 0))[14], L"Dept. position");
  EXPECT_EQ((*GetCardFieldNames(5, 0))[17], L"家庭地址");
}

TEST_F(CardInfoTest, KindsKeysAndIcons) {
  EXPECT_EQ(GetCardFieldKind(0), kFieldKindName);
  EXPECT_EQ(GetCardFieldKind(7), kFieldKindNumber);
  EXPECT_EQ(GetCardFieldKind(9), kFieldKindMessenger);
  EXPECT_EQ(GetCardFieldKind(11), kFieldKindEmail);
  EXPECT_EQ(GetCardFieldKind(12), kFieldKindWebPage);
  EXPECT_EQ(GetCardFieldKind(16), kFieldKindAddress);
  EXPECT_EQ(GetCardFieldKind(19), kFieldKindOther);
  EXPECT_EQ(GetCardFieldKind(20), kFieldKindOther);
  EXPECT_EQ(GetCardFieldKind(-1), kFieldKindOther);
  EXPECT_EQ(GetCardFieldIcons()[12], 42);
  EXPECT_EQ(GetCardFieldIcons()[17], 29);
  EXPECT_EQ(GetCardFieldIcons()[20], 0);
  EXPECT_EQ(GetCardFieldKey(14), L"c_companyposition");
  EXPECT_EQ(GetCardFieldKey(20), L"");
  std::set<std::wstring_view> keys;
  for (int i = 0; i < kCardFieldCount; ++i) keys.insert(GetCardFieldKey(i));
  EXPECT_EQ(keys.size(), 20u);
  EXPECT_EQ(GetCardTypeNames().at(kCardVip), L"vip");
  EXPECT_EQ(GetCardTypeValues().at(L"blacklisted"), kCardBlacklisted);
}

}  // namespace

// The card record: fields, captions, building cards from text, rows and numbers.
#include "contacts/card_info.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/language.h"
#include "app/text.h"
#include "contacts_fixture.h"
#include "support/test_support.h"

namespace {

using CardInfoTest = lindro::test::ContactsTest;

// Fields 0 to 19 exist. A write to an index on either side of them is ignored, and a read from
// there gives an empty text.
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
  // Narrow strings go through the same rules: a number is put in upper case, and a text is decoded
  // from the ANSI code page, so the four bytes below become two characters.
  card.SetField(kFieldOffice2, std::string("010-p5"));
  EXPECT_EQ(card.Number(kFieldOffice2), "010-P5");
  card.SetField(kFieldCompany, std::string("\xB9\xAB\xCB\xBE"));  // GBK
  EXPECT_EQ(card.GetField(kFieldCompany), L"公司");
  EXPECT_EQ(card.CustomValue(0), L"");
  CardInfo copy = card;
  for (int i = 0; i < kCardFieldCount; ++i) EXPECT_EQ(copy.GetField(i), card.GetField(i));
}

// Numbers are compared by what they dial, not by their characters: with the local area code 10,
// "+86 10 12345678" is the stored "12345678". Texts must match exactly, including case, and of two
// fields with the same text the lower index wins, so "Note" finds field 9 and not the memo.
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
  // An empty text looks for an empty field. With each number filled, the search reaches the first
  // text field, MSN; with these filled too it finds nothing until the name itself is empty.
  for (int i = kFirstNumberField; i <= kLastNumberField; ++i) card.SetField(i, std::string("1"));
  EXPECT_EQ(card.FindField(L"", *numbers), static_cast<CardField>(kFieldMsn));
  for (int i = kFieldMsn; i < kCardFieldCount; ++i) card.SetField(i, std::wstring(L"t"));
  EXPECT_EQ(card.FindField(L"", *numbers), kNoCardField);
  card.name = L"";
  EXPECT_EQ(card.FindField(L"", *numbers), static_cast<CardField>(kFieldName));
}

// A number field takes the cleaned form: a leading plus becomes 00, blanks and hyphens go, and the
// extension's p becomes P, so "+86 138-0013-8000" is stored as 008613800138000. If nothing
// remains, the old number stays, so unusable input cannot erase one. Text fields take the input as
// it is, blanks included.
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
  // There is no such field; the call just has to return.
  SetCardFieldFromText(card, 20, L"x", *numbers);
}

TEST_F(CardInfoTest, FillCardFromRowAppendsUnmappedColumnsToTheMemo) {
  const std::vector<std::wstring> headers = {L"Name", L"Phone", L"City", L"Remark", L"Empty"};
  const std::vector<std::wstring> row = {L"Li", L"13800138000", L"Xi'an", L"friend", L""};
  std::array<int, kCardFieldCount> columns;
  // The array holds a column for each field, and 0 is a real column, so unused fields need -1.
  // Without the fill their values would be undefined.
  columns.fill(-1);
  columns[kFieldName] = 0;
  columns[kFieldMobile1] = 1;

  CardInfo noMemo;
  FillCardFromRow(noMemo, columns, headers, row, true, *numbers);
  EXPECT_EQ(noMemo.name, L"Li");
  EXPECT_EQ(noMemo.Number(kFieldMobile1), "13800138000");
  // Each appended line begins with a line feed, hence the one at the start when the memo was
  // empty. Column "Empty" is unmapped as well but has no value, and so adds no line.
  EXPECT_EQ(noMemo.GetField(kFieldMemo), L"\nCity: Xi'an\nRemark: friend");

  columns[kFieldMemo] = 3;
  CardInfo withMemo;
  FillCardFromRow(withMemo, columns, headers, row, true, *numbers);
  // Column 3 now fills the memo itself and is not repeated among the appended lines; just the city
  // is left over.
  EXPECT_EQ(withMemo.GetField(kFieldMemo), L"friend\nCity: Xi'an");

  CardInfo plain;
  FillCardFromRow(plain, columns, headers, row, false, *numbers);
  EXPECT_EQ(plain.GetField(kFieldMemo), L"friend");

  columns[kFieldCompany] = 2;
  columns[kFieldEmail] = 4;
  // The row has five columns, so 9 is treated like -1 instead of being read. With column 4 given
  // to the e-mail field, no column is left to append.
  columns[kFieldHome] = 9;  // past the row: no column
  CardInfo allMapped;
  FillCardFromRow(allMapped, columns, headers, row, true, *numbers);
  EXPECT_EQ(allMapped.GetField(kFieldMemo), L"friend");
  EXPECT_EQ(allMapped.GetField(kFieldCompany), L"Xi'an");
}

// A mobile number goes to the first mobile field and loses its +86. Anything else goes to the
// first office field, and a local number gets its area code: "12345678" becomes 01012345678.
// Foreign numbers and short ones such as 801 stay as they are. The SMS index follows the field: 0
// for the mobile, 2 for the office number.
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
  // An empty number still gives a card, not null, with all its number fields empty.
  auto empty = CreateCardForNumber(L"", *numbers);
  EXPECT_EQ(empty->cardType, kCardNormal);
  for (int i = kFirstNumberField; i <= kLastNumberField; ++i) EXPECT_TRUE(empty->Number(i).empty());
}

// Kinds 0 and 1 are the long and short captions in the language given; the others name a fixed
// table whatever the language. Kinds outside 0 to 9 have no table and give null, which a caller
// has to check before it dereferences the result.
TEST_F(CardInfoTest, CaptionTablesByKindAndLanguage) {
  EXPECT_EQ(GetCardFieldNames(10, kLanguageEnglishUs), nullptr);
  EXPECT_EQ(GetCardFieldNames(-1, kLanguageEnglishUs), nullptr);
  // These compare the captions; the checks in the loop below compare pointers, so there the very
  // same table must come back.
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
  // Index 20 lies behind the twenty fields. The marker is in upper case in the Chinese tables and
  // in lower case in the English one.
  EXPECT_EQ((*GetCardFieldNames(4, 0))[20], L"####QVORGCLASSID####");
  EXPECT_EQ((*GetCardFieldNames(5, 0))[20], L"####QVORGCLASSID####");
  EXPECT_EQ((*GetCardFieldNames(8, 0))[20], L"类别");
  EXPECT_EQ((*GetCardFieldNames(8, 0))[4], L"商务电话 2");
  EXPECT_EQ((*GetCardFieldNames(9, 0))[18], L"住宅所在地的邮政编码");
  EXPECT_EQ((*GetCardFieldNames(2, 0))[14], L"Dept. position");
  EXPECT_EQ((*GetCardFieldNames(5, 0))[17], L"家庭地址");
}

// The lines of OpenCC's conversion of the texts, one a line, with the configuration given.
std::vector<std::wstring> OpenCC(const std::vector<std::wstring>& texts, const std::string& config) {
  std::string input, output;
  // The line feed separates the texts, so a text must not contain one itself, or the lines
  // returned would no longer match the texts given.
  for (const std::wstring& text : texts) input += WStringToMultiByte(text, 65001) + "\n";
  // A missing or failing opencc fails the test here, but the function goes on and returns whatever
  // lines there are.
  EXPECT_EQ(lindro::test::RunProcess({"opencc", "-c", config}, &output, input), 0) << "opencc -c " << config;
  std::vector<std::wstring> lines;
  // Only lines that end in a line feed are taken.
  for (size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(StringToWString(output.substr(at, end - at), 65001));
  return lines;
}

// Leaves out the entry behind the last field, which is a marker or a category caption and not the
// name of a field.
std::vector<std::wstring> Fields(const CardFieldNameTable& table) {
  return std::vector<std::wstring>(table.begin(), table.begin() + kCardFieldCount);
}

// The windows name the fields through the language's catalog: the tables of the files in
// Simplified Chinese, in Traditional Chinese with Taiwan's words (OpenCC finds nothing Simplified in
// them; each field has a name of its own, but the post codes, which stand beside their addresses)
// and English with MSN and QQ.
TEST_F(CardInfoTest, TheWindowsNameTheFieldsInTheLanguageOfTheCatalog) {
  // Stands until the end of the test, so that each language manager below is made under it.
  lindro::test::ScopedEnv program("LINDRO_APP_DIR", lindro::test::DistDir().string());
  // Taiwan's words where the mainland's differ: mobile phone, company, post code, remark.
  const std::vector<std::wstring> taiwan[2] = {
      {L"姓名",     L"行動電話1", L"行動電話2", L"辦公電話1", L"辦公電話2", L"分機號碼", L"傳真",
       L"家庭電話", L"MSN",       L"QQ",        L"Skype",     L"電子郵件",  L"主頁",     L"公司名稱",
       L"部門職務", L"公司地址",  L"郵遞區號",  L"家庭地址",  L"郵遞區號",  L"備註資訊"},
      {L"姓名",  L"行動1", L"行動2", L"辦公1", L"辦公2", L"分機", L"傳真",     L"家庭",     L"MSN",          L"QQ",
       L"Skype", L"郵件",  L"主頁",  L"公司",  L"職務",  L"地址", L"郵遞區號", L"家庭地址", L"家庭郵遞區號", L"備註"}};
  // The flag also serves as the index into the table above: false is 0, the long names, and true
  // is 1, the short ones.
  for (const bool shortForm : {false, true}) {
    SCOPED_TRACE(shortForm ? "short" : "long");
    const std::vector<std::wstring> simplified = Fields(*GetCardFieldNames(shortForm ? 5 : 4, 0));
    // English has no short form, so both rounds expect the same names.
    std::vector<std::wstring> english = Fields(*GetCardFieldNames(2, 0));
    english[kFieldMsn] = L"MSN";
    english[kFieldQq] = L"QQ";
    // The windows show each post code beside its address; a file's column has no place to say
    // whose post code it holds.
    english[kFieldCompanyPostcode] = english[kFieldHomePostcode] = L"Post code";
    {
      // Each manager has a block of its own, so one language is gone before the next is set up.
      LanguageManager language(lindro::test::DistDir(), kLanguageChineseSimplified);
      EXPECT_EQ(Fields(ShownCardFieldNames(shortForm)), simplified);
    }
    {
      LanguageManager language(lindro::test::DistDir(), kLanguageChineseTraditional);
      const std::vector<std::wstring> traditional = Fields(ShownCardFieldNames(shortForm));
      // The conversion changes Simplified characters, so a text that comes back unchanged has none
      // left. It does not replace the mainland's words by Taiwan's; the comparison after it is
      // there for that.
      EXPECT_EQ(OpenCC(traditional, "s2tw.json"), traditional);
      EXPECT_EQ(traditional, taiwan[shortForm]);
    }
    {
      LanguageManager language(lindro::test::DistDir(), kLanguageEnglishUs);
      EXPECT_EQ(Fields(ShownCardFieldNames(shortForm)), english);
    }
  }
}

// An index outside the fields has the kind of the memo, "other", and an empty key, so callers need
// no range check for these two.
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
  // Two fields with one key would fall together in the set and leave fewer than twenty.
  std::set<std::wstring_view> keys;
  for (int i = 0; i < kCardFieldCount; ++i) keys.insert(GetCardFieldKey(i));
  EXPECT_EQ(keys.size(), 20u);
  EXPECT_EQ(GetCardTypeNames().at(kCardVip), L"vip");
  EXPECT_EQ(GetCardTypeValues().at(L"blacklisted"), kCardBlacklisted);
}

// A card keeps only the texts it holds, packed; every text of every width reads back exactly,
// whatever else the card holds, and emptying a field takes it out.
TEST_F(CardInfoTest, EveryTextReadsBackWhateverTheCardHolds) {
  // The last code point of Unicode and two values that are no characters at all. They have to come
  // back bit for bit, so packing may not check or replace them; this relies on a wchar_t of 32
  // bits.
  std::wstring wide;
  wide.push_back(static_cast<wchar_t>(0x10FFFF));
  wide.push_back(static_cast<wchar_t>(0x7FFFFFFF));
  wide.push_back(static_cast<wchar_t>(-1));
  const std::wstring texts[] = {
      L"a",
      L"Anna Smith",
      L"café \u00FF",                 // one byte a character
      L"北京某某科技有限公司\uFFFF",  // two
      L"𠀀 emoji 😀",                  // four
      wide,
      std::wstring(L"nul\0inside", 10),
      std::wstring(127, L'x'),  // the longest one-byte length
      std::wstring(300, L'中'),
      std::wstring(70000, L'y'),  // a length of three bytes
  };
  // Numbers are kept as bytes: the third is not ASCII, and the last is longer than the 127 that
  // fit a one-byte length.
  const std::string numbers[] = {"1", "13800138000P123#5", "\xB9\xAB", std::string(200, '9')};
  for (const bool crowded : {false, true}) {
    // Starts behind the name, which is a plain member of the card and not one of the packed texts.
    for (int field = kFirstNumberField; field < kCardFieldCount; ++field) {
      // One card takes all the texts of a field in turn, so each write replaces a shorter or
      // longer one and the packed neighbours have to move with it.
      CardInfo card;
      if (crowded) {
        for (int other = kFirstNumberField; other < kCardFieldCount; ++other)
          if (IsNumberField(other))
            card.SetField(other, std::string("555") + std::to_string(other));
          else
            card.SetField(other, L"other " + std::to_wstring(other));
        for (int slot = 0; slot < 4; ++slot) card.SetCustomValue(slot, L"custom " + std::to_wstring(slot));
        card.SetExtraItems({{L"later", L"版本"}});
      }
      // Runs after each write and looks at the other fields as well, since a wrong length or
      // offset would show in them rather than in the field written.
      const auto check = [&](const std::wstring& expected) {
        EXPECT_EQ(card.GetField(field), expected) << field;
        EXPECT_EQ(card.HasField(field), !expected.empty()) << field;
        for (int other = kFirstNumberField; other < kCardFieldCount && crowded; ++other) {
          if (other == field) continue;
          const std::wstring kept =
              IsNumberField(other) ? L"555" + std::to_wstring(other) : L"other " + std::to_wstring(other);
          // A failure here leaves the lambda, not the test, so the loop outside goes on to the
          // next text.
          ASSERT_EQ(card.GetField(other), kept) << field << " " << other;
        }
        if (crowded) {
          EXPECT_EQ(card.CustomValue(3), L"custom 3");
          EXPECT_EQ(card.ExtraItems(), (std::map<std::wstring, std::wstring>{{L"later", L"版本"}}));
        }
      };
      if (IsNumberField(field)) {
        for (const std::string& number : numbers) {
          card.SetField(field, number);
          EXPECT_EQ(card.Number(field), number) << field;
          // A number read as a field is widened through the ANSI code page, so the two bytes B9 AB
          // are expected as one character.
          check(AnsiToWide(number));
        }
        card.SetField(field, std::string());
        EXPECT_EQ(card.Number(field), "");
      } else {
        for (const std::wstring& text : texts) {
          card.SetField(field, text);
          EXPECT_EQ(card.Text(field), text) << field;
          check(text);
        }
        card.SetField(field, std::wstring());
      }
      // An emptied field must count as absent, and the fields around it must have kept their
      // texts.
      check(L"");
    }
  }
}

TEST_F(CardInfoTest, CustomValuesExtraItemsAndTheWholeSetOfTexts) {
  CardInfo card;
  card.name = L"王伟";
  CardInfo::Texts texts;
  // The arrays start at the first field of their group: numbers[0] is field 1 and numbers[6] field
  // 7, while the memo, field 19, lies 11 behind MSN, field 8.
  texts.numbers[0] = "13800138000";
  texts.numbers[6] = "88886666";
  texts.texts[kFieldMemo - kFieldMsn] = L"备注\nline";
  texts.customValues[1] = L"生日 1 May";
  // An item with an empty value is still an item and has to come back, unlike an empty field.
  texts.extraItems = {{L"aa", L""}, {L"旧项", std::wstring(500, L'保')}};
  card.SetTexts(texts);
  EXPECT_EQ(card.Number(kFieldMobile1), "13800138000");
  EXPECT_EQ(card.Number(kFieldHome), "88886666");
  EXPECT_EQ(card.Text(kFieldMemo), L"备注\nline");
  EXPECT_EQ(card.CustomValue(1), L"生日 1 May");
  EXPECT_EQ(card.CustomValue(0), L"");
  EXPECT_EQ(card.CustomValue(4), L"");
  EXPECT_EQ(card.ExtraItems(), texts.extraItems);
  CardInfo::Texts back;
  // GetTexts has to overwrite all of its target. The card has no number in this place, so a value
  // left standing would make the comparison fail.
  back.numbers[3] = "left over";
  card.GetTexts(back);
  EXPECT_EQ(back, texts);

  card.SetCustomValue(1, L"");
  card.SetCustomValue(3, L"x");
  // There are slots 0 to 3; a write outside them does nothing, as the read of slot 4 above gives
  // an empty text.
  card.SetCustomValue(-1, L"ignored");
  EXPECT_EQ(card.CustomValue(1), L"");
  EXPECT_EQ(card.CustomValue(3), L"x");
  card.SetExtraItems({});
  EXPECT_TRUE(card.ExtraItems().empty());
  EXPECT_EQ(card.Text(kFieldMemo), L"备注\nline");

  // An empty set takes out each packed text, but the name is no part of the set and stays.
  card.SetTexts(CardInfo::Texts{});
  for (int field = kFirstNumberField; field < kCardFieldCount; ++field) EXPECT_FALSE(card.HasField(field)) << field;
  EXPECT_EQ(card.name, L"王伟");
}

TEST_F(CardInfoTest, CopiesAndMovesCarryEveryField) {
  CardInfo card;
  card.classId = -7;
  card.cardId = 42;
  card.cardType = kCardVip;
  card.smsRecvIndex = 3;
  card.flags = 5;
  card.removed = true;
  card.trash = true;
  card.name = L"Anna Smith";
  card.SetField(kFieldOffice2, std::string("010P88"));
  card.SetField(kFieldHomepage, std::wstring(L"http://例子.cn"));
  card.SetCustomValue(2, L"值");
  card.SetExtraItems({{L"later", L"版本"}});
  // Compares the plain members one by one and the packed texts through GetTexts. A member added to
  // the card has to be added here too, or a copy that loses it would go unnoticed.
  const auto same = [](const CardInfo& a, const CardInfo& b) {
    CardInfo::Texts ta, tb;
    a.GetTexts(ta);
    b.GetTexts(tb);
    return a.classId == b.classId && a.cardId == b.cardId && a.cardType == b.cardType &&
           a.smsRecvIndex == b.smsRecvIndex && a.flags == b.flags && a.removed == b.removed && a.trash == b.trash &&
           a.name == b.name && ta == tb;
  };
  CardInfo copy(card);
  EXPECT_TRUE(same(copy, card));
  copy.SetField(kFieldHomepage, std::wstring(L"changed"));
  EXPECT_EQ(card.Text(kFieldHomepage), L"http://例子.cn");  // the copy has texts of its own

  CardInfo assigned;
  // The source has no memo, so this text must be gone after the assignment and not merely be
  // joined by the new ones.
  assigned.SetField(kFieldMemo, std::wstring(L"replaced"));
  assigned = card;
  EXPECT_TRUE(same(assigned, card));
  assigned = assigned;  // NOLINT: assigning a card to itself keeps it
  EXPECT_TRUE(same(assigned, card));

  // Goes through the move constructor and then the move assignment. The cards moved from are not
  // looked at again, as nothing is promised about them here.
  CardInfo moved(std::move(copy));
  CardInfo target;
  target = std::move(moved);
  EXPECT_EQ(target.Text(kFieldHomepage), L"changed");
  EXPECT_EQ(target.CustomValue(2), L"值");

  CardInfo empty;
  // Assigning an empty card over a full one must clear the texts and set the plain members back as
  // well.
  assigned = empty;
  EXPECT_TRUE(same(assigned, empty));
}

}  // namespace

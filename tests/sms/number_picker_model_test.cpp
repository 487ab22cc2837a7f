/*
 * Tests the picker's model without a window: a search turns cards into candidate records, ticks or
 * an explicit selection move records to the chosen list, and removal puts them back. Fake cards
 * and a fake directory supply the data, and the fixture's message box presenter keeps each text
 * and style, so a test can tell a silent refusal from a reported one. The ANSI code page is pinned
 * because numbers are stored as bytes in it. Later steps in a test build on the lists and messages
 * that earlier steps left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "sms/number_picker_model.h"
#include "sms_test_support.h"
#include "support/test_support.h"

namespace {

struct Boxes : IMessageBoxPresenter {
  std::vector<std::pair<std::wstring, uint32_t>> shown;
  int Show(PromptParent, const std::wstring& text, const std::wstring&, uint32_t style) override {
    shown.emplace_back(text, style);
    return msgbox::kIdOk;
  }
};

// Cards of the test, every one in every category; a keyword matches names that contain it.
struct FakeCards : IPickerCardSource {
  // Held by pointer so that the reference Add returns, and the raw pointers in a CardList, stay
  // valid when the vector grows.
  std::vector<std::unique_ptr<CardInfo>> cards;
  CardList FindCards(int32_t, const std::wstring& keyword) const override {
    CardList list;
    for (const auto& card : cards)
      if (keyword.empty() || card->name.find(keyword) != std::wstring::npos) list.push_back(card.get());
    return list;
  }
  std::wstring ClassPath(int32_t) const override { return L"Cards"; }

  // smsIndex is the kind of the number that takes SMS: with 1, TickSmsOnly picks the card's kind 1
  // number.
  CardInfo& Add(uint32_t id, const std::wstring& name, std::map<int, std::string> numbers, int32_t smsIndex = 0) {
    auto card = std::make_unique<CardInfo>();
    card->cardId = id;
    card->name = name;
    card->smsRecvIndex = smsIndex;
    for (const auto& [kind, number] : numbers) card->SetField(kFirstNumberField + kind, number);
    cards.push_back(std::move(card));
    return *cards.back();
  }
};

struct FakeDirectory : ISmsCardDirectory {
  std::map<std::string, SmsCard> byNumber;
  std::optional<SmsCard> FindByNumber(const std::string& number) const override {
    auto found = byNumber.find(number);
    if (found == byNumber.end()) return std::nullopt;
    return found->second;
  }
};

class NumberPickerTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMessageBoxPresenter(boxes); }
  void TearDown() override { SetMessageBoxPresenter(nullptr); }

  std::vector<std::string> FoundNumbers() const {
    std::vector<std::string> numbers;
    for (const auto& record : model.Candidates()) numbers.push_back(record.Number());
    return numbers;
  }
  std::vector<std::string> ChosenNumbers() const {
    std::vector<std::string> numbers;
    for (const auto& record : model.Chosen()) numbers.push_back(record.Number());
    return numbers;
  }

  // Declared first, so the code page is set before the model is built and outlasts it. Under 936 a
  // Chinese character such as 中 takes two bytes in a number.
  sms_test::ScopedAnsiCodePage ansi{936};
  std::shared_ptr<Boxes> boxes = std::make_shared<Boxes>();
  FakeCards cards;
  FakeDirectory directory;
  // Must come after cards and directory, since members are built in the order of declaration.
  NumberPickerModel model{cards, directory, 4, "010"};
};

TEST_F(NumberPickerTest, CandidatesAreTheCardsOutsideNumbersWithTheAreaCodeInFrontOfShortOnes) {
  // kinds: 0 Mobile1, 1 Mobile2, 2 Office1, 3 Office2, 4 Extension, 5 Fax, 6 Home
  cards.Add(1, L"甲", {{0, "13800001111"}, {4, "88881234"}, {5, "01066667777"}});
  // Four digits, "1234", are left out. The five of "12345" and the eight of "87654321" get "010"
  // in front, while the two numbers of nine digits stay as they are. On the first card the
  // extension and the fax are dropped for their kind, whatever their length.
  cards.Add(2, L"乙", {{0, "1234"}, {1, "12345"}, {2, "87654321"}, {3, "012345678"}, {6, "123456789"}});
  // Blanks alone count as no keyword; passed on untrimmed, they would match neither name.
  model.Search(L"  ");
  EXPECT_EQ(FoundNumbers(), (std::vector<std::string>{"13800001111", "01012345", "01087654321", "012345678",
                                                      "123456789"}));
  // Counts cards, not rows: five numbers came from two cards.
  EXPECT_EQ(model.FoundCardCount(), 2u);
  EXPECT_EQ(model.Candidates()[1].kind, 1);
  EXPECT_EQ(model.Candidates()[1].Name(), L"乙");
  EXPECT_EQ(model.Candidates()[1].cardId, 2u);
  EXPECT_EQ(model.FoundCounterText(), L"2 card(s)");
  model.Search(L" 甲 ");
  EXPECT_EQ(FoundNumbers(), std::vector<std::string>{"13800001111"});
  EXPECT_TRUE(boxes->shown.empty());
}

TEST_F(NumberPickerTest, AChosenRecordIsTheStructRecordByteForByte) {
  cards.Add(0x01020304, L"张三𠀀", {{1, "13912345678"}}, 1);
  model.Search(L"");
  model.TickAll();
  // An empty selection means the model's own ticks decide, so TickAll has to come first.
  ASSERT_EQ(model.AddFoundNumbers({}), 1u);
  const GenSelTelInfo& record = model.Chosen()[0];
  // Compares the whole record, so unused name and number bytes must be zero too.
  std::string bytes(reinterpret_cast<const char*>(&record), sizeof record);
  std::string expected;
  // "<" packs without padding: 1 + 1 + 40 + 100 + 1 + 1 + 4 = 148 bytes. The name is UTF-16, where
  // U+20000 takes two units.
  const char* script =
      "import struct,sys\n"
      "name='张三\\U00020000'.encode('utf-16-le')\n"
      "sys.stdout.buffer.write(struct.pack('<BB40s100sBBI',1,0,name,b'13912345678',1,0,0x01020304))\n";
  ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), "-c", script}, &expected), 0);
  EXPECT_EQ(bytes, expected);
}

TEST_F(NumberPickerTest, NamesAndNumbersAreCutWholeCharactersOnly) {
  GenSelTelInfo record;
  record.SetName(std::wstring(18, L'a') + L"𠀀");  // the pair would need units 19 and 20
  EXPECT_EQ(record.Name(), std::wstring(18, L'a'));
  // Index 18 is where half of the pair would have been left by a cut in units.
  EXPECT_EQ(record.name[18], 0);
  // The field has 100 bytes and the last is kept for the terminator, so 98 + 2 is too long and 97
  // + 2 = 99 just fits.
  record.SetNumber(std::wstring(98, L'1') + L"中");  // two bytes would end at 100
  EXPECT_EQ(record.Number(), std::string(98, '1'));
  record.SetNumber(std::wstring(97, L'1') + L"中");
  EXPECT_EQ(record.Number().size(), 99u);
}

TEST_F(NumberPickerTest, TypedTextSplitsAtRunsOfBlanksAndFindsTheCards) {
  directory.byNumber["13800001111"] = SmsCard{9, L"王"};
  // The leading tab and the trailing blanks make no empty pieces. Typed numbers are kept as typed:
  // "22223333" gets no area code, though a search would add one.
  EXPECT_EQ(model.AddTypedNumbers(L"\t13800001111  22223333\r\n44445555 \n"), 3u);
  EXPECT_EQ(ChosenNumbers(), (std::vector<std::string>{"13800001111", "22223333", "44445555"}));
  EXPECT_EQ(model.Chosen()[0].cardId, 9u);
  EXPECT_EQ(model.Chosen()[0].Name(), L"王");
  EXPECT_EQ(model.Chosen()[1].cardId, 0u);
  EXPECT_EQ(model.ChosenCounterText(), L"3 item(s)");
  // Already chosen: skipped without a message.
  EXPECT_EQ(model.AddTypedNumbers(L"22223333"), 0u);
  EXPECT_TRUE(boxes->shown.empty());
  // Text without any number is reported, unlike the duplicate above.
  EXPECT_EQ(model.AddTypedNumbers(L""), 0u);
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].first, L"Please input a correct phone number");
}

// A typed piece the ANSI code page cannot hold is left out with one message, never kept as "?".
TEST_F(NumberPickerTest, TypedPiecesTheCodePageCannotHoldAreRefused) {
  sms_test::ScopedAnsiCodePage western(1252);
  // "转8001" is refused whole instead of being cut to "8001", and the two refused pieces share one
  // message.
  EXPECT_EQ(model.AddTypedNumbers(L"13800001111 王五 22223333 转8001"), 2u);
  EXPECT_EQ(ChosenNumbers(), (std::vector<std::string>{"13800001111", "22223333"}));
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_NE(boxes->shown[0].first.find(L"AnsiCodePage=936"), std::wstring::npos);
  sms_test::ScopedAnsiCodePage gbk(936);
  EXPECT_EQ(model.AddTypedNumbers(L"转8001"), 1u);
  EXPECT_EQ(boxes->shown.size(), 1u);
}

TEST_F(NumberPickerTest, ANumberAlreadyChosenIsRefusedFromAnotherCard) {
  cards.Add(1, L"a", {{0, "13800001111"}});
  cards.Add(2, L"b", {{0, "13800001111"}, {1, "13900002222"}});
  model.Search(L"");
  model.TickAll();
  // Rows 2 and 1, both of card 2, are taken first; row 0 then finds its number already chosen and
  // stays. The chosen list still follows the found order.
  EXPECT_EQ(model.AddFoundNumbers({}), 2u);
  EXPECT_EQ(FoundNumbers(), std::vector<std::string>{"13800001111"});  // stays found
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].first, L"One or more number selected is in the right list already");
  EXPECT_EQ(ChosenNumbers(), (std::vector<std::string>{"13800001111", "13900002222"}));
  // The rows are taken from the last, so the first card's copy is the one refused.
  EXPECT_EQ(model.Chosen()[0].cardId, 2u);
  EXPECT_EQ(model.Candidates()[0].cardId, 1u);
}

TEST_F(NumberPickerTest, TickingOneNumberTicksItsCardsOthersAndSmsOnlyLeavesTheSmsNumbers) {
  cards.Add(1, L"a", {{0, "13800001111"}, {1, "13800002222"}, {2, "01011112222"}}, 1);
  cards.Add(2, L"b", {{0, "13900001111"}}, 0);
  model.Search(L"");
  // Rows 0 to 2 belong to card 1, so ticking row 1 ticks all three; row 3 is the other card's.
  model.SetTick(1, true);
  EXPECT_EQ(model.Ticks(), (std::vector<bool>{true, true, true, false}));
  model.SetTick(0, false);  // unticking does not spread
  EXPECT_EQ(model.Ticks(), (std::vector<bool>{false, true, true, false}));
  // Replaces the earlier ticks: row 2 loses its tick and row 3 gains one, as kind 0 is the second
  // card's SMS number.
  model.TickSmsOnly();
  EXPECT_EQ(model.Ticks(), (std::vector<bool>{false, true, false, true}));
  model.InvertTicks();
  EXPECT_EQ(model.Ticks(), (std::vector<bool>{true, false, true, false}));
  model.UntickAll();
  EXPECT_EQ(model.Ticks(), (std::vector<bool>(4, false)));
  EXPECT_EQ(model.AddFoundNumbers({}), 0u);
  EXPECT_EQ(boxes->shown.back().first, L"No number is selected");
}

TEST_F(NumberPickerTest, NumbersMovedBackAndAddedAgainGiveTheSameRecords) {
  cards.Add(1, L"a", {{0, "13800001111"}, {1, "13800002222"}});
  cards.Add(2, L"b", {{0, "13900001111"}});
  model.Search(L"");
  // A selection given here names rows by position, so the middle number stays found.
  EXPECT_EQ(model.AddFoundNumbers({true, false, true}), 2u);
  EXPECT_EQ(ChosenNumbers(), (std::vector<std::string>{"13800001111", "13900001111"}));
  // A copy, because the removal below empties the model's list.
  const std::vector<GenSelTelInfo> first = model.Chosen();
  EXPECT_EQ(model.RemoveChosenNumbers({true, true}), 2u);
  EXPECT_TRUE(model.Chosen().empty());
  // Returned numbers go behind those still found, so the next selection starts at row 1.
  EXPECT_EQ(FoundNumbers(), (std::vector<std::string>{"13800002222", "13800001111", "13900001111"}));
  EXPECT_EQ(model.AddFoundNumbers({false, true, true}), 2u);
  ASSERT_EQ(model.Chosen().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_EQ(std::memcmp(&model.Chosen()[i], &first[i], sizeof(GenSelTelInfo)), 0);

  EXPECT_EQ(model.RemoveChosenNumbers({false, false}), 0u);
  EXPECT_EQ(boxes->shown.back().first, L"No number selected to delete");
  EXPECT_EQ(model.RemoveAllChosen(), 2u);
  EXPECT_EQ(model.Candidates().size(), 3u);
  EXPECT_EQ(model.RemoveAllChosen(), 0u);
  EXPECT_EQ(boxes->shown.back().first, L"Select list is empty");
}

TEST_F(NumberPickerTest, AHundredAndFiftyCardsListAHundredWithOneMessage) {
  // Adding 1000 keeps the tail at four digits, so every number is distinct and has eleven digits,
  // too long for an area code.
  for (uint32_t i = 1; i <= 150; ++i) cards.Add(i, L"c" + std::to_wstring(i), {{0, "1380000" + std::to_string(1000 + i)}});
  model.Search(L"c");
  // The search stops at 100 cards, and the counter shows that figure instead of the 150 that
  // match.
  EXPECT_EQ(model.FoundCardCount(), 100u);
  EXPECT_EQ(model.Candidates().size(), 100u);
  EXPECT_EQ(model.FoundCounterText(), L"100 card(s)");
  ASSERT_EQ(boxes->shown.size(), 1u);
  EXPECT_EQ(boxes->shown[0].second, msgbox::kIconInformation);
}

}  // namespace

// Numbers found around a position of free text, and the checks every found number passes.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "media/phone_number.h"
#include "number_fakes.h"

using lindro::test::FakeNumberSettings;
using lindro::test::MakeNumberService;
using Numbers = std::vector<std::string>;

namespace {

struct TextCase {
  const char* name;
  std::wstring text;
  int64_t position;
  Numbers expected;
};

std::ostream& operator<<(std::ostream& out, const TextCase& c) { return out << c.name; }

class NumbersInTextTest : public ::testing::TestWithParam<TextCase> {
 protected:
  FakeNumberSettings settings;
  std::unique_ptr<CPhoneNumberAX> service = MakeNumberService(settings, nullptr);
};

TEST_P(NumbersInTextTest, FindsTheCandidatesInOrder) {
  const TextCase& c = GetParam();
  EXPECT_EQ(service->FindNumbersInText(c.text, c.position), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NumbersInTextTest,
    ::testing::Values(
        // The trailing blank comes after the threshold of 10 and becomes a pause.
        TextCase{"dashed", L"Call 010-12345678 now", 7, {"01012345678", "01012345678P"}},
        // "010" alone is too short (its check text is "10").
        TextCase{"groups", L"Tel: 010 1234 5678", 6, {"0101234", "01012345678"}},
        TextCase{"plus", L"+86 139 1234 5678", 1, {"0086139", "00861391234", "00861391234P5678"}},
        TextCase{"word ends the right side", L"13912345678 ext 123", 3, {"13912345678", "13912345678P"}},
        TextCase{"service prefix", L"400 123 4567", 1, {"400", "400123", "4001234567"}},
        // Words to the left are never joined.
        TextCase{"parentheses", L"(010)12345678", 7, {"12345678"}}, TextCase{"too short", L"12", 1, {}},
        // A following word that begins with "00" is a number of its own.
        TextCase{"double zero not joined", L"12345 0086 139", 0, {"12345"}},
        TextCase{"later double zero", L"555 1234 00861", 0, {"555", "5551234"}},
        // At most three words of the right side.
        TextCase{"four groups", L"1 2 3 4 5", 0, {"123", "1234"}},
        TextCase{"position at 0", L"5551234 x", 0, {"5551234", "5551234P"}},
        TextCase{"position at the end", L"call 5551234", 12, {"5551234"}},
        // Outside input: positions past either end are kept inside the text.
        TextCase{"position past the end", L"call 5551234", 400, {"5551234"}},
        TextCase{"negative position", L"5551234 x", -7, {"5551234", "5551234P"}}, TextCase{"empty text", L"", 0, {}},
        TextCase{"no digits", L"hello world", 3, {}},
        // Characters above 126 are never dialable, full-width digits included.
        TextCase{"wide characters",
                 L"\x7535\x8bdd\xff1a"
                 L"5551234",
                 3,
                 {"5551234"}},
        TextCase{"pause letter", L"5551234p12", 0, {"5551234P12"}}),
    [](const ::testing::TestParamInfo<TextCase>& info) {
      std::string name;
      for (const char c : std::string(info.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(AddFoundNumber, ChecksTheDigitsWithoutLeadingZerosAndPauses) {
  struct Case {
    std::string number;
    bool added;
  } cases[] = {
      {"12", false},
      {"123", true},
      {"00012", false},
      {"0123", true},
      {"1P2", false},
      {"1P23", true},
      {std::string(19, '9'), true},
      {std::string(20, '9'), false},
      {"000" + std::string(19, '9'), true},
      {std::string(19, '9') + "PP", true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list;
    EXPECT_EQ(AddFoundNumber(list, c.number, 0), c.added) << c.number;
    EXPECT_EQ(list.size(), c.added ? 1u : 0u) << c.number;
  }
}

TEST(AddFoundNumber, AddsANumberOnceAndStopsAtTheLimit) {
  std::vector<std::string> list;
  EXPECT_TRUE(AddFoundNumber(list, "5551234", 0));
  EXPECT_FALSE(AddFoundNumber(list, "5551234", 0));
  EXPECT_TRUE(AddFoundNumber(list, "5551235", 2));
  EXPECT_FALSE(AddFoundNumber(list, "5551236", 2));
  EXPECT_EQ(list, (Numbers{"5551234", "5551235"}));
}

TEST(AddCandidateNumber, DropsSeparatorsUntilTheThresholdThenPauses) {
  FakeNumberSettings settings;
  auto service = MakeNumberService(settings, nullptr);
  std::vector<std::string> list;
  // No leading zero: 6; "800": 9; two zeros: 11 (the number never reaches it).
  service->AddCandidateNumber(L"123-456 789", list, 0);
  service->AddCandidateNumber(L"800 123-456 7", list, 0);
  service->AddCandidateNumber(L"00 44 20 7946 0958", list, 0);
  service->AddCandidateNumber(L"", list, 0);
  EXPECT_EQ(list, (Numbers{"123456P789", "800123456P7", "00442079460958"}));
}

}  // namespace

// Every spelling of one number has one comparable form: checked over spellings that an independent
// phone-number library writes, for every area of the shipped table, every mobile range and numbers
// of other countries.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "app/text.h"
#include "media/phone_number.h"
#include "number_fakes.h"
#include "support/test_support.h"

using lindro::test::DistDir;
using lindro::test::FakeNumberSettings;
using lindro::test::MakeNumberService;
using lindro::test::Python3;
using lindro::test::RunProcess;
using lindro::test::SourceDir;

namespace {

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

TEST(NumberSpellings, EverySpellingGivesTheSameComparableAndStoredForm) {
  FakeNumberSettings settings;
  settings.localCode = "010";
  auto service = MakeNumberService(settings, nullptr, DistDir() / "NationNumberToLocation.map",
                                   DistDir() / "AreaNumberToLocation.map");
  ASSERT_GT(service->Areas().at(86).size(), 300u);

  // National numbers of every area and mobile range, then some of other countries.
  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> digit(0, 9);
  auto digits = [&](int count) {
    std::string text(1, static_cast<char>('2' + digit(random) % 8));
    for (int i = 1; i < count; ++i) text.push_back(static_cast<char>('0' + digit(random)));
    return text;
  };
  std::vector<std::string> expected;
  std::string input;
  // Cities of three-digit areas have seven- or eight-digit numbers: both are asked, the other
  // library knows which are valid.
  for (const auto& [area, place] : service->Areas().at(86)) {
    for (int length : {7, 8}) {
      if (area < 100 && length == 7) continue;
      const std::string national = "0" + std::to_string(area) + digits(length);
      input += national + "\tCN\n";
      expected.push_back("0086" + national);
    }
  }
  for (int prefix = 130; prefix <= 199; ++prefix) {
    const std::string mobile = std::to_string(prefix) + digits(8);
    input += mobile + "\tCN\n";
    expected.push_back("0086" + mobile);
  }
  for (const char* foreign : {"+12125551234", "+442079460000", "+81312345678", "+85221234567", "+886223456789",
                              "+493012345678", "+61298765432", "+6561234567"}) {
    input += std::string(foreign) + "\tCN\n";
    expected.push_back("00" + std::string(foreign + 1));
  }

  std::string output;
  ASSERT_EQ(RunProcess({Python3(), (SourceDir() / "tests/media/number_spellings.py").string()}, &output, input), 0);
  std::stringstream lines(output);
  size_t row = 0, checked = 0;
  for (std::string line; std::getline(lines, line); ++row) {
    ASSERT_LT(row, expected.size());
    if (line.empty()) continue;  // not a valid number for the other library
    ++checked;
    for (const std::string& spelling : Split(line)) {
      EXPECT_EQ(service->NormalizeNumber(spelling), expected[row]) << spelling;
      EXPECT_EQ(service->NormalizeNumberEx(spelling, 0, true), expected[row]) << spelling;
      std::wstring stored;
      service->CanonicalizeNumber(AnsiToWide(spelling).c_str(), stored);
      EXPECT_EQ(service->NormalizeNumber(WStringToMultiByte(stored, 0)), expected[row])
          << spelling << " stored as " << WStringToMultiByte(stored, 0);
    }
  }
  EXPECT_EQ(row, expected.size());
  EXPECT_GT(checked, expected.size() / 2);
}

}  // namespace

// The initials table against ICU's transliteration of every GB2312 character.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/keyword_matcher.h"
#include "app/text.h"
#include "support/test_support.h"

namespace {

// Where the table and the transliteration read a character differently, the table's first
// reading is the common one (呒 is read fu by ICU, m/wu by the table's source).
const std::map<wchar_t, char> kAllowed = {{L'呒', 'W'}, {L'吖', 0}};

TEST(PinyinInitialsTest, AgreesWithIcuTransliterationOverGb2312) {
  // GB2312's ideographs: rows 0xB0-0xF7, columns 0xA1-0xFE, in code page 936.
  std::wstring characters;
  for (int lead = 0xB0; lead <= 0xF7; ++lead) {
    for (int trail = 0xA1; trail <= 0xFE; ++trail) {
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      const std::wstring wide = StringToWString(bytes, 936);
      if (wide.size() == 1 && wide[0] >= 0x4E00 && wide[0] <= 0x9FA5) characters += wide;
    }
  }
  ASSERT_EQ(characters.size(), 6763u);

  std::string input;
  for (wchar_t c : characters) input += WStringToMultiByte(std::wstring(1, c), CP_UTF8_PAGE) + "\n";
  std::string output;
  ASSERT_EQ(lindro::test::RunProcess({"uconv", "-f", "utf-8", "-t", "utf-8", "-x", "Han-Latin; Latin-ASCII"},
                                     &output, input),
            0);
  std::istringstream lines(output);
  std::vector<std::string> readings;
  for (std::string line; std::getline(lines, line);) readings.push_back(line);
  ASSERT_EQ(readings.size(), characters.size());

  int differences = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const wchar_t c = characters[i];
    const uint8_t initial = GetPinyinInitial(static_cast<uint32_t>(c));
    if (auto allowed = kAllowed.find(c); allowed != kAllowed.end()) {
      EXPECT_EQ(initial, static_cast<uint8_t>(allowed->second)) << std::hex << static_cast<uint32_t>(c);
      continue;
    }
    const char expected = readings[i].empty() ? 0 : static_cast<char>(std::toupper(readings[i][0]));
    if (initial != static_cast<uint8_t>(expected)) {
      ++differences;
      ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c) << " table " << int{initial} << " ICU "
                    << readings[i];
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(PinyinInitialsTest, OnlyTheLettersOfPinyinOccur) {
  int entries = 0;
  for (uint32_t code = 0x4E00; code <= 0x9FA6; ++code) {
    const uint8_t initial = GetPinyinInitial(code);
    if (initial == 0) continue;
    ++entries;
    EXPECT_TRUE(initial >= 'A' && initial <= 'Z' && initial != 'I' && initial != 'U' + 1) << code;
  }
  EXPECT_GT(entries, 20000);  // code page 936 encodes all but a few of the range
}

}  // namespace

// What each catalog's texts are written in: the Traditional catalog holds no Simplified character
// (OpenCC's Simplified-to-Taiwan conversion leaves every text as it is) and no word of the
// mainland where Taiwan says another (OpenCC's Taiwan phrases), the English one no CJK character,
// and it writes the abbreviations SMS, MSN and QQ in capitals.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "support/test_support.h"

namespace cp = platform::codepage;
using lindro::test::ReadFileBytes;
using lindro::test::RunProcess;
using lindro::test::SourceDir;

namespace {

// The translations of a catalog, escapes kept, one entry's continuation lines joined; the header's
// is left out.
std::vector<std::string> Translations(const std::string& language) {
  std::vector<std::string> texts;
  std::istringstream lines(ReadFileBytes(SourceDir() / "data" / "po" / (language + ".po")));
  std::string text;
  bool inText = false, header = true;
  const auto finish = [&] {
    if (inText && !header && !text.empty()) texts.push_back(text);
    if (inText) header = false;
    inText = false;
  };
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("msgstr", 0) == 0) {
      finish();
      inText = true;
      text = line.substr(line.find('"') + 1);
      text.pop_back();
    } else if (inText && line.rfind('"', 0) == 0) {
      text += line.substr(1, line.size() - 2);
    } else {
      finish();
    }
  }
  finish();
  return texts;
}

bool HoldsCjk(const std::string& utf8) {
  for (wchar_t c : cp::ToWide(utf8, cp::kUtf8))
    if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFFEF) || c >= 0x20000)
      return true;
  return false;
}

}  // namespace

TEST(CatalogLanguage, TheTraditionalCatalogHoldsNoSimplifiedCharacter) {
  const std::vector<std::string> texts = Translations("zh_TW");
  ASSERT_GT(texts.size(), 700u);
  std::string input, output;
  for (const std::string& text : texts) input += text + "\n";
  ASSERT_EQ(RunProcess({"opencc", "-c", "s2tw.json"}, &output, input), 0) << "opencc (scripts/install-deps)";
  std::istringstream converted(output);
  for (const std::string& text : texts) {
    std::string line;
    std::getline(converted, line);
    EXPECT_EQ(line, text) << "OpenCC finds Simplified characters";
  }
}

// Words of Taiwan, not of the mainland: OpenCC's Taiwan phrases leave every text as it is, but for
// the words where they take another sense than ours.
TEST(CatalogLanguage, TheTraditionalCatalogSpeaksTaiwanPhrases) {
  struct Kept {
    const char* word;
    const char* why;
  };
  const Kept kept[] = {
      {"權限", "file permissions (OpenCC: 許可權)"},
      {"類型", "a kind of card or number (OpenCC: 型別, a programming language's data type)"},
      {"代碼", "the country code (OpenCC: 程式碼, source code)"},
      {"項目", "an item (OpenCC: 專案, a project)"},
      {"連接", "a device plugged in (OpenCC: 連線, a network connection)"},
  };
  const std::vector<std::string> texts = Translations("zh_TW");
  ASSERT_GT(texts.size(), 700u);
  // A kept word stands in the input as a mark OpenCC leaves alone.
  std::string input, output;
  for (std::string text : texts) {
    for (size_t i = 0; i < std::size(kept); ++i)
      for (size_t at; (at = text.find(kept[i].word)) != std::string::npos;)
        text.replace(at, std::string(kept[i].word).size(), "@" + std::to_string(i) + "@");
    input += text + "\n";
  }
  const std::string config = (SourceDir() / "tests" / "app" / "taiwan_phrases.json").string();
  ASSERT_EQ(RunProcess({"opencc", "-c", config}, &output, input), 0) << "opencc (scripts/install-deps)";
  std::istringstream marked(input), converted(output);
  for (const std::string& text : texts) {
    std::string before, after;
    std::getline(marked, before);
    std::getline(converted, after);
    EXPECT_EQ(after, before) << text << ": OpenCC finds a mainland word";
  }
}

TEST(CatalogLanguage, TheEnglishCatalogIsEnglishWithItsAbbreviationsInCapitals) {
  const std::vector<std::string> texts = Translations("en_US");
  ASSERT_GT(texts.size(), 700u);
  // A mnemonic's ampersand splits no word here.
  const std::regex lowerAbbreviation(R"(\b(?:[Ss]ms|[Mm]sn|[Qq]q)\b)");
  for (std::string text : texts) {
    EXPECT_FALSE(HoldsCjk(text)) << text;
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    EXPECT_FALSE(std::regex_search(text, lowerAbbreviation)) << text;
  }
}

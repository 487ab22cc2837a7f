// Every text the program shows is in the catalogs: xgettext extracts the message ids of the
// sources, and msgcmp compares each catalog with them (an id missing, left empty or marked fuzzy
// is an error). The sources write an id in one of these forms only: Translate("..."),
// TranslatePlural("...", "...", n), the dialogs' Text("...") and MessageId("...") or
// MessageIdInContext("context", "...") for an id kept in a table, a variable or a helper's argument
// (Translate takes no other pointer, see app/language.h), so these keywords find them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using lindro::test::ReadFileBytes;
using lindro::test::RunProcess;
using lindro::test::SourceDir;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

const char* const kKeywords[] = {"--keyword=",          "--keyword=Translate", "--keyword=TranslatePlural:1,2",
                                 "--keyword=MessageId", "--keyword=Text",      "--keyword=MessageIdInContext:1c,2"};

const char* const kCatalogs[] = {"zh_CN", "zh_TW", "en_US"};

// The program's sources: every C++ file below client/.
std::vector<fs::path> ProgramSources() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(SourceDir() / "client")) {
    const fs::path& path = entry.path();
    if (entry.is_regular_file() && (path.extension() == ".cpp" || path.extension() == ".h")) files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

fs::path Catalog(const std::string& language) { return SourceDir() / "data" / "po" / (language + ".po"); }

// The ids of the sources as a template in the folder; fails the test when xgettext does.
fs::path Extract(const std::vector<fs::path>& sources, const fs::path& folder) {
  const fs::path list = folder / "sources.txt";
  std::string names;
  for (const fs::path& source : sources) names += source.string() + "\n";
  WriteFileBytes(list, names);
  const fs::path pot = folder / "ids.pot";
  std::vector<std::string> argv = {"xgettext", "--language=C++", "--from-code=UTF-8", "--force-po", "--no-wrap"};
  argv.insert(argv.end(), std::begin(kKeywords), std::end(kKeywords));
  argv.insert(argv.end(), {"--files-from=" + list.string(), "--output=" + pot.string()});
  EXPECT_EQ(RunProcess(argv), 0) << "xgettext failed";
  return pot;
}

// The msgid of the entry that holds a line of a file (1-based), with its continuation lines and
// the entry's msgctxt line before it.
std::string IdAt(const fs::path& file, long number) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  long at = std::min<long>(number, static_cast<long>(lines.size())) - 1;
  while (at >= 0 && lines[static_cast<size_t>(at)].rfind("msgid ", 0) != 0) --at;
  if (at < 0) return {};
  std::string text = lines[static_cast<size_t>(at)];
  for (size_t next = static_cast<size_t>(at) + 1; next < lines.size() && lines[next].rfind('"', 0) == 0; ++next)
    text += " " + lines[next];
  if (at > 0 && lines[static_cast<size_t>(at) - 1].rfind("msgctxt ", 0) == 0)
    text = lines[static_cast<size_t>(at) - 1] + " " + text;
  return text;
}

// msgcmp's errors for a catalog that is to hold every id of the template (missing, untranslated
// or fuzzy; ids the catalog holds beyond the template are not errors), each followed by the id it
// names. Empty when the catalog is complete.
std::string Complaints(const fs::path& catalog, const fs::path& pot, bool reverse = false) {
  std::string output;
  // msgcmp writes its findings to stderr.
  const std::vector<std::string> argv = {
      "sh",
      "-c",
      std::string("exec msgcmp --no-fuzzy-matching ") + (reverse ? "--use-untranslated " : "") + "\"$1\" \"$2\" 2>&1",
      "sh",
      reverse ? pot.string() : catalog.string(),
      reverse ? catalog.string() : pot.string()};
  const int status = RunProcess(argv, &output);
  if (status == 0) return {};
  std::string result;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // "file:line: text"; warnings about ids the other side does not use are not errors.
    if (line.find(": warning: ") != std::string::npos || line.rfind("msgcmp: found", 0) == 0) continue;
    result += line + "\n";
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const long number = std::atol(line.substr(first + 1, second - first - 1).c_str());
    if (number > 0) result += "    " + IdAt(line.substr(0, first), number) + "\n";
  }
  return result.empty() ? "msgcmp failed: " + output : result;
}

// The msgids of a template or catalog as written, escapes kept, without the quotes, an entry with
// a context as "context|id"; the header's empty id is left out.
std::set<std::string> Ids(const fs::path& file) {
  std::set<std::string> ids;
  std::istringstream lines(ReadFileBytes(file));
  std::string id, context;
  bool inId = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("msgctxt \"", 0) == 0) {
      context = line.substr(9, line.size() - 10) + "|";
    } else if (line.rfind("msgid \"", 0) == 0) {
      inId = true;
      id = context + line.substr(7, line.size() - 8);
      context.clear();
    } else if (inId && line.rfind('"', 0) == 0) {
      id += line.substr(1, line.size() - 2);
    } else if (inId) {
      inId = false;
      if (!id.empty()) ids.insert(id);
    }
  }
  return ids;
}

}  // namespace

TEST(CatalogCoverage, EveryIdOfTheSourcesIsTranslatedInEveryCatalog) {
  TempDir folder;
  const fs::path pot = Extract(ProgramSources(), folder.path());
  // The extraction found the program's texts (hundreds of them).
  EXPECT_GT(Ids(pot).size(), 700u);
  for (const char* language : kCatalogs) EXPECT_EQ(Complaints(Catalog(language), pot), "") << language;
}

TEST(CatalogCoverage, EveryIdOfTheCatalogsIsStillNamedByTheSources) {
  // An id the extraction does not find is either a text nobody shows any more or one the sources
  // name in a way the keywords miss.
  TempDir folder;
  const fs::path pot = Extract(ProgramSources(), folder.path());
  for (const char* language : kCatalogs) EXPECT_EQ(Complaints(Catalog(language), pot, true), "") << language;
}

// The check itself: every form of writing an id is extracted, and a catalog that lacks one, holds
// it untranslated or fuzzy fails.
TEST(CatalogCoverage, TheKeywordsFindEveryFormAndTheCheckFailsOnAMissingId) {
  TempDir folder;
  const fs::path source = folder / "forms.cpp";
  WriteFileBytes(source,
                 "void Forms(bool on, int n) {\n"
                 "  Translate(\"Cards\");\n"
                 "  Text(\"Fixture: a label\");\n"
                 "  constexpr TextId kKept[] = {MessageId(\"Fixture: kept \\\"quoted\\\"\\n\")};\n"
                 "  TranslatePlural(\"Fixture: %d call\", \"Fixture: %d calls\", n);\n"
                 "  on ? Translate(\"Fixture: on\") : Translate(\"Fixture: off\");\n"
                 "  label(MessageIdInContext(\"Fixture: place\", \"Cards\"));\n"
                 "  ShowSomething(\"Fixture: not an id\");\n"
                 "}\n");
  const fs::path pot = Extract({source}, folder.path());
  EXPECT_EQ(Ids(pot),
            (std::set<std::string>{"Cards", "Fixture: a label", "Fixture: kept \\\"quoted\\\"\\n", "Fixture: %d call",
                                   "Fixture: on", "Fixture: off", "Fixture: place|Cards"}));
  const std::string missing = Complaints(Catalog("zh_CN"), pot);
  // The catalog's "Cards" without a context does not stand for the one with a context.
  for (const char* id :
       {"Fixture: a label", "Fixture: kept", "Fixture: %d call", "Fixture: on", "Fixture: off", "Fixture: place"})
    EXPECT_NE(missing.find(id), std::string::npos) << id << "\n" << missing;
  EXPECT_EQ(missing.find("    msgid \"Cards\""), std::string::npos) << missing;

  // A copy of the catalog without "Cards", with "Trash" untranslated and "VIP" fuzzy.
  std::string catalog = ReadFileBytes(Catalog("zh_CN"));
  auto entry = [&catalog](const std::string& id) {
    const size_t at = catalog.find("\nmsgid \"" + id + "\"\n");
    EXPECT_NE(at, std::string::npos) << id;
    return at == std::string::npos ? std::string::npos : at + 1;
  };
  size_t at = entry("Cards");
  catalog.erase(at, catalog.find("\n\n", at) + 1 - at);
  at = entry("Trash");
  const size_t text = catalog.find("msgstr \"", at) + 8;
  catalog.erase(text, catalog.find('"', text) - text);
  catalog.insert(entry("VIP"), "#, fuzzy\n");
  const fs::path damaged = folder / "zh_CN.po";
  WriteFileBytes(damaged, catalog);
  WriteFileBytes(source,
                 "void F() { Translate(\"Cards\"); Translate(\"Trash\"); Translate(\"VIP\"); Text(\"Inbox\"); }\n");
  const std::string found = Complaints(damaged, Extract({source}, folder.path()));
  for (const char* id : {"msgid \"Cards\"", "msgid \"Trash\"", "msgid \"VIP\""})
    EXPECT_NE(found.find(id), std::string::npos) << id << "\n" << found;
  EXPECT_EQ(found.find("Inbox"), std::string::npos) << found;
}

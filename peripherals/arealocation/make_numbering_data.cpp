// Builds the program's number-location files from the numbering tables of the source tree:
//   nations.txt        country code, English, Simplified Chinese, Traditional Chinese
//   china_areas.txt    area code with its trunk "0", province, city in Simplified Chinese,
//                      Traditional Chinese and English
//   china_mobile.txt   leading digits of mobile numbers, the answer in Simplified Chinese, and
//                      "place" when the answer names the place or "range" when only the operator
// Fields are separated by tabs; empty lines and lines starting with "#" are skipped.
//
// Written into the output folder: NationNumberToLocation.map and AreaNumberToLocation.map in
// English, their variants for the languages 2052 and 1028, and data/AreaLocation.dat.
//
// Usage: make_numbering_data <tables folder> <output folder>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "area_data.h"
#include "platform/codepage/codepage.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;

namespace {

struct Row {
  std::string where;
  std::vector<std::string> fields;
};

[[noreturn]] void Fail(const std::string& message) { throw std::runtime_error(message); }

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \r");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \r") - first + 1);
}

std::vector<Row> ReadTable(const fs::path& path, size_t columns) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path.string());
  std::vector<Row> rows;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    Row row{path.filename().string() + ":" + std::to_string(number), {}};
    std::stringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) row.fields.push_back(Trim(field));
    if (row.fields.size() != columns) Fail(row.where + ": expected " + std::to_string(columns) + " fields");
    for (const auto& field : row.fields)
      if (field.empty()) Fail(row.where + ": empty field");
    if (cp::ToNarrow(cp::ToWide(line, cp::kUtf8), cp::kUtf8) != line) Fail(row.where + ": not UTF-8");
    rows.push_back(std::move(row));
  }
  return rows;
}

bool IsDigits(const std::string& text, size_t minimum, size_t maximum) {
  return text.size() >= minimum && text.size() <= maximum &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string ToGbk(const std::string& utf8, const std::string& where) {
  const std::wstring wide = cp::ToWide(utf8, cp::kUtf8);
  std::string gbk = cp::ToNarrow(wide, cp::kGbk);
  if (cp::ToWide(gbk, cp::kGbk) != wide) Fail(where + ": \"" + utf8 + "\" cannot be written in GBK");
  return gbk;
}

// Codes must not begin with one another: the shortest matching code is taken as the code.
void CheckPrefixFree(const std::map<std::string, std::string>& codes, const char* what) {
  std::string previous;
  for (const auto& [code, where] : codes) {
    if (!previous.empty() && code.compare(0, previous.size(), previous) == 0)
      Fail(where + ": " + what + " " + code + " begins with " + previous);
    previous = code;
  }
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  const fs::path temporary = path.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) Fail("cannot write " + temporary.string());
  }
  fs::rename(temporary, path);
}

struct Language {
  const char* suffix;  // "" for the English default
  size_t nationColumn;
  size_t cityColumn;
};

const Language kLanguages[] = {{"", 1, 4}, {"-2052", 2, 2}, {"-1028", 3, 3}};

// Numeric order of the codes, as a reader of the table would look for them.
bool NumericLess(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

void Build(const fs::path& tables, const fs::path& output) {
  const auto nations = ReadTable(tables / "nations.txt", 4);
  const auto areas = ReadTable(tables / "china_areas.txt", 5);
  const auto mobiles = ReadTable(tables / "china_mobile.txt", 3);

  std::map<std::string, std::string> nationCodes, areaCodes, mobilePrefixes;
  for (const auto& row : nations) {
    if (!IsDigits(row.fields[0], 1, 9) || row.fields[0][0] == '0') Fail(row.where + ": bad country code");
    if (!nationCodes.emplace(row.fields[0], row.where).second) Fail(row.where + ": country code repeated");
  }
  for (const auto& row : areas) {
    const std::string& code = row.fields[0];
    if (!IsDigits(code, 2, 7) || code[0] != '0' || code[1] == '0') Fail(row.where + ": bad area code");
    if (!areaCodes.emplace(code.substr(1), row.where).second) Fail(row.where + ": area code repeated");
  }
  for (const auto& row : mobiles) {
    if (!IsDigits(row.fields[0], 1, arealocation::kMaxKeyDigits) || row.fields[0][0] != '1')
      Fail(row.where + ": bad mobile prefix");
    if (row.fields[2] != "place" && row.fields[2] != "range") Fail(row.where + ": kind must be place or range");
    if (!mobilePrefixes.emplace(row.fields[0], row.where).second) Fail(row.where + ": mobile prefix repeated");
  }
  CheckPrefixFree(areaCodes, "area code");

  auto sortedNations = nations;
  std::sort(sortedNations.begin(), sortedNations.end(),
            [](const Row& a, const Row& b) { return NumericLess(a.fields[0], b.fields[0]); });
  auto sortedAreas = areas;
  std::sort(sortedAreas.begin(), sortedAreas.end(),
            [](const Row& a, const Row& b) { return NumericLess(a.fields[0], b.fields[0]); });

  for (const Language& language : kLanguages) {
    std::string nationMap, areaMap = "[86]\r\n";
    for (const auto& row : sortedNations) nationMap += row.fields[0] + "=" + row.fields[language.nationColumn] + "\r\n";
    for (const auto& row : sortedAreas)
      areaMap += row.fields[0].substr(1) + "=" + row.fields[language.cityColumn] + "\r\n";
    WriteText(output / ("NationNumberToLocation" + std::string(language.suffix) + ".map"), nationMap);
    WriteText(output / ("AreaNumberToLocation" + std::string(language.suffix) + ".map"), areaMap);
  }

  // The library answers with the province and the city, or the city alone where they are one.
  std::vector<arealocation::Entry> areaEntries, mobileEntries;
  for (const auto& row : areas) {
    const std::string& province = row.fields[1];
    const std::string& city = row.fields[2];
    std::string text = province == city ? city : province + " " + city;
    areaEntries.push_back({row.fields[0].substr(1), ToGbk(text, row.where), false});
  }
  for (const auto& row : mobiles)
    mobileEntries.push_back({row.fields[0], ToGbk(row.fields[1], row.where), row.fields[2] == "range"});
  std::string error;
  const std::string data = arealocation::BuildDataFile(areaEntries, mobileEntries, &error);
  if (data.empty()) Fail(error);
  WriteText(output / "data" / "AreaLocation.dat", data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_numbering_data <tables folder> <output folder>\n";
    return 2;
  }
  try {
    Build(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "make_numbering_data: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

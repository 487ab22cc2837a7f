#pragma once
// Records to and from csv_peer.py, the python3 csv module as the independent peer of the CSV
// tests: each record a line of hex-encoded UTF-8 fields ("-" for an empty one).
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "contacts/csv_stream.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"

namespace lindro::test::csv_peer {

inline std::string Hex(const std::wstring& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : platform::codepage::ToNarrow(text, platform::codepage::kUtf8)) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out.empty() ? "-" : out;
}

inline std::wstring Unhex(const std::string& hex) {
  if (hex == "-") return {};
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return platform::codepage::ToWide(bytes, platform::codepage::kUtf8);
}

inline std::string Encode(const std::vector<Csv::Record>& records) {
  std::string lines;
  for (const Csv::Record& record : records) {
    for (std::size_t i = 0; i < record.size(); ++i) lines += (i ? " " : "") + Hex(record[i]);
    lines += "\n";
  }
  return lines;
}

inline std::vector<Csv::Record> Decode(const std::string& lines) {
  std::vector<Csv::Record> records;
  std::istringstream in(lines);
  std::string line;
  while (std::getline(in, line)) {
    Csv::Record record;
    std::istringstream fields(line);
    std::string field;
    while (fields >> field) record.push_back(Unhex(field));
    records.push_back(record);
  }
  return records;
}

inline std::string Script() { return (SourceDir() / "tests/contacts/csv_peer.py").string(); }

// Writes the records with python's csv writer: encoding is a codec name, "+mark" for a leading
// byte-order mark; quoting "minimal" or "all"; terminator "crlf" or "lf"; finalEnd "1" keeps the
// last line end. The exit status of the peer.
inline int Write(const std::filesystem::path& path, const std::vector<Csv::Record>& records,
                 const std::string& encoding, const std::string& quoting = "minimal",
                 const std::string& terminator = "crlf", const std::string& finalEnd = "1") {
  return RunProcess({Python3(), Script(), "write", path.string(), encoding, quoting, terminator, finalEnd}, nullptr,
                    Encode(records));
}

}  // namespace lindro::test::csv_peer

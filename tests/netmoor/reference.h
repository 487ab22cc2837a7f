/*
 * Gives the tests expected bytes that are worked out apart from the library. RunReference hands a
 * script its JSON and splits the output into words; a test then turns hex words into input with
 * FromHex, or compares them with Hex of its own bytes.
 */
#pragma once
// Running the python3 reference scripts of these tests, and hex text for comparing bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace netmoor_test {

// Gives two lowercase digits per byte, high half first: 0x4F becomes 4f. Text compared with it
// must be lowercase too.
inline std::string Hex(const void* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

inline std::string Hex(const std::string& bytes) { return Hex(bytes.data(), bytes.size()); }
inline std::string Hex(const std::vector<uint8_t>& bytes) { return Hex(bytes.data(), bytes.size()); }

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // The bound i + 1 leaves out an odd last digit; std::stoul throws when a pair has no digit to
  // read.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Runs tests/netmoor/<script> with the JSON on stdin; one list of words per output line.
inline std::vector<std::vector<std::string>> RunReference(const std::string& script, const std::string& json) {
  std::string out;
  int rc = lindro::test::RunProcess(
      {lindro::test::Python3(), (lindro::test::SourceDir() / "tests/netmoor" / script).string()}, &out, json);
  // A failing script is reported but its output is still returned, so callers check the number of
  // lines.
  EXPECT_EQ(rc, 0) << script;
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> items;
    std::string word;
    while (words >> word) items.push_back(word);
    lines.push_back(items);
  }
  return lines;
}

}  // namespace netmoor_test

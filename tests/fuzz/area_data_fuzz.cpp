// The number-location library's data file from any bytes, as a damaged or foreign file would
// give them (header, size and checksum made right, so that the tables themselves are tried), and
// files built from any entries: a file that parses answers every lookup with a text of its pool,
// and a built file finds every entry it was built from, as the shortest area and the longest
// mobile prefix.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "peripherals/arealocation/area_data.h"

namespace al = arealocation;

namespace {

void PutU32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void CheckMatch(const std::optional<al::Match>& match) {
  if (!match) return;
  FUZZ_CHECK(!match->text.empty() && match->text.size() <= al::kMaxTextBytes);
  FUZZ_CHECK(match->text.find('\0') == std::string_view::npos);
}

std::string Digits(std::string_view bytes, size_t max) {
  std::string digits;
  for (char c : bytes.substr(0, max)) digits.push_back(static_cast<char>('0' + static_cast<unsigned char>(c) % 10));
  return digits;
}

void Lookups(const al::AreaData& data, fuzz::Input& input) {
  for (const char* digits : {"10", "21", "755", "1391234", "13912345678", "0", "", "9999999"}) {
    CheckMatch(data.FindArea(digits));
    CheckMatch(data.FindMobile(digits));
  }
  while (!input.Empty()) {
    const std::string digits = Digits(input.Piece(12), 12);
    CheckMatch(data.FindArea(digits));
    CheckMatch(data.FindMobile(digits));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const uint8_t mode = input.Byte() % 3;
  if (mode < 2) {
    std::string bytes(input.Piece(255));
    if (mode == 1) bytes = std::string(input.Take(input.Size() / 2));
    if (bytes.size() >= al::kHeaderSize) {
      std::memcpy(bytes.data(), al::kMagic, sizeof al::kMagic);
      PutU32(bytes, 8, al::kFormatVersion);
      PutU32(bytes, 12, static_cast<uint32_t>(bytes.size()));
      PutU32(bytes, 16, al::Crc32(std::string_view(bytes).substr(al::kHeaderSize)));
    }
    if (auto parsed = al::AreaData::Parse(bytes)) Lookups(*parsed, input);
    return 0;
  }

  // Entries: a digit count and digits, then a text up to a zero byte.
  std::vector<al::Entry> areas, mobiles;
  while (!input.Empty()) {
    al::Entry entry;
    const uint8_t head = input.Byte();
    entry.digits = Digits(input.Take(1 + head % 7), 7);
    entry.text = std::string(input.Until('\0').substr(0, 99));
    entry.rangeOnly = head & 0x80;
    ((head & 0x40) ? mobiles : areas).push_back(entry);
  }
  std::string error;
  const std::string file = al::BuildDataFile(areas, mobiles, &error);
  if (file.empty()) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  const auto parsed = al::AreaData::Parse(file);
  FUZZ_CHECK(parsed && parsed->AreaCount() == areas.size() && parsed->MobileCount() == mobiles.size());
  for (const al::Entry& entry : areas) {
    const auto match = parsed->FindArea(entry.digits);
    FUZZ_CHECK(match);
    // The shortest area code that begins the digits.
    const al::Entry* shortest = nullptr;
    for (const al::Entry& other : areas)
      if (entry.digits.compare(0, other.digits.size(), other.digits) == 0 &&
          (!shortest || other.digits.size() < shortest->digits.size()))
        shortest = &other;
    FUZZ_CHECK(match->text == shortest->text && match->rangeOnly == shortest->rangeOnly);
  }
  for (const al::Entry& entry : mobiles) {
    const auto match = parsed->FindMobile(entry.digits);
    FUZZ_CHECK(match);
    const al::Entry* longest = nullptr;
    for (const al::Entry& other : mobiles)
      if (entry.digits.compare(0, other.digits.size(), other.digits) == 0 &&
          (!longest || other.digits.size() > longest->digits.size()))
        longest = &other;
    FUZZ_CHECK(match->text == longest->text && match->rangeOnly == longest->rangeOnly);
  }
  return 0;
}

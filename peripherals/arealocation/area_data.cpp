/*
 * Builds, checks and searches a sorted binary table of digit prefixes and their texts.
 * BuildDataFile sorts both entry lists and writes a header, the two tables and a shared text pool.
 * Parse verifies such bytes before it hands out an AreaData, whose searches then read without
 * bounds checks. Both lookups try prefixes of a number through one binary search, each over its
 * own part of the entries. The texts they return point into the AreaData's bytes, so a Match must
 * not outlive it.
 */
#include "area_data.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace arealocation {
namespace {

void PutU32(std::string& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetU32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  // Without the unsigned char cast, a byte such as 0xFF would be sign-extended where char is
  // signed and set the higher bits too.
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

uint32_t KeyLength(uint32_t key) { return key >> 28; }

// Entries sorted by key, each key once; false with *error on a bad entry or a repeated key.
bool SortEntries(const std::vector<Entry>& entries, const char* table,
                 std::vector<std::pair<uint32_t, const Entry*>>& sorted, std::string* error) {
  // The map both orders the keys and exposes repeats. It points at the caller's entries, which
  // must stay in place while the sorted list is used.
  std::map<uint32_t, const Entry*> byKey;
  for (const Entry& entry : entries) {
    auto key = MakeKey(entry.digits);
    std::string problem;
    if (!key)
      problem = "the prefix is not 1 to 7 digits";
    else if (entry.text.empty() || entry.text.size() > kMaxTextBytes)
      problem = "the text is empty or longer than 99 bytes";
    else if (entry.text.find('\0') != std::string::npos)
      problem = "the text holds a zero byte";
    else if (!byKey.emplace(*key, &entry).second)
      problem = "the prefix occurs twice";
    if (!problem.empty()) {
      if (error) *error = std::string(table) + " \"" + entry.digits + "\": " + problem;
      return false;
    }
  }
  sorted.assign(byKey.begin(), byKey.end());
  return true;
}

}  // namespace

uint32_t Crc32(std::string_view bytes) {
  // Each slot holds the result of eight one-bit steps, so the loop below takes a whole byte at
  // once. The table is filled on the first call only.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (char ch : bytes) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::optional<uint32_t> MakeKey(std::string_view digits) {
  if (digits.empty() || digits.size() > kMaxKeyDigits) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  // Seven digits reach at most 9999999, which fits in the low 28 bits. "10" gives 0x2000000A and
  // "010" gives 0x3000000A, so leading zeros still make distinct keys.
  return (static_cast<uint32_t>(digits.size()) << 28) | value;
}

std::string BuildDataFile(const std::vector<Entry>& areas, const std::vector<Entry>& mobiles, std::string* error) {
  std::vector<std::pair<uint32_t, const Entry*>> sortedAreas, sortedMobiles;
  if (!SortEntries(areas, "area", sortedAreas, error) || !SortEntries(mobiles, "mobile prefix", sortedMobiles, error))
    return {};

  // Each distinct text is stored once.
  std::string pool;
  std::map<std::string, uint32_t> offsets;
  auto reference = [&](const Entry& entry) {
    // The offset is the pool size before the text is added: after a first text of 4 bytes and its
    // zero, the next new text gets 5, while a repeated text gets its earlier offset back.
    auto [it, added] = offsets.emplace(entry.text, static_cast<uint32_t>(pool.size()));
    if (added) {
      pool += entry.text;
      pool.push_back('\0');
    }
    return it->second | (entry.rangeOnly ? kRangeOnlyFlag : 0);
  };

  const size_t entryCount = sortedAreas.size() + sortedMobiles.size();
  std::string out(kHeaderSize + entryCount * kEntrySize, '\0');
  size_t at = kHeaderSize;
  for (const auto* list : {&sortedAreas, &sortedMobiles}) {
    for (const auto& [key, entry] : *list) {
      PutU32(out, at, key);
      PutU32(out, at + 4, reference(*entry));
      at += kEntrySize;
    }
  }
  out += pool;

  std::memcpy(out.data(), kMagic, sizeof kMagic);
  PutU32(out, 8, kFormatVersion);
  PutU32(out, 12, static_cast<uint32_t>(out.size()));
  PutU32(out, 20, static_cast<uint32_t>(sortedAreas.size()));
  PutU32(out, 24, static_cast<uint32_t>(sortedMobiles.size()));
  PutU32(out, 28, static_cast<uint32_t>(pool.size()));
  // Needs the pool already appended, because the checksum covers everything past the header but
  // not the header fields.
  PutU32(out, 16, Crc32(std::string_view(out).substr(kHeaderSize)));
  return out;
}

std::optional<AreaData> AreaData::Parse(std::string bytes) {
  std::string_view view(bytes);
  if (view.size() < kHeaderSize || std::memcmp(view.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
  if (GetU32(view, 8) != kFormatVersion || GetU32(view, 12) != view.size()) return std::nullopt;
  if (GetU32(view, 16) != Crc32(view.substr(kHeaderSize))) return std::nullopt;
  const uint64_t areas = GetU32(view, 20), mobiles = GetU32(view, 24), poolSize = GetU32(view, 28);
  // In 64 bits this sum cannot wrap, so oversized counts fail here instead of leading the reads
  // below past the end.
  if (kHeaderSize + (areas + mobiles) * kEntrySize + poolSize != view.size()) return std::nullopt;

  AreaData data;
  data.areaCount_ = static_cast<size_t>(areas);
  data.mobileCount_ = static_cast<size_t>(mobiles);
  data.poolOffset_ = kHeaderSize + static_cast<size_t>(areas + mobiles) * kEntrySize;
  std::string_view pool = view.substr(data.poolOffset_);
  // The closing zero guarantees that the find below succeeds and that strlen in TextOf stops
  // inside the bytes.
  if (!pool.empty() && pool.back() != '\0') return std::nullopt;

  // Keys ascending within each table; every text reference starts a text inside the pool.
  for (size_t table = 0; table < 2; ++table) {
    const size_t first = table == 0 ? 0 : data.areaCount_;
    const size_t count = table == 0 ? data.areaCount_ : data.mobileCount_;
    uint32_t previous = 0;
    for (size_t i = first; i < first + count; ++i) {
      const uint32_t key = GetU32(view, kHeaderSize + i * kEntrySize);
      const uint32_t offset = GetU32(view, kHeaderSize + i * kEntrySize + 4) & ~kRangeOnlyFlag;
      // The first entry of each table has no predecessor to compare with. Strict ascent rules out
      // duplicates and is what the binary search in Find relies on.
      if (KeyLength(key) < 1 || KeyLength(key) > kMaxKeyDigits || (i > first && key <= previous)) return std::nullopt;
      if (offset >= pool.size() || pool[offset] == '\0') return std::nullopt;
      if (pool.find('\0', offset) - offset > kMaxTextBytes) return std::nullopt;
      previous = key;
    }
  }
  data.bytes_ = std::move(bytes);
  return data;
}

Match AreaData::TextOf(uint32_t reference) const {
  const char* text = bytes_.data() + poolOffset_ + (reference & ~kRangeOnlyFlag);
  return Match{std::string_view(text, std::strlen(text)), (reference & kRangeOnlyFlag) != 0};
}

std::optional<Match> AreaData::Find(size_t first, size_t count, uint32_t key) const {
  size_t low = first, high = first + count;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    const uint32_t probe = GetU32(bytes_, kHeaderSize + middle * kEntrySize);
    if (probe == key) return TextOf(GetU32(bytes_, kHeaderSize + middle * kEntrySize + 4));
    if (probe < key)
      low = middle + 1;
    else
      high = middle;
  }
  return std::nullopt;
}

std::optional<Match> AreaData::FindArea(std::string_view digitsAfterTrunk) const {
  const size_t longest = std::min(digitsAfterTrunk.size(), kMaxKeyDigits);
  for (size_t n = 1; n <= longest; ++n) {
    auto key = MakeKey(digitsAfterTrunk.substr(0, n));
    // Every longer prefix would contain the same non-digit, so the search ends here.
    if (!key) return std::nullopt;
    if (auto match = Find(0, areaCount_, *key)) return match;
  }
  return std::nullopt;
}

std::optional<Match> AreaData::FindMobile(std::string_view digits) const {
  for (size_t n = std::min(digits.size(), kMaxKeyDigits); n >= 1; --n) {
    auto key = MakeKey(digits.substr(0, n));
    // Unlike in FindArea, the next prefix is shorter and may no longer contain the bad character.
    if (!key) continue;
    if (auto match = Find(areaCount_, mobileCount_, *key)) return match;
  }
  return std::nullopt;
}

}  // namespace arealocation

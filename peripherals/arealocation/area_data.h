#pragma once
// The number-location library's data file: a compact, checked table of China's area codes and
// mobile number prefixes with their place names, ready to be handed out in GBK.
//
// Layout (little-endian):
//   header, 40 bytes: magic "LNLOCDAT", format version, file size, CRC-32 of every byte after the
//     header, count of area entries, count of mobile entries, size of the text pool, 8 zero bytes
//   area entries, then mobile entries, 8 bytes each: key, text reference
//   text pool: zero-terminated GBK texts
// A key holds the count of digits in its top 4 bits and their decimal value below (at most 7
// digits), so that entries sort by length and then by value. Area keys are the digits of an area
// code without its trunk "0"; mobile keys are the leading digits of an 11-digit mobile number.
// A text reference is an offset into the pool; its top bit marks an entry that names only the
// operator of a range, not the place.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace arealocation {

inline constexpr char kMagic[8] = {'L', 'N', 'L', 'O', 'C', 'D', 'A', 'T'};
inline constexpr uint32_t kFormatVersion = 1;
inline constexpr size_t kHeaderSize = 40;
inline constexpr size_t kEntrySize = 8;
inline constexpr size_t kMaxKeyDigits = 7;
// The caller's answer buffer is 100 bytes, zero included.
inline constexpr size_t kMaxTextBytes = 99;
inline constexpr uint32_t kRangeOnlyFlag = 0x80000000u;

uint32_t Crc32(std::string_view bytes);

// The key of a digit string of 1 to 7 digits; nothing for anything else.
std::optional<uint32_t> MakeKey(std::string_view digits);

struct Entry {
  std::string digits;  // 1 to 7 digits
  std::string text;    // GBK, 1 to 99 bytes, no zero byte
  bool rangeOnly = false;
};

// Builds a data file. Empty result and *error filled when an entry is malformed or a key repeats.
std::string BuildDataFile(const std::vector<Entry>& areas, const std::vector<Entry>& mobiles, std::string* error);

struct Match {
  std::string_view text;  // GBK, inside the data
  bool rangeOnly = false;
};

// A checked data file held in memory.
class AreaData {
 public:
  // Nothing when the bytes are not a complete, undamaged data file of this format.
  static std::optional<AreaData> Parse(std::string bytes);

  // The area whose code (digits after the trunk "0") begins the given digits: the shortest one.
  std::optional<Match> FindArea(std::string_view digitsAfterTrunk) const;
  // The longest mobile prefix of the given digits.
  std::optional<Match> FindMobile(std::string_view digits) const;

  size_t AreaCount() const { return areaCount_; }
  size_t MobileCount() const { return mobileCount_; }

 private:
  AreaData() = default;
  std::optional<Match> Find(size_t first, size_t count, uint32_t key) const;
  Match TextOf(uint32_t reference) const;

  std::string bytes_;
  size_t areaCount_ = 0;
  size_t mobileCount_ = 0;
  size_t poolOffset_ = 0;
};

}  // namespace arealocation

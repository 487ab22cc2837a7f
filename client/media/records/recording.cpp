/*
 * Converts recordings to and from their two outside forms, the standard file name and the bytes of
 * the list file, without opening files itself. On a load, ReadRecordingStream yields the raw
 * contents, the caller drops what it does not keep, and NumberLoadedRecordings then settles the
 * ids; on a save, FormatRecordingFile gives the bytes. Records are copied as raw memory both ways,
 * so the layout asserted in the header is the file format. Because a standard name carries time
 * and id, ParseStandardFileName can rebuild both from a file the list does not know.
 */
#include "media/records/recording.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <istream>

#include "platform/codepage/codepage.h"

namespace cp = platform::codepage;

std::string StandardFileNameBytes(const DateTimeInfo& time, uint32_t id) {
  char name[64];
  // %06u is a minimum width: id 42 becomes 000042, while 1234567 keeps its seven digits.
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%06u.mp3", time.year, time.month, time.day, time.hour,
                time.minute, time.second, id);
  return name;
}

std::wstring Recording::GetStandardFileName() const {
  const std::string name = StandardFileNameBytes(time, id);
  return std::wstring(name.begin(), name.end());
}

std::optional<StandardFileName> ParseStandardFileName(std::string_view name) {
  // "yyyymmdd-hhmmss-" then the id in at least six digits, without a leading zero beyond six.
  constexpr size_t kFixed = 16;
  constexpr std::string_view kNarrowExtension = ".mp3";
  // The length test comes first because name[8] and name[15] are read after it. It admits 26 to 30
  // characters, ten digits being the most a 32-bit id can have.
  if (name.size() < kFixed + 6 + kNarrowExtension.size() || name.size() > kFixed + 10 + kNarrowExtension.size() ||
      name[8] != '-' || name[15] != '-' || !name.ends_with(kNarrowExtension))
    return std::nullopt;
  const size_t idDigits = name.size() - kFixed - kNarrowExtension.size();
  if (idDigits > 6 && name[kFixed] == '0') return std::nullopt;
  const auto number = [&](size_t at, size_t count, uint64_t& value) {
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
      if (name[i] < '0' || name[i] > '9') return false;
      value = value * 10 + static_cast<uint64_t>(name[i] - '0');
    }
    return true;
  };
  uint64_t date = 0, clock = 0, id = 0;
  // Ten digits can exceed 32 bits, so the id is gathered in 64 bits and compared before it is
  // narrowed.
  if (!number(0, 8, date) || !number(9, 6, clock) || !number(kFixed, idDigits, id) || id == 0 || id > UINT32_MAX)
    return std::nullopt;
  StandardFileName standard;
  standard.id = static_cast<uint32_t>(id);
  DateTimeInfo& time = standard.time;
  // For example, 20240315 gives year 2024, then 202403 % 100 = 3 and 20240315 % 100 = 15.
  time.year = static_cast<uint16_t>(date / 10000);
  time.month = static_cast<uint8_t>(date / 100 % 100);
  time.day = static_cast<uint8_t>(date % 100);
  time.hour = static_cast<uint8_t>(clock / 10000);
  time.minute = static_cast<uint8_t>(clock / 100 % 100);
  time.second = static_cast<uint8_t>(clock % 100);
  // The month is checked before DaysInMonth is asked about it.
  if (time.month < 1 || time.month > 12 || time.day < 1 || time.day > DaysInMonth(time.year, time.month) ||
      time.hour > 23 || time.minute > 59 || time.second > 59)
    return std::nullopt;
  const std::chrono::sys_days day{std::chrono::year{time.year} / std::chrono::month{time.month} /
                                  std::chrono::day{time.day}};
  // c_encoding counts from Sunday as 0, so the stored weekday runs from 1 (Sunday) to 7
  // (Saturday).
  time.weekday = static_cast<uint8_t>(std::chrono::weekday{day}.c_encoding() + 1);
  return standard;
}

void Recording::SetCustomName(const std::wstring& name) {
  const std::string narrow = cp::ToNarrow(name, cp::kAnsi);
  // Never half of a double-byte character at the end of the field.
  const size_t length = cp::WholeCharPrefix(narrow, kCustomNameBytes, cp::kAnsi);
  // Clearing the whole field first keeps the tail of a longer earlier name from showing after a
  // shorter one.
  std::memset(customName, 0, sizeof customName);
  std::memcpy(customName, narrow.data(), length);
}

std::string_view Recording::CustomNameBytes() const {
  // A full 20-byte name has no NUL in the field, so the scan must be bounded.
  return std::string_view(customName, strnlen(customName, kCustomNameBytes));
}

std::wstring Recording::GetCustomName() const { return cp::ToWide(CustomNameBytes(), cp::kAnsi); }

std::wstring Recording::GetDisplayName() const { return HasCustomName() ? GetCustomName() : GetStandardFileName(); }

RecordingFileContents ReadRecordingStream(std::istream& in) {
  RecordingFileContents contents;
  if (!in.read(reinterpret_cast<char*>(&contents.header), sizeof contents.header)) {
    // No bytes at all is an empty stream; 1 to 7 bytes are a header cut short.
    contents.damaged = in.gcount() > 0;
    return contents;
  }
  contents.hasHeader = true;
  for (uint32_t i = 0; i < contents.header.count; ++i) {
    Recording recording;
    if (!in.read(reinterpret_cast<char*>(&recording), sizeof recording)) {
      contents.damaged = true;
      return contents;
    }
    contents.recordings.push_back(recording);
  }
  contents.damaged = in.peek() != std::char_traits<char>::eof();
  return contents;
}

uint32_t NumberLoadedRecordings(std::vector<Recording>& kept, uint32_t storedNextId, uint32_t largestHeld) {
  uint32_t largest = largestHeld;
  uint32_t unnumbered = 0;
  for (const Recording& recording : kept) {
    largest = std::max(largest, recording.id);
    unnumbered += recording.id == 0;
  }
  uint32_t nextId = std::max<uint32_t>(storedNextId, 1);
  // A next id that recordings already have, or without room for those to number, is damaged: an
  // id names the recording's file and the call log's link to it, and 0 names none.
  if (largest != UINT32_MAX && nextId <= largest) nextId = largest + 1;
  // With a stored next id of UINT32_MAX - 1, three unnumbered recordings and a largest id of 40,
  // numbering restarts at 41.
  if (nextId > UINT32_MAX - unnumbered && largest < UINT32_MAX - unnumbered) nextId = largest + 1;
  for (Recording& recording : kept) {
    if (recording.callRegisterId == -1) recording.callRegisterId = 0;
    if (recording.id != 0) continue;
    recording.id = nextId++;
    if (nextId == 0) nextId = 1;
  }
  return nextId;
}

std::string FormatRecordingFile(const RecordingFileHeader& header, const std::vector<const Recording*>& recordings) {
  // The header goes out as given: its count must equal the number of recordings, or the next read
  // reports damage.
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.reserve(sizeof header + recordings.size() * sizeof(Recording));
  for (const Recording* recording : recordings)
    bytes.append(reinterpret_cast<const char*>(recording), sizeof *recording);
  return bytes;
}

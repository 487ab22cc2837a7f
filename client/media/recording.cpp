/*
 * Turns a list of recordings into file bytes and back, and gives each recording a file name and a
 * shown name. The file is a raw header followed by fixed-size records; reading goes by the
 * header's count, keeps the records it could read in full and marks anything short or left over as
 * damage. Recordings loaded without an id are numbered in a separate step, which also returns the
 * next free id.
 */
#include "media/recording.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <istream>

#include "platform/codepage/codepage.h"

namespace cp = platform::codepage;

std::wstring Recording::GetStandardFileName() const {
  wchar_t name[64];
  // The id keeps names apart within one second: 2024-03-05 14:07:09 with id 42 gives
  // 20240305-140709-000042.mp3.
  std::swprintf(name, std::size(name), L"%04d%02d%02d-%02d%02d%02d-%06u.mp3", time.year, time.month, time.day,
                time.hour, time.minute, time.second, id);
  return name;
}

void Recording::SetCustomName(const std::wstring& name) {
  const std::string narrow = cp::ToNarrow(name, cp::kAnsi);
  // Never half of a double-byte character at the end of the field.
  const size_t length = cp::WholeCharPrefix(narrow, kCustomNameBytes, cp::kAnsi);
  std::memset(customName, 0, sizeof customName);
  std::memcpy(customName, narrow.data(), length);
}

std::string_view Recording::CustomNameBytes() const {
  return std::string_view(customName, strnlen(customName, kCustomNameBytes));
}

std::wstring Recording::GetCustomName() const { return cp::ToWide(CustomNameBytes(), cp::kAnsi); }

std::wstring Recording::GetDisplayName() const { return HasCustomName() ? GetCustomName() : GetStandardFileName(); }

RecordingFileContents ReadRecordingStream(std::istream& in) {
  RecordingFileContents contents;
  if (!in.read(reinterpret_cast<char*>(&contents.header), sizeof contents.header)) {
    // Nothing read at all is an empty file and no damage; a part of a header is a cut-off file.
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
  // With stored next id 4294967295, largest id 5 and two recordings to number, numbering goes on
  // at 6 instead of running past the top of the range.
  if (nextId > UINT32_MAX - unnumbered && largest < UINT32_MAX - unnumbered) nextId = largest + 1;
  for (Recording& recording : kept) {
    if (recording.callRegisterId == -1) recording.callRegisterId = 0;
    if (recording.id != 0) continue;
    recording.id = nextId++;
    if (nextId == 0) nextId = 1;
  }
  return nextId;
}

// The header goes out as given, so its count must already equal the number of recordings, or
// ReadRecordingStream reports damage.
std::string FormatRecordingFile(const RecordingFileHeader& header, const std::vector<const Recording*>& recordings) {
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes.reserve(sizeof header + recordings.size() * sizeof(Recording));
  for (const Recording* recording : recordings) bytes.append(reinterpret_cast<const char*>(recording), sizeof *recording);
  return bytes;
}

#pragma once
// One recording, kept in memory and written to the recordings list byte for byte, and the reading
// and writing of that list.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/datetime.h"

enum RecordingType : uint8_t {
  kRecordingMemo = 0,  // a message the PC answering machine took
  kRecordingCall = 1,
  kRecordingSelf = 2,  // made by the user through the handset
};

// What a keyword of the recordings search is matched against.
enum RecordingSearchField : int32_t {
  kRecordingSearchAll = 0,
  kRecordingSearchFullName = 1,  // the card's name
  kRecordingSearchPhone = 2,     // the number, or "Self Recording" for self recordings
  kRecordingSearchCompany = 3,   // the card's company
  kRecordingSearchName = 4,      // the base name of the recording's file
};

// 48 bytes, little-endian. A new recording is all zero bytes; a loaded one keeps its reserved
// bytes as the file had them and writes them back unchanged.
class __attribute__((packed)) Recording {
 public:
  static constexpr size_t kCustomNameBytes = 20;

  uint32_t id = 0;                // from 1 upward
  int32_t callRegisterId = 0;     // the linked call-log entry, 0 = none
  uint8_t type = kRecordingMemo;  // RecordingType
  uint8_t reserved9 = 0;
  DateTimeInfo time;  // when the recording was created
  uint8_t reserved18[2] = {};
  uint32_t duration = 0;  // seconds
  uint8_t reserved24 = 0;
  // Narrow text in the ANSI code page, no extension, NUL-padded; a name of exactly 20 bytes has
  // no NUL here (the reserved bytes after it end it in memory).
  char customName[kCustomNameBytes] = {};
  uint8_t reserved45[3] = {};

  // "yyyymmdd-hhmmss-iiiiii.mp3" of the time and id (more digits for ids above 999999).
  std::wstring GetStandardFileName() const;
  // Stored in the ANSI code page, cut to 20 bytes at a whole character.
  void SetCustomName(const std::wstring& name);
  bool HasCustomName() const { return customName[0] != '\0'; }
  // The custom name field's bytes, at most 20.
  std::string_view CustomNameBytes() const;
  std::wstring GetCustomName() const;
  // The custom name, else the standard file name.
  std::wstring GetDisplayName() const;
};

static_assert(sizeof(Recording) == 48 && alignof(Recording) == 1, "Recording is a 48-byte file record");
static_assert(std::endian::native == std::endian::little, "file records are little-endian");
static_assert(offsetof(Recording, callRegisterId) == 4 && offsetof(Recording, type) == 8);
static_assert(offsetof(Recording, time) == 10 && offsetof(Recording, duration) == 20);
static_assert(offsetof(Recording, customName) == 25 && offsetof(Recording, reserved45) == 45);

// A file name as GetStandardFileName makes it ("yyyymmdd-hhmmss-iiiiii.mp3" of a real date and
// time and an id from 1, spelt no other way): its time, with the weekday, and its id.
struct StandardFileName {
  DateTimeInfo time;
  uint32_t id = 0;
};
std::optional<StandardFileName> ParseStandardFileName(std::string_view name);
// The standard name of a time and id, as the file system spells it.
std::string StandardFileNameBytes(const DateTimeInfo& time, uint32_t id);

// The recordings list file: u32 count, u32 next id, then count recordings of 48 bytes, oldest
// first.
struct RecordingFileHeader {
  uint32_t count = 0;
  uint32_t nextId = 0;
};
static_assert(sizeof(RecordingFileHeader) == 8);

// What a recordings list file holds, before the list decides which recordings stay.
struct RecordingFileContents {
  // False when the file is too short for its header; nothing else is set then.
  bool hasHeader = false;
  RecordingFileHeader header;
  // Every whole recording, in file order; a recording cut off by the end of the file is not here.
  std::vector<Recording> recordings;
  // The stream is other than its header says: cut short (a recording in part, fewer recordings
  // than the count) or bytes after the last recording. An empty stream is not damaged.
  bool damaged = false;
};
RecordingFileContents ReadRecordingStream(std::istream& in);
// Gives the recordings kept at a load that have no id the next ids, counting from the stored next
// id (at least 1) raised above every id held (largestHeld: the largest id the list holds already),
// so that no two recordings share an id; a call-register id of -1 becomes 0. Returns the next id
// after them.
uint32_t NumberLoadedRecordings(std::vector<Recording>& kept, uint32_t storedNextId, uint32_t largestHeld);
// The file's bytes: the header, then the recordings in order.
std::string FormatRecordingFile(const RecordingFileHeader& header, const std::vector<const Recording*>& recordings);

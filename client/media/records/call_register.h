#pragma once
// One entry of the call log, kept in memory and written to the call-log file byte for byte, and
// the operations on its number: storing a number as the call log keeps numbers, bringing a stored
// number into the comparable form, and the text by which an entry is shown.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/datetime.h"

class CardInfo;

enum CallRegisterType : uint8_t {
  kCallMissed = 0,
  kCallAnswered = 1,
  kCallDialed = 2,
};

// What a keyword of the call-log search is matched against.
enum CallRegisterSearchField : int32_t {
  kSearchAll = 0,       // the card's name, else the number, else the card's company
  kSearchFullName = 1,  // the card's name
  kSearchPhone = 2,     // the number
  kSearchCompany = 3,   // the card's company
};

// 60 bytes, little-endian. A new entry is all zero bytes; a loaded entry keeps its reserved bytes
// as the file had them and writes them back unchanged.
class __attribute__((packed)) CallRegister {
 public:
  static constexpr size_t kNumberBytes = 30;

  uint32_t id = 0;             // from 1 upward; 0 means no entry
  int32_t cardId = 0;          // 0: no card
  int32_t recordingId = 0;     // 0: no recording
  uint8_t type = kCallMissed;  // CallRegisterType
  uint8_t reserved13 = 0;
  DateTimeInfo time;  // when the call came or was dialled
  uint8_t reserved22 = 0;
  uint8_t deleted = 0;  // 1: deleted, dropped at the next load
  // Narrow text in the ANSI code page, NUL-padded; a number of exactly 30 bytes has no NUL here
  // (the two reserved bytes after it end it in memory).
  char number[kNumberBytes] = {};
  uint8_t reserved54[2] = {};
  uint16_t duration = 0;  // seconds
  uint8_t reserved58[2] = {};

  // The number field as text, at most 30 bytes.
  std::string_view Number() const;
  // Writes the text into the number field, cut to 30 bytes at a whole character, NUL-padded.
  void StoreNumber(std::string_view text);

  // Stores a number as the call log keeps it: a dialled number loses its dial prefixes, any other
  // its virtual-number prefix; then the comparable form. The card id becomes the card's, or that of
  // the card found for the number, or 0. The type must be set first.
  void SetNumber(const std::string& text, const CardInfo* card);
  // The stored number upper-cased and put into the comparable form again.
  void NormalizeStoredNumber();

  // How an entry is shown: a caller-ID marker text, "Unknown Number", the number, or the card's
  // name with the number or with the caption of the card field that holds it. Brings the entry's
  // card id up to date with the card found (0 when there is none).
  static std::wstring GetDisplayName(CallRegister* record, bool withName, bool withFieldName);
};
// A stored number as wide text (the ANSI code page; plain ASCII needs no conversion).
std::wstring WidenStoredNumber(std::string_view number);

static_assert(sizeof(CallRegister) == 60 && alignof(CallRegister) == 1, "CallRegister is a 60-byte file record");
static_assert(std::endian::native == std::endian::little, "file records are little-endian");
static_assert(offsetof(CallRegister, cardId) == 4 && offsetof(CallRegister, recordingId) == 8);
static_assert(offsetof(CallRegister, type) == 12 && offsetof(CallRegister, time) == 14);
static_assert(offsetof(CallRegister, deleted) == 23 && offsetof(CallRegister, number) == 24);
static_assert(offsetof(CallRegister, duration) == 56 && offsetof(CallRegister, reserved58) == 58);

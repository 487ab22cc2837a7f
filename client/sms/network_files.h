#pragma once
// The network manager's records and files: one held server message (AdShowCtrl), the advert file
// "Adinfos.Dat" that keeps them between runs, and the readers of the two files the server client
// writes for the program, "schedule_sms.dat" and "msglist.dat".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clientapi/records.h"

// One held server message or advertisement, kept in "Adinfos.Dat" byte for byte.
struct __attribute__((packed)) AdShowCtrl {
  uint8_t shown[8];        // one flag per daily window
  char picturePath[255];   // 8-bit, NUL-terminated
  uint8_t pictureReady;
  uint32_t id;
  uint32_t kind;           // 1 advertisement with a picture, 0 news text
  int64_t validFrom;       // seconds since 1970
  int64_t validUntil;
  uint32_t sortKey;
  uint32_t displaySeconds;
  uint32_t windowValues;   // two per window
  uint32_t windows[14];    // (start, end) pairs in seconds since midnight
  char text[520];          // 8 skipped characters, then for adverts "picture address|link"
  uint32_t areaCode;
  uint8_t reserved[24];
};
static_assert(sizeof(AdShowCtrl) == 904 && alignof(AdShowCtrl) == 1);
static_assert(offsetof(AdShowCtrl, picturePath) == 8 && offsetof(AdShowCtrl, pictureReady) == 263 &&
              offsetof(AdShowCtrl, id) == 264 && offsetof(AdShowCtrl, kind) == 268 &&
              offsetof(AdShowCtrl, validFrom) == 272 && offsetof(AdShowCtrl, validUntil) == 280 &&
              offsetof(AdShowCtrl, sortKey) == 288 && offsetof(AdShowCtrl, displaySeconds) == 292 &&
              offsetof(AdShowCtrl, windowValues) == 296 && offsetof(AdShowCtrl, windows) == 300 &&
              offsetof(AdShowCtrl, text) == 356 && offsetof(AdShowCtrl, areaCode) == 876 &&
              offsetof(AdShowCtrl, reserved) == 880);

inline constexpr uint32_t kAdKindNews = 0;
inline constexpr uint32_t kAdKindAdvert = 1;
// The server message's first bytes, from its id on, are the record's from offset 264.
inline constexpr size_t kAdServerBytes = 612;
static_assert(offsetof(AdShowCtrl, id) + kAdServerBytes == offsetof(AdShowCtrl, areaCode));

inline constexpr char kAdvertFile[] = "Adinfos.Dat";
inline constexpr char kAdvertHeader[] = "Lumavex Ad Ver:1.00.00";
inline constexpr size_t kAdvertHeaderBytes = 40;
inline constexpr char kAdPictureFolder[] = "AdData";
// The most the advert file is written with (a list that would make it larger is not saved), and so
// the most of it read: a larger file is damaged, and not read at all.
inline constexpr size_t kMaxAdvertFileBytes = size_t{16} << 20;

// How long a server message stays shown, in seconds: its showings fall in daily windows, so a day
// at most; the server's number is signed, and a negative one is none. A count outside that range
// is clamped, and the clamp logged.
inline constexpr uint32_t kMaxAdvertSeconds = 24 * 60 * 60;
uint32_t ClampAdvertSeconds(int64_t seconds);

// A zeroed record holding a server message (code 5) received for the area.
AdShowCtrl MakeAdShowCtrl(const ServerMessageRecord& message, uint32_t areaCode);

// The text of the record after the 8 characters the program skips (empty when shorter).
std::string AdBodyText(const AdShowCtrl& record);
// For an advertisement: the picture address (up to the last "|") and the link (after it).
std::string AdPictureAddress(const AdShowCtrl& record);
std::string AdLink(const AdShowCtrl& record);
// The part of an address after its last "/".
std::string_view AddressFileName(std::string_view address);
// A name that is a plain file name: not empty, no separator, not "." or "..".
bool IsPlainFileName(std::string_view name);

// The records of "Adinfos.Dat"; nullopt for another header or a file shorter than header and
// count. A count larger than the file gives the whole records it holds. `damaged` tells whether the
// file is other than the store writes it (another header, cut short, bytes past its records); an
// empty file holds nothing and is not damaged.
std::optional<std::vector<AdShowCtrl>> ParseAdvertFile(std::string_view bytes, bool* damaged = nullptr);
// The file with these records, their shown flags written as zeros.
std::string FormatAdvertFile(const std::vector<const AdShowCtrl*>& records);

// "schedule_sms.dat": the whole records it holds, at most its count; empty when it holds no count.
std::vector<schedule_sms_t> ParseScheduleFile(std::string_view bytes);
// "msglist.dat": the ids it holds whole, at most its count; nullopt when it holds no count.
std::optional<std::vector<uint32_t>> ParseMessageList(std::string_view bytes);

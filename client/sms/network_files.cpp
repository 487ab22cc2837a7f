/*
 * Turns the bytes of three files into records, and advert records back into bytes, without
 * touching the disk. The readers share one pattern: check that the count is there, take the
 * smaller of the count and the whole records that fit, then copy them in one block. A false count
 * therefore neither reads past the input nor sizes a vector beyond it. The other functions build a
 * record from a server message, cut its text into picture address and link, and check names and
 * times.
 */
#include "sms/network_files.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

template <class T>
T ReadAt(std::string_view bytes, size_t at) {
  // Copied rather than cast, since the offset need not be aligned for T; the caller has checked
  // that the bytes are there.
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// A fixed field as text: up to its first NUL, never past its end.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

uint32_t ClampAdvertSeconds(int64_t seconds) {
  // For example, -5 becomes 0 and 90000 becomes 86400.
  const int64_t kept = std::clamp<int64_t>(seconds, 0, kMaxAdvertSeconds);
  if (kept != seconds)
    std::fprintf(stderr, "Corvel: a server message's %" PRId64 " seconds are out of range; %" PRId64 " used\n", seconds,
                 kept);
  return static_cast<uint32_t>(kept);
}

AdShowCtrl MakeAdShowCtrl(const ServerMessageRecord& message, uint32_t areaCode) {
  AdShowCtrl record;
  std::memset(&record, 0, sizeof record);
  // Fills offsets 264 to 875 and ends just before areaCode; the shown flags, the picture path and
  // pictureReady stay zero.
  std::memcpy(reinterpret_cast<char*>(&record) + offsetof(AdShowCtrl, id), &message, kAdServerBytes);
  record.areaCode = areaCode;
  return record;
}

std::string AdBodyText(const AdShowCtrl& record) {
  const std::string text = FieldText(record.text, sizeof record.text);
  return text.size() > 8 ? text.substr(8) : std::string();
}

std::string AdPictureAddress(const AdShowCtrl& record) {
  const std::string body = AdBodyText(record);
  // The last bar counts: "a|b|c" splits into the address "a|b" and the link "c".
  const size_t bar = body.rfind('|');
  return bar == std::string::npos ? body : body.substr(0, bar);
}

std::string AdLink(const AdShowCtrl& record) {
  const std::string body = AdBodyText(record);
  const size_t bar = body.rfind('|');
  return bar == std::string::npos ? std::string() : body.substr(bar + 1);
}

std::string_view AddressFileName(std::string_view address) {
  const size_t slash = address.rfind('/');
  return slash == std::string_view::npos ? address : address.substr(slash + 1);
}

bool IsPlainFileName(std::string_view name) {
  // A NUL is refused as well, since a C path would end there.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<std::vector<AdShowCtrl>> ParseAdvertFile(std::string_view bytes, bool* damaged) {
  if (damaged) *damaged = !bytes.empty();
  if (bytes.size() < kAdvertHeaderBytes + 4) return std::nullopt;
  if (FieldText(bytes.data(), kAdvertHeaderBytes) != kAdvertHeader) return std::nullopt;
  const uint32_t count = ReadAt<uint32_t>(bytes, kAdvertHeaderBytes);
  // The product is taken in 64 bits so that a huge count cannot wrap into a match. With a count of
  // 3 and 1852 bytes, two records of 904 fit after the 44 bytes in front: both are returned and
  // the file is reported damaged.
  if (damaged) *damaged = bytes.size() - kAdvertHeaderBytes - 4 != uint64_t{count} * sizeof(AdShowCtrl);
  const size_t held = (bytes.size() - kAdvertHeaderBytes - 4) / sizeof(AdShowCtrl);
  std::vector<AdShowCtrl> records(std::min<size_t>(count, held));
  if (!records.empty())
    std::memcpy(records.data(), bytes.data() + kAdvertHeaderBytes + 4, records.size() * sizeof(AdShowCtrl));
  return records;
}

std::string FormatAdvertFile(const std::vector<const AdShowCtrl*>& records) {
  std::string out(kAdvertHeaderBytes, '\0');
  std::memcpy(out.data(), kAdvertHeader, sizeof kAdvertHeader - 1);
  const auto count = static_cast<uint32_t>(records.size());
  out.append(reinterpret_cast<const char*>(&count), sizeof count);
  for (const AdShowCtrl* record : records) {
    AdShowCtrl copy = *record;
    // Cleared in the copy only, so that saving does not make the held messages show again.
    std::memset(copy.shown, 0, sizeof copy.shown);
    out.append(reinterpret_cast<const char*>(&copy), sizeof copy);
  }
  return out;
}

std::vector<schedule_sms_t> ParseScheduleFile(std::string_view bytes) {
  if (bytes.size() < 4) return {};
  const uint32_t count = ReadAt<uint32_t>(bytes, 0);
  std::vector<schedule_sms_t> records(std::min<size_t>(count, (bytes.size() - 4) / sizeof(schedule_sms_t)));
  if (!records.empty()) std::memcpy(records.data(), bytes.data() + 4, records.size() * sizeof(schedule_sms_t));
  return records;
}

std::optional<std::vector<uint32_t>> ParseMessageList(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const uint32_t count = ReadAt<uint32_t>(bytes, 0);
  std::vector<uint32_t> ids(std::min<size_t>(count, (bytes.size() - 4) / 4));
  if (!ids.empty()) std::memcpy(ids.data(), bytes.data() + 4, ids.size() * 4);
  return ids;
}

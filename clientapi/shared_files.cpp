/*
 * Keeps the files through which the library shares its state: the SMS session's ini file, the
 * service list in the host's configuration, and binary lists of scheduled messages and message
 * ids. setLocations must come first; until then the paths are empty and the methods that write
 * return without touching a file. The binary lists start with a little-endian count, and they are
 * built whole in memory and then written in one call. The message-id file also records which ids
 * have been received, and mergeMessageIds carries those flags over to each new list.
 */
#include "clientapi/shared_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clientapi/settings.h"
#include "platform/codepage/codepage.h"
#include "platform/ini/ini.h"
#include "platform/paths/data_folder.h"
#include "platform/paths/file_io.h"
#include "platform/paths/safe_write.h"
#include "platform/paths/write_folder.h"

namespace netmoor {
namespace cp = platform::codepage;
namespace fs = std::filesystem;

namespace {

void PutLe32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

uint32_t GetLe32(std::string_view bytes, std::size_t at) {
  uint32_t value = 0;
  // The cast to uint8_t keeps a byte of 0x80 or more from being sign-extended over the higher
  // bytes. The caller must make sure that four bytes follow at.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The whole file; an empty text for a missing one, nothing when it cannot be read.
std::optional<std::string> ReadWhole(const fs::path& path) {
  std::string bytes;
  if (platform::paths::ReadRegularFile(path, kMaxSharedFileBytes, bytes)) return bytes;
  // errno belongs to the read that just failed, so nothing may come between the two.
  if (errno == ENOENT) return std::string();
  return std::nullopt;
}

std::wstring Wide(std::string_view ansi) { return cp::ToWide(ansi, cp::kAnsi); }

}  // namespace

std::vector<SmsService> ParseServiceList(std::string_view text) {
  // The first line that is not empty is a title and is skipped; the rest are type|name. Empty
  // lines are passed over, but the first malformed line ends the list and keeps what came before:
  // "T", "1|A", "", "5|B", "x", "7|C" gives 1 and 5 only.
  std::vector<SmsService> services;
  bool title = true;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) {
      if (end == text.size()) break;
      continue;
    }
    if (title) {
      title = false;
      continue;
    }
    // Split at the first bar, so a name may contain more of them.
    std::size_t bar = line.find('|');
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == line.size()) break;
    services.push_back({std::string(line.substr(0, bar)), std::string(line.substr(bar + 1))});
  }
  return services;
}

std::vector<std::pair<uint32_t, uint8_t>> ParseMessageIds(std::string_view bytes) {
  std::vector<std::pair<uint32_t, uint8_t>> entries;
  if (bytes.size() < 4) return entries;
  // The file is a 4-byte count, then 5 bytes an entry: the id and its flag. The count is not
  // relied on alone: 16 bytes hold (16 - 4) / 5 = 2 entries even if it says 10.
  const uint32_t count = GetLe32(bytes, 0);
  const std::size_t whole = (bytes.size() - 4) / 5;
  const std::size_t n = std::min<std::size_t>(count, whole);
  entries.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = 4 + 5 * i;
    entries.emplace_back(GetLe32(bytes, at), static_cast<uint8_t>(bytes[at + 4]));
  }
  return entries;
}

void SharedFiles::setLocations(const fs::path& folder, const fs::path& configuration) {
  std::lock_guard lock(mutex_);
  folder_ = folder;
  configuration_ = configuration;
}

fs::path SharedFiles::folder() const {
  std::lock_guard lock(mutex_);
  return folder_;
}

fs::path SharedFiles::configuration() const {
  std::lock_guard lock(mutex_);
  return configuration_;
}

fs::path SharedFiles::file(const char* name) const {
  std::lock_guard lock(mutex_);
  // Without a folder the result is an empty path, not a bare name that would land in the current
  // directory. Callers test for it.
  return folder_.empty() ? fs::path() : folder_ / name;
}

bool SharedFiles::prepareSecretFile(const fs::path& path) const {
  if (path.empty()) return false;
  // Made private when it is not there; only through a link the user could have made.
  const int fd = platform::paths::OpenForAppend(path, 0600);
  if (fd < 0) return false;
  // An older copy may have been made readable to others; the key must not be.
  struct stat st {};
  // The mode changes only when group or others have some access, and the owner's bits stay as they
  // are: 0644 becomes 0600.
  const bool ok =
      ::fstat(fd, &st) == 0 && ((st.st_mode & 077) == 0 || ::fchmod(fd, st.st_mode & 0700) == 0);
  ::close(fd);
  return ok;
}

bool SharedFiles::writeSmcSession(const SmcSessionSettings& session) {
  const fs::path path = file(kSmgpcFile);
  // Comes before the first write so that the share key never goes into a file others can read.
  if (!prepareSecretFile(path)) return false;
  bool ok = WriteIniNumber(L"CPInfo", L"CpId", session.clientId, path);
  // Each write stands before "&& ok", so the remaining values are still written after one has
  // failed, and the result is true only if all succeeded.
  ok = WriteIniText(L"CPInfo", L"CpShareKey", Wide(session.shareKey), path) && ok;
  ok = WriteIniNumber(L"CPInfo", L"ServiceMode", 2, path) && ok;
  ok = WriteIniText(L"GWInfo", L"ServerIP", Wide(session.gatewayAddress), path) && ok;
  ok = WriteIniNumber(L"GWInfo", L"ServerPort", session.gatewayPort, path) && ok;
  ok = WriteIniNumber(L"general_SM", L"ActiveTestCycle", 60000, path) && ok;
  ok = WriteIniNumber(L"metadata", L"zonecode", session.zone, path) && ok;
  return ok;
}

bool SharedFiles::clearShareKey() {
  const fs::path path = file(kSmgpcFile);
  if (!prepareSecretFile(path)) return false;
  return WriteIniText(L"CPInfo", L"CpShareKey", L"", path);
}

void SharedFiles::writeServiceList(std::string_view text) {
  const fs::path path = configuration();
  if (path.empty()) return;
  int32_t largest = 0;
  for (const auto& service : ParseServiceList(text)) {
    WriteIniText(L"SmsParam", L"SmsSerType" + Wide(service.type), Wide(service.name), path);
    // The highest type number, not the number of services: types 1 and 5 give 5. An empty list
    // writes 0.
    largest = std::max(largest, platform::ini::ParseInt(Wide(service.type)));
  }
  WriteIniNumber(L"SmsParam", L"SmsSerMaxCount", static_cast<uint32_t>(largest), path);
}

bool SharedFiles::writeScheduleList(const std::vector<schedule_sms_t>& records) {
  const fs::path path = file(kScheduleFile);
  if (path.empty()) return false;
  std::string bytes;
  bytes.reserve(4 + records.size() * sizeof(schedule_sms_t));
  PutLe32(bytes, static_cast<uint32_t>(records.size()));
  // The records go out as they lie in memory, so the layout of schedule_sms_t is the file format,
  // and changing the struct changes the file.
  for (const auto& record : records) bytes.append(reinterpret_cast<const char*>(&record), sizeof record);
  return platform::paths::WriteFileAtomically(path, bytes);
}

bool SharedFiles::writeMessageList(const std::vector<uint32_t>& ids) {
  const fs::path path = file(kMessageListFile);
  if (path.empty()) return false;
  std::string bytes;
  bytes.reserve(4 + 4 * ids.size());
  PutLe32(bytes, static_cast<uint32_t>(ids.size()));
  // Ids only, without the flag byte of the message-id file: two ids make 12 bytes.
  for (uint32_t id : ids) PutLe32(bytes, id);
  return platform::paths::WriteFileAtomically(path, bytes);
}

SharedFiles::MarkResult SharedFiles::markMessageReceived(uint32_t id) {
  const fs::path path = file(kMessageIdFile);
  if (path.empty()) return MarkResult::Failed;
  std::error_code ec;
  // A missing file is created empty, and the id is then not listed. If the check itself fails, ec
  // is set and the read below decides.
  if (!fs::exists(path, ec) && !ec) {
    return platform::paths::WriteFileAtomically(path, "") ? MarkResult::NotListed : MarkResult::Failed;
  }
  auto bytes = ReadWhole(path);
  if (!bytes) return MarkResult::Failed;
  auto entries = ParseMessageIds(*bytes);
  // Entries keep the file's order, so index i also gives the byte to change: the third entry's
  // flag is at 4 + 10 + 4 = 18. Only the first entry of a repeated id is marked, which is enough
  // because mergeMessageIds combines the flags of repeats.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].first != id) continue;
    if (entries[i].second == 1) return MarkResult::Marked;
    (*bytes)[4 + 5 * i + 4] = 1;
    return platform::paths::WriteFileAtomically(path, *bytes) ? MarkResult::Marked : MarkResult::Failed;
  }
  return MarkResult::NotListed;
}

SharedFiles::Merge SharedFiles::mergeMessageIds(const std::vector<uint32_t>& ids) {
  Merge merge;
  const fs::path path = file(kMessageIdFile);
  // A missing file reads as empty and simply means nothing was received; no folder or an
  // unreadable file ends the merge before anything is overwritten.
  auto old = path.empty() ? std::nullopt : ReadWhole(path);
  if (!old) {
    merge.result = Merge::Result::ReadFailed;
    return merge;
  }
  std::map<uint32_t, uint8_t> received;
  // An id listed twice counts as received when any of its entries says so.
  for (auto [id, flag] : ParseMessageIds(*old)) received[id] |= flag;

  std::string bytes;
  bytes.reserve(4 + 5 * ids.size());
  PutLe32(bytes, static_cast<uint32_t>(ids.size()));
  // Only the new ids survive, in their given order. If the file had 7 received and 8 not, the list
  // 7, 9 writes 7 with flag 1 and 9 with 0, drops 8, and holds 7.
  for (uint32_t id : ids) {
    auto it = received.find(id);
    const uint8_t flag = it != received.end() && it->second != 0 ? 1 : 0;
    PutLe32(bytes, id);
    bytes.push_back(static_cast<char>(flag));
    if (flag) merge.held.push_back(id);
  }
  if (!platform::paths::WriteFileAtomically(path, bytes)) {
    merge.result = Merge::Result::WriteFailed;
    // Emptied so that a caller cannot report ids as held when the new list was not stored.
    merge.held.clear();
  }
  return merge;
}

}  // namespace netmoor

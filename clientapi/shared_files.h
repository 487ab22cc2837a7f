#pragma once
// The files through which Netmoor hands results to the program and to the SMS-gateway library:
//   "smgpc.ini"          the gateway's configuration; holds the share key, so it is kept 0600
//   [SmsParam]           the server's SMS services, in the host's function-configuration file
//   "schedule_sms.dat"   32-bit count, then that many 2096-byte schedule_sms_t records
//   "msglist.dat"        32-bit count, then that many 32-bit message ids
//   "msgid.dat"          32-bit count, then that many entries: 32-bit id, flag byte (1 = received)
// Numbers in the .dat files are little-endian. Every file is replaced whole (new file, flush,
// rename), so a reader never sees half of one.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clientapi/records.h"

namespace netmoor {

inline constexpr char kSmgpcFile[] = "smgpc.ini";
inline constexpr char kScheduleFile[] = "schedule_sms.dat";
inline constexpr char kMessageListFile[] = "msglist.dat";
inline constexpr char kMessageIdFile[] = "msgid.dat";
// The most of these files read: msgid.dat never legitimately holds more than 65535 entries, and
// none of them comes near; anything far larger is not ours.
inline constexpr std::uintmax_t kMaxSharedFileBytes = std::uintmax_t{16} << 20;

// What an SMS-centre session gives the gateway (texts as ANSI bytes).
struct SmcSessionSettings {
  uint32_t clientId = 0;
  std::string gatewayAddress;
  uint16_t gatewayPort = 0;
  std::string shareKey;
  uint16_t zone = 0;
};

// One service of the SMS centre's list.
struct SmsService {
  std::string type;  // as the server wrote it
  std::string name;
};

// The services of a list: the first line is a title; each further line is "type|name", and the
// list ends at the first line that lacks either. Empty lines are skipped.
std::vector<SmsService> ParseServiceList(std::string_view text);

// msgid.dat as a list of (id, flag) in file order. A short file gives the entries it holds whole.
std::vector<std::pair<uint32_t, uint8_t>> ParseMessageIds(std::string_view bytes);

class SharedFiles {
 public:
  // `folder`: where the shared files live; `configuration`: the host's function-configuration
  // file. Set once, before the first connection.
  void setLocations(const std::filesystem::path& folder, const std::filesystem::path& configuration);
  std::filesystem::path folder() const;
  std::filesystem::path configuration() const;

  // [CPInfo], [GWInfo], [general_SM] and [metadata] of "smgpc.ini".
  bool writeSmcSession(const SmcSessionSettings& session);
  // CpShareKey of [CPInfo] emptied (the session it belonged to is gone).
  bool clearShareKey();

  // "SmsSerType<type>" = name for each service, then SmsSerMaxCount = the largest type (0 for
  // none), into [SmsParam] of the configuration file.
  void writeServiceList(std::string_view text);

  bool writeScheduleList(const std::vector<schedule_sms_t>& records);
  bool writeMessageList(const std::vector<uint32_t>& ids);

  enum class MarkResult { Marked, NotListed, Failed };
  // Sets the received flag of the id's entry in "msgid.dat" (created empty when missing).
  MarkResult markMessageReceived(uint32_t id);

  struct Merge {
    enum class Result { Done, ReadFailed, WriteFailed } result = Result::Done;
    std::vector<uint32_t> held;  // ids of the new list already received, in list order
  };
  // Rewrites "msgid.dat" with the server's list, each id keeping its received flag.
  Merge mergeMessageIds(const std::vector<uint32_t>& ids);

 private:
  std::filesystem::path file(const char* name) const;
  // Makes sure "smgpc.ini" exists with mode 0600 before a key goes into it.
  bool prepareSecretFile(const std::filesystem::path& path) const;

  mutable std::mutex mutex_;
  std::filesystem::path folder_;
  std::filesystem::path configuration_;
};

}  // namespace netmoor

#pragma once
// Contact data from a contact-data server: the process-wide list of servers, the one-file TCP
// download (a 733-byte request naming the file, a 733-byte reply with its size, then its bytes),
// and the messenger link.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// One contact-data server. Only the port and the address are read; a copy keeps the rest.
struct ServiceInfo {
  uint16_t port = 0;
  // IPv4 address in dotted decimal, zero-terminated.
  std::array<char, 16> address{};
  // Further members of an entry; nothing reads them.
  std::array<uint8_t, 64> reserved{};

  void SetAddress(const std::string& text);
  std::string Address() const;
};
using ServiceList = std::vector<ServiceInfo>;

// The process-wide list: empty at start, and nothing in the program adds entries.
ServiceList& ProcessServiceList();
// Empties the target, then appends a copy of every entry of the process-wide list in order.
void CopyServiceList(ServiceList& target);
// Stores the entry by value at the index, growing the list when the index lies beyond its end.
void SetServiceInfoAt(ServiceList& list, size_t index, const ServiceInfo& entry);

// The request and the reply, 733 bytes each, numbers little-endian.
inline constexpr size_t kDownloadPacketSize = 733;
inline constexpr uint16_t kDownloadCommand = 261;
inline constexpr size_t kDownloadNameOffset = 118;
inline constexpr size_t kDownloadNameSize = kDownloadPacketSize - kDownloadNameOffset;

#pragma pack(push, 1)
struct DownloadRequest {
  uint8_t zero1[8];
  uint8_t command[2];  // 261, little-endian
  uint8_t zero2[108];
  char fileName[kDownloadNameSize];  // ANSI, zero-terminated, rest zero
};
struct DownloadReply {
  uint8_t head[4];
  uint8_t size[4];     // unsigned, little-endian
  uint8_t command[2];  // 261, little-endian
  uint8_t unused1;
  uint8_t status;  // 0: the file follows
  uint8_t unused2[kDownloadPacketSize - 12];
};
#pragma pack(pop)
static_assert(sizeof(DownloadRequest) == kDownloadPacketSize && offsetof(DownloadRequest, command) == 8 &&
                  offsetof(DownloadRequest, fileName) == kDownloadNameOffset,
              "the download request is 733 bytes, the command at 8, the name at 118");
static_assert(sizeof(DownloadReply) == kDownloadPacketSize && offsetof(DownloadReply, size) == 4 &&
                  offsetof(DownloadReply, command) == 8 && offsetof(DownloadReply, status) == 11,
              "the download reply is 733 bytes, the size at 4, the command at 8, the status at 11");

// The request for a file name; false when the name is not a plain file name ("", ".", "..", or
// holding "/" or a NUL) or its ANSI form does not fit with its terminating zero.
bool BuildDownloadRequest(const std::wstring& fileName, DownloadRequest& request);
// What a whole reply says: the size of the file that follows, or false when it refuses (command
// not 261 or status not 0) or is not 733 bytes long.
bool ParseDownloadReply(std::span<const uint8_t> reply, uint32_t& size);

// Time-outs of the download: connecting, and each receive.
struct DownloadTimeouts {
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds receive{10000};
};
void SetDownloadTimeouts(DownloadTimeouts timeouts);
DownloadTimeouts GetDownloadTimeouts();

// A connected TCP socket (IPv4) to the address and port, or -1 (the socket is closed then).
int ConnectTcp(uint16_t port, const std::string& address);

// Fetches the file into the data folder under its name: true when the whole announced size
// arrived. The file is written under a temporary name and renamed over an older one only then;
// every failure keeps the older file and answers false.
bool DownloadContactFile(const std::wstring& fileName, uint16_t port, const std::string& address);
// Where DownloadContactFile puts a file of that name.
std::filesystem::path ContactFilePath(const std::wstring& fileName);

// Asks the messenger to open a conversation with the address. There is no messenger automation
// on this system: always false, and the caller falls back to the messenger's address scheme.
bool OpenMessengerChat(const std::string& address);

#include "contacts/contact_download.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

#include "app/paths.h"
#include "app/signals.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/file_io.h"
#include "platform/paths/safe_write.h"

namespace {

namespace fs = std::filesystem;
namespace cp = platform::codepage;

std::mutex& TimeoutLock() {
  static std::mutex lock;
  return lock;
}
DownloadTimeouts& Timeouts() {
  static DownloadTimeouts timeouts;
  return timeouts;
}

int Millis(std::chrono::milliseconds span) {
  return static_cast<int>(std::clamp<int64_t>(span.count(), 0, 24 * 3600 * 1000));
}

// Waits for the descriptor to become ready for the events; false on time-out or failure.
bool WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, Millis(timeout));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// One receive of at most size bytes: how many came, 0 when the peer closed, -1 on failure or
// time-out.
ssize_t ReceiveSome(int fd, void* data, size_t size, std::chrono::milliseconds timeout) {
  for (;;) {
    if (!WaitFor(fd, POLLIN, timeout)) return -1;
    const ssize_t got = ::recv(fd, data, size, MSG_DONTWAIT);
    if (got >= 0) return got;
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
  }
}

bool ReceiveExactly(int fd, void* data, size_t size, std::chrono::milliseconds timeout) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    const ssize_t got = ReceiveSome(fd, bytes, size, timeout);
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool IsPlainFileName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  return name.find_first_of(std::wstring(L"/\\\0", 3)) == std::wstring::npos;
}

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void ServiceInfo::SetAddress(const std::string& text) {
  address.fill('\0');
  std::memcpy(address.data(), text.data(), std::min(text.size(), address.size() - 1));
}

std::string ServiceInfo::Address() const { return std::string(address.data(), ::strnlen(address.data(), address.size())); }

ServiceList& ProcessServiceList() {
  static ServiceList list;
  return list;
}

void CopyServiceList(ServiceList& target) {
  target.clear();
  const ServiceList& source = ProcessServiceList();
  for (size_t i = 0; i < source.size(); ++i) SetServiceInfoAt(target, i, source[i]);
}

void SetServiceInfoAt(ServiceList& list, size_t index, const ServiceInfo& entry) {
  if (index >= list.size()) list.resize(index + 1);
  list[index] = entry;
}

bool BuildDownloadRequest(const std::wstring& fileName, DownloadRequest& request) {
  std::memset(&request, 0, sizeof request);
  request.command[0] = static_cast<uint8_t>(kDownloadCommand & 0xFF);
  request.command[1] = static_cast<uint8_t>(kDownloadCommand >> 8);
  if (!IsPlainFileName(fileName)) return false;
  // A name the code page cannot hold would reach the server as another name.
  const std::string ansi = cp::ToNarrow(fileName, cp::kAnsi);
  if (cp::ToWide(ansi, cp::kAnsi) != fileName || ansi.size() >= sizeof request.fileName) return false;
  std::memcpy(request.fileName, ansi.data(), ansi.size());
  return true;
}

bool ParseDownloadReply(std::span<const uint8_t> reply, uint32_t& size) {
  if (reply.size() != kDownloadPacketSize) return false;
  const uint16_t command = static_cast<uint16_t>(reply[offsetof(DownloadReply, command)] |
                                                 (reply[offsetof(DownloadReply, command) + 1] << 8));
  if (command != kDownloadCommand || reply[offsetof(DownloadReply, status)] != 0) return false;
  size = ReadU32(reply.data() + offsetof(DownloadReply, size));
  return true;
}

void SetDownloadTimeouts(DownloadTimeouts timeouts) {
  std::lock_guard<std::mutex> guard(TimeoutLock());
  Timeouts() = timeouts;
}

DownloadTimeouts GetDownloadTimeouts() {
  std::lock_guard<std::mutex> guard(TimeoutLock());
  return Timeouts();
}

int ConnectTcp(uint16_t port, const std::string& address) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &peer.sin_addr) != 1) return -1;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  if (result != 0 && errno == EINPROGRESS) {
    int error = ETIMEDOUT;
    socklen_t length = sizeof error;
    if (WaitFor(fd, POLLOUT, GetDownloadTimeouts().connect) &&
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
      result = 0;
  }
  // Connected: blocking again, as a plain connected socket is; the download polls before each call.
  const int flags = result == 0 ? ::fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

fs::path ContactFilePath(const std::wstring& fileName) {
  return fs::path(DataDirectory().Native()) / cp::NativePath(fileName);
}

bool DownloadContactFile(const std::wstring& fileName, uint16_t port, const std::string& address) {
  DownloadRequest request;
  if (!BuildDownloadRequest(fileName, request)) return false;
  const DownloadTimeouts timeouts = GetDownloadTimeouts();
  Descriptor socket{ConnectTcp(port, address)};
  if (socket.fd < 0) return false;
  if (!platform::paths::SendAll(socket.fd, &request, sizeof request, timeouts.receive)) return false;
  std::array<uint8_t, kDownloadPacketSize> reply{};
  if (!ReceiveExactly(socket.fd, reply.data(), reply.size(), timeouts.receive)) return false;
  uint32_t remaining = 0;
  if (!ParseDownloadReply(reply, remaining)) return false;

  // The file is written beside its place and takes it only once every byte arrived.
  const fs::path target = ContactFilePath(fileName);
  if (!platform::paths::MakePrivateFolders(target.parent_path())) return false;
  platform::paths::FileReplacement file;
  std::error_code error;
  if (!file.Begin(target, &error)) return false;
  std::array<char, 4096> buffer{};
  while (remaining > 0) {
    const ssize_t got = ReceiveSome(socket.fd, buffer.data(), std::min<size_t>(buffer.size(), remaining),
                                    timeouts.receive);
    if (got <= 0 || !file.Output().write(buffer.data(), got)) return false;
    remaining -= static_cast<uint32_t>(got);
  }
  return file.Commit(&error);
}

namespace {

// Every record a file counts, or nullopt when it is cut short or cannot be read.
template <typename Header, typename Record, typename Reader>
std::optional<std::vector<Record>> ReadWholeFile(const fs::path& path, Reader reader) {
  platform::paths::InputFile in(path);
  if (!in) return std::nullopt;
  Header header;
  std::vector<Record> records;
  if (!reader(in, header, [&records](const Record& record) { records.push_back(record); })) return std::nullopt;
  if (records.size() != header.count) return std::nullopt;
  return records;
}

int32_t Imported(int32_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id) | kImportedIdBit); }

}  // namespace

bool ImportServerContactData(const ServiceList& servers, CardManager& cards, CardClassManager& classes) {
  if (servers.empty()) return false;
  const ServiceInfo& server = servers.front();
  const std::string address = server.Address();
  if (!DownloadContactFile(kServerClassFile, server.port, address)) return false;
  if (!DownloadContactFile(kServerCardFile, server.port, address)) return false;
  const auto classRecords = ReadWholeFile<OldClassFileHeader, OldClassRecord>(
      ContactFilePath(kServerClassFile), [](std::istream& in, OldClassFileHeader& header, const auto& onRecord) {
        return ReadOldClassFile(in, header, onRecord);
      });
  const auto cardRecords = ReadWholeFile<OldCardFileHeader, OldCardRecord>(
      ContactFilePath(kServerCardFile), [](std::istream& in, OldCardFileHeader& header, const auto& onRecord) {
        return ReadOldCardFile(in, header, onRecord);
      });
  if (!classRecords || !cardRecords) return false;

  classes.DeleteImportedClasses();
  for (OldClassRecord record : *classRecords) {
    const int32_t original = record.id;
    record.id = Imported(original);
    if (original == 0)
      record.parentId = 0;
    else if (record.parentId == original)
      record.parentId = Imported(0);
    else
      record.parentId = Imported(record.parentId);
    auto category = std::make_unique<CardClassInfo>();
    category->FromOldRecord(record);
    classes.AppendClass(std::move(category));
  }
  cards.DeleteImportedCards();
  for (OldCardRecord record : *cardRecords) {
    record.cardId |= kImportedIdBit;
    record.classId = Imported(record.classId);
    auto card = std::make_unique<CardInfo>();
    card->FromOldRecord(record);
    cards.AddCard(std::move(card));
  }
  // The views rebuild their trees from the new categories.
  GetCardClassEvents().Changed(nullptr);
  return true;
}

bool OpenMessengerChat(const std::string&) { return false; }

#include "app/load_stamp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/paths/file_io.h"

namespace {

constexpr std::string_view kMagic = "LDSTAMP1";
constexpr size_t kEntryBytes = 4 + 7 * 8;
// Far more than any folder the program keeps: a count above it is damage.
constexpr uint64_t kMaxEntries = 1u << 24;

uint64_t RotateLeft(uint64_t value, int bits) { return (value << bits) | (value >> (64 - bits)); }

void Put(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t Get(std::string_view bytes, size_t at, int count) {
  uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

}  // namespace

ContentDigest& ContentDigest::AddBytes(std::string_view bytes) {
  length_ += bytes.size();
  size_t i = 0;
  if (pendingBytes_ != 0) {
    // Completes the word begun by an earlier call.
    const size_t take = std::min<size_t>(8 - pendingBytes_, bytes.size());
    uint64_t more = 0;
    std::memcpy(&more, bytes.data(), take);
    pending_ |= more << (8 * pendingBytes_);
    pendingBytes_ += static_cast<unsigned>(take);
    i = take;
    if (pendingBytes_ < 8) return *this;
    Mix(pending_);
    pending_ = 0;
    pendingBytes_ = 0;
  }
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word = 0;
    std::memcpy(&word, bytes.data() + i, 8);  // little-endian, as the whole program
    Mix(word);
  }
  if (i < bytes.size()) {
    std::memcpy(&pending_, bytes.data() + i, bytes.size() - i);
    pendingBytes_ = static_cast<unsigned>(bytes.size() - i);
  }
  return *this;
}

ContentDigest& ContentDigest::AddNumber(uint64_t value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return AddBytes(std::string_view(bytes, 8));
}

ContentDigest& ContentDigest::AddText(std::string_view text) {
  AddNumber(text.size());
  return AddBytes(text);
}

ContentDigest& ContentDigest::AddText(std::wstring_view text) {
  AddNumber(text.size());
  for (wchar_t c : text) AddNumber(static_cast<uint32_t>(c));
  return *this;
}

void ContentDigest::Mix(uint64_t word) {
  // One lane of MurmurHash3's 128-bit variant.
  word *= 0x87c37b91114253d5ull;
  word = RotateLeft(word, 31);
  word *= 0x4cf5ad432745937full;
  state_ ^= word;
  state_ = RotateLeft(state_, 27) * 5 + 0x52dce729;
}

uint64_t ContentDigest::Value() const {
  ContentDigest last = *this;
  // The bytes of an unfinished word, then the length, so that trailing zero bytes count.
  if (last.pendingBytes_ != 0) last.Mix(last.pending_ ^ (uint64_t{0x80} << (8 * last.pendingBytes_ % 64)));
  uint64_t h = last.state_ ^ length_;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

bool AddFileToDigest(const std::filesystem::path& path, ContentDigest& digest, uint64_t maxBytes) {
  struct stat st {};
  const int fd = platform::paths::OpenRegularFile(path, {}, &st);
  if (fd < 0) return false;
  if (static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    // No length a reader takes can be this.
    digest.AddNumber(UINT64_MAX - 1);
    return true;
  }
  ContentDigest file = digest;
  bool ok = true;
  file.AddNumber(static_cast<uint64_t>(st.st_size));
  uint64_t total = 0;
  char chunk[65536];
  while (ok) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    file.AddBytes(std::string_view(chunk, static_cast<size_t>(n)));
    total += static_cast<uint64_t>(n);
  }
  ::close(fd);
  // A file that changed its length while it was read is not digested.
  if (!ok || total != static_cast<uint64_t>(st.st_size)) return false;
  digest = file;
  return true;
}

uint64_t RunningProgramDigest() {
  static const uint64_t digest = [] {
    ContentDigest d;
    if (const auto program = platform::paths::FileIdentityOf("/proc/self/exe")) {
      d.AddNumber(program->device).AddNumber(program->inode).AddNumber(program->size);
      d.AddNumber(static_cast<uint64_t>(program->modifiedSeconds));
      d.AddNumber(static_cast<uint64_t>(program->modifiedNanoseconds));
    }
    return d.Value();
  }();
  return digest;
}

std::string FormatStampFile(const StampFile& stamp) {
  std::string out(kMagic);
  Put(out, stamp.key, 8);
  Put(out, stamp.entries.size(), 4);
  for (const StampEntry& entry : stamp.entries) {
    const platform::paths::FileIdentity& file = entry.identity;
    Put(out, entry.id, 4);
    Put(out, file.device, 8);
    Put(out, file.inode, 8);
    Put(out, file.size, 8);
    Put(out, static_cast<uint64_t>(file.modifiedSeconds), 8);
    Put(out, static_cast<uint64_t>(file.modifiedNanoseconds), 8);
    Put(out, static_cast<uint64_t>(file.changedSeconds), 8);
    Put(out, static_cast<uint64_t>(file.changedNanoseconds), 8);
  }
  Put(out, ContentDigest().AddBytes(out).Value(), 8);
  return out;
}

std::optional<StampFile> ParseStampFile(std::string_view bytes) {
  const size_t head = kMagic.size() + 8 + 4;
  if (bytes.size() < head + 8 || bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  const uint64_t count = Get(bytes, kMagic.size() + 8, 4);
  if (count > kMaxEntries || bytes.size() != head + count * kEntryBytes + 8) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  if (ContentDigest().AddBytes(body).Value() != Get(bytes, body.size(), 8)) return std::nullopt;
  StampFile stamp;
  stamp.key = Get(bytes, kMagic.size(), 8);
  stamp.entries.reserve(count);
  for (size_t at = head; at < body.size(); at += kEntryBytes) {
    StampEntry entry;
    platform::paths::FileIdentity& file = entry.identity;
    entry.id = static_cast<uint32_t>(Get(bytes, at, 4));
    file.device = Get(bytes, at + 4, 8);
    file.inode = Get(bytes, at + 12, 8);
    file.size = Get(bytes, at + 20, 8);
    file.modifiedSeconds = static_cast<int64_t>(Get(bytes, at + 28, 8));
    file.modifiedNanoseconds = static_cast<int64_t>(Get(bytes, at + 36, 8));
    file.changedSeconds = static_cast<int64_t>(Get(bytes, at + 44, 8));
    file.changedNanoseconds = static_cast<int64_t>(Get(bytes, at + 52, 8));
    stamp.entries.push_back(entry);
  }
  return stamp;
}

std::optional<StampFile> ReadStampFile(const std::filesystem::path& path) {
  std::string bytes;
  if (!platform::paths::ReadRegularFile(path, 24 + 8 + kMaxEntries * kEntryBytes, bytes, {.noFollow = true}))
    return std::nullopt;
  return ParseStampFile(bytes);
}

bool WriteStampFile(const std::filesystem::path& path, const StampFile& stamp) {
  return platform::paths::WriteCacheFile(path, FormatStampFile(stamp));
}

StampWriter::StampWriter(const std::filesystem::path& path) {
  if (file_.Begin(path)) begun_ = platform::paths::IdentityOf(file_.Made());
}

StampWriter::~StampWriter() = default;

bool StampWriter::IsBegun() const { return file_.Descriptor() >= 0; }

bool StampWriter::UnchangedSinceBegun(const platform::paths::FileIdentity& file) const {
  return IsBegun() && file.ChangedBefore(begun_);
}

bool StampWriter::Commit(const StampFile& stamp) {
  if (!IsBegun()) return false;
  const std::string bytes = FormatStampFile(stamp);
  file_.Output().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file_.Commit(nullptr, 0600, true, false);
}

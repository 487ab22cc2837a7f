#pragma once
// Stamps that let a start spare work an earlier start did already. A stamp file records a key (a
// digest of everything the work's result depends on besides the files it names) and, per file,
// its identity at the moment the work found it needed nothing more. When the key and a file's
// identity are the same again, doing the work again would give the same bytes. A stamp is only a
// saving: a missing or damaged one makes the work run, never the reverse.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths/batch_write.h"
#include "platform/paths/safe_write.h"

// A 64-bit digest of a stream of bytes, to notice a change (not proof against a forger).
class ContentDigest {
 public:
  // The bytes as they come: "ab" then "c" digests as "abc".
  ContentDigest& AddBytes(std::string_view bytes);
  // Fields: each with its length, so that no two sequences of fields run together.
  ContentDigest& AddNumber(uint64_t value);
  ContentDigest& AddText(std::string_view text);
  ContentDigest& AddText(std::wstring_view text);
  uint64_t Value() const;

 private:
  void Mix(uint64_t word);

  uint64_t state_ = 0x6a09e667f3bcc908ull;
  uint64_t length_ = 0;
  uint64_t pending_ = 0;  // the bytes of a word not yet whole, first byte lowest
  unsigned pendingBytes_ = 0;
};

// Adds the file's length and bytes (read in pieces); false, and nothing added, when it cannot be
// read whole. A file longer than `maxBytes` (more than its reader takes: it loads none of it) adds
// only that mark, without a read.
bool AddFileToDigest(const std::filesystem::path& path, ContentDigest& digest, uint64_t maxBytes = UINT64_MAX);

// The running program's file (its identity, not its bytes): a new build or an upgrade changes it, so
// that work whose rules live in the program's code is done again once.
uint64_t RunningProgramDigest();

struct StampEntry {
  uint32_t id = 0;
  platform::paths::FileIdentity identity;
  friend bool operator==(const StampEntry&, const StampEntry&) = default;
};

struct StampFile {
  uint64_t key = 0;
  std::vector<StampEntry> entries;
  friend bool operator==(const StampFile&, const StampFile&) = default;
};

// "LDSTAMP1", the key, the count of entries, the entries (id, device, inode, size, modification
// and change times as seconds and nanoseconds), then a digest of all that; little-endian.
std::string FormatStampFile(const StampFile& stamp);
// nullopt for anything that is not a whole, undamaged stamp file.
std::optional<StampFile> ParseStampFile(std::string_view bytes);
std::optional<StampFile> ReadStampFile(const std::filesystem::path& path);
// Without a flush to disk: a stamp lost or torn by a crash is only read as none.
bool WriteStampFile(const std::filesystem::path& path, const StampFile& stamp);

// A stamp made by work that looks at files and may change them: begun before the work looks at
// anything, it keeps the file system's moment of its beginning. A file whose change time is before
// that moment has not changed since the work looked at it; one that is not may have changed while
// the work read it (the change time counts in steps of the file system's clock), and is left out.
class StampWriter {
 public:
  // Begins a new stamp file beside the one at the path (which stays until Commit).
  explicit StampWriter(const std::filesystem::path& path);
  // Removes the new file unless it was committed.
  ~StampWriter();
  StampWriter(const StampWriter&) = delete;
  StampWriter& operator=(const StampWriter&) = delete;

  bool IsBegun() const;
  // The file was not changed since the stamp was begun (false when it was not begun).
  bool UnchangedSinceBegun(const platform::paths::FileIdentity& file) const;
  // Writes the stamp and puts it in place of the old one, without a flush to disk.
  bool Commit(const StampFile& stamp);

 private:
  platform::paths::FileReplacement file_;
  platform::paths::FileIdentity begun_;
};

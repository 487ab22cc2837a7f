// Call-log files from any bytes: only whole entries are kept, never more than the file holds or
// its count names; what is kept is clean (no deleted entry, no -1 ids, no unknown-number words);
// ids given at load are unique and below the next id; and what is kept, written again, reads
// back the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "media/records/call_register_manager.h"

namespace {

std::string Write(const CallLogReadResult& read) {
  CallLogFileHeader header;
  header.count = static_cast<uint32_t>(read.entries.size());
  header.nextId = read.nextId;
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  for (const CallRegister& entry : read.entries) bytes.append(reinterpret_cast<const char*>(&entry), sizeof entry);
  return bytes;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream in(bytes);
  CallLogReadResult read = ReadCallLogStream(in);
  Check(read.hasHeader == (size >= sizeof(CallLogFileHeader)));
  if (!read.hasHeader) return 0;
  uint32_t count = 0;
  std::memcpy(&count, data, sizeof count);
  Check(read.entries.size() <= (size - sizeof(CallLogFileHeader)) / sizeof(CallRegister));
  Check(read.entries.size() <= count);
  uint32_t largest = 0;
  for (const CallRegister& entry : read.entries) {
    Check(entry.deleted == 0 && entry.cardId != -1 && entry.recordingId != -1);
    Check(!IsUnknownNumberMarker(entry.Number()));
    Check(entry.Number().size() <= CallRegister::kNumberBytes);
    Check(entry.id <= read.largestId);
    largest = entry.id > largest ? entry.id : largest;
  }

  // Written again and read: the same entries and next id.
  std::istringstream again(Write(read));
  const CallLogReadResult reread = ReadCallLogStream(again);
  Check(reread.nextId == read.nextId && reread.entries.size() == read.entries.size());
  Check(read.entries.empty() ||
        std::memcmp(reread.entries.data(), read.entries.data(), read.entries.size() * sizeof(CallRegister)) == 0);

  // Ids given at load: unique, above every id read, below the next id.
  const size_t unnumbered = static_cast<size_t>(
      std::count_if(read.entries.begin(), read.entries.end(), [](const CallRegister& e) { return e.id == 0; }));
  const uint32_t nextId = NumberLoadedEntries(read, 0);
  if (read.largestId < UINT32_MAX - unnumbered - 1) {
    std::set<uint32_t> given;
    for (const CallRegister& entry : read.entries) {
      Check(entry.id != 0);
      if (entry.id > read.largestId) given.insert(entry.id);
      Check(entry.id < nextId);
    }
    Check(given.size() == unnumbered);
    Check(nextId > read.largestId);
  }
  return 0;
}

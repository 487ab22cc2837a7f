// Recordings list files from any bytes: every whole recording the count names is read, byte for
// byte as the file holds it, and nothing past the end; what is read, written again, reads back the
// same; ids given at load are unique and below the next id; the names made of any record stay in
// their bounds.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "media/records/recording.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream in(bytes);
  RecordingFileContents contents = ReadRecordingStream(in);
  Check(contents.hasHeader == (size >= sizeof(RecordingFileHeader)));
  if (!contents.hasHeader) return 0;
  const size_t whole = (size - sizeof(RecordingFileHeader)) / sizeof(Recording);
  Check(contents.recordings.size() == std::min<size_t>(contents.header.count, whole));
  Check(std::memcmp(&contents.header, data, sizeof contents.header) == 0);
  for (size_t i = 0; i < contents.recordings.size(); ++i) {
    const Recording& recording = contents.recordings[i];
    Check(std::memcmp(&recording, data + sizeof(RecordingFileHeader) + i * sizeof(Recording), sizeof recording) == 0);
    Check(recording.CustomNameBytes().size() <= Recording::kCustomNameBytes);
    const std::wstring standard = recording.GetStandardFileName();
    Check(standard.size() >= 26 && standard.ends_with(L".mp3"));
    Recording renamed = recording;
    renamed.SetCustomName(recording.GetDisplayName());
    Check(renamed.CustomNameBytes().size() <= Recording::kCustomNameBytes);
    Check(std::memcmp(renamed.reserved45, recording.reserved45, sizeof renamed.reserved45) == 0);
  }

  // Written again and read: the same header and recordings.
  std::vector<const Recording*> records;
  for (const Recording& recording : contents.recordings) records.push_back(&recording);
  RecordingFileHeader header = contents.header;
  header.count = static_cast<uint32_t>(records.size());
  const std::string written = FormatRecordingFile(header, records);
  Check(written.size() == sizeof header + records.size() * sizeof(Recording));
  std::istringstream again(written);
  const RecordingFileContents reread = ReadRecordingStream(again);
  Check(reread.hasHeader && reread.header.nextId == header.nextId && reread.recordings.size() == records.size());
  Check(records.empty() || std::memcmp(reread.recordings.data(), contents.recordings.data(),
                                       records.size() * sizeof(Recording)) == 0);

  // Ids given at load: unique, below the next id; no -1 links left.
  uint32_t largest = 0;
  size_t unnumbered = 0;
  for (const Recording& recording : contents.recordings) {
    largest = std::max(largest, recording.id);
    unnumbered += recording.id == 0;
  }
  std::vector<Recording> kept = contents.recordings;
  const uint32_t nextId = NumberLoadedRecordings(kept, contents.header.nextId, 0);
  for (const Recording& recording : kept) Check(recording.callRegisterId != -1);
  if (largest < UINT32_MAX - unnumbered - 1) {
    std::set<uint32_t> given;
    for (const Recording& recording : kept) {
      Check(recording.id != 0 && recording.id < nextId);
      if (recording.id > largest) given.insert(recording.id);
    }
    Check(given.size() == unnumbered);
  }
  return 0;
}

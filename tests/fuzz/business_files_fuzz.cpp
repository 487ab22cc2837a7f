// The business assistant's list files from any bytes: never more records than whole ones fit, and
// what is read writes back as the same bytes (with the count of the records read).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "batch/business_manager.h"
#include "fuzz/fuzz_support.h"

namespace {

template <typename Record>
void CheckList(std::string_view bytes) {
  bool countRead = false;
  const std::vector<Record> records = ParseRecordFile<Record>(bytes, &countRead);
  FUZZ_CHECK(countRead == (bytes.size() >= 4));
  if (!countRead) {
    FUZZ_CHECK(records.empty());
    return;
  }
  uint32_t count = 0;
  std::memcpy(&count, bytes.data(), 4);
  const std::size_t whole = (bytes.size() - 4) / sizeof(Record);
  FUZZ_CHECK(records.size() == std::min<std::size_t>(count, whole));
  std::vector<std::shared_ptr<Record>> shared;
  for (const Record& record : records) shared.push_back(std::make_shared<Record>(record));
  const std::string written = FormatRecordFile(shared);
  FUZZ_CHECK(written.size() == 4 + records.size() * sizeof(Record));
  FUZZ_CHECK(written.compare(4, std::string::npos, bytes.substr(4, records.size() * sizeof(Record))) == 0);
  FUZZ_CHECK(ParseRecordFile<Record>(written).size() == records.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckList<SerTelInfo>(bytes);
  CheckList<CalendarInfo>(bytes);
  CheckList<GenSelTelInfo>(bytes);
  return 0;
}

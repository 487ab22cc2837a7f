// SMS store indexes from any bytes: never more records than the file holds whole; no more than
// the count promises but those of an unfinished append, each a new message's record; and an index
// whose count matches its records is written back byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sms/files/sms_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const SmsIndex index = ParseSmsIndex(bytes);
  if (size < 8) {
    if (!index.records.empty() || index.count != 0 || index.appended != 0) std::abort();
    return 0;
  }
  const size_t counted = index.records.size() - index.appended;
  if (index.appended > index.records.size() || counted > index.count ||
      index.records.size() > (size - 8) / sizeof(SmsInfo))
    std::abort();
  if (index.appended && counted != index.count) std::abort();
  for (size_t i = counted; i < index.records.size(); ++i)
    if (!IsAppendedSmsRecord(index.records[i], index.nextId, i > counted ? &index.records[i - 1] : nullptr))
      std::abort();
  if (!index.damaged && size != 8 + index.records.size() * sizeof(SmsInfo)) std::abort();
  const std::string written = FormatSmsIndex(index.nextId, index.records);
  if (written.size() != 8 + index.records.size() * sizeof(SmsInfo)) std::abort();
  if (written.substr(4) != bytes.substr(4, written.size() - 4)) std::abort();
  if (index.count == index.records.size() && written != bytes.substr(0, written.size())) std::abort();
  return 0;
}

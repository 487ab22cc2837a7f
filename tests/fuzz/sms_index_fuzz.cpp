// SMS store indexes from any bytes: never more records than the file holds whole or the count
// promises, and an index whose count matches its records is written back byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sms/files/sms_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const SmsIndex index = ParseSmsIndex(bytes);
  if (size < 8) {
    if (!index.records.empty() || index.count != 0) std::abort();
    return 0;
  }
  if (index.records.size() > index.count || index.records.size() > (size - 8) / sizeof(SmsInfo)) std::abort();
  const std::string written = FormatSmsIndex(index.nextId, index.records);
  if (written.size() != 8 + index.records.size() * sizeof(SmsInfo)) std::abort();
  if (written.substr(4) != bytes.substr(4, written.size() - 4)) std::abort();
  if (index.count == index.records.size() && written != bytes.substr(0, written.size())) std::abort();
  return 0;
}

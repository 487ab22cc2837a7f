// "schedule_sms.dat" from any bytes: never more records than the file holds whole or its count
// promises, each the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "sms/network_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto records = ParseScheduleFile(std::string_view(reinterpret_cast<const char*>(data), size));
  if (size < 4) {
    if (!records.empty()) std::abort();
    return 0;
  }
  uint32_t count = 0;
  std::memcpy(&count, data, 4);
  const size_t whole = (size - 4) / sizeof(schedule_sms_t);
  if (records.size() != (count < whole ? count : whole)) std::abort();
  for (size_t i = 0; i < records.size(); ++i)
    if (std::memcmp(&records[i], data + 4 + i * sizeof(schedule_sms_t), sizeof(schedule_sms_t)) != 0) std::abort();
  return 0;
}

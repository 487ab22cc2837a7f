// "Adinfos.Dat" from any bytes: loaded only under its header, never more records than the file
// holds whole or its count promises, each record the file's bytes, and written back with the
// same records and their shown flags zero. Damaged exactly when it is not empty and not what the
// store writes (its header, its count, that many records and nothing more); what the store writes
// is never damaged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "sms/network_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bool damaged = false;
  const auto records = ParseAdvertFile(bytes, &damaged);
  const bool headed = size >= 44 && std::string_view(bytes.data(), strnlen(bytes.data(), 40)) == kAdvertHeader;
  if (records.has_value() != headed) std::abort();
  uint32_t count = 0;
  if (headed) std::memcpy(&count, data + 40, 4);
  const bool whole = headed && size - 44 == uint64_t{count} * sizeof(AdShowCtrl);
  if (damaged != (size > 0 && !whole)) std::abort();
  if (!records) return 0;
  if (records->size() > count || records->size() > (size - 44) / sizeof(AdShowCtrl)) std::abort();
  std::vector<const AdShowCtrl*> pointers;
  for (size_t i = 0; i < records->size(); ++i) {
    if (std::memcmp(&(*records)[i], data + 44 + i * sizeof(AdShowCtrl), sizeof(AdShowCtrl)) != 0) std::abort();
    pointers.push_back(&(*records)[i]);
  }
  const std::string written = FormatAdvertFile(pointers);
  bool writtenDamaged = true;
  const auto again = ParseAdvertFile(written, &writtenDamaged);
  if (!again || again->size() != records->size() || writtenDamaged) std::abort();
  for (size_t i = 0; i < again->size(); ++i) {
    const char* a = reinterpret_cast<const char*>(&(*again)[i]);
    const char* b = reinterpret_cast<const char*>(&(*records)[i]);
    if (std::string_view(a, 8) != std::string_view("\0\0\0\0\0\0\0\0", 8)) std::abort();
    if (std::memcmp(a + 8, b + 8, sizeof(AdShowCtrl) - 8) != 0) std::abort();
  }
  return 0;
}

// "msglist.dat" from any bytes: no list without a count, never more ids than the file holds whole
// or its count promises, each the file's.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "sms/network_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto ids = ParseMessageList(std::string_view(reinterpret_cast<const char*>(data), size));
  if (ids.has_value() != (size >= 4)) std::abort();
  if (!ids) return 0;
  uint32_t count = 0;
  std::memcpy(&count, data, 4);
  const size_t whole = (size - 4) / 4;
  if (ids->size() != (count < whole ? count : whole)) std::abort();
  for (size_t i = 0; i < ids->size(); ++i) {
    uint32_t id = 0;
    std::memcpy(&id, data + 4 + 4 * i, 4);
    if ((*ids)[i] != id) std::abort();
  }
  return 0;
}

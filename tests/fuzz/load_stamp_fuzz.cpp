// Stamp files from any bytes: only a whole, undamaged stamp is read, and what is read is written
// back byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/load_stamp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<StampFile> stamp = ParseStampFile(bytes);
  if (!stamp) return 0;
  if (FormatStampFile(*stamp) != bytes) std::abort();
  // One byte changed anywhere is damage.
  std::string changed(bytes);
  changed[changed.size() / 2] ^= 0x10;
  if (ParseStampFile(changed)) std::abort();
  return 0;
}

// Local command datagrams from any bytes, as any process of the user may send them: the command
// is the first four bytes, little-endian, missing bytes being 0, and nothing past them is read.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "mainwnd/phone_state_window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view datagram(reinterpret_cast<const char*>(data), size);
  uint8_t bytes[4] = {};
  std::memcpy(bytes, data, size < 4 ? size : 4);
  const auto expected =
      static_cast<int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (uint32_t(bytes[3]) << 24));
  FUZZ_CHECK(LocalCommandOf(datagram) == expected);
  return 0;
}

// Skin style files from any bytes, as a shared skin may hold them: every key read is lower case
// and not empty, reading the same bytes again changes nothing (the first definition wins), and
// every value goes through the value readers. An error names a line that exists.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "ui/skin/skin_style.h"
#include "ui/skin/skin_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  SkinKeyMap keys;
  const auto error = ParseSkinStyle(bytes, keys);
  if (error) {
    FUZZ_CHECK(error->line >= 1 && error->line <= 1 + std::count(bytes.begin(), bytes.end(), '\n'));
    FUZZ_CHECK(!error->Describe().empty());
  }
  for (const auto& [key, value] : keys) {
    FUZZ_CHECK(!key.empty());
    FUZZ_CHECK(SkinLower(key) == key);
    ParseSkinColour(value);
    ParseSkinInteger(value);
    ParseSkinPair(value);
  }
  SkinKeyMap again = keys;
  const auto secondError = ParseSkinStyle(bytes, again);
  FUZZ_CHECK(again == keys);
  FUZZ_CHECK(secondError.has_value() == error.has_value());
  return 0;
}

// Ini documents from any bytes: the document gives back exactly the bytes it was read from, every
// key it lists can be read, and a value set is read back (line breaks turned into spaces).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ini/ini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto doc = platform::ini::Document::FromBytes(bytes);
  if (doc.ToBytes() != bytes) std::abort();
  for (const auto& section : doc.SectionNames()) {
    for (const auto& key : doc.KeyNames(section))
      if (!doc.Get(section, key)) std::abort();
  }
  if (doc.Set(L"Fuzz", L"Key", L"\u4e2d\u6587 value")) {
    auto value = doc.Get(L"Fuzz", L"Key");
    if (!value || *value != L"\u4e2d\u6587 value") std::abort();
    auto again = platform::ini::Document::FromBytes(doc.ToBytes());
    auto reread = again.Get(L"Fuzz", L"Key");
    if (!reread || *reread != L"\u4e2d\u6587 value") std::abort();
  }
  return 0;
}

// The integration library's event texts from any bytes, as the program or another caller may
// send them: at most the name and 99 arguments, none of them empty, and the text written back
// from the parts (every argument quoted) parses to the same parts.
#include <cstdint>
#include <string>
#include <string_view>

#include "api/command_parser.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parts = lindro::api::parseDdeCommand(text);
  if (!parts) return 0;
  FUZZ_CHECK(!parts->empty() && parts->size() <= lindro::api::kMaxParts);
  size_t total = 0;
  for (const std::string& part : *parts) {
    FUZZ_CHECK(!part.empty());
    total += part.size();
  }
  FUZZ_CHECK(total <= text.size());
  if (parts->size() == 1) return 0;

  // Written back: possible when the name has no parenthesis and no argument a quote.
  const std::string& name = parts->front();
  if (name.find('(') != std::string::npos) return 0;
  std::string again = "[" + name + "(";
  for (size_t i = 1; i < parts->size(); ++i) {
    if ((*parts)[i].find('"') != std::string::npos) return 0;
    again += (i > 1 ? ",\"" : "\"") + (*parts)[i] + "\"";
  }
  again += ")]";
  FUZZ_CHECK(lindro::api::parseDdeCommand(again) == parts);
  return 0;
}

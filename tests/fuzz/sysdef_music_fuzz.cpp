// "SysDefMusic.ini" from any bytes, in the code page the first byte picks (936, 950 or 1252): every
// entry has a name without white space, no entry comes from fewer than two bytes, and the
// entries written again as UTF-8 with the mark read back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "media/records/ring_tone_library.h"
#include "platform/codepage/codepage.h"

namespace cp = platform::codepage;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const unsigned kPages[] = {cp::kGbk, cp::kBig5, cp::kWestern};
  cp::SetAnsiCodePage(kPages[data[0] % 3]);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::vector<DefaultToneEntry> entries = ParseDefaultToneList(bytes);
  // Each entry takes a digit and a character of its name at least.
  Check(entries.size() * 2 <= bytes.size());

  std::string again = "\xEF\xBB\xBF";
  for (const DefaultToneEntry& entry : entries) {
    Check(!entry.name.empty());
    const std::string name = cp::ToNarrow(entry.name, cp::kUtf8);
    for (char c : name) Check(!IsSpace(c));
    again += std::to_string(entry.seconds) + "\t" + name + "\r\n";
  }
  Check(ParseDefaultToneList(again) == entries);
  return 0;
}

// Note files from any bytes, in the code page the first byte picks (936, 950 or 1252): the note
// read, written and read again is stable (a second writing gives the same bytes), a note written
// by the program reads back exactly, and nothing is lost to the code page.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "media/records/call_register_manager.h"
#include "platform/codepage/codepage.h"

namespace cp = platform::codepage;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Same(const CallNote& a, const CallNote& b) {
  return a.line1 == b.line1 && a.line2 == b.line2 && a.summary == b.summary;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const unsigned kPages[] = {cp::kGbk, cp::kBig5, cp::kWestern};
  cp::SetAnsiCodePage(kPages[data[0] % 3]);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const CallNote first = ParseCallNote(bytes);
  const std::string written = FormatCallNote(first);
  const CallNote second = ParseCallNote(written);
  const std::string again = FormatCallNote(second);
  Check(again == written);
  Check(Same(ParseCallNote(again), second));
  // What the program writes has CR LF line ends only.
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] == '\n') Check(i > 0 && written[i - 1] == '\r');
    if (written[i] == '\r') Check(i + 1 < written.size() && written[i + 1] == '\n');
  }
  // A note of one-line parts reads back exactly as it was written.
  if (first.line1.find_first_of(L"\r\n") == std::wstring::npos &&
      first.line2.find_first_of(L"\r\n") == std::wstring::npos) {
    Check(second.line1 == first.line1 && second.line2 == first.line2);
  }
  return 0;
}

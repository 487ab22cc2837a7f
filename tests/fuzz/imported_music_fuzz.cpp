// "ImportedMusic.ini" from any bytes, in the code page the first byte picks (936, 950 or 1252): the
// names the library would take (bare file names, each once) are written and read back exactly,
// the written file has CR LF line ends only, and a second writing gives the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "media/records/ring_tone_library.h"
#include "platform/codepage/codepage.h"

namespace cp = platform::codepage;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The library's rule for taking a line: a bare file name not yet listed (any case).
std::vector<std::wstring> Taken(const std::vector<std::wstring>& lines) {
  std::vector<std::wstring> names;
  for (const std::wstring& line : lines) {
    if (!IsBareFileName(line)) continue;
    bool listed = false;
    for (const std::wstring& name : names) listed = listed || cp::UpperWide(name) == cp::UpperWide(line);
    if (!listed) names.push_back(line);
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const unsigned kPages[] = {cp::kGbk, cp::kBig5, cp::kWestern};
  cp::SetAnsiCodePage(kPages[data[0] % 3]);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::vector<std::wstring> names = Taken(ParseImportedMusicLines(bytes));
  const std::string written = FormatImportedMusicList(names);
  for (size_t i = 0; i < written.size(); ++i) {
    if (written[i] == '\n') Check(i > 0 && written[i - 1] == '\r');
    if (written[i] == '\r') Check(i + 1 < written.size() && written[i + 1] == '\n');
  }
  const std::vector<std::wstring> lines = ParseImportedMusicLines(written);
  Check(lines == names);
  Check(FormatImportedMusicList(lines) == written);
  return 0;
}

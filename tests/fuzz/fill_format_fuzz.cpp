// The filling of translated formats, from any catalog text: without arguments the format comes
// back as written (only "%%" becomes "%"); with arguments nothing is read past them, every text is
// filled at most once and each conversion grows the text by no more than its capped width or its
// argument.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "ui/layout/list_pager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each byte a character, so every code unit of a format can be met.
  std::wstring format;
  for (size_t i = 0; i < size; ++i) format.push_back(static_cast<wchar_t>(data[i] < 0x80 ? data[i] : 0x4E00 + data[i]));

  std::wstring plain;
  for (size_t i = 0; i < format.size(); ++i) {
    plain += format[i];
    if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] == L'%') ++i;
  }
  FUZZ_CHECK(FillFormat(format, {}) == plain);

  const std::wstring texts[] = {L"Li, \"Lei\"", L"", L"0105550001"};
  int filtered = 0;
  const FilledTextFilter filter = [&filtered](const std::wstring& padded) {
    ++filtered;
    return padded;
  };
  const std::wstring filled = FillFormat(format, {-42, 4000000000LL, 7}, {texts[0], texts[1], texts[2]}, filter);
  FUZZ_CHECK(filtered <= 3);
  // Six conversions at most, each at most a width of 1024 or its argument.
  FUZZ_CHECK(filled.size() <= format.size() + 6 * 1024 + 64);
  return 0;
}

// The web-service page's address from any version text (the "Version" value of Version.ini, read
// as UTF-8): it begins with the link and the zone query; a text with a blank adds "&series=" and
// the text before the first blank, percent-encoded so that it cannot end the parameter or add
// another; decoded it gives that text back. A text without a blank adds nothing.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "mainwnd/module_switching.h"
#include "platform/codepage/codepage.h"

namespace {

int HexValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

bool Unreserved(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-' || c == L'.' ||
         c == L'_' || c == L'~';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace cp = platform::codepage;
  const std::wstring version = cp::ToWide(std::string(reinterpret_cast<const char*>(data), size), cp::kUtf8);
  const std::wstring head = L"http://host/page?zonecode=010";
  const std::wstring address = WebServiceAddress(L"http://host/page", L"?zonecode=010", version);
  FUZZ_CHECK(address.compare(0, head.size(), head) == 0);

  const std::wstring value = version.substr(0, 2047);
  const size_t blank = value.find(L' ');
  if (blank == std::wstring::npos) {
    FUZZ_CHECK(address == head);
    return 0;
  }
  const std::wstring marker = L"&series=";
  FUZZ_CHECK(address.compare(head.size(), marker.size(), marker) == 0);
  const std::wstring series = address.substr(head.size() + marker.size());
  std::string decoded;
  for (size_t i = 0; i < series.size(); ++i) {
    if (series[i] == L'%') {
      FUZZ_CHECK(i + 2 < series.size());
      const int high = HexValue(series[i + 1]), low = HexValue(series[i + 2]);
      FUZZ_CHECK(high >= 0 && low >= 0);
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      FUZZ_CHECK(Unreserved(series[i]));
      decoded += static_cast<char>(series[i]);
    }
  }
  FUZZ_CHECK(decoded == cp::ToNarrow(value.substr(0, blank), cp::kUtf8));
  return 0;
}

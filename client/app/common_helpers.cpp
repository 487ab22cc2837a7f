/*
 * Passes datagrams and open requests to the platform layer, converts and cuts text, reads the
 * clock and shares out column widths. The line-end functions rest on ToLf: ToCrLf runs it first so
 * that existing pairs are not doubled, and TruncateText counts in its one-character line ends
 * before converting back.
 */
#include "app/common_helpers.h"

#include <algorithm>
#include <ctime>

#include "platform/codepage/codepage.h"
#include "platform/localsock/localsock.h"
#include "platform/shell/shell.h"

namespace cp = platform::codepage;

void SendLocalDatagram(const void* bytes, size_t length, uint16_t port) {
  // Null with length zero passes and sends an empty datagram.
  if (!bytes && length) return;
  platform::localsock::SendDatagram(port, std::string_view(static_cast<const char*>(bytes), length));
}

int OpenWithShell(const std::wstring& target) { return platform::shell::Open(cp::ToNarrow(target, cp::kUtf8)); }

void ToLf(std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r') {
      // Skips the second half of a pair, so "\r\n\r" gives two line ends, not three.
      if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
      out.push_back(L'\n');
    } else {
      out.push_back(text[i]);
    }
  }
  text.swap(out);
}

void ToCrLf(std::wstring& text) {
  ToLf(text);
  std::wstring out;
  out.reserve(text.size() + text.size() / 8);
  for (wchar_t c : text) {
    if (c == L'\n') out.push_back(L'\r');
    out.push_back(c);
  }
  text.swap(out);
}

void CStringToLf(std::wstring& text) { ToLf(text); }

void CStringToCrLf(std::wstring& text) { ToCrLf(text); }

std::wstring CopyWStringToLf(const std::wstring& text) {
  std::wstring copy = text;
  ToLf(copy);
  return copy;
}

std::wstring CopyToLf(const std::wstring& text) { return CopyWStringToLf(text); }

void WrapTextLines(std::wstring& text, std::vector<std::wstring>& lines) {
  lines.clear();
  if (text.size() <= kWrapWidth) return;
  std::wstring line;
  size_t count = 0;
  for (wchar_t c : text) {
    // The "\n" counts towards the width: 59 characters and their "\n" make one line, not two.
    ++count;
    if (c != L'\n') line.push_back(c);
    if (c == L'\n' || count == kWrapWidth) {
      lines.push_back(std::move(line));
      line.clear();
      count = 0;
    }
  }
  // A count of zero means the last line was already stored, so no empty one follows.
  if (count > 0) lines.push_back(std::move(line));
  std::wstring joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) joined += L"\r\n";
    joined += lines[i];
  }
  text.swap(joined);
}

bool TruncateText(std::wstring& text, int limit) {
  if (limit < 1) return false;
  CStringToLf(text);
  bool cut = false;
  if (text.size() > static_cast<size_t>(limit)) {
    text.resize(static_cast<size_t>(limit));
    cut = true;
  }
  // The result can exceed the limit again: with limit 3, "a\r\nbc" is cut to "a\nb" and returns as
  // four characters.
  CStringToCrLf(text);
  return cut;
}

std::wstring FormatNameWithNumber(const std::wstring& name, const std::wstring& number) {
  if (name.empty()) return number;
  return name + L"(" + number + L")";
}

uint64_t GetSystemTimeMs() {
  // Seconds from 1601-01-01 to 1970-01-01.
  constexpr uint64_t kEpochOffsetMs = 11644473600ull * 1000ull;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return kEpochOffsetMs + static_cast<uint64_t>(now.tv_sec) * 1000ull + static_cast<uint64_t>(now.tv_nsec) / 1000000ull;
}

uint32_t WidthAllotment::Take(uint32_t request) {
  // The minimum keeps the unsigned remainder from wrapping below zero.
  const uint32_t granted = std::min(request, remaining_);
  remaining_ -= granted;
  return granted;
}

uint32_t WidthAllotment::TakeShare(uint32_t numerator, uint32_t denominator, uint32_t minimum, uint32_t maximum) {
  // Taken from the total, not the remainder, so earlier takes don't shrink the share; 64 bits hold
  // the product. Of 1000, 1/3 gives 333, a minimum of 400 raises it, and Take grants 250 if only
  // that remains.
  uint64_t share = denominator ? uint64_t{total_} * numerator / denominator : 0;
  share = std::max<uint64_t>(share, minimum);
  share = std::min<uint64_t>(share, maximum);
  return Take(static_cast<uint32_t>(share));
}

uint32_t WidthAllotment::TakeRest() {
  const uint32_t granted = remaining_;
  remaining_ = 0;
  return granted;
}

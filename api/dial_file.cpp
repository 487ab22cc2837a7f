/*
 * Builds the vCard text for the dial file and brings callers' text into the form it needs. Text
 * goes from the caller's charset to wide characters (FromCallerLocale), then to UTF-8 (CardText,
 * NumberText); DialCardText then fits it into the fixed lines or refuses it. No state is kept
 * between calls.
 */
#include "api/dial_file.h"

#include <langinfo.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "platform/codepage/codepage.h"

namespace lindro::api {
namespace {

constexpr std::string_view kHead = "BEGIN:VCARD\nVERSION:2.1\nN:;";
constexpr std::string_view kTel = "\nTEL;WORK;VOICE:";
constexpr std::string_view kTail = "\nEND:VCARD\n";

// The pieces hold bare LF and the CR is added only here, so size limits can count one byte per
// line end: Card("0", "0") counts as 56 bytes and comes out as 61.
std::string Card(std::string_view name, std::string_view number) {
  std::string text;
  for (std::string_view chunk : {kHead, name, kTel, number, kTail}) {
    for (char c : chunk) {
      if (c == '\n') text.push_back('\r');
      text.push_back(c);
    }
  }
  return text;
}

// The text without any run of CR and LF at its end.
std::string_view WithoutTrailingLineEnds(std::string_view text) {
  const std::size_t end = text.find_last_not_of("\r\n");
  return text.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

}  // namespace

std::string StartCardText() { return Card("0", "0"); }

std::optional<std::string> DialCardText(std::string_view name, std::string_view number) {
  namespace cp = platform::codepage;
  const std::string_view cleanNumber = WithoutTrailingLineEnds(number);
  // Decoded first, since a C1 control is two bytes in UTF-8 and its second byte also occurs in
  // ordinary letters.
  if (cp::HoldsControlCharacter(cp::ToWide(cleanNumber, cp::kUtf8))) return std::nullopt;
  std::string cleanName = WithoutControls(name);
  auto plain = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  const std::string_view mark = plain(cleanName) && plain(cleanNumber) ? std::string_view() : kUtf8Mark;
  const std::size_t fixed = mark.size() + kHead.size() + kTel.size() + kTail.size();
  // Each line as the program reads it: its text and the "\r".
  const std::size_t telLine = kTel.size() - 1 + cleanNumber.size() + 1;
  // kTel without its LF is 15 bytes and the CR one more, so a number of 83 bytes just fills the
  // 99. A longer one is refused, as a cut number would be a different number.
  if (fixed + cleanNumber.size() > kMaxCardText || telLine > kMaxCardLine) return std::nullopt;
  // The line leaves the name 99 - 3 - 1 = 95 bytes; the whole card, even with the mark and 83
  // bytes of number, would leave 883.
  std::size_t room = std::min(kMaxCardText - fixed - cleanNumber.size(), kMaxCardLine - (sizeof "N:;" - 1) - 1);
  if (cleanName.size() > room) cleanName.resize(cp::WholeCharPrefix(cleanName, room, cp::kUtf8));
  return std::string(mark) + Card(cleanName, cleanNumber);
}

std::string CardText(std::wstring_view text) {
  return platform::codepage::ToNarrow(WithoutControls(text), platform::codepage::kUtf8);
}

std::string NumberText(std::wstring_view text) { return platform::codepage::ToNarrow(text, platform::codepage::kUtf8); }

std::wstring FromCallerLocale(std::string_view text) {
  namespace cp = platform::codepage;
  if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0) return cp::ToWide(text, cp::kUtf8);
  std::wstring wide;
  std::mbstate_t state{};
  for (std::size_t at = 0; at < text.size();) {
    wchar_t c = 0;
    std::size_t n = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      // Not a character, or one cut short by the end: one byte is lost, the rest read on.
      wide.push_back(L'\uFFFD');
      state = std::mbstate_t{};
      ++at;
      continue;
    }
    wide.push_back(c);
    // mbrtowc returns 0 for a NUL, which would otherwise keep the loop on the same byte.
    at += n == 0 ? 1 : n;
  }
  return wide;
}

std::string WithoutControls(std::string_view text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out.push_back(c);
  return out;
}

std::wstring WithoutControls(std::wstring_view text) {
  std::wstring out;
  for (wchar_t c : text) {
    bool control = platform::codepage::IsControlCharacter(c) || c == 0x2028 || c == 0x2029;
    if (!control) out.push_back(c);
  }
  return out;
}

}  // namespace lindro::api

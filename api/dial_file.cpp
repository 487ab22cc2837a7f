#include "api/dial_file.h"

#include "platform/codepage/codepage.h"

namespace lindro::api {
namespace {

constexpr std::string_view kHead = "BEGIN:VCARD\nVERSION:2.1\nN:;";
constexpr std::string_view kTel = "\nTEL;WORK;VOICE:";
constexpr std::string_view kTail = "\nEND:VCARD\n";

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

}  // namespace

std::string StartCardText() { return Card("0", "0"); }

std::optional<std::string> DialCardText(std::string_view name, std::string_view number) {
  std::string cleanName = WithoutControls(name), cleanNumber = WithoutControls(number);
  const std::size_t fixed = kHead.size() + kTel.size() + kTail.size();
  if (fixed + cleanNumber.size() > kMaxCardText) return std::nullopt;
  std::size_t room = kMaxCardText - fixed - cleanNumber.size();
  if (cleanName.size() > room)
    cleanName.resize(platform::codepage::WholeCharPrefix(cleanName, room, platform::codepage::kAnsi));
  return Card(cleanName, cleanNumber);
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
    bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    if (!control) out.push_back(c);
  }
  return out;
}

}  // namespace lindro::api

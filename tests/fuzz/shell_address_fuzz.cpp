// Addresses handed to the desktop from any bytes (links of web pages and server answers): what is
// opened is one argument of printable ASCII, and a "mailto:" address keeps no parameter but the
// subject, body, cc and bcc, however the names are spelt or escaped.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/shell/shell.h"

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A name as a lenient mail program might read it: escapes decoded once, lower case.
std::string Decoded(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '%' && i + 2 < name.size() && Hex(name[i + 1]) >= 0 && Hex(name[i + 2]) >= 0) {
      c = static_cast<char>(Hex(name[i + 1]) * 16 + Hex(name[i + 2]));
      i += 2;
    }
    // An escaped capital ("%43c") is a capital too.
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

void CheckArgument(const platform::shell::Plan& plan) {
  if (plan.refusal) {
    if (!plan.argv.empty()) std::abort();
    return;
  }
  if (plan.argv.size() != 2 || plan.argv[0] != "xdg-open") std::abort();
  for (char c : plan.argv[1])
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Addresses only: a path would make the harness look at the file system.
  CheckArgument(platform::shell::PlanOpen("http://" + text));

  const platform::shell::Plan mail = platform::shell::PlanOpen("mailto:" + text);
  CheckArgument(mail);
  if (mail.refusal) return 0;
  const std::string& opened = mail.argv[1];
  if (opened.rfind("mailto:", 0) != 0 || opened.find('#') != std::string::npos) std::abort();
  const size_t query = opened.find('?');
  if (query == std::string::npos) return 0;
  std::string_view rest = std::string_view(opened).substr(query + 1);
  while (true) {
    const size_t amp = rest.find('&');
    const std::string_view field = rest.substr(0, amp);
    const std::string name = Decoded(field.substr(0, field.find('=')));
    if (name != "subject" && name != "body" && name != "cc" && name != "bcc") std::abort();
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return 0;
}

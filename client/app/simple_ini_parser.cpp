#include "app/simple_ini_parser.h"

#include "app/text.h"
#include "platform/paths/file_io.h"

int SimpleIniParser::ParseFile(const std::filesystem::path& path) {
  platform::paths::InputFile in(path);
  if (!in) return -1;
  bool inSection = false;
  bool first = true;
  std::string raw;
  // Every line is read, including a last one without a line break.
  while (std::getline(in, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (first) {
      first = false;
      if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
    }
    if (raw.empty()) continue;
    std::wstring line = StringToWString(raw, CP_UTF8_PAGE);
    if (line.size() >= 2 && line.front() == L'[' && line.back() == L']') {
      if (inSection) {
        if (int r = OnSectionEnd()) return r;
      }
      inSection = true;
      section_ = line.substr(1, line.size() - 2);
      continue;
    }
    auto eq = line.find(L'=');
    if (eq != std::wstring::npos) {
      if (int r = OnKeyValue(line.substr(0, eq), line.substr(eq + 1))) return r;
    }
  }
  return inSection ? OnSectionEnd() : 0;
}

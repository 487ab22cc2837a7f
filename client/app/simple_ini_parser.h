#pragma once
#include <filesystem>
#include <string>

// Reader of simple UTF-8 text files made of [section] lines and key=value lines. Derived readers
// supply the handlers; a non-zero handler result stops the parse and becomes its result.
class SimpleIniParser {
 public:
  virtual ~SimpleIniParser() = default;

  // -1 when the file cannot be opened; otherwise the first non-zero handler result, else 0.
  int ParseFile(const std::filesystem::path& path);

 protected:
  virtual int Reserved() { return 0; }
  virtual int OnSectionEnd() { return 0; }
  virtual int OnKeyValue(const std::wstring& key, const std::wstring& value) = 0;

  std::wstring section_;
};

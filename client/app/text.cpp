#include "app/text.h"

#include "platform/codepage/codepage.h"

namespace cp = platform::codepage;

std::wstring StringToWString(const std::string& text, unsigned codePage) { return cp::ToWide(text, codePage); }

std::string WStringToMultiByte(const std::wstring& text, unsigned codePage) { return cp::ToNarrow(text, codePage); }

std::wstring MultiByteToWString(const char* text, unsigned codePage) {
  return text ? StringToWString(std::string(text), codePage) : std::wstring();
}

std::wstring ConvertToWide(const std::string& text, unsigned codePage) { return StringToWString(text, codePage); }

std::string ConvertToNarrow(const std::wstring& text, unsigned codePage) { return WStringToMultiByte(text, codePage); }

std::wstring AnsiToWide(const std::string& text) { return StringToWString(text, CP_ANSI); }

std::string UpperAnsiCopy(const std::wstring& text) { return cp::UpperNarrow(cp::ToNarrow(text, CP_ANSI), CP_ANSI); }

std::wstring MakeWString(const wchar_t* text) { return text ? std::wstring(text) : std::wstring(); }

std::wstring CopyWString(const std::wstring& text) { return text; }

std::wstring IntToWString(int32_t value) { return std::to_wstring(value); }
std::wstring ULongToWString(uint32_t value) { return std::to_wstring(value); }
std::wstring UShortToWString(uint16_t value) { return std::to_wstring(value); }

#pragma once
// Phone numbers are kept as narrow strings in the ANSI code page, upper-cased.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// "0123456789*#pP", or with "fFrR" added where flash and transfer are allowed.
const std::wstring& GetDialableChars(bool extended);
bool IsDialableChar(char c, bool extended);
bool IsDialableCharW(wchar_t c);
// False for an empty number and for the caller-ID markers "P", "O", "E" (private, out of area, error).
bool IsCallableNumber(const std::string& number);

// A number another program hands over (to dial, to open a card for, as a caller's) is refused
// when it holds a control character, which no telephone line carries. True when it is refused;
// the refusal is told on standard error (TellNumberRefused) with `from`, where it came from.
bool RefuseOutsideNumber(std::wstring_view number, const char* from);
void TellNumberRefused(const char* from);

void AssignUpperAnsi(std::string& target, const std::wstring& text);
void AssignUpperAnsiCStr(std::string& target, const wchar_t* text);
std::string UpperAnsiCopyOfAnsi(const std::string& text);

// Exchange with a fixed-width text field of an old binary record: direction 1 reads the field
// into the string, any other direction writes the string into the field (cut, zero-padded).
void ExchangeFixedTextA(std::string& text, void* buffer, size_t width, int direction);
void ExchangeFixedTextW(std::wstring& text, void* buffer, size_t width, int direction);

bool IsSoundCardFeatureSound(int kind);
bool IsDeviceOutputFeatureSound(int kind);

// The translated name of a card type: 0 "Blacklisted", 1 "Normal", 2 "VIP"; empty for any other.
std::wstring GetCardTypeName(int cardType);

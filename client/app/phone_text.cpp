/*
 * Tests phone numbers and converts text between strings and fixed-width ANSI fields. The dialable
 * checks all look characters up in one table, the wide form narrowing to the byte form first. The
 * two exchange functions share one reader and one writer, so both wide and ANSI strings use the
 * same zero-padded field layout. The rest refuses numbers with control characters, sorts sound
 * kinds and names card types.
 */
#include "app/phone_text.h"

#include <cstdio>
#include <cstring>

#include "app/language.h"
#include "app/text.h"
#include "platform/codepage/codepage.h"

const std::wstring& GetDialableChars(bool extended) {
  static const std::wstring basic = L"0123456789*#pP";
  static const std::wstring withFlash = L"0123456789*#pPfFrR";
  return extended ? withFlash : basic;
}

bool IsDialableChar(char c, bool extended) {
  auto b = static_cast<unsigned char>(c);
  if (b == 0 || b >= 128) return false;
  return GetDialableChars(extended).find(static_cast<wchar_t>(b)) != std::wstring::npos;
}

// The range test must come before the cast: U+0131 narrowed to its low byte 0x31 would otherwise
// pass as the digit "1".
bool IsDialableCharW(wchar_t c) {
  if (c > 126) return false;
  return IsDialableChar(static_cast<char>(c), false);
}

// Only the first character decides, so "P12" is refused while "1P2" passes.
bool IsCallableNumber(const std::string& number) {
  if (number.empty()) return false;
  switch (number[0]) {
    case 'P': case 'p': case 'O': case 'o': case 'E': case 'e': return false;
    default: return true;
  }
}

// True means refused, so the caller must drop the number; the message is already printed by then.
bool RefuseOutsideNumber(std::wstring_view number, const char* from) {
  if (!platform::codepage::HoldsControlCharacter(number)) return false;
  TellNumberRefused(from);
  return true;
}

void TellNumberRefused(const char* from) {
  // The number itself is not repeated: its control characters would reach the terminal.
  std::fprintf(stderr, "Corvel: a number %s holds control characters and is refused\n", from);
}

void AssignUpperAnsi(std::string& target, const std::wstring& text) { target = UpperAnsiCopy(text); }

void AssignUpperAnsiCStr(std::string& target, const wchar_t* text) { AssignUpperAnsi(target, MakeWString(text)); }

std::string UpperAnsiCopyOfAnsi(const std::string& text) {
  // Widening and narrowing again would turn bytes the code page rejects into '?'; upper-casing
  // the ANSI text directly keeps them.
  return platform::codepage::UpperNarrow(text, CP_ANSI);
}

namespace {

std::string ReadField(const void* buffer, size_t width) {
  const char* p = static_cast<const char*>(buffer);
  size_t n = 0;
  while (n < width && p[n] != '\0') ++n;
  return std::string(p, n);
}

// Text that fills the field leaves no terminator: "ABCDE" in width 4 is stored as "ABCD".
// ReadField therefore stops at the width as well as at a NUL.
void WriteField(const std::string& text, void* buffer, size_t width) {
  char* p = static_cast<char*>(buffer);
  // Cut at a whole character, so that no half of a double-byte character is stored.
  size_t n = platform::codepage::WholeCharPrefix(text, width, CP_ANSI);
  std::memcpy(p, text.data(), n);
  std::memset(p + n, 0, width - n);
}

}  // namespace

// Direction 1 loads the field into the text, upper-cased; any other value stores the text with its
// case unchanged.
void ExchangeFixedTextA(std::string& text, void* buffer, size_t width, int direction) {
  if (direction == 1)
    text = UpperAnsiCopyOfAnsi(ReadField(buffer, width));
  else
    WriteField(text, buffer, width);
}

// Unlike the ANSI form, loading keeps the case.
void ExchangeFixedTextW(std::wstring& text, void* buffer, size_t width, int direction) {
  if (direction == 1)
    text = AnsiToWide(ReadField(buffer, width));
  else
    WriteField(WStringToMultiByte(text, CP_ANSI), buffer, width);
}

bool IsSoundCardFeatureSound(int kind) { return kind == 1 || kind == 5; }

bool IsDeviceOutputFeatureSound(int kind) { return kind >= 2 && kind <= 4; }

std::wstring GetCardTypeName(int cardType) {
  static constexpr TextId names[] = {MessageId("Blacklisted"), MessageId("Normal"), MessageId("VIP")};
  if (cardType < 0 || cardType > 2) return std::wstring();
  return Translate(names[cardType]);
}

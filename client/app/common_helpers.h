#pragma once
// Small shared helpers: opening with the desktop's handler, line ends, hard wrapping and cutting
// of texts shown in edit controls and message boxes, name-and-number text, the system time, and
// the column-width budget of list views.
#include <cstdint>
#include <string>
#include <vector>

// Opens a file, a folder or an address with the desktop's handler. Returns more than 32 on
// success, 32 or less on failure (2 not found, 5 refused, 31 nothing could open it). Only the
// addresses and files that the shell layer allows are opened.
int OpenWithShell(const std::wstring& target);

// Sends one datagram to this user's local command endpoint for the port (6588 commands, 7598
// updater notices). Failures are not reported: no caller depends on delivery.
void SendLocalDatagram(const void* bytes, size_t length, uint16_t port);

// Line ends: ToLf makes every "\r\n" and then every lone "\r" a "\n"; ToCrLf does ToLf and then
// makes every "\n" a "\r\n".
void ToLf(std::wstring& text);
void ToCrLf(std::wstring& text);
void CStringToLf(std::wstring& text);
void CStringToCrLf(std::wstring& text);
std::wstring CopyWStringToLf(const std::wstring& text);
std::wstring CopyToLf(const std::wstring& text);

// Hard wrap at 60 characters. A text of at most 60 characters is left alone and lines stays
// empty. Otherwise lines receives the lines (ended by "\n", which is not kept, or by reaching 60
// characters) and the text becomes them joined with "\r\n".
inline constexpr size_t kWrapWidth = 60;
void WrapTextLines(std::wstring& text, std::vector<std::wstring>& lines);

// Cuts the text to at most limit characters counted with "\n" line ends; the text comes back with
// "\r\n" line ends. True when it was cut; false, and the text untouched, for a limit below 1.
bool TruncateText(std::wstring& text, int limit);

// "name(number)", or the number alone when the name is empty.
std::wstring FormatNameWithNumber(const std::wstring& name, const std::wstring& number);

// The current UTC time in milliseconds since 1 January 1601.
uint64_t GetSystemTimeMs();

// A column-width budget: hands out parts of a total width until none is left.
class WidthAllotment {
 public:
  explicit WidthAllotment(uint32_t total) : total_(total), remaining_(total) {}
  uint32_t total() const { return total_; }
  uint32_t remaining() const { return remaining_; }

  // The smaller of request and what remains; deducted from what remains.
  uint32_t Take(uint32_t request);
  // total x numerator / denominator (truncated), raised to minimum, then lowered to maximum
  // (UINT32_MAX, that is -1, for none), then taken. A zero denominator asks for the minimum.
  uint32_t TakeShare(uint32_t numerator, uint32_t denominator, uint32_t minimum, uint32_t maximum);
  // What remains, for the last column; nothing remains afterwards.
  uint32_t TakeRest();

 private:
  uint32_t total_;
  uint32_t remaining_;
};

#pragma once
// The SMS store's files as bytes: the index "ShortMsg.DAT" (u32 count, u32 next id, the 24-byte
// records) and the body files "%08u.TXT" ("FROM:", "TO:" and "TXT:" lines, CR LF). Pure
// functions, so that every reader can be checked on any input.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sms/sms_info.h"

struct SmsIndex {
  uint32_t count = 0;  // as the file says
  uint32_t nextId = 0;
  // The whole records the file holds, at most count, then those of an unfinished append.
  std::vector<SmsInfo> records;
  // Of the records, how many lie past the count: new messages whose records reached the file
  // while its header, written after them, did not.
  size_t appended = 0;
  // The bytes are other than the header says (cut short, a record in part, bytes after the last
  // record that are not new messages' records); empty bytes are not damaged.
  bool damaged = false;
};

// A file shorter than its count promises gives the whole records it holds; one shorter than
// the header gives an empty index. Whole records past the count are taken while each is a new
// message's: a valid record whose id is at least the header's next id and above the one before.
SmsIndex ParseSmsIndex(std::string_view bytes);
// Whether a record past the count is a new message's, after the record `before` (null for the first).
bool IsAppendedSmsRecord(const SmsInfo& record, uint32_t nextId, const SmsInfo* before);
// The count written is the number of records.
std::string FormatSmsIndex(uint32_t nextId, const std::vector<SmsInfo>& records);
// The 8 bytes in front of the records.
std::string FormatSmsIndexHeader(uint32_t count, uint32_t nextId);

struct SmsBody {
  std::wstring sender;
  std::wstring receivers;
  std::wstring text;  // line breaks as CR LF
  friend bool operator==(const SmsBody&, const SmsBody&) = default;
};

// The UTF-8 mark makes the file UTF-8, else it is in the ANSI code page. Lines end with LF or
// CR LF. Line 1 loses its first 5 characters when it has at least 5, line 2 its first 3 when it
// has at least 3, line 3 its first 4 when it has at least 3; further lines continue the text.
SmsBody ParseSmsBody(std::string_view bytes);
// Whether the body file is UTF-8 (starts with the mark) rather than in the ANSI code page.
bool IsUtf8SmsBody(std::string_view bytes);
// The three lines in the ANSI code page; the whole file in UTF-8 with the mark when some
// character cannot be written in the code page. Line breaks in sender and receivers become ";";
// the text's line breaks are written as CR LF. `keepUtf8` writes UTF-8 with the mark in any case.
std::string FormatSmsBody(const SmsBody& body, bool keepUtf8 = false);
// The name of a message's body file in the store's folder.
std::string SmsBodyFileName(uint32_t id);

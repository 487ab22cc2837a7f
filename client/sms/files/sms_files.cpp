#include "sms/files/sms_files.h"

#include <cstdio>
#include <cstring>

#include "platform/codepage/codepage.h"

namespace cp = platform::codepage;

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

uint32_t Le32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

void PutLe32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A list of names and numbers stays one line.
std::wstring OneLine(const std::wstring& text) {
  std::wstring line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    line += (text[i] == L'\r' || text[i] == L'\n') ? L';' : text[i];
  }
  return line;
}

// A lone "\n" is written as "\r\n", as text mode writes it; everything else stays.
std::wstring CrLf(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
    out += text[i];
  }
  return out;
}

}  // namespace

SmsIndex ParseSmsIndex(std::string_view bytes) {
  SmsIndex index;
  if (bytes.size() < 8) {
    index.damaged = !bytes.empty();
    return index;
  }
  index.count = Le32(bytes, 0);
  index.nextId = Le32(bytes, 4);
  const size_t whole = (bytes.size() - 8) / sizeof(SmsInfo);
  const size_t take = std::min<size_t>(whole, index.count);
  index.records.resize(take);
  if (take) std::memcpy(index.records.data(), bytes.data() + 8, take * sizeof(SmsInfo));
  // The store appends new messages' records before it writes the header that counts them: a
  // program ended between the two left them here, and their bodies were written before them.
  for (size_t at = take; at < whole && take == index.count; ++at) {
    SmsInfo record;
    std::memcpy(&record, bytes.data() + 8 + at * sizeof(SmsInfo), sizeof record);
    if (!IsAppendedSmsRecord(record, index.nextId, index.appended ? &index.records.back() : nullptr)) break;
    index.records.push_back(record);
    ++index.appended;
  }
  index.damaged = bytes.size() - 8 != (uint64_t{index.count} + index.appended) * sizeof(SmsInfo);
  return index;
}

bool IsAppendedSmsRecord(const SmsInfo& record, uint32_t nextId, const SmsInfo* before) {
  const bool kind = record.kind == kSmsOutgoing || record.kind == kSmsDraft || record.kind == kSmsIncoming;
  const bool state = record.state >= kSmsStateDone && record.state <= kSmsStateScheduled;
  const bool reserved = record.reserved == 0 && record.reserved2[0] == 0 && record.reserved2[1] == 0;
  // Bytes a crash left unwritten read as zeros: no message is stored in year 0.
  return kind && state && reserved && record.trash <= 1 && record.time.year != 0 && record.id >= nextId &&
         (!before || record.id > before->id);
}

std::string FormatSmsIndexHeader(uint32_t count, uint32_t nextId) {
  std::string bytes;
  PutLe32(bytes, count);
  PutLe32(bytes, nextId);
  return bytes;
}

std::string FormatSmsIndex(uint32_t nextId, const std::vector<SmsInfo>& records) {
  std::string bytes;
  bytes.reserve(8 + records.size() * sizeof(SmsInfo));
  bytes += FormatSmsIndexHeader(static_cast<uint32_t>(records.size()), nextId);
  bytes.append(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(SmsInfo));
  return bytes;
}

SmsBody ParseSmsBody(std::string_view bytes) {
  std::wstring all;
  if (IsUtf8SmsBody(bytes))
    all = cp::ToWide(bytes.substr(kUtf8Mark.size()), cp::kUtf8);
  else
    all = cp::ToWide(bytes, cp::kAnsi);
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = all.find(L'\n', start);
    std::wstring line = all.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  SmsBody body;
  if (lines.size() > 0) body.sender = lines[0].size() >= 5 ? lines[0].substr(5) : lines[0];
  if (lines.size() > 1) body.receivers = lines[1].size() >= 3 ? lines[1].substr(3) : lines[1];
  if (lines.size() > 2) body.text = lines[2].size() >= 3 ? (lines[2].size() >= 4 ? lines[2].substr(4) : L"") : lines[2];
  for (size_t i = 3; i < lines.size(); ++i) body.text += L"\r\n" + lines[i];
  return body;
}

bool IsUtf8SmsBody(std::string_view bytes) { return bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark; }

std::string SmsBodyFileName(uint32_t id) {
  char name[16];
  std::snprintf(name, sizeof name, "%08u.TXT", id);
  return name;
}

std::string FormatSmsBody(const SmsBody& body, bool keepUtf8) {
  const std::wstring text =
      L"FROM:" + OneLine(body.sender) + L"\r\nTO:" + OneLine(body.receivers) + L"\r\nTXT:" + CrLf(body.text);
  if (!keepUtf8) {
    const std::string ansi = cp::ToNarrow(text, cp::kAnsi);
    if (cp::ToWide(ansi, cp::kAnsi) == text) return ansi;
  }
  return std::string(kUtf8Mark) + cp::ToNarrow(text, cp::kUtf8);
}

#include "media/dialogs/call_history_export.h"

#include "platform/codepage/codepage.h"
#include "platform/paths/safe_write.h"
#include "ui/layout/list_pager.h"

namespace cp = platform::codepage;

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

std::wstring FillLine(const std::wstring& format, const CallHistoryExportLine& line) {
  return FillFormat(format, {}, {line.recording, line.name, line.time, line.duration}, &QuoteCsvField);
}

}  // namespace

std::wstring QuoteCsvField(const std::wstring& field) {
  if (field.find_first_of(L",\"\r\n") == std::wstring::npos) return field;
  std::wstring quoted = L"\"";
  for (wchar_t c : field) {
    if (c == L'"') quoted += L'"';
    quoted += c;
  }
  quoted += L'"';
  return quoted;
}

std::string FormatCallHistoryExport(const std::wstring& format, const CallHistoryExportLine& headings,
                                    const std::vector<CallHistoryExportLine>& lines) {
  std::wstring text = FillLine(format, headings);
  for (const CallHistoryExportLine& line : lines) text += FillLine(format, line);
  // Text mode: every line end not already CR LF becomes CR LF.
  std::wstring crlf;
  crlf.reserve(text.size() + lines.size() + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) crlf += L'\r';
    crlf += text[i];
  }
  bool ok = false;
  std::string ansi = cp::ToNarrow(crlf, cp::kAnsi, &ok);
  // ANSI text that began with the bytes of the mark would be read back as UTF-8.
  if (ok && cp::ToWide(ansi, cp::kAnsi) == crlf && ansi.compare(0, kUtf8Mark.size(), kUtf8Mark) != 0) return ansi;
  return std::string(kUtf8Mark) + cp::ToNarrow(crlf, cp::kUtf8);
}

bool WriteCallHistoryExport(const std::filesystem::path& path, std::string_view bytes) {
  // A file the user asked for: the permissions an ordinary new file of theirs gets.
  platform::paths::AtomicWriteOptions options;
  options.newFileMode = 0644;
  return platform::paths::WriteFileAtomically(path, bytes, nullptr, options);
}

#pragma once
// The call-history export file: one line of headings and one line per entry, each field padded
// as the translated format says; a field holding a comma, a double quote or a line break is put
// in double quotes with its quotes doubled, so every entry keeps its four columns.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct CallHistoryExportLine {
  std::wstring recording;
  std::wstring name;
  std::wstring time;
  std::wstring duration;
};

// The field as it stands, or quoted when it holds a comma, a double quote or a line break.
std::wstring QuoteCsvField(const std::wstring& field);

// The file's bytes: the headings and the lines filled into the format, line ends CR LF; the ANSI
// code page when it holds the whole text, otherwise UTF-8 with its mark.
std::string FormatCallHistoryExport(const std::wstring& format, const CallHistoryExportLine& headings,
                                    const std::vector<CallHistoryExportLine>& lines);

// Written under a temporary name beside the target and renamed over it when complete; false (and
// the target as it was) on any failure.
bool WriteCallHistoryExport(const std::filesystem::path& path, std::string_view bytes);

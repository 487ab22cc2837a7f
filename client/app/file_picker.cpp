#include "app/file_picker.h"

#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/language.h"
#include "app/paths.h"
#include "platform/codepage/codepage.h"

namespace cp = platform::codepage;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<IFilePicker>& Picker() {
  static std::shared_ptr<IFilePicker> picker;
  return picker;
}

std::shared_ptr<IFilePicker> PickerOrLog(const char* what) {
  if (auto picker = Picker()) return picker;
  std::fprintf(stderr, "lindro: no file picker to ask for %s\n", what);
  return nullptr;
}

std::wstring_view Trim(std::wstring_view text) {
  while (!text.empty() && std::iswspace(text.front())) text.remove_prefix(1);
  while (!text.empty() && std::iswspace(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::wstring_view> Split(std::wstring_view text, wchar_t separator) {
  std::vector<std::wstring_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    if (at == std::wstring_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

void SetFilePicker(std::shared_ptr<IFilePicker> picker) { Picker() = std::move(picker); }

std::vector<std::wstring> ConvertFileFilter(std::wstring_view filter) {
  std::vector<std::wstring> filters;
  std::vector<std::wstring_view> fields = Split(filter, L'|');
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    std::wstring_view description = fields[i];
    if (description.empty()) break;  // "||" ends the list
    std::wstring patterns;
    for (std::wstring_view pattern : Split(fields[i + 1], L';')) {
      pattern = Trim(pattern);
      if (pattern.empty()) continue;
      if (!patterns.empty()) patterns += L' ';
      // Windows matches "*.*" against every name; here it would need a dot.
      patterns += pattern == L"*.*" ? std::wstring_view(L"*") : pattern;
    }
    if (patterns.empty()) break;
    filters.push_back(std::wstring(description) + L" (" + patterns + L")");
  }
  return filters;
}

// ---- CDirDialog ----

CDirDialog::CDirDialog() : title(Translate("Select Directory")), browseFlags(0x5D) {}

bool CDirDialog::BrowseForFolder(PromptParent parent) {
  FolderPickRequest request;
  request.parent = parent;
  request.title = title;
  request.flags = browseFlags;
  if (!startFolder.empty()) {
    std::wstring_view start = startFolder;
    while (!start.empty() && std::iswspace(start.back())) start.remove_suffix(1);
    // The file system's root keeps its slash: it is a folder of its own, not an empty name.
    if (start.size() > 1 && (start.back() == L'\\' || start.back() == L'/')) start.remove_suffix(1);
    request.startFolder = start;
  }
  // Nothing named: the user's documents, as the file dialogs open, never the program folder.
  if (startFolder.empty() && rootFolder.empty()) request.initialFolder = DocumentsDirectory().ToWString();
  if (!rootFolder.empty()) {
    std::error_code error;
    const fs::path root = cp::NativePath(rootFolder);
    if (!fs::is_directory(root, error)) return false;
    request.rootFolder = cp::WidePath(fs::absolute(root, error).lexically_normal());
    if (request.rootFolder.size() > 1 && request.rootFolder.back() == L'/') request.rootFolder.pop_back();
  }
  auto picker = PickerOrLog("a folder");
  if (!picker) return false;
  std::optional<std::wstring> chosen = picker->PickFolder(request);
  if (!chosen || chosen->empty() || !cp::NativePath(*chosen).is_absolute()) return false;
  selectedPath = *chosen;
  return true;
}

// ---- CEnFileDialog ----

CEnFileDialog::CEnFileDialog(bool open, const std::wstring& defaultExtension, const std::wstring& fileName,
                             uint32_t flags, const std::wstring& filter, PromptParent /*parent*/)
    : open_(open),
      defaultExtension_(defaultExtension),
      fileName_(fileName),
      flags_(flags),
      nameFilters_(ConvertFileFilter(filter)) {}

int CEnFileDialog::DoModal() {
  FilePickRequest request;
  request.open = open_;
  request.title = title;
  request.defaultExtension = defaultExtension_;
  request.fileName = fileName_;
  request.initialFolder = initialFolder;
  // Nothing named: the user's documents, as on the desktop, never the program folder the process
  // runs in (read-only, and no place of the user's files).
  if (request.initialFolder.empty() && fileName_.find(L'/') == std::wstring::npos)
    request.initialFolder = DocumentsDirectory().ToWString();
  request.flags = flags_;
  request.nameFilters = nameFilters_;
  request.filterIndex = filterIndex;
  auto picker = PickerOrLog("a file");
  if (!picker) return msgbox::kIdCancel;
  std::optional<FilePickResult> result = picker->PickFiles(request);
  if (!result || result->paths.empty()) return msgbox::kIdCancel;
  paths_ = std::move(result->paths);
  filterIndex = result->filterIndex;
  return msgbox::kIdOk;
}

std::wstring CEnFileDialog::GetPathName() const { return paths_.empty() ? std::wstring() : paths_.front(); }

std::wstring CEnFileDialog::GetFileName() const { return cp::WidePath(cp::NativePath(GetPathName()).filename()); }

std::wstring CEnFileDialog::GetFileExt() const {
  std::wstring ext = cp::WidePath(cp::NativePath(GetPathName()).extension());
  return ext.empty() ? ext : ext.substr(1);
}

std::wstring CEnFileDialog::GetFileTitle() const { return cp::WidePath(cp::NativePath(GetPathName()).stem()); }

std::wstring CEnFileDialog::GetFolderPath() const { return cp::WidePath(cp::NativePath(GetPathName()).parent_path()); }

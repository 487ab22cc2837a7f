#pragma once
// The folder and file pickers as the rest of the program sees them. CDirDialog and CEnFileDialog
// keep the members and calls their owners use; the window itself is asked for through
// IFilePicker, which the user interface plugs in (QFileDialog) and tests replace by a scripted
// fake, so no test of an owner ever opens a window.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/message_box.h"

// Folder browser flags.
namespace browse {
inline constexpr uint32_t kReturnOnlyFsDirs = 0x0001;
inline constexpr uint32_t kStatusText = 0x0004;
inline constexpr uint32_t kReturnFsAncestors = 0x0008;
inline constexpr uint32_t kEditBox = 0x0010;
inline constexpr uint32_t kNewDialogStyle = 0x0040;
inline constexpr uint32_t kNoNewFolderButton = 0x0200;
}  // namespace browse

// File dialog flags (the ones the Linux dialog can honour; others are kept and ignored).
namespace ofn {
inline constexpr uint32_t kReadOnly = 0x00000001;
inline constexpr uint32_t kOverwritePrompt = 0x00000002;
inline constexpr uint32_t kHideReadOnly = 0x00000004;
inline constexpr uint32_t kNoChangeDir = 0x00000008;
inline constexpr uint32_t kAllowMultiSelect = 0x00000200;
inline constexpr uint32_t kPathMustExist = 0x00000800;
inline constexpr uint32_t kFileMustExist = 0x00001000;
inline constexpr uint32_t kExplorer = 0x00080000;
// The flags of a file dialog constructed without any.
inline constexpr uint32_t kDefault = kHideReadOnly | kOverwritePrompt;
}  // namespace ofn

struct FolderPickRequest {
  PromptParent parent = nullptr;  // a QWidget* in the program, or nullptr
  std::wstring title;
  std::wstring rootFolder;   // empty: the whole file system
  std::wstring startFolder;  // pre-selected; empty: none
  // Opened, nothing selected, when no start folder is given; empty: the picker's own choice.
  std::wstring initialFolder;
  uint32_t flags = 0;  // browse::
};

struct FilePickRequest {
  bool open = true;
  std::wstring title;             // empty: the picker's own ("Open", "Save As")
  std::wstring defaultExtension;  // appended to a typed name without one
  std::wstring fileName;          // pre-filled name, may carry a folder
  std::wstring initialFolder;
  uint32_t flags = ofn::kDefault;
  std::vector<std::wstring> nameFilters;  // "Text (*.txt)", see ConvertFileFilter
  int filterIndex = 1;                    // 1-based; out of range selects the first
};

struct FilePickResult {
  std::vector<std::wstring> paths;  // absolute; several only with kAllowMultiSelect
  int filterIndex = 1;              // 1-based index of the filter in force
};

class IFilePicker {
 public:
  virtual ~IFilePicker() = default;
  // Modal. The chosen folder, or nothing when the user cancelled.
  virtual std::optional<std::wstring> PickFolder(const FolderPickRequest& request) = 0;
  // Modal. The chosen files, or nothing when the user cancelled.
  virtual std::optional<FilePickResult> PickFiles(const FilePickRequest& request) = 0;
};

// The picker of the process; nullptr removes it. Set once on the GUI thread at start-up. Without
// one nothing can be asked and every pick counts as cancelled.
void SetFilePicker(std::shared_ptr<IFilePicker> picker);

// Converts a filter of the form "Text files|*.txt;*.log|All files|*.*||" into name filters of the
// form "Text files (*.txt *.log)" and "All files (*)". The list ends at the first empty
// description or a description without patterns; "*.*" means every file, also those without a dot.
std::vector<std::wstring> ConvertFileFilter(std::wstring_view filter);

// The folder browser.
class CDirDialog {
 public:
  CDirDialog();

  std::wstring selectedPath;  // output
  std::wstring rootFolder;    // when set, the browser cannot leave it
  std::wstring startFolder;   // when set, pre-selected; else, without a root, the documents open
  std::wstring title;         // translated "Select Directory"
  uint32_t browseFlags;       // 0x5D

  // True when the user chose a folder with a file-system path; it is then in selectedPath.
  bool BrowseForFolder(PromptParent parent);
};

// The file dialog: modern style, never owned by another window.
class CEnFileDialog {
 public:
  // parent is not used: the dialog has no owner window.
  CEnFileDialog(bool open, const std::wstring& defaultExtension = {}, const std::wstring& fileName = {},
                uint32_t flags = ofn::kDefault, const std::wstring& filter = {}, PromptParent parent = nullptr);

  // What the owner may still change before DoModal.
  std::wstring title;
  std::wstring initialFolder;  // empty: DocumentsDirectory, unless the file name names a folder
  int filterIndex = 1;  // 1-based; after DoModal, the filter the user left selected

  bool IsOpenDialog() const { return open_; }
  const std::wstring& DefaultExtension() const { return defaultExtension_; }
  const std::wstring& FileNameArgument() const { return fileName_; }
  uint32_t Flags() const { return flags_; }
  const std::vector<std::wstring>& NameFilters() const { return nameFilters_; }

  // msgbox::kIdOk when files were chosen, msgbox::kIdCancel otherwise.
  int DoModal();

  // The chosen file (the first one of several): full path, name, extension without the dot, name
  // without the extension, folder. Empty before a successful DoModal.
  std::wstring GetPathName() const;
  std::wstring GetFileName() const;
  std::wstring GetFileExt() const;
  std::wstring GetFileTitle() const;
  std::wstring GetFolderPath() const;
  // Every chosen file.
  const std::vector<std::wstring>& GetPathNames() const { return paths_; }

 private:
  bool open_;
  std::wstring defaultExtension_;
  std::wstring fileName_;
  uint32_t flags_;
  std::vector<std::wstring> nameFilters_;
  std::vector<std::wstring> paths_;
};

#pragma once
// Paths of files and folders: PathBuffer, the program's well-known folders, folder creation and
// the characters a file name may not hold.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// A path in a fixed buffer of 260 wide characters, always NUL-terminated, so a path holds at most
// 259 characters; copied by value. The separator is "/". A backslash, as found in paths stored by
// the Windows program, also counts as a separator when a path is taken apart.
// Text that does not fit is refused, never cut: the operation fails and the path is left empty,
// so that nothing is ever done to a different, shortened path.
class PathBuffer {
 public:
  static constexpr size_t kCapacity = 260;
  static constexpr size_t kMaxLength = kCapacity - 1;

  PathBuffer();

  void Assign(const PathBuffer& other);
  // False (and an empty path) for a text longer than kMaxLength. A null text gives an empty path.
  bool AssignText(const wchar_t* text);
  bool AssignString(const std::wstring& text);
  // For a path read from an old file: backslashes become "/".
  bool AssignStoredPath(const std::wstring& text);

  // A new path: this one, one "/" and the text (leading separators of the text dropped; any
  // backslash in it taken as a separator). An empty path when the result would not fit.
  PathBuffer Join(const wchar_t* text) const;
  PathBuffer JoinString(const std::wstring& text) const;

  // Cuts this path at its last separator and returns a copy: "/a/b" gives "/a", "/a" gives "/",
  // "/" and a bare name stay as they are; an old drive path "C:\a" gives "C:\".
  PathBuffer RemoveLeaf();
  PathBuffer Parent() const;
  // Cuts at the last "." of the last path element; a dot in a folder name never counts.
  void RemoveExtension();

  std::wstring ToWString() const { return std::wstring(text_); }
  const wchar_t* c_str() const { return text_; }
  size_t Length() const;
  bool IsEmpty() const { return text_[0] == L'\0'; }
  // The path as the system takes it (UTF-8 bytes).
  std::string Native() const;

  bool Exists() const;
  // Present and not a folder.
  bool IsFile() const;
  // The text after the last separator; empty when there is none.
  std::wstring FileName() const;
  // FileName without the part from its last "." on; empty when the path has no separator.
  std::wstring BaseName() const;
  // 0 for a missing file or a folder.
  uint64_t FileSize() const;
  // The same, held at the largest 32-bit value for a larger file.
  uint32_t FileSize32() const;
  // The process's current directory; empty when it cannot be had or does not fit.
  void CurrentDirectory();
  // Makes sure the file exists (creating missing folders) without changing its contents.
  bool TouchFile() const;

  friend bool operator==(const PathBuffer& a, const PathBuffer& b);

 private:
  wchar_t text_[kCapacity];
};

// The program folder (the executable's folder), computed once.
PathBuffer AppDirectory();
// The per-user data folder (the application-data folder's "Corvel"); not created here.
PathBuffer DataDirectory();
// The user's application-data folder ($XDG_DATA_HOME), created when missing.
PathBuffer AppDataDirectory();
// The user's documents folder, created when missing.
PathBuffer DocumentsDirectory();

// Folder ids of the Windows shell as the program uses them.
inline constexpr int kFolderDocuments = 5;
inline constexpr int kFolderAppData = 26;
inline constexpr int kFolderLocalAppData = 28;
// The folder for a shell folder id (creation flags in the high byte ignored); AppDirectory for an
// id that has no folder here.
PathBuffer SpecialFolder(int folderId);

// Creates the folder with every missing parent; never creates the root. False when the folder
// already exists (its creation fails); callers that only need it test Exists first. Folders made in
// the data folder or in the program's folder among the documents (which holds the backups) are
// the user's own (0700); elsewhere the umask decides.
bool MakeDirectories(const PathBuffer& path);

// What of an existing data folder other users may reach: the folder, every folder below it and
// the server client's log "socket.log", as "<path> (mode 0755)" joined by ", " (at most five, then
// how many more). Empty when everything is the user's own or the folder does not exist.
std::string LooseDataModes(const std::filesystem::path& dataFolder);

// The nine characters a file name may not hold: \ / : ? * " < > |
const wchar_t* InvalidFileNameChars();
void RemoveInvalidFileNameChars(std::wstring& text);

#include "app/paths.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/magic.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/paths/data_folder.h"
#include "platform/paths/file_io.h"
#include "platform/paths/paths.h"
#include "platform/paths/write_folder.h"

namespace cp = platform::codepage;

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

// Index of the last separator, or npos.
size_t LastSeparator(const std::wstring& text) {
  for (size_t i = text.size(); i-- > 0;)
    if (IsSeparator(text[i])) return i;
  return std::wstring::npos;
}

PathBuffer FromNative(const std::filesystem::path& native) {
  PathBuffer path;
  path.AssignString(cp::WidePath(native));
  return path;
}

bool StatPath(const PathBuffer& path, struct stat& st) {
  return !path.IsEmpty() && ::stat(path.Native().c_str(), &st) == 0;
}

bool IsUnder(const std::filesystem::path& native, const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = fs::absolute(folder, ec).lexically_normal();
  if (ec || root.empty()) return false;
  auto d = root.begin(), p = native.begin();
  for (; d != root.end(); ++d, ++p) {
    if (d->empty()) continue;  // a trailing separator
    if (p == native.end() || *p != *d) return false;
  }
  return true;
}

// The data folder and what the program makes in it are the user's own (as the XDG rules ask), and
// so is the program's folder among the documents, which holds the backups of that data; elsewhere
// the umask decides.
bool InPrivateFolder(const PathBuffer& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path native = fs::absolute(path.Native(), ec).lexically_normal();
  if (ec) return false;
  return IsUnder(native, platform::paths::DataDirectory()) ||
         IsUnder(native, platform::paths::FindDocumentsDirectory() / platform::paths::kProductFolderName);
}

bool CreateFolder(const PathBuffer& path) {
  return ::mkdir(path.Native().c_str(), InPrivateFolder(path) ? 0700 : 0777) == 0;
}

}  // namespace

PathBuffer::PathBuffer() { text_[0] = L'\0'; }

void PathBuffer::Assign(const PathBuffer& other) { *this = other; }

bool PathBuffer::AssignText(const wchar_t* text) {
  if (!text) {
    text_[0] = L'\0';
    return true;
  }
  size_t length = std::wcslen(text);
  if (length > kMaxLength) {
    text_[0] = L'\0';
    return false;
  }
  std::copy(text, text + length + 1, text_);
  return true;
}

bool PathBuffer::AssignString(const std::wstring& text) {
  // A NUL inside the text would silently end the path early.
  if (text.size() > kMaxLength || text.find(L'\0') != std::wstring::npos) {
    text_[0] = L'\0';
    return false;
  }
  std::copy(text.c_str(), text.c_str() + text.size() + 1, text_);
  return true;
}

bool PathBuffer::AssignStoredPath(const std::wstring& text) {
  std::wstring converted = text;
  std::replace(converted.begin(), converted.end(), L'\\', L'/');
  return AssignString(converted);
}

size_t PathBuffer::Length() const { return std::wcslen(text_); }

std::string PathBuffer::Native() const { return cp::NativePath(text_).native(); }

PathBuffer PathBuffer::Join(const wchar_t* text) const { return JoinString(text ? std::wstring(text) : std::wstring()); }

PathBuffer PathBuffer::JoinString(const std::wstring& text) const {
  std::wstring more = text;
  std::replace(more.begin(), more.end(), L'\\', L'/');
  if (more.empty()) return *this;
  std::wstring base = ToWString();
  std::wstring joined;
  if (base.empty()) {
    joined = more;
  } else {
    more.erase(0, more.find_first_not_of(L'/'));
    joined = IsSeparator(base.back()) ? base + more : base + L"/" + more;
  }
  PathBuffer result;
  result.AssignString(joined);
  return result;
}

PathBuffer PathBuffer::RemoveLeaf() {
  const std::wstring text = ToWString();
  const size_t at = LastSeparator(text);
  if (at == std::wstring::npos) return *this;
  if (at == 0)
    text_[1] = L'\0';  // the root stays
  else if (at == 2 && text[1] == L':')
    text_[3] = L'\0';  // an old drive root "C:\" stays
  else
    text_[at] = L'\0';
  return *this;
}

PathBuffer PathBuffer::Parent() const {
  PathBuffer copy = *this;
  return copy.RemoveLeaf();
}

void PathBuffer::RemoveExtension() {
  const std::wstring text = ToWString();
  const size_t separator = LastSeparator(text);
  const size_t dot = text.rfind(L'.');
  if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator)) return;
  text_[dot] = L'\0';
}

bool PathBuffer::Exists() const {
  struct stat st {};
  return StatPath(*this, st);
}

bool PathBuffer::IsFile() const {
  struct stat st {};
  return StatPath(*this, st) && !S_ISDIR(st.st_mode);
}

std::wstring PathBuffer::FileName() const {
  const std::wstring text = ToWString();
  const size_t at = LastSeparator(text);
  return at == std::wstring::npos ? std::wstring() : text.substr(at + 1);
}

std::wstring PathBuffer::BaseName() const {
  std::wstring name = FileName();
  const size_t dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return name;
}

uint64_t PathBuffer::FileSize() const {
  struct stat st {};
  if (!StatPath(*this, st) || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

uint32_t PathBuffer::FileSize32() const {
  uint64_t size = FileSize();
  if (size == 0 && !IsEmpty()) {
    // Some files report no size in their metadata; ask the open file.
    struct stat st {};
    if (const int fd = platform::paths::OpenRegularFile(Native(), {}, &st); fd >= 0) {
      size = static_cast<uint64_t>(st.st_size);
      ::close(fd);
    }
  }
  return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

void PathBuffer::CurrentDirectory() {
  std::vector<char> buffer(4096);
  if (!::getcwd(buffer.data(), buffer.size())) {
    text_[0] = L'\0';
    return;
  }
  *this = FromNative(buffer.data());
}

bool PathBuffer::TouchFile() const {
  if (IsEmpty()) return false;
  // A bare name lives in the current directory, which exists.
  if (LastSeparator(ToWString()) != std::wstring::npos) {
    PathBuffer parent = Parent();
    if (!parent.Exists() && !MakeDirectories(parent)) return false;
  }
  // Never made or opened through a link another user could have put at its name.
  const int fd = platform::paths::OpenForAppend(Native(), InPrivateFolder(*this) ? 0600 : 0666);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool operator==(const PathBuffer& a, const PathBuffer& b) { return std::wcscmp(a.text_, b.text_) == 0; }

PathBuffer AppDirectory() { return FromNative(platform::paths::AppDirectory()); }

PathBuffer DataDirectory() { return FromNative(platform::paths::DataDirectory()); }

PathBuffer AppDataDirectory() { return FromNative(platform::paths::AppDataDirectory()); }

PathBuffer DocumentsDirectory() { return FromNative(platform::paths::DocumentsDirectory()); }

PathBuffer SpecialFolder(int folderId) {
  switch (folderId & 0xFF) {
    case kFolderDocuments:
      return DocumentsDirectory();
    case kFolderAppData:
    case kFolderLocalAppData:
      return AppDataDirectory();
    default:
      return AppDirectory();
  }
}

bool MakeDirectories(const PathBuffer& requested) {
  if (requested.IsEmpty()) return false;
  // "/a/b/" names the folder "/a/b".
  std::wstring text = requested.ToWString();
  while (text.size() > 1 && IsSeparator(text.back())) text.pop_back();
  PathBuffer path;
  path.AssignString(text);

  if (LastSeparator(text) == std::wstring::npos) return CreateFolder(path);  // in the current directory
  const PathBuffer parent = path.Parent();
  if (parent.Exists()) return CreateFolder(path);
  if (!(parent == path) && MakeDirectories(parent)) return CreateFolder(path);
  return false;
}

namespace {

// Whether the folder has no folder in it, told without reading it where the file system counts a
// folder's links as 2 and one for each folder in it (as find's leaf optimisation does); false where
// that is not known.
bool HoldsNoFolder(int folder) {
  struct stat st {};
  struct statfs fs {};
  if (::fstat(folder, &st) != 0 || st.st_nlink != 2 || ::fstatfs(folder, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 alike
    case XFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string LooseDataModes(const std::filesystem::path& dataFolder) {
  namespace fs = std::filesystem;
  constexpr size_t kNamed = 5;
  std::vector<std::string> loose;
  // The data folder itself may be a link the user made (to another disk); what is in it is not
  // followed.
  auto check = [&loose](const fs::path& path, bool folder, bool follow = false) {
    struct stat st {};
    if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0 ||
        (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)))
      return;
    if ((st.st_mode & 077) == 0) return;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    loose.push_back(path.string() + " (mode " + mode + ")");
  };
  check(dataFolder, true, true);
  std::error_code ec;
  if (fs::is_directory(fs::status(dataFolder, ec))) {
    const size_t first = loose.size();
    // Only folders are looked at, and files are passed over by the type their folder lists them
    // with: the SMS folder holds a file a message, hundreds of thousands after years.
    std::vector<fs::path> folders{dataFolder};
    while (!folders.empty()) {
      const fs::path folder = std::move(folders.back());
      folders.pop_back();
      const int fd =
          ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder == dataFolder ? 0 : O_NOFOLLOW));
      if (fd < 0) continue;
      if (HoldsNoFolder(fd)) {
        ::close(fd);
        continue;
      }
      DIR* dir = ::fdopendir(fd);
      if (!dir) {
        ::close(fd);
        continue;
      }
      while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) continue;
        folders.push_back(folder / entry->d_name);
        check(folders.back(), true);
      }
      ::closedir(dir);
    }
    check(dataFolder / "socket.log", false);
    std::sort(loose.begin() + static_cast<std::ptrdiff_t>(first), loose.end());
  }
  std::string text;
  for (size_t i = 0; i < loose.size() && i < kNamed; ++i) text += (i ? ", " : "") + loose[i];
  if (loose.size() > kNamed) text += " and " + std::to_string(loose.size() - kNamed) + " more";
  return text;
}

const wchar_t* InvalidFileNameChars() { return L"\\/:?*\"<>|"; }

void RemoveInvalidFileNameChars(std::wstring& text) {
  const std::wstring_view invalid = InvalidFileNameChars();
  text.erase(std::remove_if(text.begin(), text.end(),
                            [&](wchar_t c) { return invalid.find(c) != std::wstring_view::npos; }),
             text.end());
}

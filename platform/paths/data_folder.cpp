#include "platform/paths/data_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/paths/paths.h"

namespace fs = std::filesystem;

namespace platform::paths {
namespace {

// The kernel's own limit of links followed for one path.
constexpr int kMaxLinks = 40;
// Deeper folders are not walked (each level holds a descriptor while its entries are read).
constexpr int kMaxDepth = 64;

bool TrustedOwner(uid_t uid) { return uid == ::geteuid() || uid == 0; }

bool Fail(std::error_code* error, int code) {
  if (error) *error = std::error_code(code, std::generic_category());
  return false;
}

fs::path Absolute(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal();
}

// "a/b/" is "a/b".
fs::path WithoutTrailingSeparator(fs::path path) {
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

// How many leading components of `path` are the data folder's, when the path lies in it (the data
// folder itself included); 0 otherwise.
size_t DataFolderDepth(const fs::path& path) {
  const fs::path data = WithoutTrailingSeparator(Absolute(DataDirectory()));
  size_t depth = 0;
  auto at = path.begin();
  for (auto it = data.begin(); it != data.end(); ++it, ++at, ++depth)
    if (at == path.end() || *at != *it) return 0;
  return depth;
}

// EPERM, said with the link named, when the link (`st`, what lstat gave for it) is not one a
// write may go through; 0 otherwise.
int RefuseUntrusted(const fs::path& link, const struct stat& st) {
  if (IsTrustedLink(link, st)) return 0;
  std::fprintf(stderr,
               "Corvel: %s is a link that another user owns or could change (owner uid %u); nothing is written "
               "through it.\n",
               link.c_str(), static_cast<unsigned>(st.st_uid));
  return EPERM;
}

// The first untrusted link among the path's components from `first` on (0-based; the last one
// only when `withLast`); EPERM with it named, ENOENT never (what is not there is made later).
int CheckComponents(const fs::path& path, size_t first, bool withLast) {
  const size_t count = static_cast<size_t>(std::distance(path.begin(), path.end()));
  fs::path prefix;
  size_t index = 0;
  for (auto it = path.begin(); it != path.end(); ++it, ++index) {
    prefix /= *it;
    if (index < first) continue;
    if (index + 1 == count && !withLast) break;
    struct stat st {};
    if (::lstat(prefix.c_str(), &st) != 0) break;  // the rest is not there yet
    if (!S_ISLNK(st.st_mode)) continue;
    if (int code = RefuseUntrusted(prefix, st)) return code;
  }
  return 0;
}

// The first component to check: from the data folder on for a path in it, else the last one.
size_t FirstChecked(const fs::path& path) {
  const size_t depth = DataFolderDepth(path);
  if (depth > 0) return depth - 1;
  const size_t count = static_cast<size_t>(std::distance(path.begin(), path.end()));
  return count ? count - 1 : 0;
}

bool RunningProcess(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

struct Reach {
  bool group = false;
  bool others = false;
};

// Whether anyone beside the owner could write what has these bits, reached as `reach` says.
bool WritableByOthers(mode_t mode, Reach reach) {
  return (reach.group && (mode & S_IWGRP)) || (reach.others && (mode & S_IWOTH));
}

class Walker {
 public:
  // The user's own links it passes go into `links`, to be followed after the walk.
  Walker(DataFolderReport& report, std::vector<fs::path>& links) : report_(report), links_(links) {}

  void Folder(int fd, const fs::path& path, const struct stat& st, Reach reach, int depth) {
    // A folder is the user's own and never writable by others, whoever can reach it: they could
    // put a link in it.
    if (st.st_uid != ::geteuid()) Add(path, UnsafeEntry::Kind::kOtherOwner, st);
    if (st.st_mode & (S_IWGRP | S_IWOTH)) Add(path, UnsafeEntry::Kind::kWritable, st);
    reach.group = reach.group && (st.st_mode & S_IXGRP);
    reach.others = reach.others && (st.st_mode & S_IXOTH);

    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return;
    }
    // In the order the folder gives (the report is put in order once, at the end): a folder of
    // thousands of recordings is read once, without a copy of its names.
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") Entry(::dirfd(dir), path, entry->d_name, entry->d_type, reach, depth);
    }
    ::closedir(dir);
  }

 private:
  void Entry(int folder, const fs::path& parent, const char* name, unsigned char type, Reach reach, int depth) {
    // Made only for what is reported or walked.
    const auto path = [&] { return parent / name; };
    const bool reachable = reach.group || reach.others;
    struct stat st {};
    auto look = [&] { return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0; };
    if (type == DT_UNKNOWN) {
      if (!look()) return;
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    } else if (type == DT_LNK || type == DT_DIR || reachable) {
      if (!look()) return;
    }
    if (type == DT_LNK) {
      // A link of the user's own is the user's even in a folder named for its modes: no one else
      // can change a link, only put another in its place. Where it leads is looked at after the
      // walk.
      if (!TrustedOwner(st.st_uid))
        Add(path(), UnsafeEntry::Kind::kLink, st);
      else
        links_.push_back(path());
      return;
    }
    if (type == DT_DIR) {
      if (depth >= kMaxDepth) return;
      const int fd = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) return;
      Folder(fd, path(), st, reach, depth + 1);
      return;
    }
    if (type != DT_REG) return;
    if (reachable) {
      if (!TrustedOwner(st.st_uid)) Add(path(), UnsafeEntry::Kind::kOtherOwner, st);
      if (WritableByOthers(st.st_mode, reach)) Add(path(), UnsafeEntry::Kind::kWritable, st);
    }
    if (const std::optional<pid_t> pid = TemporaryFileProcess(name); pid && !RunningProcess(*pid))
      report_.staleTemporaryFiles.push_back(path());
    else if (IsInterruptedSaveName(name))
      report_.interruptedSaves.push_back(path());
  }

  void Add(const fs::path& path, UnsafeEntry::Kind kind, const struct stat& st) {
    report_.unsafe.push_back({path, kind, st.st_uid, static_cast<mode_t>(st.st_mode & 07777)});
  }

  DataFolderReport& report_;
  std::vector<fs::path>& links_;
};

// The folders above `path`, from its folder up to the root folder, that would let another user put
// something else in the place of what they hold on the way, as OpenSSH checks the folders above a
// key: a folder another user owns (he may change its modes and rename what it holds), one the group
// or others may write without its sticky bit (upstream OpenSSH refuses a folder its group may
// write, whoever the group holds, and so does this), and a link on the way that another user owns.
// In a sticky folder others cannot move or remove what they do not own, so an entry of the user's
// or root's stays. A folder only the user can change does not end the walk: whoever may change one
// above it may rename it away, with everything in it.
void CheckFoldersAbove(const fs::path& path, std::vector<UnsafeEntry>& found) {
  auto add = [&found](const fs::path& at, UnsafeEntry::Kind kind, const struct stat& st) {
    for (const UnsafeEntry& entry : found)
      if (entry.path == at) return;
    found.push_back({at, kind, st.st_uid, static_cast<mode_t>(st.st_mode & 07777)});
  };
  for (fs::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        // Where it leads is checked with the folder's real path; here, whose it is.
        if (!TrustedOwner(st.st_uid)) add(folder, UnsafeEntry::Kind::kLink, st);
      } else if (S_ISDIR(st.st_mode)) {
        if (!TrustedOwner(st.st_uid))
          add(folder, UnsafeEntry::Kind::kOtherOwner, st);
        else if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
          add(folder, UnsafeEntry::Kind::kWritable, st);
      }
    }
    if (folder == folder.root_path() || !folder.has_relative_path()) return;
  }
}

}  // namespace

std::vector<UnsafeEntry> InspectFoldersAbove(const fs::path& folder) {
  std::vector<UnsafeEntry> found;
  const fs::path path = WithoutTrailingSeparator(Absolute(folder));
  if (path.empty() || !path.has_relative_path()) return found;
  CheckFoldersAbove(path, found);
  // Where links on the way lead: the folders above the real place too. What is not there yet is
  // made in the deepest folder that is.
  fs::path existing = path;
  fs::path rest;
  while (existing.has_relative_path() && ::access(existing.c_str(), F_OK) != 0) {
    rest = existing.filename() / rest;
    existing = existing.parent_path();
  }
  if (char* real = ::realpath(existing.c_str(), nullptr)) {
    const fs::path canonical = WithoutTrailingSeparator(fs::path(real) / rest);
    std::free(real);
    if (canonical != path) CheckFoldersAbove(canonical, found);
  }
  return found;
}

bool IsTrustedLink(const fs::path& path, const struct stat& link) {
  if (!TrustedOwner(link.st_uid)) return false;
  // Whoever may change the folder may put another link in its place.
  const fs::path folder = WithoutTrailingSeparator(path).parent_path();
  struct stat st {};
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return TrustedOwner(st.st_uid) && ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX));
}

bool ResolveWriteTarget(const fs::path& path, fs::path& target, std::error_code* error) {
  if (error) error->clear();
  if (path.empty()) return Fail(error, EINVAL);
  fs::path current = Absolute(path);
  for (int links = 0; links <= kMaxLinks; ++links) {
    if (int code = CheckComponents(current, FirstChecked(current), false)) return Fail(error, code);
    // The link at the end is judged by the very look that finds it (another may be put in its
    // place at any moment), and followed only while it is still that link.
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      // The caller's own spelling where no link was followed and it means what was checked.
      const bool plain = std::none_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
      target = links == 0 && plain ? path : current;
      return true;
    }
    if (int code = RefuseUntrusted(current, st)) return Fail(error, code);
    std::error_code ec;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) return Fail(error, ec.value());
    struct stat again {};
    if (::lstat(current.c_str(), &again) != 0 || again.st_ino != st.st_ino || again.st_dev != st.st_dev)
      return Fail(error, EPERM);
    current = Absolute(next.is_absolute() ? next : current.parent_path() / next);
  }
  return Fail(error, ELOOP);
}

namespace {

void InspectInside(const fs::path& path, DataFolderReport& report, std::vector<fs::path>& links) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  Walker walker(report, links);
  if (S_ISLNK(st.st_mode)) {
    // The data folder may be a link the user made to another disk.
    if (!IsTrustedLink(path, st)) {
      report.unsafe.push_back({path, UnsafeEntry::Kind::kLink, st.st_uid, static_cast<mode_t>(st.st_mode & 07777)});
      return;
    }
    if (::stat(path.c_str(), &st) != 0) return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // What lies above the data folder is taken as reachable.
  walker.Folder(fd, path, st, Reach{true, true}, 0);
}

}  // namespace

std::vector<UnsafeEntry> InspectLinkEnd(const fs::path& link) {
  std::vector<UnsafeEntry> found;
  // The way, link by link, to what is at its end (or nothing yet).
  std::vector<fs::path> way = {Absolute(link)};
  struct stat end {};
  bool there = false;
  for (int links = 0;; ++links) {
    if (::lstat(way.back().c_str(), &end) != 0) break;
    if (!S_ISLNK(end.st_mode)) {
      there = true;
      break;
    }
    // Too many links: no write gets through them (ELOOP), nothing to look at.
    if (links >= kMaxLinks) return found;
    std::error_code ec;
    const fs::path next = fs::read_symlink(way.back(), ec);
    if (ec) return found;
    way.push_back(Absolute(next.is_absolute() ? next : way.back().parent_path() / next));
  }
  // A folder has rules of its own where the program writes into one (recordings).
  if (there && S_ISDIR(end.st_mode)) return found;
  auto add = [&found, &link](UnsafeEntry entry) {
    for (const UnsafeEntry& known : found)
      if (known.path == entry.path && known.kind == entry.kind) return;
    entry.via = link;
    found.push_back(std::move(entry));
  };
  for (size_t i = 1; i < way.size(); ++i) {
    struct stat st {};
    if (i + 1 < way.size() && ::lstat(way[i].c_str(), &st) == 0 && !TrustedOwner(st.st_uid))
      add({way[i], UnsafeEntry::Kind::kLink, st.st_uid, static_cast<mode_t>(st.st_mode & 07777)});
    for (UnsafeEntry& entry : InspectFoldersAbove(way[i])) add(std::move(entry));
  }
  // The program reads the file and keeps its original when it is damaged: another user's is none
  // of its files.
  if (there && S_ISREG(end.st_mode) && end.st_uid != ::geteuid())
    add({way.back(), UnsafeEntry::Kind::kOtherOwner, end.st_uid, static_cast<mode_t>(end.st_mode & 07777)});
  return found;
}

DataFolderReport InspectDataFolder(const fs::path& folder) {
  DataFolderReport report;
  const fs::path path = WithoutTrailingSeparator(folder);
  if (path.empty()) return report;
  // Whoever can change a folder above it can put another data folder in its place.
  report.unsafe = InspectFoldersAbove(path);
  std::vector<fs::path> links;
  InspectInside(path, report, links);
  for (const fs::path& link : links) {
    for (UnsafeEntry& entry : InspectLinkEnd(link)) {
      const bool known = std::any_of(report.unsafe.begin(), report.unsafe.end(), [&entry](const UnsafeEntry& e) {
        return e.path == entry.path && e.kind == entry.kind;
      });
      if (!known) report.unsafe.push_back(std::move(entry));
    }
  }
  // Paths compare name by name in byte order, a folder before what it holds; what one path has
  // more than once stays in the order it was found.
  std::stable_sort(report.unsafe.begin(), report.unsafe.end(),
                   [](const UnsafeEntry& a, const UnsafeEntry& b) { return a.path < b.path; });
  std::sort(report.staleTemporaryFiles.begin(), report.staleTemporaryFiles.end());
  std::sort(report.interruptedSaves.begin(), report.interruptedSaves.end());
  return report;
}

std::optional<pid_t> TemporaryFileProcess(std::string_view name) {
  // ".<name>.new-<pid>-<n>", or "-b<n>" for a file of a batch.
  constexpr std::string_view kMark = ".new-";
  const size_t mark = name.rfind(kMark);
  if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2) return std::nullopt;
  std::string_view rest = name.substr(mark + kMark.size());
  const size_t dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 9) return std::nullopt;
  std::string_view counter = rest.substr(dash + 1);
  if (!counter.empty() && counter[0] == 'b') counter.remove_prefix(1);
  auto digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(rest.substr(0, dash)) || !digits(counter) || counter.size() > 10) return std::nullopt;
  const pid_t pid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
  if (pid <= 0) return std::nullopt;
  return pid;
}

std::size_t RemoveStaleTemporaryFiles(const std::vector<fs::path>& files) {
  std::size_t removed = 0;
  for (const fs::path& file : files) {
    const std::optional<pid_t> pid = TemporaryFileProcess(file.filename().string());
    struct stat st {};
    // Only what a writer of the user's made: never a link, a folder or another user's file.
    if (!pid || RunningProcess(*pid) || ::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    if (::unlink(file.c_str()) == 0) ++removed;
  }
  return removed;
}

bool IsInterruptedSaveName(std::string_view name) {
  constexpr std::string_view kSuffix = ".saving";
  return name.size() > kSuffix.size() && name.substr(name.size() - kSuffix.size()) == kSuffix;
}

std::size_t RemoveInterruptedSaves(const std::vector<fs::path>& files) {
  std::size_t removed = 0;
  for (const fs::path& file : files) {
    struct stat st {};
    if (!IsInterruptedSaveName(file.filename().string()) || ::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
      continue;
    if (::unlink(file.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace platform::paths

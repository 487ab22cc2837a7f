#include "app/data_store.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/paths/damaged_files.h"
#include "platform/paths/data_folder.h"
#include "platform/paths/file_io.h"
#include "platform/paths/paths.h"
#include "platform/paths/safe_write.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;

namespace {

// A save's new file: a fresh name that ends as the whole file name with ".saving" appended does
// ("SettingsU.DAT.<pid>-<n>.saving"), so that nothing put at one name can keep a save from being
// made, and the next start knows it for what a killed save left.
constexpr platform::paths::NewFileOptions kSaving{.suffix = ".saving", .unique = true};

constexpr std::array<DataFilePolicy, 6> kPolicies{{
    {100, 0, DataFilePolicy::Folder::App, L".DAT"},
    {150, 0, DataFilePolicy::Folder::Data, L"-v150.dat"},
    {200, 0, DataFilePolicy::Folder::Data, L".DAT"},
    {201, 0, DataFilePolicy::Folder::Data, L".DAT"},
    {210, 65001, DataFilePolicy::Folder::Data, L"U.DAT"},
    {211, 65001, DataFilePolicy::Folder::Data, L"U.DAT"},
}};

fs::path NativePath(const PathBuffer& path) { return fs::path(path.Native()); }

using cp::NativePath;

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

bool Call(const DataSection& section, DataStoreRequest& request) {
  if (!section.callback) return false;
  try {
    return section.callback(request);
  } catch (...) {
    // A section that throws has not done what was asked.
    return false;
  }
}

ssize_t ReadSome(int fd, char* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Copies a regular file (following links) into a save's new file beside the target, flushes it and
// renames it over the target. The old target stays whole whatever fails.
bool CopyFileReplacing(const fs::path& source, const fs::path& target, bool overwrite) {
  if (!overwrite && Exists(target)) return false;
  struct stat st {};
  const int in = platform::paths::OpenRegularFile(source, {}, &st);
  if (in < 0) return false;
  platform::paths::FileReplacement copy;
  if (!copy.Begin(target, kSaving)) {
    ::close(in);
    return false;
  }
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    ssize_t n = ReadSome(in, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0 || !copy.Output().write(buffer.data(), n)) {
      ok = false;
      break;
    }
  }
  ::close(in);
  if (ok && copy.Output().flush()) {
    // Keep the time of last change, as a copy on the original system does.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(copy.Descriptor(), times);
  }
  return ok && copy.Commit(nullptr, st.st_mode & 0777);
}

bool SameContents(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  const int fa = platform::paths::OpenRegularFile(a, {}, &sa);
  const int fb = platform::paths::OpenRegularFile(b, {}, &sb);
  bool same = fa >= 0 && fb >= 0 && sa.st_size == sb.st_size;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  while (same) {
    ssize_t na = ReadSome(fa, ba.data(), ba.size());
    if (na <= 0) {
      same = na == 0;
      break;
    }
    // Read exactly as much from the other file.
    size_t got = 0;
    while (same && got < static_cast<size_t>(na)) {
      ssize_t nb = ReadSome(fb, bb.data() + got, static_cast<size_t>(na) - got);
      if (nb <= 0) same = false;
      else got += static_cast<size_t>(nb);
    }
    if (same) same = std::equal(ba.begin(), ba.begin() + na, bb.begin());
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

// Moves what is missing at the target from the source and tells whether everything of the source
// is now in place there (moved, or already present with the same contents). What is not in place
// stays at the source.
bool CarryInto(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  const fs::file_status from = fs::symlink_status(source, ec);
  const fs::file_status to = fs::symlink_status(target, ec);
  if (!fs::exists(to)) return MoveOrCopyItem(source, target, ItemTransfer::Move, false);
  if (fs::equivalent(source, target, ec) || ec) return false;  // one and the same: nothing to carry
  if (fs::is_directory(from) && fs::is_directory(to)) {
    bool all = true;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) return false;
    for (const fs::path& entry : entries) all = CarryInto(entry, target / entry.filename()) && all;
    return all;
  }
  if (fs::is_regular_file(from) && fs::is_regular_file(to)) return SameContents(source, target);
  return false;
}

// Does not remove the program's own folders, even when they happen to be empty.
void RemoveEmptyFolder(const PathBuffer& folder) {
  if (folder.IsEmpty()) return;
  std::error_code ec;
  const fs::path native = NativePath(folder);
  for (const fs::path& kept : {platform::paths::DataDirectory(), platform::paths::AppDirectory()})
    if (fs::equivalent(native, kept, ec)) return;
  ::rmdir(native.c_str());
}

std::atomic<const IRecordingFolderSource*> g_recordingFolderSource{nullptr};

std::optional<uint64_t> SystemFreeBytes(const std::wstring& folder) {
  struct statvfs info {};
  if (::statvfs(NativePath(folder).c_str(), &info) != 0) return std::nullopt;
  // All free blocks of the volume, also those kept for the administrator.
  return static_cast<uint64_t>(info.f_bfree) * static_cast<uint64_t>(info.f_frsize);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// File policies

PathBuffer DataFilePolicy::PathFor(const std::wstring& base) const {
  if (base.empty()) return PathBuffer();
  const PathBuffer root = folder == Folder::App ? AppDirectory() : DataDirectory();
  if (root.IsEmpty()) return PathBuffer();
  PathBuffer parent = root;
  if (folder == Folder::App) {
    parent = root.JoinString(base);
    if (parent.IsEmpty()) return PathBuffer();
  }
  return parent.JoinString(base + suffix);
}

PathBuffer DataFilePolicy::MakePath(const DataSection& section, const DataFilePolicy& row) {
  DataStoreRequest request;
  request.baseName = section.name;
  request.path = row.PathFor(section.name);
  request.operation = OpBaseName;
  request.version = row.version;
  request.codePage = row.codePage;
  if (Call(section, request)) return request.path;
  return row.PathFor(request.baseName);
}

std::span<const DataFilePolicy> DataFilePolicies() { return kPolicies; }

const DataFilePolicy& DataStore::PolicyForVersion(int32_t version) {
  for (const DataFilePolicy& row : kPolicies)
    if (row.version == version) return row;
  return kPolicies.front();
}

CarriedItem::CarriedItem(std::wstring itemName) : name(std::move(itemName)), includeInBackup(true) {}

CarriedItem::CarriedItem(std::wstring itemName, std::wstring olderName)
    : name(std::move(itemName)), olderNames{std::move(olderName)}, includeInBackup(false) {}

// ---------------------------------------------------------------------------------------------
// The store

DataStore& DataStore::Instance() {
  static DataStore store;
  return store;
}

DataStore::DataStore() { Reset(); }

// Every save happens in the program's end sequence, while what the sections need is alive; what
// is still modified here could not be written then, and that was said. At the end of the process
// the sections' owners and the services their callbacks use may be gone already.
DataStore::~DataStore() = default;

void DataStore::Reset() {
  UnloadAll();
  sections_.clear();
  loaded_.clear();
  modified_.clear();
  failing_.clear();
  carried_.clear();
  fileChecks_.clear();
  copyItem_ = nullptr;
  backupFolderSetting_ = nullptr;
  firstMigrationPending_ = true;
  SavingAll.disconnect_all_slots();
  AppSaved.disconnect_all_slots();
  SaveFailed.disconnect_all_slots();
  const PathBuffer data = DataDirectory();
  if (!data.IsEmpty() && !data.Exists()) MakeDirectories(data);
}

const DataSection* DataStore::Find(const std::wstring& name) const {
  auto it = sections_.find(name);
  return it == sections_.end() ? nullptr : &it->second;
}

void DataStore::RegisterSection(const std::wstring& name, int32_t version, DataSectionCallback callback,
                                bool includeInBackup, uint64_t maxFileBytes) {
  sections_.try_emplace(name, DataSection{name, version, std::move(callback), includeInBackup, maxFileBytes});
  // Creating the store migrates what is known by then: the first section registered.
  if (firstMigrationPending_) {
    firstMigrationPending_ = false;
    MigrateOldFiles();
  }
}

void DataStore::RegisterCarriedItem(const CarriedItem& item) { carried_.try_emplace(item.name, item); }

bool DataStore::RunOperation(int32_t operation, const DataSection& section, const DataFilePolicy& row, bool* damaged) {
  const PathBuffer path = DataFilePolicy::MakePath(section, row);
  if (operation == OpSave) return !path.IsEmpty() && RunSave(section, row, path);
  // Loading needs a file; dropping does not.
  if (path.IsEmpty() && operation != OpDrop) return false;
  DataStoreRequest request;
  request.path = path;
  request.operation = operation;
  request.version = row.version;
  request.codePage = row.codePage;
  request.maxBytes = section.maxFileBytes;
  const bool result = Call(section, request);
  if (operation == OpLoad && request.damaged)
    platform::paths::ReportDamagedFile(NativePath(path), {cp::ToNarrow(section.name, cp::kUtf8), request.recordsRead});
  if (damaged) *damaged = request.damaged;
  return result;
}

bool DataStore::RunSave(const DataSection& section, const DataFilePolicy& row, const PathBuffer& path) {
  const PathBuffer folder = path.Parent();
  if (!folder.Exists()) MakeDirectories(folder);
  // Made here, private from its first byte, never through a link someone put at its name. A link
  // the user made at the data file leads the save to the file it points to, beside which it is made.
  platform::paths::FileReplacement file;
  if (!file.Begin(NativePath(path), kSaving)) return false;
  DataStoreRequest request;
  if (!request.path.AssignString(cp::ToWide(file.TemporaryPath().string(), cp::kUtf8))) return false;
  request.operation = OpSave;
  request.version = row.version;
  request.codePage = row.codePage;
  request.output = &file.Output();
  if (!Call(section, request)) return false;
  // Only a file that reached the disk whole replaces the old one; a new data file is private.
  // Every section writes at least a header: a file still empty was not written.
  struct stat written {};
  if (!file.Output().flush() || ::fstat(file.Descriptor(), &written) != 0 || written.st_size == 0) return false;
  // What the section could not read again is not put in place of what it can.
  if (static_cast<uint64_t>(written.st_size) > section.maxFileBytes) {
    std::fprintf(stderr, "Corvel: %s would be larger than the %llu bytes it can be read back at; it is not saved\n",
                 cp::ToNarrow(section.name, cp::kUtf8).c_str(), static_cast<unsigned long long>(section.maxFileBytes));
    return false;
  }
  return file.Commit(nullptr, 0600);
}

bool DataStore::Load(const std::wstring& name) {
  const DataSection* section = Find(name);
  if (!section) return false;
  // A load replaces what the section holds, never adds to it: a loaded section is dropped first
  // (nothing is read when the drop is refused).
  if (loaded_.count(name) && !Unload(name)) return false;
  loaded_.insert(name);
  bool damaged = false;
  const bool result = RunOperation(OpLoad, *section, PolicyForVersion(section->version), &damaged);
  // Written whole at the next save (its original kept first), so that the damage is met once.
  if (damaged) MarkModified(name);
  return result;
}

void DataStore::MarkLoaded(const std::wstring& name) {
  if (Find(name)) loaded_.insert(name);
}

bool DataStore::IsLoaded(const std::wstring& name) const { return loaded_.count(name) != 0; }

bool DataStore::Unload(const std::wstring& name) {
  const DataSection* section = Find(name);
  if (!section || !RunOperation(OpDrop, *section, PolicyForVersion(section->version))) return false;
  loaded_.erase(name);
  return true;
}

bool DataStore::UnloadAll() {
  bool all = true;
  const std::set<std::wstring> names = loaded_;
  for (const std::wstring& name : names) all = Unload(name) && all;
  return all;
}

bool DataStore::ReloadAll() {
  const std::set<std::wstring> names = loaded_;
  UnloadAll();
  bool all = true;
  for (const std::wstring& name : names) all = Load(name) && all;
  return all;
}

void DataStore::MarkModified(const std::wstring& name) {
  if (Find(name)) modified_.insert(name);
}

bool DataStore::IsModified(const std::wstring& name) const { return modified_.count(name) != 0; }

bool DataStore::Save(const std::wstring& name) {
  if (!modified_.count(name)) return false;
  const DataSection* section = Find(name);
  if (!section) return false;
  const bool saved = RunOperation(OpSave, *section, PolicyForVersion(section->version));
  ReportSave(name, saved);
  if (!saved) return false;
  modified_.erase(name);
  return true;
}

void DataStore::ReportSave(const std::wstring& name, bool saved) {
  if (saved) {
    failing_.erase(name);
    return;
  }
  if (!failing_.insert(name).second) return;
  std::fprintf(stderr, "Corvel: %s could not be saved; it is tried again at the next save\n",
               cp::ToNarrow(name, cp::kUtf8).c_str());
  try {
    SaveFailed(name);
  } catch (...) {
    // Whoever tells the user failed; the save's result stands.
  }
}

std::vector<std::wstring> DataStore::FailingSaves() const { return {failing_.begin(), failing_.end()}; }

bool DataStore::SaveAllModified() {
  bool all = true;
  try {
    SavingAll();
  } catch (...) {
    // A listener that failed must not keep the sections from being saved.
    all = false;
  }
  const std::set<std::wstring> names = modified_;
  for (const std::wstring& name : names) all = Save(name) && all;
  return all;
}

// ---------------------------------------------------------------------------------------------
// Migration

void DataStore::MigrateOldFiles() {
  std::vector<const DataSection*> sections;
  for (const auto& entry : sections_) sections.push_back(&entry.second);
  for (const DataSection* section : sections) MigrateSection(*section);
  std::vector<CarriedItem> items;
  for (const auto& entry : carried_) items.push_back(entry.second);
  for (const CarriedItem& item : items) MigrateCarriedItem(item);
}

void DataStore::MigrateSection(const DataSection& section) {
  const DataFilePolicy& own = PolicyForVersion(section.version);
  const PathBuffer current = DataFilePolicy::MakePath(section, own);
  bool migrated = false;
  for (size_t i = kPolicies.size(); i-- > 0;) {
    const DataFilePolicy& row = kPolicies[i];
    if (row.version >= section.version) continue;
    const PathBuffer old = DataFilePolicy::MakePath(section, row);
    if (old.IsEmpty() || !old.Exists()) continue;
    // An older row that names the current file itself has nothing to move.
    if (!current.IsEmpty() && old == current) continue;
    if (!migrated && IsLoaded(section.name) && !current.IsEmpty() && current.Exists()) {
      // Loaded from its current file already (an older file that could not be removed before):
      // not read again; the older file goes unread, as when the current file loads.
      migrated = true;
    }
    if (!migrated) {
      // What a section holds is replaced, never added to.
      if (IsLoaded(section.name) && !Unload(section.name)) return;
      // The current file wins when it exists and loads.
      const bool fromCurrent = RunOperation(OpLoad, section, own);
      if (!fromCurrent && !RunOperation(OpLoad, section, row)) {
        // Not readable as this version: the file stays, and an older version naming the same
        // file may still read it.
        continue;
      }
      MarkLoaded(section.name);
      if (!RunOperation(OpSave, section, own)) return;  // the older files stay for the next start
      if (!RunOperation(OpVerify, section, own)) {
        // The new file does not hold what was converted. It must not win over the older file at
        // the next start, which converts again.
        if (!fromCurrent) ::unlink(current.Native().c_str());
        return;
      }
      migrated = true;
    }
    // An older file that read with damage holds what could not be converted: its original stays.
    if (!platform::paths::KeepDamagedOriginal(NativePath(old))) continue;
    ::unlink(old.Native().c_str());
    RemoveEmptyFolder(old.Parent());
  }
}

void DataStore::MigrateCarriedItem(const CarriedItem& item) {
  const fs::path target = platform::paths::DataDirectory() / NativePath(item.name);
  for (const std::wstring& older : item.olderNames) {
    const fs::path source = platform::paths::AppDirectory() / NativePath(older);
    if (!Exists(source)) continue;
    // The source goes only once everything in it is in place at the target.
    if (CarryInto(source, target)) {
      std::error_code ec;
      fs::remove_all(source, ec);
    }
  }
}

bool MoveOrCopyItem(const fs::path& source, const fs::path& target, ItemTransfer mode, bool overwrite) {
  try {
    std::error_code ec;
    if (mode == ItemTransfer::Copy) {
      if (CopyFileReplacing(source, target, overwrite)) return true;
    } else {
      const fs::file_status from = fs::symlink_status(source, ec);
      if (!fs::exists(from)) return false;
      // A regular file at the target is replaced by the rename itself; one that read with damage
      // keeps its original first.
      if (!platform::paths::KeepDamagedOriginal(target)) return false;
      if (::rename(source.c_str(), target.c_str()) == 0) {
        platform::paths::FlushFolder(target.parent_path());
        platform::paths::FlushFolder(source.parent_path());
        return true;
      }
      if (!fs::is_directory(from)) {
        // Another file system: the source goes only once the copy is safely in place.
        if (!CopyFileReplacing(source, target, true)) return false;
        ::unlink(source.c_str());
        platform::paths::FlushFolder(source.parent_path());
        return true;
      }
    }
    // A folder, entry by entry. A link to a folder is followed only when copying.
    const fs::file_status from = mode == ItemTransfer::Copy ? fs::status(source, ec) : fs::symlink_status(source, ec);
    if (!fs::is_directory(from)) return false;
    // Private like every folder of the data folder: backups and restores hold the user's data.
    if (!Exists(target)) ::mkdir(target.c_str(), 0700);
    if (!fs::is_directory(target, ec)) return false;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) return false;
    bool all = true;
    for (const fs::path& entry : entries) all = MoveOrCopyItem(entry, target / entry.filename(), mode, overwrite) && all;
    return all;
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Backup and restore

namespace {

// The staging folders: inside the destination of a backup, beside the data files for a restore.
constexpr const char* kBackupStaging = ".backup-staging";
constexpr const char* kRestoreStaging = ".restore-staging";

void RemoveTree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

}  // namespace

BackupResult DataStore::BackupRestore(const std::wstring& folder, int32_t direction, bool sectionsOnly) {
  BackupResult result;
  PathBuffer folderPath;
  // Refused, never cut: a shortened name would be another folder. A relative name would depend on
  // the current directory.
  if (folder.empty() || !folderPath.AssignString(folder) || folder.front() != L'/') {
    result.failed = 1;
    return result;
  }
  const bool restore = direction == kRestore;
  // A restore never creates the folder it reads from.
  if (!restore && !folderPath.Exists()) MakeDirectories(folderPath);
  const fs::path dir = NativePath(folderPath);
  const fs::path dataDir = platform::paths::DataDirectory();

  SaveAllModified();

  // What goes where: the data side, the backup side, and the section whose check applies.
  struct Item {
    fs::path data, kept;
    const DataSection* section = nullptr;
  };
  std::vector<Item> items;
  for (const auto& [name, section] : sections_) {
    if (!section.includeInBackup) continue;
    const PathBuffer data = DataFilePolicy::MakePath(section, PolicyForVersion(section.version));
    if (data.IsEmpty() || data.FileName().empty()) {
      result.failed = 1;
      continue;
    }
    items.push_back({NativePath(data), dir / NativePath(data.FileName()), &section});
  }
  if (!sectionsOnly)
    for (const auto& [name, item] : carried_)
      if (item.includeInBackup) items.push_back({dataDir / NativePath(name), dir / NativePath(name), nullptr});

  const fs::path staging = restore ? dataDir / kRestoreStaging : dir / kBackupStaging;
  RemoveTree(staging);  // left by an interrupted run
  struct Staged {
    fs::path copy, target;
  };
  std::vector<Staged> staged;
  bool allCopied = true;
  for (const Item& item : items) {
    const fs::path& source = restore ? item.kept : item.data;
    const fs::path& target = restore ? item.data : item.kept;
    if (!Exists(source)) continue;
    // A data file longer than its store reads was loaded as nothing: the backup keeps its earlier
    // copy, which still imports, rather than one no restore could take.
    struct stat st {};
    if (!restore && item.section && ::stat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<uint64_t>(st.st_size) > item.section->maxFileBytes)
      continue;
    result.found = 1;
    if (staged.empty() && !Exists(staging) && ::mkdir(staging.c_str(), 0700) != 0) {
      allCopied = false;
      break;
    }
    const fs::path copy = staging / target.filename();
    const bool copiedOne = copyItem_ ? copyItem_(source, copy) : MoveOrCopyItem(source, copy, ItemTransfer::Copy, true);
    // A file cannot replace a folder, nor a folder a file: found now, before anything is replaced.
    std::error_code ec;
    if (!copiedOne || (Exists(target) && fs::is_directory(target, ec) != fs::is_directory(copy, ec))) {
      allCopied = false;
      break;
    }
    staged.push_back({copy, target});
    if (restore && item.section) {
      auto check = fileChecks_.find(item.section->name);
      if (check != fileChecks_.end() && check->second) {
        bool holds = false;
        try {
          holds = check->second(copy);
        } catch (...) {
          holds = false;
        }
        if (!holds) {
          RemoveTree(staging);
          result.copied = 0;
          result.failed = 1;
          result.rejected = 1;
          return result;
        }
      }
    }
  }
  if (!allCopied || result.failed) {
    // Nothing earlier is touched.
    RemoveTree(staging);
    result.copied = 0;
    result.failed = 1;
    return result;
  }
  for (const Staged& item : staged) {
    // A file replaces what a link the user made at its name leads to, as a save does; never what a
    // link another user could have made leads to.
    fs::path target = item.target;
    std::error_code ec;
    const bool placed = (fs::is_directory(item.copy, ec) || platform::paths::ResolveWriteTarget(item.target, target)) &&
                        MoveOrCopyItem(item.copy, target, ItemTransfer::Move, true);
    if (placed)
      result.copied = 1;
    else
      result.failed = 1;
  }
  RemoveTree(staging);
  if (restore && !staged.empty()) ReloadAll();
  return result;
}

void DataStore::SetItemCopier(ItemCopier copier) { copyItem_ = std::move(copier); }

void DataStore::SetSectionFileCheck(const std::wstring& name, SectionFileCheck check) {
  if (check)
    fileChecks_[name] = std::move(check);
  else
    fileChecks_.erase(name);
}

bool DataStore::AutoBackup() {
  std::wstring folder = backupFolderSetting_ ? backupFolderSetting_->BackupFolder() : std::wstring();
  if (folder.empty()) folder = DefaultBackupFolder().ToWString();
  const BackupResult result = BackupRestore(folder, kBackup, true);
  return result.found == result.copied && !result.failed;
}

void DataStore::SetBackupFolderSetting(const IBackupFolderSetting* setting) { backupFolderSetting_ = setting; }

// ---------------------------------------------------------------------------------------------
// Path helpers

PathBuffer MakeDataPath(const std::wstring& name, const std::wstring& suffix) {
  const PathBuffer data = DataDirectory();
  if (data.IsEmpty() || name.empty()) return PathBuffer();
  return data.JoinString(name + suffix);
}

PathBuffer CreateDataSubfolder(const std::wstring& name) {
  const PathBuffer folder = MakeDataPath(name, L"");
  if (!folder.IsEmpty() && !folder.Exists()) MakeDirectories(folder);
  return folder;
}

PathBuffer CreateAppSubfolder(const std::wstring& name) { return CreateDataSubfolder(name); }

PathBuffer MakeLegacyDataFilePath(const std::wstring& name) {
  const PathBuffer folder = CreateDataSubfolder(name);
  if (folder.IsEmpty()) return PathBuffer();
  const PathBuffer file = folder.JoinString(name + L".DAT");
  if (file.IsEmpty() || file.Exists()) return file;
  // A file that an older install kept in the program folder.
  const PathBuffer appFolder = AppDirectory().JoinString(name);
  const PathBuffer older = appFolder.IsEmpty() ? PathBuffer() : appFolder.JoinString(name + L".DAT");
  if (!older.IsEmpty() && older.IsFile()) CopyFileReplacing(NativePath(older), NativePath(file), false);
  return file;
}

PathBuffer DefaultBackupFolder() {
  const PathBuffer documents = DocumentsDirectory();
  if (documents.IsEmpty()) return PathBuffer();
  const PathBuffer product = documents.Join(L"Corvel");
  return product.IsEmpty() ? PathBuffer() : product.Join(L"Backup");
}

// ---------------------------------------------------------------------------------------------
// Free disk space

void SetRecordingFolderSource(const IRecordingFolderSource* source) { g_recordingFolderSource.store(source); }

FreeDiskSpace QueryFreeDiskSpace(const std::wstring& folder, const FreeBytesProbe& probe, const RetryPause& pause) {
  FreeDiskSpace result{folder, INT32_MAX};
  if (result.folder.empty()) {
    const IRecordingFolderSource* source = g_recordingFolderSource.load();
    result.folder = source ? source->RecordingFolder() : MakeDataPath(L"Recording", L"").ToWString();
  }
  constexpr int kAttempts = 6;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (std::optional<uint64_t> bytes = probe(result.folder)) {
      const uint64_t megabytes = *bytes / 1024 / 1024;
      result.megabytes = static_cast<int32_t>(std::min<uint64_t>(megabytes, INT32_MAX));
      return result;
    }
    if (attempt + 1 < kAttempts) pause(5);
  }
  return result;
}

FreeDiskSpace QueryFreeDiskSpace(const std::wstring& folder) {
  return QueryFreeDiskSpace(folder, SystemFreeBytes,
                            [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
}

bool FileHoldsBytes(const PathBuffer& path, std::string_view expected) {
  return platform::paths::FileHoldsBytes(std::filesystem::path(path.Native()), expected);
}

#pragma once
// The versioned data-file store: the registry of the program's data sections (settings, call log,
// recordings list, cards, categories, batch-dial tasks). Each section brings a callback that loads,
// saves or drops its data; the store decides the file names, when files are written, how a file is
// replaced, how files of older program versions are migrated, and how sections are backed up and
// restored. It also carries a few files and folders of the data folder that are not sections.
//
// A data file is never written in place: the store makes a new file under a fresh name of its own
// beside it ("<file>.<pid>-<n>.saving"), where nothing was, so that nothing put at a name keeps a
// save from being made, and hands the section a stream over it; the section writes into that
// stream and never opens the file by name, so no one who could change the folder can lead the save
// into another file. The store flushes it to disk, renames it over the old file (only while the
// name still is the file written) and flushes the folder. Whatever fails on the way, the old file
// stays and the save reports false. A link the user made at a data file stays: the file it leads
// to is replaced, in its own folder.
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/paths.h"

enum DataStoreOperation : int32_t {
  OpBaseName = 0,  // name the file: the callback may give an older base name or a full path
  OpLoad = 1,      // read the file at the path, replacing the data held in memory
  OpSave = 2,      // write the data to the request's output (a temporary file the store puts in place)
  OpDrop = 3,      // forget the data held in memory
  // Read the file at the path without changing what is held, and tell whether it holds the same
  // data. A migration removes an older file only once its new file answers true; a section that
  // does not answer keeps its older files.
  OpVerify = 4,
};

// What a section callback is handed.
struct DataStoreRequest {
  // OpBaseName: the section name on entry; the callback may replace it. Empty otherwise.
  std::wstring baseName;
  // OpBaseName: the path built from the section name. Otherwise the file to read, write or forget;
  // for OpSave the temporary file, which the section writes through `output`, never by this name.
  PathBuffer path;
  int32_t operation = OpBaseName;
  // The version of the file policy in use, not necessarily the section's own.
  int32_t version = 0;
  // 0 (the ANSI code page) or 65001 (UTF-8); a section writing an archive passes it on.
  int32_t codePage = 0;
  // OpLoad: set by the section when the file read with damage (cut short, a count past its end, a
  // record or node in part): what could be read is held, the rest is only in the file. The store
  // reports the file (damaged_files.h), so that its original is kept before it is first replaced
  // or removed.
  bool damaged = false;
  // OpLoad: how many records the section took from the file, -1 when it does not count them; a
  // damaged file is told to the user with it.
  int64_t recordsRead = -1;
  // OpSave: the temporary file, open; what the section writes into it is saved once the callback
  // returns true and the stream is good. Null for the other operations.
  std::ostream* output = nullptr;
  // OpLoad and OpVerify: the largest file the section writes (its registration's), the most it
  // reads. A larger file is no file the section wrote: it is refused unread, as damaged.
  uint64_t maxBytes = UINT64_MAX;
};

// Answers one request; false for an operation or version it does not handle.
using DataSectionCallback = std::function<bool(DataStoreRequest&)>;

struct DataSection {
  std::wstring name;
  int32_t version = 0;
  DataSectionCallback callback;
  bool includeInBackup = false;
  // The largest file the section may write, and so the most it reads: a save that would write more
  // fails (the data stays held and modified), so that whatever the section wrote it reads again.
  uint64_t maxFileBytes = UINT64_MAX;
};

// One row of the file-naming table.
struct DataFilePolicy {
  enum class Folder { App, Data };

  int32_t version;
  int32_t codePage;
  // App: AppDirectory/<base>/<base><suffix>. Data: DataDirectory/<base><suffix>.
  Folder folder;
  const wchar_t* suffix;

  // The row's path for a base name; empty when it would not fit a PathBuffer.
  PathBuffer PathFor(const std::wstring& base) const;
  // The path of the section's file under this row, after asking the section for its base name.
  static PathBuffer MakePath(const DataSection& section, const DataFilePolicy& row);
};

// The six rows, oldest first: 100, 150, 200, 201, 210, 211.
std::span<const DataFilePolicy> DataFilePolicies();

// A file or folder directly under DataDirectory that is not a section but moves (from older names
// under AppDirectory) and is backed up along with the sections.
struct CarriedItem {
  // No older names, included in backups.
  explicit CarriedItem(std::wstring itemName);
  // One older name, not included in backups.
  CarriedItem(std::wstring itemName, std::wstring olderName);

  std::wstring name;
  std::set<std::wstring> olderNames;
  bool includeInBackup;
};

// The result of a backup or restore. found: some source existed; copied: some copy succeeded (a
// later failure does not clear it). failed: some copy failed, or the folder could not be used, so
// the backup or restore is not complete even when copied is set.
// A backup replaces nothing earlier and a restore changes no data unless every copy succeeded:
// copied is then 0 and failed 1. rejected: a restore found a file that does not hold its
// section's data (found 1, copied 0, failed 1) and changed nothing.
struct BackupResult {
  uint8_t found = 0;
  uint8_t copied = 0;
  uint8_t failed = 0;
  uint8_t rejected = 0;
};

// Whether the file holds a section's data, as the section would read it. Reads the file only:
// nothing held in memory changes.
using SectionFileCheck = std::function<bool(const std::filesystem::path& file)>;

// The setting that names the backup folder, supplied by the settings record.
class IBackupFolderSetting {
 public:
  virtual ~IBackupFolderSetting() = default;
  // The folder the user chose; empty for the default.
  virtual std::wstring BackupFolder() const = 0;
};

// Whether the file holds exactly these bytes: how a section answers OpVerify after a migration.
bool FileHoldsBytes(const PathBuffer& path, std::string_view expected);

class DataStore {
 public:
  enum Direction : int32_t { kBackup = 0, kRestore = 1 };

  // The process-wide store, created on first use (the first registration) and destroyed at exit.
  static DataStore& Instance();

  // Creates the data folder. The first section registered afterwards is migrated at once.
  DataStore();
  // Writes nothing and calls no section: saving is the program's end sequence's work.
  ~DataStore();
  // Back to a new store for the data folder of now: loaded sections are dropped unsaved, every
  // registration and signal slot is forgotten, and the next registration migrates again. Tests
  // share one process-wide store and start each from this.
  void Reset();
  DataStore(const DataStore&) = delete;
  DataStore& operator=(const DataStore&) = delete;

  // Emitted first thing by every SaveAllModified; its slots run synchronously.
  boost::signals2::signal<void()> SavingAll;
  // Emitted by the application after its final save; the store never emits it.
  boost::signals2::signal<void()> AppSaved;
  // A save of the name failed while its last save had not: a section's name, or one given to
  // ReportSave. Its slots run synchronously, inside the save.
  boost::signals2::signal<void(const std::wstring& name)> SaveFailed;

  // A name is registered once; a second registration of the same name keeps the first.
  // maxFileBytes: see DataSection.
  void RegisterSection(const std::wstring& name, int32_t version, DataSectionCallback callback, bool includeInBackup,
                       uint64_t maxFileBytes = UINT64_MAX);
  void RegisterCarriedItem(const CarriedItem& item);

  // Operations on names never registered answer false (or do nothing) and touch no file.
  // Loading a section that is loaded already drops it first (false, nothing read, when the drop is
  // refused), so that a second load never doubles what it holds. A file that loads damaged is
  // reported (damaged_files.h) and the section marked modified, so that the next save keeps its
  // original and writes what was read, whole.
  bool Load(const std::wstring& name);
  void MarkLoaded(const std::wstring& name);
  bool IsLoaded(const std::wstring& name) const;
  bool Unload(const std::wstring& name);
  bool UnloadAll();
  bool ReloadAll();
  void MarkModified(const std::wstring& name);
  bool IsModified(const std::wstring& name) const;
  bool Save(const std::wstring& name);
  bool SaveAllModified();

  // How a save of data kept outside the sections went (the SMS index, the business assistant's
  // lists), so that every failing save is known here. A failure after a success (or the first
  // one) emits SaveFailed and is said on standard error; a success clears it.
  void ReportSave(const std::wstring& name, bool saved);
  // The names whose last save failed, sections and reported data, in name order.
  std::vector<std::wstring> FailingSaves() const;

  // Converts files of older versions into each section's current file and moves carried items
  // from their older places. A source is removed only once its data is safely in place: the new
  // file was written and reads back as the data converted (OpVerify).
  void MigrateOldFiles();

  // Copies the backup-flagged sections (and, unless sectionsOnly, the backup-flagged carried
  // items) to the folder, or back from it; a restore reloads every loaded section. A folder name
  // longer than a path can hold, or not absolute, is refused.
  //
  // Everything is first copied to staging names (a backup into a folder inside the destination,
  // a restore beside the data files); a restore then runs the section file checks on the copies.
  // Only when every copy succeeded (and every check passed) are the copies renamed into place:
  // a file replaces its earlier version whole, a folder's entries replace their own earlier
  // versions and the folder's other entries stay. Otherwise the staging copies go and nothing
  // earlier is touched.
  BackupResult BackupRestore(const std::wstring& folder, int32_t direction, bool sectionsOnly);
  // The check a restore runs on a section's file, by section name (it may be set before the section
  // registers); an empty check removes it. A section without one accepts any readable regular file.
  void SetSectionFileCheck(const std::wstring& name, SectionFileCheck check);
  // How a backup or restore copies one item to its staging name; empty: MoveOrCopyItem. Tests put
  // in one that fails.
  using ItemCopier = std::function<bool(const std::filesystem::path& source, const std::filesystem::path& copy)>;
  void SetItemCopier(ItemCopier copier);
  // A sections-only backup to the folder of the setting, or to DefaultBackupFolder when it is
  // empty or no setting is attached. True when nothing was found or everything was copied.
  bool AutoBackup();
  // The setting is not owned; pass nullptr before it goes away.
  void SetBackupFolderSetting(const IBackupFolderSetting* setting);

  // The row of that version; the version-100 row for a version not in the table.
  static const DataFilePolicy& PolicyForVersion(int32_t version);

 private:
  const DataSection* Find(const std::wstring& name) const;
  // damaged, when given: whether a load read its file with damage.
  bool RunOperation(int32_t operation, const DataSection& section, const DataFilePolicy& row, bool* damaged = nullptr);
  bool RunSave(const DataSection& section, const DataFilePolicy& row, const PathBuffer& path);
  void MigrateSection(const DataSection& section);
  void MigrateCarriedItem(const CarriedItem& item);

  std::map<std::wstring, DataSection> sections_;
  std::set<std::wstring> loaded_;
  std::set<std::wstring> modified_;
  std::set<std::wstring> failing_;
  std::map<std::wstring, CarriedItem> carried_;
  std::map<std::wstring, SectionFileCheck> fileChecks_;
  ItemCopier copyItem_;
  const IBackupFolderSetting* backupFolderSetting_ = nullptr;
  bool firstMigrationPending_ = true;
};

enum class ItemTransfer { Copy, Move };

// Copy: the file is copied (replacing the target only when overwrite is set) into a temporary file
// beside the target, flushed and renamed into place. Move: renamed; where a rename cannot be done
// (another file system), copied as above and then the source deleted. A folder is handled entry by
// entry; the result is true when every entry succeeded, and the source folder itself stays.
// Errors never leave the function.
bool MoveOrCopyItem(const std::filesystem::path& source, const std::filesystem::path& target,
                    ItemTransfer mode, bool overwrite);

// Path helpers kept with the store. Every one gives an empty path when the result would not fit.
// The data folder's "<name>/<name>.DAT", its folder created. The folder lives in the data folder,
// since the program folder is read-only; a file of that name that an older install left in the
// program folder is copied over the first time, so nothing it held is lost.
PathBuffer MakeLegacyDataFilePath(const std::wstring& name);
// Creates the folder in the data folder (the program folder is read-only) and returns its path.
PathBuffer CreateAppSubfolder(const std::wstring& name);
// The data folder's "<name><suffix>".
PathBuffer MakeDataPath(const std::wstring& name, const std::wstring& suffix);
// Creates the folder in the data folder when it is missing and returns its path.
PathBuffer CreateDataSubfolder(const std::wstring& name);
// DocumentsDirectory/Corvel/Backup.
PathBuffer DefaultBackupFolder();

// Free disk space of the volume that holds a folder.
struct FreeDiskSpace {
  std::wstring folder;  // the folder measured
  int32_t megabytes;    // free bytes / 1024 / 1024, at most INT32_MAX
};

// The folder recordings go to, supplied by the recordings list.
class IRecordingFolderSource {
 public:
  virtual ~IRecordingFolderSource() = default;
  virtual std::wstring RecordingFolder() const = 0;
};
// Not owned; pass nullptr before it goes away. Without one, DataDirectory/Recording is measured.
void SetRecordingFolderSource(const IRecordingFolderSource* source);

// An empty folder means the recordings folder. When the volume cannot be asked after six tries,
// INT32_MAX megabytes are reported, so that no false warning is raised.
FreeDiskSpace QueryFreeDiskSpace(const std::wstring& folder);

// The same with the system's answer (total free bytes, nullopt on failure) and the 5 ms pause
// between tries given, for tests.
using FreeBytesProbe = std::function<std::optional<uint64_t>(const std::wstring& folder)>;
using RetryPause = std::function<void(int milliseconds)>;
FreeDiskSpace QueryFreeDiskSpace(const std::wstring& folder, const FreeBytesProbe& probe,
                                 const RetryPause& pause);

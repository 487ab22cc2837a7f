#pragma once
// The recordings list: every Recording in memory, an MP3 file each in the recordings folder, stored
// as the data section "Recording" of the data-file store (not in backups), the count of memos
// nobody has heard yet, and announcements through RecordingEvents.
//
// Recordings are handed out as pointers into the list; they stay valid until the recording is
// deleted, the section is dropped or the program ends. Everything runs on the GUI thread.
#include <boost/signals2/connection.hpp>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/data_store.h"
#include "app/paths.h"
#include "app/signals.h"
#include "media/records/call_register_manager.h"
#include "media/records/record_store.h"
#include "media/records/recording.h"
#include "platform/paths/write_folder.h"

// The files the list writes and deletes. Tests put in one that fails.
class RecordingFileAccess {
 public:
  virtual ~RecordingFileAccess() = default;
  // Writes the bytes into the list's new file (made by the data store); false when any of it fails.
  virtual bool WriteWhole(std::ostream& file, std::string_view bytes);
  virtual bool Remove(const PathBuffer& path);
};

class RecordingManager : public IRecordingFolderSource,
                         public RecordStore<RecordingManager, Recording, RecordingEvents> {
 public:
  static constexpr const wchar_t* kSectionName = L"Recording";
  static constexpr int32_t kSectionVersion = 150;
  static constexpr const wchar_t* kOldBaseName = L"VoiceRec";
  // The default recordings folder in the data folder, and its older name in the program folder.
  static constexpr const wchar_t* kFolderName = L"Recording";
  static constexpr const wchar_t* kOlderFolderName = L"VoiceRec";
  // 512 hours: a longer duration is a damaged record.
  static constexpr uint32_t kMaxDuration = 1843200;
  // The most recordings the list's file holds, far above any use (a recording every minute, day and
  // night, for almost two years), and so the largest file it writes and reads: a save of more
  // fails as on a full disk, and a larger file is taken as damaged without being read.
  static constexpr uint32_t kMaxRecordings = 1000000;
  static constexpr uint64_t kMaxFileBytes = sizeof(RecordingFileHeader) + uint64_t{kMaxRecordings} * sizeof(Recording);

  // Memos recorded since the user last looked at the memo category.
  static inline uint32_t UnheardMemoCount = 0;

  // The program's list, over the process-wide events, store and call log, created on first use.
  static RecordingManager& Instance();
  // Registers the program's list and its folder with the store (a start-up initialiser).
  static void RegisterSection();

  // A list over its own events, store and call log. Connects Updated to OnRecordingUpdated and the
  // call log's Loaded to the numbering of new calls, hooks itself into the call log and creates the
  // default recordings folder.
  RecordingManager(RecordingEvents& events, DataStore& store, CallRegisterManager& callLog,
                   CallRegisterEvents& callLogEvents);
  // Unloads the section and unhooks itself from the call log.
  ~RecordingManager() override;
  RecordingManager(const RecordingManager&) = delete;
  RecordingManager& operator=(const RecordingManager&) = delete;

  // The section and the carried folder, registered with this list's store.
  void RegisterWithStore();
  bool Load();

  // sp_voicerecfolder unless it is empty or exactly "VoiceRec"; else the default folder.
  PathBuffer GetRecordingFolder() const;
  // DataDirectory/Recording, created when missing.
  PathBuffer GetDefaultRecordingFolder() const;
  // The folder new recordings are written into: the recordings folder when it is the user's alone
  // (or not there yet), else the default folder.
  PathBuffer WritableRecordingFolder() const;
  // IRecordingFolderSource: the folder whose disk space is measured.
  std::wstring RecordingFolder() const override;

  // A new recording of the type, its file reserved as an empty file under a standard name no
  // file in either folder has, made through its folder's descriptor in a folder of the user's own
  // (write_folder.h), and linked to the call-log entry with the id (0: none) before it is
  // announced, so that whoever lists it names its caller. Never null. A file that the recordings
  // folder did not take but the default folder did is announced by PassedOver after Added.
  Recording* AddRecording(RecordingType type, int32_t callRegisterId = 0);
  // The folder new recordings are written into (WritableRecordingFolder) and "tmpNN.mp3", the next
  // name of a run-wide counter that no file in either folder has. The file is not created.
  PathBuffer MakeTempFileName();
  // The first recording with the id; null for none.
  Recording* FindRecording(int32_t id);
  // The existing file: the custom name in either folder, then the standard name in either folder;
  // empty when there is none.
  PathBuffer GetRecordingFilePath(const Recording& recording) const;
  PathBuffer GetRecordingPathWithoutExtension(const Recording& recording) const;
  // name + ".mp3" in the recordings folder, else in the default folder; empty when in neither, and
  // for a name that holds a folder separator.
  PathBuffer FindInRecordingFolders(const std::wstring& name) const;
  // Removes the recording with the recording's id from the list, announces it, unlinks the call
  // log and deletes the file. Frees only the list's own object, after Removed. False for null and
  // when the file is there and cannot be deleted.
  bool DeleteRecording(Recording* recording);
  // The recording added last; false for an empty list.
  bool DeleteLastRecording();
  // Newest first; type -1 for every type.
  std::vector<Recording*> QueryRecordings(int8_t type);
  // Newest first; type -1 for every type; fromDay and toDay are DayNumberSince2000 values, both
  // included.
  std::vector<Recording*> SearchRecordings(int8_t type, int32_t fromDay, int32_t toDay, RecordingSearchField field,
                                           const std::wstring& keyword);
  // On Updated: counts a memo, announces and marks the section modified.
  void OnRecordingUpdated(const Recording* recording);
  void MarkMemosHeard();

  // The section's callback.
  bool OnStoreRequest(DataStoreRequest& request);
  // False when the file cannot be opened or holds no header. damaged, when given: whether the
  // file read with damage (ReadRecordingStream).
  // A file larger than maxBytes is not read, as if there were none: it is damaged.
  bool ReadFile(const PathBuffer& path, bool* damaged = nullptr, uint64_t maxBytes = kMaxFileBytes);
  // Writes the list into the file; false when any write fails.
  bool WriteFile(std::ostream& file);
  std::string FileBytes() const;
  bool FileHoldsTheList(const PathBuffer& path) const;

  uint32_t NextId() const { return nextId_; }
  // The count of the last file read or written, or the list's length after an addition.
  uint32_t StoredCount() const { return storedCount_; }
  // The list in order, oldest first.
  const std::vector<std::unique_ptr<Recording>>& Recordings() const { return recordings_; }
  // Not owned; null restores the file system.
  void SetFileAccess(RecordingFileAccess* files) { files_ = files; }

 private:
  // How the call log reaches the list.
  class CallLogHook;
  // The names in the two recordings folders, listed once for a load.
  class FolderListing;

  bool KeptAtLoad(const Recording& recording, const FolderListing& folders) const;
  // The recording's file as GetRecordingFilePath finds it, answered from the listing.
  bool HasListedFile(const Recording& recording, const FolderListing& folders) const;
  // At start: a file under a standard name that no recording holds, with an id at or above the
  // next id (what a recording cut off by a crash leaves), is taken back into the list as an
  // unheard memo of its length, without a custom name (its standard name shows); the next id moves
  // past every id of the folders' standard names.
  void TakeBackUnlistedRecordings(const FolderListing& folders);
  // New calls are numbered above every call-log id a recording names.
  void KeepCallLogIdsAbove();
  void Clear();
  RecordingFileAccess& Files() const;
  // Makes the empty file that reserves a new recording's name, in a folder of the user's own
  // (missing folders are made private); false when it cannot be made.
  bool Reserve(uint32_t id, const PathBuffer& path);

  // The empty file of the recording added last, and the folder it was made in: a recording that
  // never began takes it away from there, wherever the folder's name leads by then.
  struct Reservation {
    uint32_t id = 0;
    platform::paths::WriteFolder folder;
    std::string name;
    struct stat made {};
  };

  CallRegisterManager& callLog_;
  std::vector<std::unique_ptr<Recording>> recordings_;
  uint32_t nextId_ = 1;
  uint32_t storedCount_ = 0;
  RecordingFileAccess* files_ = nullptr;
  std::unique_ptr<CallLogHook> hook_;
  // While Load runs: the listing its reading of the file and the taking back share.
  const FolderListing* loadListing_ = nullptr;
  std::optional<Reservation> reserved_;
};

// The program's list; the first call makes sure of the events and loads the section once.
RecordingManager& GetRecordingManager();

#pragma once
// The call log: every CallRegister of the run in memory, stored as the data section
// "CallRegister" of the data-file store, with a note file per entry that has a note, links to the
// call's recording and to the caller's card, and announcements through CallRegisterEvents.
//
// Entries are handed out as pointers into the manager's list; they stay valid until the section is
// dropped or the program ends. Deleted entries are flagged, kept and written until the next load.
// Everything runs on the GUI thread.
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/data_store.h"
#include "app/load_stamp.h"
#include "app/paths.h"
#include "app/signals.h"
#include "media/records/call_register.h"
#include "media/records/record_blocks.h"
#include "media/records/record_store.h"

class CardInfo;
class Recording;

// The recordings list, as the call log needs it. Installed by the recordings list; without it no
// entry has a recording.
class ICallRegisterRecordings {
 public:
  virtual ~ICallRegisterRecordings() = default;
  virtual Recording* FindRecording(int32_t recordingId) = 0;
  // Deletes the recording and its file (which unlinks the entry through UnlinkRecording).
  virtual void DeleteRecording(Recording* recording) = 0;
  // Gives the recording the entry's id as its call-register id; returns the recording's id.
  virtual int32_t LinkToEntry(Recording& recording, uint32_t entryId) = 0;
};

// How the call log's files are written. Tests put one in that fails.
class CallLogFileWriter {
 public:
  virtual ~CallLogFileWriter() = default;
  // The stream the log is written through into its new file (made by the data store); null: the
  // file's own stream.
  virtual std::unique_ptr<std::ostream> Wrap(std::ostream& file);
  // Replaces the file whole: written beside, flushed, renamed. The old file stays on failure.
  virtual bool Replace(const std::filesystem::path& path, std::string_view bytes);
};
// Null restores the file system. Returns the previous writer (null for the file system's).
CallLogFileWriter* SetCallLogFileWriter(CallLogFileWriter* writer);

// The call-log file: u32 count, u32 next id, then count entries of 60 bytes, oldest first.
struct CallLogFileHeader {
  uint32_t count = 0;
  uint32_t nextId = 0;
};
static_assert(sizeof(CallLogFileHeader) == 8);

// What the reading of a call-log file gives, before the numbers are normalised.
struct CallLogReadResult {
  // False when the file is too short for its header; nothing else is set then.
  bool hasHeader = false;
  uint32_t nextId = 0;
  // The entries kept, in file order: deleted ones left out, markers of an unknown number
  // cleared, card and recording ids of -1 made 0. Ids of 0 are still 0.
  std::vector<CallRegister> entries;
  // The largest id of any entry read, deleted ones included.
  uint32_t largestId = 0;
  // The stream is other than its header says: cut short (an entry in part, fewer entries than
  // the count) or bytes after the last entry. An empty stream is not damaged.
  bool damaged = false;
};
// Reads what the stream holds; a stream that ends inside an entry keeps the entries before it.
CallLogReadResult ReadCallLogStream(std::istream& in);
// What reading a call-log file found besides its entries.
struct CallLogStreamInfo {
  bool hasHeader = false;
  uint32_t nextId = 0;
  uint32_t largestId = 0;
  // As CallLogReadResult::damaged.
  bool damaged = false;
};
// The same, entry by entry: every entry kept is handed to `keep` as it is read, so that the file is
// never held whole beside the list it fills. `digest`, when given, takes every byte read.
CallLogStreamInfo ReadCallLogEntries(std::istream& in, const std::function<void(const CallRegister&)>& keep,
                                     ContentDigest* digest = nullptr);
// Gives the entries without an id the next ids, counting from the larger of the stored next id
// and one above every id known (largestHeld: the largest id the log holds already), so that no
// two entries share an id. Returns the next id after them.
uint32_t NumberLoadedEntries(CallLogReadResult& read, uint32_t largestHeld);
// The words older releases stored for a call without a number.
bool IsUnknownNumberMarker(std::string_view number);

// A note file's text: line 1, line 2 and the summary.
struct CallNote {
  std::wstring line1;
  std::wstring line2;
  // Its lines joined by "\r\n".
  std::wstring summary;
};
// From the file's bytes: UTF-8 after the UTF-8 mark, else the ANSI code page; lines end at "\n"
// with an optional "\r" before it. A last line end is kept in the summary.
CallNote ParseCallNote(std::string_view bytes);
// The file's bytes: the three parts joined by "\n", every line end made CR LF once; the ANSI code
// page when it holds the whole text, otherwise UTF-8 with its mark.
std::string FormatCallNote(const CallNote& note);

class CallRegisterManager : public RecordStore<CallRegisterManager, CallRegister, CallRegisterEvents> {
 public:
  static constexpr const wchar_t* kSectionName = L"CallRegister";
  static constexpr int32_t kSectionVersion = 150;
  static constexpr const wchar_t* kOldBaseName = L"PhoneRec";
  // The folder of the note files in the data folder.
  static constexpr const wchar_t* kNoteFolder = L"CallRegister";
  // The most entries the log's file holds, far above any line's use (a call every 30 seconds, day
  // and night, for almost four years), and so the largest file it writes and reads: a save of more
  // fails as on a full disk, and a larger file is taken as damaged without being read.
  static constexpr uint32_t kMaxEntries = 4000000;
  static constexpr uint64_t kMaxFileBytes = sizeof(CallLogFileHeader) + uint64_t{kMaxEntries} * sizeof(CallRegister);
  // The largest note file written and read; a larger one is no note.
  static constexpr size_t kMaxNoteBytes = size_t{1} << 20;

  // Missed calls that ended since the user last looked at the Missed category.
  static inline uint32_t UnseenMissedCount = 0;

  // The program's call log, over the process-wide events and store, created on first use.
  static CallRegisterManager& Instance();
  // Registers the program's call log and its note folder with the store (a start-up initialiser).
  static void RegisterSection();

  // A call log over its own events and store (the program's is Instance()). Connects the relays of
  // Added, the reserved signal and Removed to Changed, and Updated to OnRecordUpdated.
  CallRegisterManager(CallRegisterEvents& events, DataStore& store);
  // Writes nothing: what is modified is saved by the store's save-all.
  ~CallRegisterManager();
  CallRegisterManager(const CallRegisterManager&) = delete;
  CallRegisterManager& operator=(const CallRegisterManager&) = delete;

  // The section and the carried note folder, registered with this manager's store.
  void RegisterWithStore();
  // Creates the note folder and loads the section.
  bool Load();
  // Drops the section (the store forgets the data held in memory).
  bool Unload();

  // A new entry of the type, numbered, its number stored and its card found, dated now.
  CallRegister* AddRecord(const std::wstring& number, CallRegisterType type);
  // On Updated: counts a missed call, announces and marks the section modified.
  void OnRecordUpdated(const CallRegister* entry);
  void MarkMissedSeen();

  // Newest first. type -1 for every type; cardId 0 for any card; maxCount 0 for no limit.
  std::vector<CallRegister*> QueryRecords(int8_t type, int32_t cardId, uint32_t maxCount);
  // Newest first. fromDay and toDay are DayNumberSince2000 values (both 0: any date), both
  // included; type -1 (0xFF) for every type.
  std::vector<CallRegister*> SearchRecords(int8_t type, int32_t fromDay, int32_t toDay, CallRegisterSearchField field,
                                           const std::wstring& keyword);
  // Null for id 0, for an id not in the log and for a deleted entry.
  CallRegister* FindRecord(uint32_t id);

  Recording* GetRecording(int32_t recordingId) const;
  // Links both ways; nothing when either is null. The recordings section is the caller's to mark.
  void LinkRecording(CallRegister* entry, Recording* recording);
  // The first entry with the recording loses it; false when none has it.
  bool UnlinkRecording(int32_t recordingId);
  // Flags the entry deleted, deletes its note file and, when asked, its recording.
  bool DeleteRecord(CallRegister* entry, bool deleteRecording);
  // The newest dialled entry with a number: its number and its card (which may be null).
  CardInfo* GetLastDialedNumber(std::wstring& number) const;
  // Every entry (deleted ones too) with the number (stored form, any case) gets the card id.
  uint32_t AssignCardToNumber(const std::string& number, int32_t cardId);

  // DataDirectory/CallRegister/<id as at least six digits>.txt
  static PathBuffer GetNoteFilePath(uint32_t id);
  // Line 1 (the date and time as the notes dialog shows it), line 2 (the operator) and the summary,
  // whose lines come back joined by "\r\n". False when there is no note file.
  bool ReadNote(uint32_t id, std::wstring& line1, std::wstring& line2, std::wstring& summary) const;
  // CR LF line ends; the ANSI code page, or UTF-8 with its mark when the text needs it. The old
  // note stays when the new one cannot be written whole.
  bool WriteNote(uint32_t id, const std::wstring& line1, const std::wstring& line2, const std::wstring& summary);
  bool DeleteNoteFile(uint32_t id);

  // The section's callback.
  bool OnStoreRequest(DataStoreRequest& request);
  // An absent or short file is no error: whatever whole entries it holds are appended. damaged,
  // when given: whether the file read with damage (ReadCallLogStream).
  // A file larger than maxBytes is not read: it is damaged.
  void ReadFile(const PathBuffer& path, bool* damaged = nullptr, uint64_t maxBytes = kMaxFileBytes);
  // Writes the log into the file; false when any write or the flush fails.
  bool WriteFile(std::ostream& file);
  // digest, when given, takes every byte written.
  void WriteTo(std::ostream& out, ContentDigest* digest = nullptr) const;
  bool FileHoldsTheLog(const PathBuffer& path) const;

  // The recordings list; not owned, null to detach.
  void SetRecordings(ICallRegisterRecordings* recordings) { recordings_ = recordings; }
  // The id the next entry gets. KeepNextIdAbove raises it above an id named elsewhere.
  uint32_t NextId() const { return nextId_; }
  void KeepNextIdAbove(uint32_t id);
  // Every entry in list order, oldest first, deleted ones included.
  const RecordBlocks<CallRegister>& Entries() const { return entries_; }
  // How often the entries were dropped: a pointer taken before a drop is not used after it.
  uint64_t DropCount() const { return drops_; }

  // DataDirectory/CallRegister.stamp: the call-log file whose numbers are already in their
  // comparable form under the number rules of now, so that a load need not normalise them again.
  static std::filesystem::path NumberStampPath();

 private:
  void Clear();
  // Normalises the numbers of the entries from `first` on, as every load does, unless the stamp
  // says that the file they came from holds them normalised already.
  void NormalizeLoadedNumbers(size_t first, bool read, uint64_t contentDigest);
  // After a save: stamps the file written when every number in it is known to be normalised.
  void StampWrittenNumbers(uint64_t contentDigest);
  uint64_t NumbersDigest(size_t end) const;

  // Entries never move while others are added.
  RecordBlocks<CallRegister> entries_;
  uint32_t nextId_ = 1;
  uint64_t drops_ = 0;
  ICallRegisterRecordings* recordings_ = nullptr;
  // The entries before verifiedEnd_ have numbers that normalising again leaves as they are, under
  // the number rules verifiedRules_; verifiedNumbers_ is the digest of those numbers, so that a
  // change made to one since is noticed. False stampable_: some loaded number is not such a number
  // (the file is not stamped, and every load normalises it, until the rules change).
  bool stampable_ = true;
  size_t verifiedEnd_ = 0;
  uint64_t verifiedRules_ = 0;
  uint64_t verifiedNumbers_ = 0;
};

// The program's call log; the first call makes sure of the events and loads the section once.
CallRegisterManager& GetCallRegisterManager();

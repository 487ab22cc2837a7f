#pragma once
// The SMS store: every message's index record in "ShortMsg.DAT" and its texts in a body file
// "%08u.TXT", both in the data folder's "ShortMsg". Used on the GUI thread only.
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/paths/batch_write.h"
#include "sms/sms_info.h"
#include "sms/sms_seams.h"

class DataStore;

class SmsManager {
 public:
  // Replaces a file whole; false keeps the old one.
  using FileWriter = std::function<bool(const std::filesystem::path& file, std::string_view bytes)>;

  // folder: where the files live; empty means the data folder's "ShortMsg" (made when missing).
  explicit SmsManager(std::filesystem::path folder = {});
  // Writes nothing.
  ~SmsManager();
  SmsManager(const SmsManager&) = delete;
  SmsManager& operator=(const SmsManager&) = delete;

  // Drops every record and reads the index. A missing index is an empty store; one that exists
  // but cannot be read leaves the store not loaded, so it is never overwritten. True when loaded.
  bool Load();
  // Writes the index unless the file already holds it; false when
  // never loaded or the file could not be replaced (the next save tries again).
  bool Save();
  // Writes what changed since the index was last written or read: the records added at the end
  // and those changed through SetState and SetTrash, then the header, so that storing a message
  // costs the same however many are stored. Any other change, or an index changed behind the
  // store's back, is written whole as Save writes it.
  bool SaveChanges();
  // kind 0, 1, 3 or 5 (scheduled); time as 14 digits or null for now. Null when the text is
  // empty and the kind is not a draft. The record goes to the end of the store's order. The body
  // file is written before the index (SaveChanges); a body that cannot be written is reported as a
  // failed save.
  SmsInfo* AddOrUpdate(uint32_t kind, const std::wstring& sender, const std::wstring& receivers,
                       const std::wstring& text, SmsInfo* record, const char* time14);
  // One received message for AddReceived.
  struct Received {
    std::wstring sender;
    std::wstring receivers;
    std::wstring text;
    std::string time14;  // empty: the present
  };
  // Stores received messages as new incoming ones, in order: their body files first, reaching the
  // disk with one flush for all, then the index once (SaveChanges). A message with an empty text is not stored.
  // Returns how many of the messages, from the first, are dealt with: from the first one whose
  // body could not be written on, none is stored (the failed save is reported), so that the
  // caller may offer them again.
  size_t AddReceived(const std::vector<Received>& messages);
  // The record with the record's id and its body file, for good; false when not found. The index
  // is not saved.
  bool Delete(const SmsInfo* record);
  // A stored record's state and trash flag, changed in memory; the next save writes them. Records
  // changed otherwise reach the index only with the next Save, which reads the whole file.
  void SetState(SmsInfo* record, int32_t state);
  void SetTrash(SmsInfo* record, bool inTrash);
  // Incoming messages outside the trash that are not read yet, kept as the store changes.
  size_t UnreadCount() const { return unread_; }
  // After every change of UnreadCount, with the new count.
  boost::signals2::signal<void(size_t unread)> UnreadCountChanged;
  // Whether the record counts as unread.
  static bool IsUnread(const SmsInfo& record) {
    return record.kind == kSmsIncoming && record.state == kSmsStateUnread && record.trash == 0;
  }
  bool ReadBody(const SmsInfo* record, std::wstring& sender, std::wstring& receivers, std::wstring& text) const;
  // Keeps the old file's modification time; false when the file could not be replaced.
  bool WriteBody(const SmsInfo* record, const std::wstring& sender, const std::wstring& receivers,
                 const std::wstring& text);
  // Newest first: key 2 the trash, any other key the records of that kind outside the trash.
  size_t ListFolder(int key, std::vector<SmsInfo*>& list) const;
  // Newest first. kindFilter -1 all, 0 sent, 1 draft, 2 trash, 3 incoming; field 0 any, 1 name
  // or number, 2 content; days as DayNumberSince2000.
  size_t Search(int kindFilter, int firstDay, int lastDay, std::vector<SmsInfo*>& list, int field,
                const std::wstring& keyword) const;
  std::wstring BodyPath(const SmsInfo* record) const;

  // Each record's body file, read through one opening of the folder (several files at once): `each`
  // is given, in order and on the calling thread, the record, the file's bytes as they are and what
  // the file system shows of the file as it was read. Records without a body file that can be read
  // are left out.
  using BodyFileVisitor =
      std::function<void(const SmsInfo* record, std::string& bytes, const platform::paths::FileIdentity& identity)>;
  void ReadBodyFiles(const std::vector<const SmsInfo*>& records, const BodyFileVisitor& each) const;
  // Of each record's body file, in order (several looked at at once); nullopt where there is none.
  std::vector<std::optional<platform::paths::FileIdentity>> BodyIdentities(
      const std::vector<const SmsInfo*>& records) const;
  // The folder of the body files (made when missing); empty when it cannot be had.
  std::filesystem::path BodyFolder() const { return Folder(); }
  // The same for the bodies of ids in the folder, without the store: what a thread of its own may
  // do while the store goes on. The reader is given the position of the id; `stop`, once true,
  // ends the reading between stretches.
  using BodyBytesVisitor =
      std::function<void(size_t at, std::string& bytes, const platform::paths::FileIdentity& identity)>;
  static void ReadBodyFilesIn(const std::filesystem::path& folder, const std::vector<uint32_t>& ids,
                              const BodyBytesVisitor& each, const std::atomic<bool>* stop = nullptr);
  static std::vector<std::optional<platform::paths::FileIdentity>> BodyIdentitiesIn(const std::filesystem::path& folder,
                                                                                    const std::vector<uint32_t>& ids);
  // Replaces body files with the bytes given, each keeping its old file's times as WriteBody does,
  // with one flush to disk for all of them instead of one each. Returns the ids replaced.
  std::vector<uint32_t> ReplaceBodies(const std::vector<std::pair<const SmsInfo*, std::string>>& bodies);
  // The stamp of the start-up's recipient-name pass, beside the bodies.
  std::filesystem::path RecipientNameStampPath() const;

  // Without walking the records: views look up every id they list.
  SmsInfo* FindById(uint32_t id) const;
  // The store's order, oldest first.
  std::vector<SmsInfo*> Records() const;
  bool IsLoaded() const { return loaded_; }
  uint32_t NextId() const { return nextId_; }

  // Not owned; null detaches.
  void SetScheduledSource(const IScheduledSmsSource* source) { scheduled_ = source; }
  void SetMatcherFactory(SmsMatcherFactory factory) { matcherFactory_ = std::move(factory); }
  // Null restores the file system's.
  void SetFileWriter(FileWriter writer) { writer_ = std::move(writer); }
  // The most messages kept, kMaxStoredMessages unless set lower (tests).
  void SetCapacity(size_t messages) { capacity_ = std::min(messages, kMaxStoredMessages); }
  // Saves whenever the data-file store saves all, and reports every save's result to it.
  void ConnectSavingAll(DataStore& store);
  // The name the index's saves are reported under.
  static constexpr const wchar_t* kSaveName = L"ShortMsg";
  // The most messages the store keeps, far above any use (a flood of 300,000 is stored whole): a
  // full store takes no more received messages (they wait where they are), a save of more fails as
  // on a full disk, and an index larger than it writes is taken as damaged without being read.
  static constexpr size_t kMaxStoredMessages = 2000000;
  static constexpr uint64_t kMaxIndexBytes = 8 + uint64_t{kMaxStoredMessages} * sizeof(SmsInfo);
  // The largest body file the store writes and reads; a message's texts take a few kilobytes.
  static constexpr uint64_t kMaxBodyBytes = uint64_t{1} << 20;

 private:
  std::filesystem::path Folder() const;
  std::filesystem::path IndexPath() const;
  // One above the largest id a body file in the folder is named by, and at least the next id.
  uint32_t NextIdAboveBodies() const;
  std::filesystem::path BodyFile(uint32_t id) const;
  static std::string BodyFileName(uint32_t id);
  // Replaces a file whole through the writer set, else the file system.
  bool WriteWhole(const std::filesystem::path& file, std::string_view bytes) const;
  // Replaces the body file, keeping an old file's times.
  bool WriteBodyBytes(const SmsInfo* record, std::string_view bytes);
  // Takes the record in at the end of the store's order, in place of any with its id.
  SmsInfo* Append(std::unique_ptr<SmsInfo> record);
  void ReportBodyFailure();
  // Writes the records added at the end and those changed in place since the index was written,
  // then its header; false, with the file as the store last knew it, when that cannot be done.
  bool WriteChanges();
  // The index no longer holds the store's front unchanged: the next save writes it whole.
  void ForgetIndex();
  // The file system's view of the index as just written or read.
  void RememberIndex();
  // Counts the unread records again and says so when the count changed.
  void Recount();
  void CountChange(const SmsInfo& record, int delta);
  // Changes a record's read mark or trash flag, counted and written over its own record when it is
  // the store's.
  template <typename Apply>
  void ChangeRecord(SmsInfo* record, Apply apply);
  void NotifyUnread();

  std::filesystem::path folder_;
  uint32_t nextId_ = 0;
  std::vector<std::unique_ptr<SmsInfo>> records_;
  std::unordered_map<uint32_t, SmsInfo*> byId_;
  bool loaded_ = false;
  size_t unread_ = 0;
  size_t unreadTold_ = 0;
  // What the index file holds, as the store last wrote or read it: the header's next id and the
  // first `count` records of the store's order, except the ids in `changed`, changed in place since.
  // Not known, the next save writes the file whole.
  struct IndexFile {
    bool known = false;
    uint32_t nextId = 0;
    size_t count = 0;
    platform::paths::FileIdentity identity;
    std::unordered_set<uint32_t> changed;
  } index_;
  DataStore* store_ = nullptr;
  const IScheduledSmsSource* scheduled_ = nullptr;
  SmsMatcherFactory matcherFactory_;
  FileWriter writer_;
  size_t capacity_ = kMaxStoredMessages;
  boost::signals2::scoped_connection saveConnection_;
};

// The process-wide store, built on first use (not loaded) and saved on every save-all.
SmsManager& GetSmsManager();

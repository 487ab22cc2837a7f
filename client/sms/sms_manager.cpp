#include "sms/sms_manager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "app/data_store.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/damaged_files.h"
#include "platform/paths/data_folder.h"
#include "platform/paths/file_io.h"
#include "platform/paths/safe_write.h"
#include "sms/files/sms_files.h"
#include "sms/program_contacts.h"

namespace fs = std::filesystem;

namespace {

constexpr wchar_t kFolderName[] = L"ShortMsg";

enum class ReadResult { Read, Missing, TooLarge, Failed };

// folder: a descriptor the path is relative to, or AT_FDCWD. A file larger than maxBytes is not
// read (TooLarge).
ReadResult ReadWholeFile(const fs::path& path, std::string& bytes, uint64_t maxBytes, struct stat* opened = nullptr,
                         int folder = AT_FDCWD) {
  struct stat st {};
  const int fd = platform::paths::OpenRegularFile(path, {.maxBytes = maxBytes, .folder = folder}, &st);
  if (fd < 0) return errno == ENOENT ? ReadResult::Missing : errno == EFBIG ? ReadResult::TooLarge : ReadResult::Failed;
  if (opened) *opened = st;
  bytes.clear();
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadResult::Read;
}

// The body file's name into a buffer, as SmsBodyFileName gives it, without a string made.
bool FormatBodyFileName(uint32_t id, char (&name)[16]) {
  return std::snprintf(name, sizeof name, "%08u.TXT", id) < static_cast<int>(sizeof name);
}

// Runs `each` over [0, count) in up to four pieces at once, each on a thread of its own but the
// first: looking at hundreds of thousands of files costs the kernel's time, which threads share.
// A thread that cannot be started leaves its piece to this one.
void InPieces(size_t count, const std::function<void(size_t begin, size_t end)>& each) {
  constexpr size_t kLeastPiece = 16384;
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const size_t pieces = std::clamp<size_t>(count / kLeastPiece, 1, std::min<size_t>(4, cores));
  const size_t step = (count + pieces - 1) / pieces;
  std::vector<std::thread> threads;
  std::vector<std::pair<size_t, size_t>> left;
  for (size_t begin = step; begin < count; begin += step) {
    const size_t end = std::min(count, begin + step);
    try {
      threads.emplace_back(each, begin, end);
    } catch (const std::system_error&) {
      left.emplace_back(begin, end);
    }
  }
  each(0, std::min(count, step));
  for (const auto& [begin, end] : left) each(begin, end);
  for (std::thread& thread : threads) thread.join();
}

// "YYYYMMDDhhmmss" into the record's date and time; the weekday stays.
bool SetTimeFromDigits(DateTimeInfo& time, const char* digits) {
  if (!digits) return false;
  for (int i = 0; i < 14; ++i)
    if (digits[i] < '0' || digits[i] > '9') return false;
  const auto number = [&](int at, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) value = value * 10 + (digits[at + i] - '0');
    return value;
  };
  time.year = static_cast<uint16_t>(number(0, 4));
  time.month = static_cast<uint8_t>(number(4, 2));
  time.day = static_cast<uint8_t>(number(6, 2));
  time.hour = static_cast<uint8_t>(number(8, 2));
  time.minute = static_cast<uint8_t>(number(10, 2));
  time.second = static_cast<uint8_t>(number(12, 2));
  return true;
}

}  // namespace

SmsManager::SmsManager(fs::path folder) : folder_(std::move(folder)) {}

bool SmsManager::WriteWhole(const fs::path& file, std::string_view bytes) const {
  return writer_ ? writer_(file, bytes) : platform::paths::WriteFileAtomically(file, bytes);
}

// Nothing is saved here: every save-all of the data-file store saves the index, the program's
// end sequence last, while the files' services are alive.
SmsManager::~SmsManager() { saveConnection_.disconnect(); }

fs::path SmsManager::Folder() const {
  if (!folder_.empty()) {
    std::error_code error;
    fs::create_directories(folder_, error);
    return folder_;
  }
  const PathBuffer folder = CreateAppSubfolder(kFolderName);
  return folder.IsEmpty() ? fs::path() : fs::path(folder.Native());
}

fs::path SmsManager::IndexPath() const {
  const fs::path folder = Folder();
  return folder.empty() ? fs::path() : folder / "ShortMsg.DAT";
}

std::string SmsManager::BodyFileName(uint32_t id) { return SmsBodyFileName(id); }

uint32_t SmsManager::NextIdAboveBodies() const {
  uint32_t next = nextId_;
  const fs::path folder = Folder();
  DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (!dir) return next;
  while (const dirent* entry = ::readdir(dir)) {
    // "%08u.TXT"
    const std::string_view name = entry->d_name;
    if (name.size() < 12 || name.size() > 14 || name.substr(name.size() - 4) != ".TXT") continue;
    uint64_t id = 0;
    bool digits = true;
    for (const char c : name.substr(0, name.size() - 4)) {
      digits = digits && c >= '0' && c <= '9';
      id = id * 10 + static_cast<uint64_t>(c - '0');
    }
    if (digits && id < UINT32_MAX && id >= next) next = static_cast<uint32_t>(id) + 1;
  }
  ::closedir(dir);
  return next;
}

fs::path SmsManager::BodyFile(uint32_t id) const {
  const fs::path folder = Folder();
  return folder.empty() ? fs::path() : folder / BodyFileName(id);
}

bool SmsManager::Load() {
  records_.clear();
  byId_.clear();
  loaded_ = false;
  nextId_ = 0;
  index_ = IndexFile();
  const fs::path path = IndexPath();
  if (path.empty()) return false;
  std::string bytes;
  struct stat opened {};
  const ReadResult read = ReadWholeFile(path, bytes, kMaxIndexBytes, &opened);
  if (read == ReadResult::Failed) {
    Recount();
    return false;
  }
  if (read == ReadResult::TooLarge) {
    // Larger than any index the store writes: not read, and kept as it is when the index is first
    // written again. No new message takes the id of a body file that is there.
    platform::paths::ReportDamagedFile(path, {"ShortMsg", 0});
    nextId_ = NextIdAboveBodies();
  }
  if (read == ReadResult::Read) {
    SmsIndex index = ParseSmsIndex(bytes);
    // What could not be read stays in the original, which is kept before the index is rewritten.
    if (index.damaged)
      platform::paths::ReportDamagedFile(path, {"ShortMsg", static_cast<int64_t>(index.records.size())});
    nextId_ = index.nextId;
    const bool loggedIn = scheduled_ && scheduled_->GetLoginResult() == 0;
    bool repaired = index.appended > 0;
    records_.reserve(index.records.size());
    byId_.reserve(index.records.size());
    for (const SmsInfo& stored : index.records) {
      auto record = std::make_unique<SmsInfo>(stored);
      // A send that was cut off by the end of the program never reached the gateway as far as
      // anyone knows: it is shown as failed, never as sent.
      if (record->state == kSmsStateSending) record->state = kSmsStateFailed;
      if (record->state == kSmsStateScheduled && loggedIn) record->state = kSmsStateDone;
      repaired |= record->state != stored.state;
      // A damaged next id must not hand out an id that names another message's body.
      if (record->id >= nextId_ && record->id != UINT32_MAX) nextId_ = record->id + 1;
      byId_.try_emplace(record->id, record.get());
      records_.push_back(std::move(record));
    }
    // A file the store reads as it is may take the next changes alone; any other is written whole.
    if (!index.damaged && !repaired) {
      index_.known = true;
      index_.nextId = index.nextId;
      index_.count = records_.size();
      index_.identity = platform::paths::IdentityOf(opened);
    }
  }
  loaded_ = true;
  Recount();
  return true;
}

bool SmsManager::Save() {
  if (!loaded_) return false;
  // No index the store could not read again: the save fails as on a full disk.
  if (records_.size() > capacity_) {
    ForgetIndex();
    if (store_) store_->ReportSave(kSaveName, false);
    return false;
  }
  std::vector<SmsInfo> records;
  records.reserve(records_.size());
  for (const auto& record : records_) records.push_back(*record);
  // Records changed in place by their holders are counted here at the latest.
  Recount();
  std::string bytes = FormatSmsIndex(nextId_, records);
  const fs::path path = IndexPath();
  // An unchanged store is not written again: what the file holds is compared, not remembered, so
  // that the store keeps no copy of it.
  if (!path.empty() && platform::paths::FileHoldsBytes(path, bytes)) {
    RememberIndex();
    // What the file holds is what a failed save meant to write: that failure is over.
    if (store_) store_->ReportSave(kSaveName, true);
    return true;
  }
  const bool saved = !path.empty() && WriteWhole(path, bytes);
  if (saved)
    RememberIndex();
  else
    ForgetIndex();
  if (store_) store_->ReportSave(kSaveName, saved);
  return saved;
}

bool SmsManager::SaveChanges() {
  if (!loaded_) return false;
  // A writer set in place of the file system's replaces files whole.
  if (writer_ || !index_.known) return Save();
  if (!WriteChanges()) {
    ForgetIndex();
    return Save();
  }
  if (store_) store_->ReportSave(kSaveName, true);
  return true;
}

// The index is the header and the records in the store's order. New messages go to the end, so a
// save after them writes their records past the last one the file holds, flushes them, and only
// then the header that counts them: a crash between the two leaves records past the count, which
// the next start takes as an append it did not finish (ParseSmsIndex). Read marks and the trash
// flag are written over their records in place.
bool SmsManager::WriteChanges() {
  if (index_.count > records_.size() || records_.size() > capacity_) return false;
  if (index_.count == records_.size() && index_.nextId == nextId_ && index_.changed.empty()) return true;
  fs::path target;
  const fs::path path = IndexPath();
  if (path.empty() || !platform::paths::ResolveWriteTarget(path, target)) return false;
  const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  // Only the file the store knows: one replaced or changed behind its back is written whole.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || platform::paths::IdentityOf(st) != index_.identity) {
    ::close(fd);
    return false;
  }
  const auto put = [fd](const void* data, size_t size, off_t at) {
    return platform::paths::TransferAll(
        [fd, &at](const void* next, size_t left) {
          const ssize_t n = ::pwrite(fd, next, left, at);
          if (n > 0) at += n;
          return n;
        },
        data, size);
  };
  const off_t end = static_cast<off_t>(8 + index_.count * sizeof(SmsInfo));
  bool ok = true;
  if (!index_.changed.empty())
    for (size_t i = 0; i < index_.count && ok; ++i)
      if (index_.changed.count(records_[i]->id))
        ok = put(records_[i].get(), sizeof(SmsInfo), static_cast<off_t>(8 + i * sizeof(SmsInfo)));
  std::vector<SmsInfo> added;
  added.reserve(records_.size() - index_.count);
  for (size_t i = index_.count; i < records_.size(); ++i) added.push_back(*records_[i]);
  if (ok && !added.empty()) ok = put(added.data(), added.size() * sizeof(SmsInfo), end);
  if (ok) ok = ::fdatasync(fd) == 0;
  if (!ok) {
    // The records past the count go again; the file stays as the store last knew it.
    if (::ftruncate(fd, end) != 0) ForgetIndex();
    ::close(fd);
    return false;
  }
  const std::string header = FormatSmsIndexHeader(static_cast<uint32_t>(records_.size()), nextId_);
  ok = put(header.data(), header.size(), 0) && ::fdatasync(fd) == 0 && ::fstat(fd, &st) == 0;
  ::close(fd);
  if (!ok) return false;
  index_.count = records_.size();
  index_.nextId = nextId_;
  index_.identity = platform::paths::IdentityOf(st);
  index_.changed.clear();
  return true;
}

void SmsManager::ForgetIndex() {
  index_.known = false;
  index_.changed.clear();
}

void SmsManager::RememberIndex() {
  index_.changed.clear();
  const std::optional<platform::paths::FileIdentity> identity = platform::paths::FileIdentityOf(IndexPath());
  index_.known = identity.has_value();
  if (!identity) return;
  index_.identity = *identity;
  index_.nextId = nextId_;
  index_.count = records_.size();
}

void SmsManager::CountChange(const SmsInfo& record, int delta) {
  if (IsUnread(record)) unread_ = delta > 0 ? unread_ + 1 : unread_ - 1;
}

void SmsManager::Recount() {
  unread_ = static_cast<size_t>(
      std::count_if(records_.begin(), records_.end(), [](const auto& record) { return IsUnread(*record); }));
  NotifyUnread();
}

void SmsManager::NotifyUnread() {
  if (unread_ == unreadTold_) return;
  unreadTold_ = unread_;
  UnreadCountChanged(unread_);
}

template <typename Apply>
void SmsManager::ChangeRecord(SmsInfo* record, Apply apply) {
  const bool stored = FindById(record->id) == record;
  if (stored) CountChange(*record, -1);
  apply(*record);
  if (!stored) return;
  CountChange(*record, +1);
  index_.changed.insert(record->id);
  NotifyUnread();
}

void SmsManager::SetState(SmsInfo* record, int32_t state) {
  if (record && record->state != state) ChangeRecord(record, [state](SmsInfo& r) { r.state = state; });
}

void SmsManager::SetTrash(SmsInfo* record, bool inTrash) {
  const uint8_t trash = inTrash ? 1 : 0;
  if (record && record->trash != trash) ChangeRecord(record, [trash](SmsInfo& r) { r.trash = trash; });
}

SmsInfo* SmsManager::AddOrUpdate(uint32_t kind, const std::wstring& sender, const std::wstring& receivers,
                                 const std::wstring& text, SmsInfo* record, const char* time14) {
  if (text.empty() && kind != kSmsDraft) return nullptr;
  std::unique_ptr<SmsInfo> owned;
  if (record) {
    // The record moves to the end of the store's order: the index is written whole.
    ForgetIndex();
    const auto found = std::find_if(records_.begin(), records_.end(), [&](const auto& r) { return r.get() == record; });
    if (found != records_.end()) {
      owned = std::move(*found);
      CountChange(*owned, -1);
      records_.erase(found);
    } else {
      owned = std::make_unique<SmsInfo>(*record);
    }
  } else {
    owned = std::make_unique<SmsInfo>();
    owned->id = nextId_++;
  }
  switch (kind) {
    case kSmsIncoming:
      owned->kind = kind;
      owned->state = kSmsStateUnread;
      break;
    case kSmsScheduled:
      owned->kind = kSmsOutgoing;
      owned->state = kSmsStateScheduled;
      break;
    case kSmsOutgoing:
      owned->kind = kind;
      owned->state = kSmsStateSending;
      break;
    default:
      owned->kind = kind;
      break;
  }
  const uint32_t id = owned->id;
  // A record brought in under its own id (a scheduled message's local id) keeps later new
  // messages from taking that id, which would replace it and its body.
  if (id != UINT32_MAX && id >= nextId_) nextId_ = id + 1;
  if (!SetTimeFromDigits(owned->time, time14)) owned->time.SetNow();
  // The body first, so that an index entry never names a body that is not there yet. A body that
  // cannot be written leaves the message in memory (a message being sent still goes out), and the
  // failure is said.
  const bool written = WriteBody(owned.get(), sender, receivers, text);
  SmsInfo* added = Append(std::move(owned));
  SaveChanges();
  if (!written) ReportBodyFailure();
  NotifyUnread();
  return added;
}

size_t SmsManager::AddReceived(const std::vector<Received>& messages) {
  const fs::path folder = Folder();
  std::optional<platform::paths::FileBatchReplacer> batch;
  if (!writer_ && !folder.empty()) batch.emplace(folder);
  std::vector<uint32_t> ids(messages.size(), 0);
  // The messages before `written` have their body written or staged, or need none.
  size_t written = 0;
  for (; written < messages.size(); ++written) {
    const Received& message = messages[written];
    if (message.text.empty()) continue;
    // A full store takes no more: the messages wait where they are.
    if (folder.empty() || nextId_ == UINT32_MAX || records_.size() + written >= capacity_) break;
    // An id whose body could not be written is not tried again: something may be in its way.
    SmsInfo named{};
    named.id = nextId_++;
    const std::string bytes = FormatSmsBody(SmsBody{message.sender, message.receivers, message.text});
    if (batch ? !batch->Stage(BodyFileName(named.id), bytes, false) : !WriteBodyBytes(&named, bytes)) break;
    ids[written] = named.id;
  }
  size_t done = written;
  if (batch) {
    // Dealt with are the messages up to the first whose body did not reach its name.
    const std::vector<std::string> replaced = batch->Commit();
    size_t next = 0;
    for (size_t i = 0; i < written; ++i) {
      if (messages[i].text.empty()) continue;
      if (next < replaced.size() && replaced[next] == BodyFileName(ids[i])) {
        ++next;
        continue;
      }
      done = i;
      break;
    }
  }
  bool added = false;
  for (size_t i = 0; i < done; ++i) {
    if (messages[i].text.empty()) continue;
    auto record = std::make_unique<SmsInfo>();
    record->kind = kSmsIncoming;
    record->state = kSmsStateUnread;
    record->id = ids[i];
    if (!SetTimeFromDigits(record->time, messages[i].time14.c_str())) record->time.SetNow();
    Append(std::move(record));
    added = true;
  }
  if (added) SaveChanges();
  if (done < messages.size()) ReportBodyFailure();
  NotifyUnread();
  return done;
}

SmsInfo* SmsManager::Append(std::unique_ptr<SmsInfo> record) {
  const uint32_t id = record->id;
  if (byId_.count(id)) {
    ForgetIndex();
    std::erase_if(records_, [&](const auto& r) {
      if (r->id != id) return false;
      CountChange(*r, -1);
      return true;
    });
  }
  CountChange(*record, +1);
  SmsInfo* added = record.get();
  records_.push_back(std::move(record));
  byId_[id] = added;
  return added;
}

void SmsManager::ReportBodyFailure() {
  if (store_) store_->ReportSave(kSaveName, false);
}

bool SmsManager::Delete(const SmsInfo* record) {
  if (!record) return false;
  const uint32_t id = record->id;
  const auto found = std::find_if(records_.begin(), records_.end(), [&](const auto& r) { return r->id == id; });
  if (found == records_.end()) return false;
  const fs::path body = BodyFile(id);
  std::error_code error;
  if (!body.empty()) fs::remove(body, error);
  CountChange(**found, -1);
  records_.erase(found);
  ForgetIndex();
  // A damaged index may have held the id twice.
  byId_.erase(id);
  for (const auto& other : records_)
    if (other->id == id) {
      byId_.emplace(id, other.get());
      break;
    }
  NotifyUnread();
  return true;
}

bool SmsManager::ReadBody(const SmsInfo* record, std::wstring& sender, std::wstring& receivers,
                          std::wstring& text) const {
  if (!record) return false;
  if (record->IsScheduled()) {
    receivers.clear();
    text.clear();
    if (scheduled_) scheduled_->GetScheduleSmsText(record->id, receivers, text);
    sender = receivers;
    return !text.empty();
  }
  sender.clear();
  receivers.clear();
  text.clear();
  const fs::path path = BodyFile(record->id);
  std::string bytes;
  if (path.empty() || ReadWholeFile(path, bytes, kMaxBodyBytes) != ReadResult::Read) return false;
  SmsBody body = ParseSmsBody(bytes);
  sender = std::move(body.sender);
  receivers = std::move(body.receivers);
  text = std::move(body.text);
  return true;
}

bool SmsManager::WriteBody(const SmsInfo* record, const std::wstring& sender, const std::wstring& receivers,
                           const std::wstring& text) {
  return WriteBodyBytes(record, FormatSmsBody(SmsBody{sender, receivers, text}));
}

bool SmsManager::WriteBodyBytes(const SmsInfo* record, std::string_view bytes) {
  // No body the store could not read again.
  if (!record || bytes.size() > kMaxBodyBytes) return false;
  const fs::path path = BodyFile(record->id);
  if (path.empty()) return false;
  struct stat before {};
  const bool existed = ::stat(path.c_str(), &before) == 0 && S_ISREG(before.st_mode);
  if (!WriteWhole(path, bytes)) return false;
  if (existed) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  return true;
}

void SmsManager::ReadBodyFiles(const std::vector<const SmsInfo*>& records, const BodyFileVisitor& each) const {
  std::vector<const SmsInfo*> present;
  std::vector<uint32_t> ids;
  for (const SmsInfo* record : records) {
    if (!record) continue;
    present.push_back(record);
    ids.push_back(record->id);
  }
  ReadBodyFilesIn(Folder(), ids, [&](size_t at, std::string& bytes, const platform::paths::FileIdentity& identity) {
    each(present[at], bytes, identity);
  });
}

void SmsManager::ReadBodyFilesIn(const fs::path& folder, const std::vector<uint32_t>& ids, const BodyBytesVisitor& each,
                                 const std::atomic<bool>* stop) {
  const int dir = folder.empty() ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  // The files of a stretch of ids are read at once (InPieces), then given in order on this thread.
  constexpr size_t kStretch = 32768;
  struct Body {
    bool read = false;
    std::string bytes;
    struct stat st {};
  };
  std::vector<Body> stretch(std::min(kStretch, ids.size()));
  for (size_t start = 0; start < ids.size() && !(stop && *stop); start += kStretch) {
    const size_t count = std::min(kStretch, ids.size() - start);
    InPieces(count, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) {
        char name[16];
        stretch[i].read = FormatBodyFileName(ids[start + i], name) &&
                          ReadWholeFile(name, stretch[i].bytes, kMaxBodyBytes, &stretch[i].st, dir) == ReadResult::Read;
      }
    });
    for (size_t i = 0; i < count; ++i)
      if (stretch[i].read) each(start + i, stretch[i].bytes, platform::paths::IdentityOf(stretch[i].st));
  }
  ::close(dir);
}

std::vector<std::optional<platform::paths::FileIdentity>> SmsManager::BodyIdentities(
    const std::vector<const SmsInfo*>& records) const {
  std::vector<uint32_t> ids;
  for (const SmsInfo* record : records)
    if (record) ids.push_back(record->id);
  const auto found = BodyIdentitiesIn(Folder(), ids);
  std::vector<std::optional<platform::paths::FileIdentity>> identities(records.size());
  for (size_t i = 0, next = 0; i < records.size(); ++i)
    if (records[i]) identities[i] = found[next++];
  return identities;
}

std::vector<std::optional<platform::paths::FileIdentity>> SmsManager::BodyIdentitiesIn(
    const fs::path& folder, const std::vector<uint32_t>& ids) {
  std::vector<std::optional<platform::paths::FileIdentity>> identities(ids.size());
  const int dir = folder.empty() ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return identities;
  // Each piece fills its own slots; nothing else is shared.
  InPieces(ids.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      char name[16];
      struct stat st {};
      if (FormatBodyFileName(ids[i], name) && ::fstatat(dir, name, &st, 0) == 0 && S_ISREG(st.st_mode))
        identities[i] = platform::paths::IdentityOf(st);
    }
  });
  ::close(dir);
  return identities;
}

std::vector<uint32_t> SmsManager::ReplaceBodies(const std::vector<std::pair<const SmsInfo*, std::string>>& bodies) {
  std::vector<uint32_t> replaced;
  const fs::path folder = Folder();
  if (folder.empty()) return replaced;
  // A writer set in place of the file system's writes file by file.
  std::optional<platform::paths::FileBatchReplacer> batch;
  if (!writer_) batch.emplace(folder);
  std::map<std::string, uint32_t> staged;
  for (const auto& [record, bytes] : bodies) {
    if (!record) continue;
    const std::string name = BodyFileName(record->id);
    if (batch && batch->Stage(name, bytes, true)) {
      staged.emplace(name, record->id);
    } else if (WriteBodyBytes(record, bytes)) {
      replaced.push_back(record->id);
    }
  }
  if (batch)
    for (const std::string& name : batch->Commit()) replaced.push_back(staged.at(name));
  return replaced;
}

fs::path SmsManager::RecipientNameStampPath() const {
  const fs::path folder = Folder();
  return folder.empty() ? fs::path() : folder / "RecipientNames.stamp";
}

size_t SmsManager::ListFolder(int key, std::vector<SmsInfo*>& list) const {
  list.clear();
  for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
    SmsInfo* record = it->get();
    if (key == kSmsFolderTrash ? record->trash != 0
                               : (record->trash == 0 && key >= 0 && record->kind == static_cast<uint32_t>(key)))
      list.push_back(record);
  }
  return list.size();
}

size_t SmsManager::Search(int kindFilter, int firstDay, int lastDay, std::vector<SmsInfo*>& list, int field,
                          const std::wstring& keyword) const {
  const SmsTextMatch match = matcherFactory_ ? matcherFactory_(keyword) : SmsTextMatch();
  list.clear();
  for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
    SmsInfo* record = it->get();
    const int day = DayNumberSince2000(record->time.year, record->time.month, record->time.day);
    if (day < firstDay || day > lastDay) continue;
    const bool kindPasses = kindFilter == -1 || (kindFilter >= 0 && record->kind == static_cast<uint32_t>(kindFilter)) ||
                            (kindFilter == kSmsFolderTrash && record->trash != 0);
    if (!kindPasses) continue;
    std::wstring sender, receivers, text;
    ReadBody(record, sender, receivers, text);
    if (!match) continue;
    if ((field == 0 || field == 1) && match(sender + receivers)) {
      list.push_back(record);
    } else if ((field == 0 || field == 2) && match(text)) {
      list.push_back(record);
    }
  }
  return list.size();
}

std::wstring SmsManager::BodyPath(const SmsInfo* record) const {
  if (!record) return {};
  return platform::codepage::WidePath(BodyFile(record->id));
}

SmsInfo* SmsManager::FindById(uint32_t id) const {
  const auto found = byId_.find(id);
  return found == byId_.end() ? nullptr : found->second;
}

std::vector<SmsInfo*> SmsManager::Records() const {
  std::vector<SmsInfo*> records;
  for (const auto& record : records_) records.push_back(record.get());
  return records;
}

void SmsManager::ConnectSavingAll(DataStore& store) {
  store_ = &store;
  saveConnection_ = store.SavingAll.connect([this] { Save(); });
}

SmsManager& GetSmsManager() {
  static SmsManager* manager = [] {
    static SmsManager instance;
    instance.SetMatcherFactory(MakeKeywordMatch);
    instance.ConnectSavingAll(DataStore::Instance());
    return &instance;
  }();
  return *manager;
}

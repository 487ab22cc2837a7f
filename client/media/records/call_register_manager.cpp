/*
 * Keeps the call log in memory, reads and writes its file, and stores one text note per call. A
 * load goes through the data store to OnStoreRequest, which appends the file's entries, gives ids
 * to those without one and normalises their numbers; a save writes header and entries back as raw
 * bytes. Normalising is skipped when a stamp file shows that these exact file bytes were already
 * normalised under the current rules, so reader and writer must digest the same bytes in the same
 * order. Deleting only marks an entry, and the next load drops it. Additions, removals and other
 * changes are announced through the shared events.
 */
#include "media/records/call_register_manager.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>

#include "app/common_helpers.h"
#include "app/datetime.h"
#include "media/number_rules_digest.h"
#include "media/records/call_log_cards.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/file_io.h"
#include "platform/paths/safe_write.h"

namespace cp = platform::codepage;

namespace {

CallLogFileWriter g_fileSystemWriter;
CallLogFileWriter* g_writer = nullptr;

CallLogFileWriter& Writer() { return g_writer ? *g_writer : g_fileSystemWriter; }

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// Empty when the data folder is not known (its path too long for a PathBuffer).
PathBuffer NoteFolder() {
  const PathBuffer data = DataDirectory();
  return data.IsEmpty() ? data : data.Join(CallRegisterManager::kNoteFolder);
}

}  // namespace

// Null means no wrapping: WriteFile then writes straight to the stream it was given.
std::unique_ptr<std::ostream> CallLogFileWriter::Wrap(std::ostream&) { return nullptr; }

bool CallLogFileWriter::Replace(const std::filesystem::path& path, std::string_view bytes) {
  return platform::paths::WriteFileAtomically(path, bytes);
}

// The writer is not owned and must outlive its use here; null brings back the plain file-system
// writer.
CallLogFileWriter* SetCallLogFileWriter(CallLogFileWriter* writer) {
  CallLogFileWriter* previous = g_writer;
  g_writer = writer;
  return previous;
}

bool IsUnknownNumberMarker(std::string_view number) {
  // Older releases stored these words (the first in code page 936) for a call without a number.
  return number == "\xCE\xB4\xD6\xAA\xBA\xC5\xC2\xEB" || number == "Unknown Number";
}

// The digest takes header and entries as they stand in the file, before any field is corrected and
// with deleted entries included. WriteTo digests the same sequence when saving, which is what lets
// a later load recognise the file by its stamp. Entries read before a cut-off have already been
// passed to keep.
CallLogStreamInfo ReadCallLogEntries(std::istream& in, const std::function<void(const CallRegister&)>& keep,
                                     ContentDigest* digest) {
  CallLogStreamInfo info;
  CallLogFileHeader header;
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) {
    info.damaged = in.gcount() > 0;
    return info;
  }
  if (digest) digest->AddBytes(std::string_view(reinterpret_cast<const char*>(&header), sizeof header));
  info.hasHeader = true;
  info.nextId = header.nextId;
  for (uint32_t i = 0; i < header.count; ++i) {
    CallRegister entry;
    if (!in.read(reinterpret_cast<char*>(&entry), sizeof entry)) {
      info.damaged = true;
      return info;
    }
    if (digest) digest->AddBytes(std::string_view(reinterpret_cast<const char*>(&entry), sizeof entry));
    // Counted before deleted entries are skipped, so that the id of a dropped call is not given
    // out again by the numbering after this load.
    info.largestId = std::max(info.largestId, entry.id);
    if (entry.deleted != 0) continue;
    // A NUL in the first byte is enough to make Number() empty; the old bytes behind it are
    // cleared when the number is normalised.
    if (IsUnknownNumberMarker(entry.Number())) entry.number[0] = '\0';
    if (entry.cardId == -1) entry.cardId = 0;
    if (entry.recordingId == -1) entry.recordingId = 0;
    keep(entry);
  }
  // Bytes after the last counted entry mean that count and content disagree; the entries read so
  // far stay valid for the caller.
  info.damaged = in.peek() != std::char_traits<char>::eof();
  return info;
}

CallLogReadResult ReadCallLogStream(std::istream& in) {
  CallLogReadResult result;
  const CallLogStreamInfo info =
      ReadCallLogEntries(in, [&result](const CallRegister& entry) { result.entries.push_back(entry); });
  result.hasHeader = info.hasHeader;
  result.nextId = info.nextId;
  result.largestId = info.largestId;
  result.damaged = info.damaged;
  return result;
}

bool CallLogKeyword::MatchesEntry(const CallRegister& entry, CallRegisterSearchField field) const {
  // The card is looked up by the stored id only, so an entry whose card is gone can still match by
  // its number but not by name or company.
  const CardInfo* card = call_log_cards::FindById(entry.cardId);
  switch (field) {
    case kSearchAll:
      return (card && Match(call_log_cards::NameOf(*card))) || Match(WidenStoredNumber(entry.Number())) ||
             (card && Match(call_log_cards::CompanyOf(*card)));
    case kSearchFullName:
      return card && Match(call_log_cards::NameOf(*card));
    case kSearchPhone:
      return Match(WidenStoredNumber(entry.Number()));
    case kSearchCompany:
      return card && Match(call_log_cards::CompanyOf(*card));
  }
  return false;
}

namespace {

// Numbers the entries without an id (see NumberLoadedEntries); largest is the largest id known.
template <class Iterator>
uint32_t NumberEntries(Iterator first, Iterator last, uint32_t storedNextId, uint32_t largest) {
  // A damaged file may name a next id that entries already have: an id names the note file and
  // the recording of its call, so it must stay unique.
  const auto unnumbered =
      static_cast<uint32_t>(std::count_if(first, last, [](const CallRegister& e) { return e.id == 0; }));
  uint32_t nextId = storedNextId;
  // With stored next id 5 and largest id 9, numbering starts at 10. If the largest id is already
  // the highest value, adding 1 would give 0, so the stored next id is kept.
  if (largest != UINT32_MAX && nextId <= largest) nextId = largest + 1;
  // A next id without room for the entries to number is damaged as well; ids never wrap to 0,
  // which means no entry.
  if (nextId > UINT32_MAX - unnumbered && largest < UINT32_MAX - unnumbered) nextId = largest + 1;
  for (; first != last; ++first) {
    if (first->id != 0) continue;
    // Reached when neither start value leaves enough room and the counter has wrapped; 0 is
    // skipped because it means no entry.
    if (nextId == 0) ++nextId;
    first->id = nextId++;
  }
  return nextId;
}

// What a call-log number stamp is keyed by besides the file's bytes.
constexpr uint64_t kNumberStampVersion = 1;

// The key changes with the program or the number rules, so a stamp made under other rules no
// longer matches and the numbers are normalised afresh.
uint64_t NumberRulesKey() {
  return ContentDigest()
      .AddNumber(kNumberStampVersion)
      .AddNumber(RunningProgramDigest())
      .AddNumber(NumberRulesDigest())
      .Value();
}

uint64_t NumberStampKey(uint64_t rules, uint64_t contentDigest) {
  return ContentDigest().AddNumber(rules).AddNumber(contentDigest).Value();
}

// Normalising the number again leaves it as it is.
bool IsNormalizedNumber(const CallRegister& entry) {
  // Works on a copy, so the check leaves the entry as it is; all 30 bytes are compared, padding
  // included.
  CallRegister again = entry;
  again.NormalizeStoredNumber();
  return std::memcmp(again.number, entry.number, CallRegister::kNumberBytes) == 0;
}

}  // namespace

// Pass the largest id already held in memory as largestHeld, so that new ids stay clear of those
// entries as well as of the ones just read.
uint32_t NumberLoadedEntries(CallLogReadResult& read, uint32_t largestHeld) {
  return NumberEntries(read.entries.begin(), read.entries.end(), read.nextId, std::max(largestHeld, read.largestId));
}

// Bytes that begin with the UTF-8 mark are UTF-8, others ANSI. The first two lines fill their own
// fields and the rest is joined again: "a\r\nb\r\nc\r\nd" gives line1 "a", line2 "b" and summary
// "c\r\nd".
CallNote ParseCallNote(std::string_view bytes) {
  std::wstring text;
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark)
    text = cp::ToWide(bytes.substr(kUtf8Mark.size()), cp::kUtf8);
  else
    text = cp::ToWide(bytes, cp::kAnsi);

  // A last line end gives an empty last line, so that a note read and written again comes out
  // the same.
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(L'\n', start);
    std::wstring line = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // Only a CR directly before a line feed belongs to the line end; a CR at the end of a last
    // line without one is text and stays.
    if (end != std::wstring::npos && !line.empty() && line.back() == L'\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  CallNote note;
  note.line1 = lines[0];
  if (lines.size() > 1) note.line2 = lines[1];
  for (size_t i = 2; i < lines.size(); ++i) {
    // The separator goes between summary lines only, so the summary does not begin with a line end
    // that was not in the note.
    if (i > 2) note.summary += L"\r\n";
    note.summary += lines[i];
  }
  return note;
}

std::string FormatCallNote(const CallNote& note) {
  std::wstring text = note.line1 + L"\n" + note.line2 + L"\n" + note.summary;
  // Once: a summary that already has "\r\n" keeps it as it is.
  ToCrLf(text);
  std::string ansi = cp::ToNarrow(text, cp::kAnsi);
  // ANSI text that happens to begin with the bytes of the mark would be read back as UTF-8.
  if (cp::ToWide(ansi, cp::kAnsi) == text && ansi.compare(0, kUtf8Mark.size(), kUtf8Mark) != 0) return ansi;
  return std::string(kUtf8Mark) + cp::ToNarrow(text, cp::kUtf8);
}

CallRegisterManager& CallRegisterManager::Instance() {
  // The store and the events are made first, so that they outlive the manager.
  static CallRegisterManager manager(GetCallRegisterEvents(), DataStore::Instance());
  return manager;
}

void CallRegisterManager::RegisterSection() { Instance().RegisterWithStore(); }

namespace {
bool IsMissed(const CallRegister& entry) { return entry.type == kCallMissed; }
}  // namespace

CallRegisterManager::CallRegisterManager(CallRegisterEvents& events, DataStore& store)
    : RecordStore(events, store, kSectionName, UnseenMissedCount, IsMissed) {
  // The bundle relays nothing itself: the call log does.
  auto relay = [this](const CallRegister* entry) { events_.Changed(entry); };
  connections_.emplace_back(events_.Added.connect(relay));
  connections_.emplace_back(events_.Reserved.connect(relay));
  connections_.emplace_back(events_.Removed.connect(relay));
}

// What is still modified is not written: the program's end sequence saves, while the number rules
// and the file services the save uses are alive.
CallRegisterManager::~CallRegisterManager() = default;

void CallRegisterManager::RegisterWithStore() {
  RegisterStoreSection(kSectionVersion, true, kMaxFileBytes);
  store_.RegisterCarriedItem(CarriedItem(kNoteFolder));
}

bool CallRegisterManager::Load() {
  const PathBuffer folder = NoteFolder();
  if (!folder.IsEmpty() && !folder.Exists()) MakeDirectories(folder);
  return store_.Load(kSectionName);
}

bool CallRegisterManager::Unload() { return store_.Unload(kSectionName); }

CallRegister* CallRegisterManager::AddRecord(const std::wstring& number, CallRegisterType type) {
  CallRegister entry;
  entry.id = nextId_++;
  entry.type = type;
  // The type has to be set before this call, because SetNumber chooses by it which prefixes to
  // strip.
  entry.SetNumber(cp::ToNarrow(number, cp::kAnsi), nullptr);
  entry.time.SetNow();
  entries_.push_back(entry);
  CallRegister* added = &entries_.back();
  events_.Added(added);
  MarkModified();
  return added;
}

void CallRegisterManager::OnRecordUpdated(const CallRegister* entry) { CountUpdated(entry); }

void CallRegisterManager::MarkMissedSeen() { MarkAllSeen(); }

// Walks from the last entry to the first, so a limit keeps the entries added last. Type -1, card
// id 0 and maxCount 0 each switch their filter off; deleted entries are left out.
std::vector<CallRegister*> CallRegisterManager::QueryRecords(int8_t type, int32_t cardId, uint32_t maxCount) {
  std::vector<CallRegister*> found;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (maxCount != 0 && found.size() >= maxCount) break;
    if (it->deleted) continue;
    if (type != -1 && it->type != static_cast<uint8_t>(type)) continue;
    if (cardId != 0 && it->cardId != cardId) continue;
    found.push_back(&*it);
  }
  return found;
}

std::vector<CallRegister*> CallRegisterManager::SearchRecords(int8_t type, int32_t fromDay, int32_t toDay,
                                                              CallRegisterSearchField field,
                                                              const std::wstring& keyword) {
  CallLogKeyword matcher(keyword);
  // Both days 0 means no date filter; with only one of them 0 the range still applies. The range
  // includes both ends, so fromDay 100 and toDay 100 keep just day 100.
  const bool anyDate = fromDay == 0 && toDay == 0;
  std::vector<CallRegister*> found;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    CallRegister& entry = *it;
    if (entry.deleted) continue;
    if (!anyDate) {
      const int day = DayNumberSince2000(entry.time.year, entry.time.month, entry.time.day);
      if (day < fromDay || day > toDay) continue;
    }
    if (type != -1 && entry.type != static_cast<uint8_t>(type)) continue;
    if (!matcher.MatchesEntry(entry, field)) continue;
    found.push_back(&entry);
  }
  return found;
}

CallRegister* CallRegisterManager::FindRecord(uint32_t id) {
  if (id == 0) return nullptr;
  for (CallRegister& entry : entries_) {
    // Ids are unique, so the search ends at the first match even when that entry is deleted.
    if (entry.id == id) return entry.deleted ? nullptr : &entry;
  }
  return nullptr;
}

Recording* CallRegisterManager::GetRecording(int32_t recordingId) const {
  return recordings_ ? recordings_->FindRecording(recordingId) : nullptr;
}

void CallRegisterManager::LinkRecording(CallRegister* entry, Recording* recording) {
  if (!entry || !recording || !recordings_) return;
  // The entry takes whatever id LinkToEntry returns, and the recording side is told the entry's
  // id, so the link is made from both ends in one step.
  entry->recordingId = recordings_->LinkToEntry(*recording, entry->id);
  MarkModified();
}

bool CallRegisterManager::UnlinkRecording(int32_t recordingId) {
  for (CallRegister& entry : entries_) {
    if (entry.recordingId != recordingId) continue;
    entry.recordingId = 0;
    events_.Changed(&entry);
    MarkModified();
    return true;
  }
  return false;
}

bool CallRegisterManager::DeleteRecord(CallRegister* entry, bool deleteRecording) {
  if (!entry) return false;
  // The entry stays in entries_ with its flag set, so the pointer can still be handed to the
  // Removed listeners below. It is also still written by a save; ReadCallLogEntries leaves it out
  // at the next load.
  entry->deleted = 1;
  DeleteNoteFile(entry->id);
  if (entry->recordingId != 0 && deleteRecording && recordings_) {
    if (Recording* recording = recordings_->FindRecording(entry->recordingId)) recordings_->DeleteRecording(recording);
  }
  ForgetUnseen();
  events_.Removed(entry);
  MarkModified();
  return true;
}

// A null result does not mean that nothing was dialled: the number may be filled in while no card
// is found for it. An empty number tells that there was no usable dialled entry.
CardInfo* CallRegisterManager::GetLastDialedNumber(std::wstring& number) const {
  number.clear();
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->type != kCallDialed || it->deleted || it->Number().empty()) continue;
    number = WidenStoredNumber(it->Number());
    return call_log_cards::FindById(it->cardId);
  }
  return nullptr;
}

uint32_t CallRegisterManager::AssignCardToNumber(const std::string& number, int32_t cardId) {
  uint32_t changed = 0;
  for (CallRegister& entry : entries_) {
    const std::string_view stored = entry.Number();
    // Lengths are compared first because a 30-byte number has no NUL of its own; strncasecmp then
    // stays inside the field and ignores case.
    if (stored.size() != number.size() || strncasecmp(stored.data(), number.data(), stored.size()) != 0) continue;
    entry.cardId = cardId;
    ++changed;
  }
  if (changed != 0) {
    // One event with null stands for the whole batch, so listeners must accept a null entry here.
    events_.Changed(nullptr);
    MarkModified();
  }
  return changed;
}

PathBuffer CallRegisterManager::GetNoteFilePath(uint32_t id) {
  wchar_t name[32];
  // Six digits are a minimum width: id 42 gives 000042.txt and id 1234567 gives 1234567.txt. An
  // unknown data folder gives an empty path, which callers must test.
  std::swprintf(name, std::size(name), L"%06u.txt", id);
  const PathBuffer folder = NoteFolder();
  return folder.IsEmpty() ? folder : folder.Join(name);
}

bool CallRegisterManager::ReadNote(uint32_t id, std::wstring& line1, std::wstring& line2, std::wstring& summary) const {
  const PathBuffer path = GetNoteFilePath(id);
  // A folder or an unreadable file in the note's place is no note.
  std::string bytes;
  // On failure the three output strings keep what they held before the call.
  if (!platform::paths::ReadRegularFile(path.Native(), kMaxNoteBytes, bytes)) return false;
  CallNote note = ParseCallNote(bytes);
  line1 = std::move(note.line1);
  line2 = std::move(note.line2);
  summary = std::move(note.summary);
  return true;
}

bool CallRegisterManager::WriteNote(uint32_t id, const std::wstring& line1, const std::wstring& line2,
                                    const std::wstring& summary) {
  const PathBuffer path = GetNoteFilePath(id);
  if (path.IsEmpty()) return false;
  const std::string bytes = FormatCallNote(CallNote{line1, line2, summary});
  if (bytes.size() > kMaxNoteBytes) return false;  // never a note that could not be read again
  const PathBuffer folder = path.Parent();
  if (!folder.Exists()) MakeDirectories(folder);
  return Writer().Replace(path.Native(), bytes);
}

// A note that does not exist also gives false, so the result tells whether a file was removed and
// not whether the call had an error.
bool CallRegisterManager::DeleteNoteFile(uint32_t id) {
  const PathBuffer path = GetNoteFilePath(id);
  return !path.IsEmpty() && ::unlink(path.Native().c_str()) == 0;
}

bool CallRegisterManager::OnStoreRequest(DataStoreRequest& request) {
  const bool knownVersion = request.version == 100 || request.version == 150;
  switch (request.operation) {
    case OpBaseName:
      // The answer travels in request.baseName; the return value is false for this operation
      // either way.
      if (request.version == 100) request.baseName = kOldBaseName;
      return false;
    case OpLoad:
      if (!knownVersion) return false;
      // No file is an empty log, but nothing was loaded: when the store migrates an older file,
      // the absent current file must not win over it, or the old call log would be deleted.
      if (!request.path.Exists()) return false;
      {
        const size_t before = entries_.size();
        ReadFile(request.path, &request.damaged, std::min(request.maxBytes, kMaxFileBytes));
        // The load appends to what is already held, so the count is the growth: 3 entries before
        // and 10 after give 7 records read.
        request.recordsRead = static_cast<int64_t>(entries_.size() - before);
      }
      events_.Loaded();
      return true;
    case OpSave:
      return knownVersion && request.output && WriteFile(*request.output);
    case OpVerify:
      // A migrated log's old file goes only once the new file holds exactly what was converted.
      return FileHoldsTheLog(request.path);
    case OpDrop:
      Clear();
      events_.Cleared();
      return true;
    default:
      return false;
  }
}

void CallRegisterManager::ReadFile(const PathBuffer& path, bool* damaged, uint64_t maxBytes) {
  const size_t before = entries_.size();
  ContentDigest content;
  bool read = false;
  platform::paths::InputFile in(path.Native(), {.maxBytes = maxBytes});
  // Larger than any log the program writes: not read at all, and kept as it is when replaced.
  if (in.Error() == EFBIG && damaged) *damaged = true;
  if (in.is_open()) {
    const CallLogStreamInfo info = ReadCallLogEntries(
        in, [this](const CallRegister& entry) { entries_.push_back(entry); }, &content);
    if (damaged) *damaged = info.damaged;
    if (info.hasHeader) {
      uint32_t largest = info.largestId;
      // Entries already in memory count towards the largest id too, or the file's unnumbered
      // entries could be given ids that are in use.
      for (size_t i = 0; i < before; ++i) largest = std::max(largest, entries_[i].id);
      nextId_ =
          NumberEntries(entries_.begin() + static_cast<std::ptrdiff_t>(before), entries_.end(), info.nextId, largest);
      read = true;
    }
  }
  // NormalizeLoadedNumbers handles only entries from this index on, so those held before the load
  // are normalised here.
  for (size_t i = 0; i < before; ++i) entries_[i].NormalizeStoredNumber();
  NormalizeLoadedNumbers(before, read, content.Value());
}

std::filesystem::path CallRegisterManager::NumberStampPath() {
  const PathBuffer data = DataDirectory();
  return data.IsEmpty() ? std::filesystem::path() : std::filesystem::path(data.Native()) / "CallRegister.stamp";
}

// Normalises the entries from first to the end unless the stamp proves it needless, and records
// what a later save may take as checked. The content digest must be that of the file just read.
void CallRegisterManager::NormalizeLoadedNumbers(size_t first, bool read, uint64_t contentDigest) {
  const uint64_t rules = NumberRulesKey();
  const uint64_t key = NumberStampKey(rules, contentDigest);
  const std::filesystem::path stampPath = NumberStampPath();
  std::optional<StampFile> stamp;
  // A stamp speaks for one whole file, so it counts only when a file was read and no entries were
  // held before it.
  if (read && first == 0 && !stampPath.empty()) stamp = ReadStampFile(stampPath);
  // The file holds exactly the numbers a save stamped as normalised under these rules.
  const bool stamped = stamp && stamp->key == key;
  bool unchanged = true, normalized = true;
  if (!stamped) {
    // Once per distinct number: each entry whose number an earlier entry has takes that entry's
    // result. The earlier entry is found through a table of entry indexes by the number's digest.
    const size_t count = entries_.size() - first;
    // A power of two lets the mask slots - 1 replace a division, and at least twice the count
    // leaves free slots, so every probe ends. For 100 entries the size grows from 16 to 256.
    size_t slots = 16;
    while (slots < 2 * count) slots *= 2;
    constexpr uint32_t kEmpty = UINT32_MAX;
    std::vector<uint32_t> table(slots, kEmpty);
    std::vector<uint32_t> earlier(count);
    for (size_t k = 0; k < count; ++k) {
      const char* number = entries_[first + k].number;
      size_t slot =
          ContentDigest().AddBytes(std::string_view(number, CallRegister::kNumberBytes)).Value() & (slots - 1);
      // Moves on to the next slot until it meets a free one or the same 30 bytes; comparing the
      // bytes keeps two numbers apart even if their digests are equal.
      while (table[slot] != kEmpty &&
             std::memcmp(entries_[first + table[slot]].number, number, CallRegister::kNumberBytes) != 0)
        slot = (slot + 1) & (slots - 1);
      if (table[slot] == kEmpty) table[slot] = static_cast<uint32_t>(k);
      earlier[k] = table[slot];
    }
    table = {};
    for (size_t k = 0; k < count; ++k) {
      CallRegister& entry = entries_[first + k];
      // An index that points to itself is the first entry with that number. Others copy from a
      // smaller index, which this loop has already normalised. The table had to be complete before
      // this loop, since it compares the original bytes.
      if (earlier[k] != k) {
        std::memcpy(entry.number, entries_[first + earlier[k]].number, CallRegister::kNumberBytes);
        continue;
      }
      char before[CallRegister::kNumberBytes];
      std::memcpy(before, entry.number, sizeof before);
      entry.NormalizeStoredNumber();
      // A number that came out as it went in is plainly stable, so only changed numbers need the
      // second pass in IsNormalizedNumber.
      if (std::memcmp(before, entry.number, sizeof before) == 0) continue;
      unchanged = false;
      if (normalized && !IsNormalizedNumber(entry)) normalized = false;
    }
  }
  // If normalising a result again would alter it, saves write no stamp, since skipping the step at
  // the next load would then give other numbers. verifiedEnd_ marks how many leading entries are
  // known to be normalised.
  stampable_ = first == 0 && normalized;
  verifiedEnd_ = stampable_ ? entries_.size() : 0;
  verifiedRules_ = rules;
  verifiedNumbers_ = NumbersDigest(verifiedEnd_);
  // A file whose numbers were all normalised already: no later load needs to do it again.
  if (read && first == 0 && !stamped && unchanged && !stampPath.empty()) WriteStampFile(stampPath, StampFile{key, {}});
}

uint64_t CallRegisterManager::NumbersDigest(size_t end) const {
  // The number field with the two reserved bytes that end it: whole words, the digest's fast way.
  static_assert(offsetof(CallRegister, reserved54) == offsetof(CallRegister, number) + CallRegister::kNumberBytes);
  constexpr size_t kBytes = CallRegister::kNumberBytes + sizeof CallRegister::reserved54;
  ContentDigest digest;
  for (size_t i = 0; i < end && i < entries_.size(); ++i)
    digest.AddBytes(
        std::string_view(reinterpret_cast<const char*>(&entries_[i]) + offsetof(CallRegister, number), kBytes));
  return digest.Value();
}

// Decides after a save whether the written file may be stamped. Entries up to verifiedEnd_ are
// checked by one digest over their numbers, later ones singly, so a save after one new call
// normalises just that call's number again.
void CallRegisterManager::StampWrittenNumbers(uint64_t contentDigest) {
  if (!stampable_) return;
  const uint64_t rules = NumberRulesKey();
  // A changed rule set, a shorter list or an altered number among the checked entries ends the
  // attempt; without a matching stamp the next load simply normalises again.
  if (verifiedEnd_ > entries_.size() ||
      (verifiedEnd_ != 0 && (rules != verifiedRules_ || NumbersDigest(verifiedEnd_) != verifiedNumbers_)))
    return;
  for (size_t i = verifiedEnd_; i < entries_.size(); ++i)
    if (!IsNormalizedNumber(entries_[i])) return;
  verifiedEnd_ = entries_.size();
  verifiedRules_ = rules;
  verifiedNumbers_ = NumbersDigest(verifiedEnd_);
  const std::filesystem::path stampPath = NumberStampPath();
  if (stampPath.empty()) return;
  const uint64_t key = NumberStampKey(rules, contentDigest);
  const std::optional<StampFile> stamp = ReadStampFile(stampPath);
  // An equal stamp is left alone, which saves a file write when the log was saved without a
  // change.
  if (!stamp || stamp->key != key) WriteStampFile(stampPath, StampFile{key, {}});
}

// Deleted entries are written and counted as well, so the header's count matches the records that
// follow, as ReadCallLogEntries expects.
void CallRegisterManager::WriteTo(std::ostream& out, ContentDigest* digest) const {
  CallLogFileHeader header;
  header.count = static_cast<uint32_t>(entries_.size());
  header.nextId = nextId_;
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  if (digest) digest->AddBytes(std::string_view(reinterpret_cast<const char*>(&header), sizeof header));
  for (const CallRegister& entry : entries_) {
    out.write(reinterpret_cast<const char*>(&entry), sizeof entry);
    if (digest) digest->AddBytes(std::string_view(reinterpret_cast<const char*>(&entry), sizeof entry));
  }
}

bool CallRegisterManager::FileHoldsTheLog(const PathBuffer& path) const {
  std::ostringstream expected(std::ios::binary);
  WriteTo(expected);
  return FileHoldsBytes(path, expected.str());
}

bool CallRegisterManager::WriteFile(std::ostream& file) {
  const std::unique_ptr<std::ostream> wrapped = Writer().Wrap(file);
  std::ostream& out = wrapped ? *wrapped : file;
  ContentDigest written;
  WriteTo(out, &written);
  // The wrapping stream is flushed first so that its bytes reach the file before the file itself
  // is flushed. A stamp follows only a successful write.
  const bool ok = out.flush() && file.flush();
  if (ok) StampWrittenNumbers(written.Value());
  return ok;
}

void CallRegisterManager::KeepNextIdAbove(uint32_t id) {
  // For the highest id, adding 1 would wrap to 0, which means no entry, so the counter is left as
  // it is.
  if (id != UINT32_MAX && nextId_ <= id) nextId_ = id + 1;
}

// The next id is kept, so calls added after a drop do not take ids given out before. An empty list
// is stampable with nothing checked yet; a later save then tests each entry.
void CallRegisterManager::Clear() {
  entries_.clear();
  ++drops_;
  stampable_ = true;
  verifiedEnd_ = 0;
}

CallRegisterManager& GetCallRegisterManager() {
  GetCallRegisterEvents();
  return CallRegisterManager::LoadedInstance();
}

#include "media/records/recording_manager.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>

#include "app/keyword_matcher.h"
#include "app/language.h"
#include "app/settings.h"
#include "media/records/call_log_cards.h"
#include "platform/audio/sound_file.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/file_io.h"

namespace cp = platform::codepage;

namespace {

constexpr const wchar_t* kExtension = L".mp3";
// What older releases stored in sp_voicerecfolder for the default folder.
constexpr const wchar_t* kOlderFolderSetting = L"VoiceRec";

RecordingFileAccess g_fileSystem;

// The run-wide counter of temporary part names.
unsigned g_tempCounter = 0;

// The program's list, whose folder the store measures.
const RecordingManager* g_measured = nullptr;

// name + ".mp3" in the folder when that file is there; empty otherwise.
PathBuffer FindIn(const PathBuffer& folder, const std::wstring& name) {
  if (folder.IsEmpty()) return PathBuffer();
  const PathBuffer path = folder.JoinString(name + kExtension);
  return !path.IsEmpty() && path.Exists() ? path : PathBuffer();
}

// A name read from the list or typed by the user names a file in the folder, never elsewhere.
bool IsPlainName(const std::wstring& name) { return !name.empty() && name.find_first_of(L"/\\") == std::wstring::npos; }

std::wstring WithoutExtension(const std::wstring& fileName) {
  return fileName.substr(0, fileName.size() - std::char_traits<wchar_t>::length(kExtension));
}

bool IsMemo(const Recording& recording) { return recording.type == kRecordingMemo; }

}  // namespace

// The names in the recordings folder and the default recordings folder, read once: a load asks
// about thousands of files, and one listing of each folder answers them all as a stat of each would.
class RecordingManager::FolderListing {
 public:
  explicit FolderListing(const RecordingManager& list)
      : primary_(list.GetRecordingFolder()), fallback_(list.GetDefaultRecordingFolder()) {
    List(primary_);
    List(fallback_);
  }

  const PathBuffer& primary() const { return primary_; }
  const PathBuffer& fallback() const { return fallback_; }

  // As folder.Exists() says, for one of the two folders.
  bool FolderExists(const PathBuffer& folder) const {
    const Folder* found = Find(folder);
    return found ? found->exists : folder.Exists();
  }
  // Whether FindInRecordingFolders finds the file of the name (with its extension, as the file
  // system spells it; wideLength: its length as wide text).
  bool HasFile(const std::string& nativeName, size_t wideLength) const {
    return Has(primary_, nativeName, wideLength) || Has(fallback_, nativeName, wideLength);
  }

  // Every name of the listed folders: the folder, the name as the file system has it.
  template <class Visit>
  void ForEachName(Visit visit) const {
    for (const Folder& folder : folders_)
      for (const auto& entry : folder.names) visit(folder.path, entry.first);
  }

 private:
  struct Folder {
    PathBuffer path;
    size_t length = 0;
    bool exists = false;
    // False: the folder could not be read, or its path ends with a separator, and each question
    // goes to the file system.
    bool listed = false;
    std::unordered_map<std::string, unsigned char> names;
  };

  // As FindIn(folder, name) finds it.
  bool Has(const PathBuffer& path, const std::string& nativeName, size_t wideLength) const {
    const Folder* folder = Find(path);
    if (!folder || !folder->listed) {
      if (path.IsEmpty()) return false;
      const PathBuffer file = path.JoinString(cp::ToWide(nativeName, cp::kUtf8));
      return !file.IsEmpty() && file.Exists();
    }
    // A path longer than a PathBuffer holds names no file.
    if (folder->length + 1 + wideLength > PathBuffer::kMaxLength) return false;
    const auto found = folder->names.find(nativeName);
    if (found == folder->names.end()) return false;
    // A link, or an entry whose type the file system does not tell, is there when what it names is.
    if (found->second != DT_LNK && found->second != DT_UNKNOWN) return true;
    return folder->path.JoinString(cp::ToWide(nativeName, cp::kUtf8)).Exists();
  }

  void List(const PathBuffer& path) {
    if (path.IsEmpty() || Find(path)) return;
    Folder folder;
    folder.path = path;
    const std::wstring text = path.ToWString();
    folder.length = text.size();
    folder.exists = path.Exists();
    if (text.back() != L'/' && text.back() != L'\\') {
      if (DIR* dir = ::opendir(path.Native().c_str())) {
        folder.listed = true;
        while (const dirent* entry = ::readdir(dir)) {
          const std::string name = entry->d_name;
          if (name != "." && name != "..") folder.names.emplace(name, entry->d_type);
        }
        ::closedir(dir);
      } else {
        // A folder that is not there (or is no folder) holds no file.
        folder.listed = errno == ENOENT || errno == ENOTDIR;
      }
    }
    folders_.push_back(std::move(folder));
  }

  const Folder* Find(const PathBuffer& path) const {
    for (const Folder& folder : folders_)
      if (folder.path.ToWString() == path.ToWString()) return &folder;
    return nullptr;
  }

  PathBuffer primary_;
  PathBuffer fallback_;
  std::vector<Folder> folders_;
};

bool RecordingFileAccess::WriteWhole(std::ostream& file, std::string_view bytes) {
  return file.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) && file.flush();
}

bool RecordingFileAccess::Remove(const PathBuffer& path) { return platform::paths::RemoveFileInFolder(path.Native()); }

class RecordingManager::CallLogHook final : public ICallRegisterRecordings {
 public:
  explicit CallLogHook(RecordingManager& list) : list_(list) {}
  Recording* FindRecording(int32_t recordingId) override { return list_.FindRecording(recordingId); }
  void DeleteRecording(Recording* recording) override { list_.DeleteRecording(recording); }
  int32_t LinkToEntry(Recording& recording, uint32_t entryId) override {
    recording.callRegisterId = static_cast<int32_t>(entryId);
    return static_cast<int32_t>(recording.id);
  }

 private:
  RecordingManager& list_;
};

RecordingManager& RecordingManager::Instance() {
  // The events, the store and the call log are made first, so that they outlive the list.
  static RecordingManager manager(GetRecordingEvents(), DataStore::Instance(), CallRegisterManager::Instance(),
                                  GetCallRegisterEvents());
  static const bool measured = [] {
    g_measured = &manager;
    SetRecordingFolderSource(&manager);
    return true;
  }();
  (void)measured;
  return manager;
}

void RecordingManager::RegisterSection() { Instance().RegisterWithStore(); }

RecordingManager::RecordingManager(RecordingEvents& events, DataStore& store, CallRegisterManager& callLog,
                                   CallRegisterEvents& callLogEvents)
    : RecordStore(events, store, kSectionName, UnheardMemoCount, IsMemo),
      callLog_(callLog),
      hook_(std::make_unique<CallLogHook>(*this)) {
  connections_.emplace_back(callLogEvents.Loaded.connect([this] { KeepCallLogIdsAbove(); }));
  callLog_.SetRecordings(hook_.get());
  const PathBuffer folder = DataDirectory().Join(kFolderName);
  if (!folder.IsEmpty() && !folder.Exists()) MakeDirectories(folder);
}

RecordingManager::~RecordingManager() {
  // Nothing is saved here: the program's end sequence does that.
  store_.Unload(kSectionName);
  callLog_.SetRecordings(nullptr);
  if (g_measured == this) {
    SetRecordingFolderSource(nullptr);
    g_measured = nullptr;
  }
}

void RecordingManager::RegisterWithStore() {
  RegisterStoreSection(kSectionVersion, false, kMaxFileBytes);
  store_.RegisterCarriedItem(CarriedItem(kFolderName, kOlderFolderName));
}

RecordingFileAccess& RecordingManager::Files() const { return files_ ? *files_ : g_fileSystem; }

// ---- folders and files ----

PathBuffer RecordingManager::GetDefaultRecordingFolder() const { return CreateDataSubfolder(kFolderName); }

PathBuffer RecordingManager::GetRecordingFolder() const {
  const std::wstring& setting = CurrentSettings().sp_voicerecfolder;
  PathBuffer folder;
  if (!setting.empty() && setting != kOlderFolderSetting && folder.AssignString(setting)) return folder;
  return GetDefaultRecordingFolder();
}

std::wstring RecordingManager::RecordingFolder() const { return GetRecordingFolder().ToWString(); }

PathBuffer RecordingManager::WritableRecordingFolder() const {
  const PathBuffer chosen = GetRecordingFolder();
  return platform::paths::CheckPrivateFolder(chosen.Native()).Takes() ? chosen : GetDefaultRecordingFolder();
}

PathBuffer RecordingManager::FindInRecordingFolders(const std::wstring& name) const {
  if (!IsPlainName(name)) return PathBuffer();
  PathBuffer path = FindIn(GetRecordingFolder(), name);
  if (path.IsEmpty()) path = FindIn(GetDefaultRecordingFolder(), name);
  return path;
}

PathBuffer RecordingManager::GetRecordingFilePath(const Recording& recording) const {
  if (recording.HasCustomName()) {
    PathBuffer path = FindInRecordingFolders(recording.GetCustomName());
    if (!path.IsEmpty()) return path;
  }
  return FindInRecordingFolders(WithoutExtension(recording.GetStandardFileName()));
}

PathBuffer RecordingManager::GetRecordingPathWithoutExtension(const Recording& recording) const {
  PathBuffer path = GetRecordingFilePath(recording);
  if (!path.IsEmpty()) path.RemoveExtension();
  return path;
}

PathBuffer RecordingManager::MakeTempFileName() {
  for (;;) {
    wchar_t name[32];
    std::swprintf(name, std::size(name), L"tmp%02u", g_tempCounter++);
    // A recording the user renamed so must not be overwritten by a part and then deleted. The part
    // goes where recordings may be written, as its recording did.
    if (FindInRecordingFolders(name).IsEmpty())
      return WritableRecordingFolder().JoinString(name + std::wstring(kExtension));
  }
}

// ---- the list ----

Recording* RecordingManager::AddRecording(RecordingType type, int32_t callRegisterId) {
  auto recording = std::make_unique<Recording>();
  recording->time.SetNow();
  const PathBuffer folder = GetRecordingFolder();
  const PathBuffer fallback = GetDefaultRecordingFolder();
  std::wstring name;
  bool passedOver = false;
  for (;;) {
    recording->id = nextId_++;
    if (recording->id == 0) continue;  // 0 names no recording
    name = recording->GetStandardFileName();
    const PathBuffer primary = folder.IsEmpty() ? PathBuffer() : folder.JoinString(name);
    const PathBuffer secondary = fallback.IsEmpty() ? PathBuffer() : fallback.JoinString(name);
    // A name taken in either folder would make two recordings share one file.
    if (primary.Exists() || secondary.Exists()) continue;
    if (!primary.IsEmpty() && Reserve(recording->id, primary)) break;
    // The folder chosen in the settings did not take it (not the user's alone): the user hears of it.
    if (!secondary.IsEmpty() && Reserve(recording->id, secondary))
      passedOver = !primary.IsEmpty() && !(folder == fallback);
    break;
  }
  recording->SetCustomName(WithoutExtension(name));
  recording->type = type;
  recording->callRegisterId = callRegisterId;
  recordings_.push_back(std::move(recording));
  storedCount_ = static_cast<uint32_t>(recordings_.size());
  Recording* added = recordings_.back().get();
  events_.Added(added);
  MarkModified();
  if (passedOver) events_.PassedOver(folder.ToWString(), fallback.ToWString());
  return added;
}

Recording* RecordingManager::FindRecording(int32_t id) {
  if (id == 0) return nullptr;
  for (const auto& recording : recordings_)
    if (recording->id == static_cast<uint32_t>(id)) return recording.get();
  return nullptr;
}

bool RecordingManager::DeleteRecording(Recording* recording) {
  if (!recording) return false;
  const uint32_t id = recording->id;
  // Taken out of the list by id; the list's own objects live until the end of this call.
  std::vector<std::unique_ptr<Recording>> removed;
  for (auto it = recordings_.begin(); it != recordings_.end();) {
    if ((*it)->id == id) {
      removed.push_back(std::move(*it));
      it = recordings_.erase(it);
    } else {
      ++it;
    }
  }
  // The list's own object speaks for the recording; a copy handed in stays its owner's.
  const Recording* subject = recording;
  if (!removed.empty() &&
      std::none_of(removed.begin(), removed.end(), [recording](const auto& r) { return r.get() == recording; }))
    subject = removed.front().get();

  ForgetUnseen();
  events_.Removed(subject);
  MarkModified();
  const PathBuffer path = GetRecordingFilePath(*subject);
  SoundFileRemovedSignal()(path.FileName());
  callLog_.UnlinkRecording(static_cast<int32_t>(id));
  std::optional<Reservation> reserved;
  if (reserved_ && reserved_->id == id) reserved.swap(reserved_);
  if (path.IsEmpty() || !path.IsFile()) {
    // Not where the folders' names lead (any more): an empty file reserved for it goes from the
    // folder it was made in.
    if (reserved) reserved->folder.RemoveMade(reserved->name, reserved->made);
    return true;
  }
  return Files().Remove(path);
}

bool RecordingManager::Reserve(uint32_t id, const PathBuffer& path) {
  reserved_.reset();
  // A folder that is not there is made as the rule for it asks: the user's alone.
  const PathBuffer parent = path.Parent();
  if (!parent.Exists() && !platform::paths::MakePrivateFolders(parent.Native())) return false;
  Reservation reservation;
  reservation.id = id;
  const std::filesystem::path file = path.Native();
  reservation.name = file.filename().string();
  if (!reservation.folder.Open(platform::paths::FolderOf(file), nullptr, platform::paths::FolderRule::kPrivate))
    return false;
  const int fd = reservation.folder.CreateNew(reservation.name, reservation.made);
  if (fd < 0) return false;
  ::close(fd);
  reserved_ = std::move(reservation);
  return true;
}

bool RecordingManager::DeleteLastRecording() {
  if (recordings_.empty()) return false;
  return DeleteRecording(recordings_.back().get());
}

std::vector<Recording*> RecordingManager::QueryRecordings(int8_t type) {
  std::vector<Recording*> found;
  for (auto it = recordings_.rbegin(); it != recordings_.rend(); ++it)
    if (type == -1 || (*it)->type == static_cast<uint8_t>(type)) found.push_back(it->get());
  return found;
}

std::vector<Recording*> RecordingManager::SearchRecordings(int8_t type, int32_t fromDay, int32_t toDay,
                                                           RecordingSearchField field, const std::wstring& keyword) {
  // Self recordings have no card: their search offers only All and the recording's name.
  if (type == kRecordingSelf && field == kRecordingSearchFullName) field = kRecordingSearchName;
  const std::wstring selfText = Translate("Self Recording");
  const KeywordMatcher matcher(keyword);
  const bool any = field == kRecordingSearchAll;
  std::vector<Recording*> found;
  for (auto it = recordings_.rbegin(); it != recordings_.rend(); ++it) {
    Recording& recording = **it;
    const int day = DayNumberSince2000(recording.time.year, recording.time.month, recording.time.day);
    if (day < fromDay || day > toDay) continue;
    if (type != -1 && recording.type != static_cast<uint8_t>(type)) continue;
    const CallRegister* entry =
        recording.callRegisterId > 0 ? callLog_.FindRecord(static_cast<uint32_t>(recording.callRegisterId)) : nullptr;
    const CardInfo* card = entry ? call_log_cards::FindById(entry->cardId) : nullptr;

    bool take = (any || field == kRecordingSearchFullName) && card && matcher.Match(call_log_cards::NameOf(*card));
    if (!take && type != kRecordingSelf && (any || field == kRecordingSearchPhone)) {
      take = recording.type == kRecordingSelf ? matcher.Match(selfText)
                                              : entry && matcher.Match(WidenStoredNumber(entry->Number()));
    }
    if (!take && type != kRecordingSelf && (any || field == kRecordingSearchCompany))
      take = card && matcher.Match(call_log_cards::CompanyOf(*card));
    if (!take && (any || field == kRecordingSearchName))
      take = matcher.Match(GetRecordingFilePath(recording).BaseName());
    if (take) found.push_back(&recording);
  }
  return found;
}

void RecordingManager::OnRecordingUpdated(const Recording* recording) { CountUpdated(recording); }

void RecordingManager::MarkMemosHeard() { MarkAllSeen(); }

void RecordingManager::KeepCallLogIdsAbove() {
  for (const auto& recording : recordings_)
    if (recording->callRegisterId > 0) callLog_.KeepNextIdAbove(static_cast<uint32_t>(recording->callRegisterId));
}

void RecordingManager::Clear() {
  recordings_.clear();
  reserved_.reset();
}

// ---- the file ----

bool RecordingManager::OnStoreRequest(DataStoreRequest& request) {
  const bool knownVersion = request.version == 100 || request.version == 150;
  switch (request.operation) {
    case OpBaseName:
      if (request.version == 100) request.baseName = kOldBaseName;
      return false;
    case OpLoad: {
      if (!knownVersion) return false;
      const size_t before = recordings_.size();
      const bool read = ReadFile(request.path, &request.damaged, std::min(request.maxBytes, kMaxFileBytes));
      request.recordsRead = static_cast<int64_t>(recordings_.size() - before);
      if (!read) return false;
      KeepCallLogIdsAbove();
      events_.Loaded();
      return true;
    }
    case OpSave:
      return knownVersion && request.output && WriteFile(*request.output);
    case OpVerify:
      // A migrated list's old file goes only once the new file holds exactly what was converted.
      return knownVersion && FileHoldsTheList(request.path);
    case OpDrop:
      // Views let go of the recordings while they still exist.
      events_.Cleared();
      Clear();
      return true;
    default:
      return false;
  }
}

bool RecordingManager::HasListedFile(const Recording& recording, const FolderListing& folders) const {
  const size_t extension = std::char_traits<wchar_t>::length(kExtension);
  if (recording.HasCustomName()) {
    const std::string_view bytes = recording.CustomNameBytes();
    // Plain ASCII is the same text in every code page (nearly every custom name is the start of a
    // standard name).
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      if (IsPlainName(std::wstring(bytes.begin(), bytes.end())) &&
          folders.HasFile(std::string(bytes) + ".mp3", bytes.size() + extension))
        return true;
    } else if (const std::wstring name = recording.GetCustomName();
               IsPlainName(name) &&
               folders.HasFile(cp::NativePath(name + kExtension).native(), name.size() + extension)) {
      return true;
    }
  }
  const std::string standard = StandardFileNameBytes(recording.time, recording.id);
  return folders.HasFile(standard, standard.size());
}

bool RecordingManager::KeptAtLoad(const Recording& recording, const FolderListing& folders) const {
  if (recording.duration > kMaxDuration) return false;
  if (HasListedFile(recording, folders)) return true;
  // The list of an older release is read before its folder is carried over from the program
  // folder: a file still waiting there is not missing.
  const PathBuffer older = AppDirectory().Join(kOlderFolderName);
  if (!older.IsEmpty() && older.Exists()) {
    if (recording.HasCustomName() && IsPlainName(recording.GetCustomName()) &&
        !FindIn(older, recording.GetCustomName()).IsEmpty())
      return true;
    if (!FindIn(older, WithoutExtension(recording.GetStandardFileName())).IsEmpty()) return true;
  }
  // A folder that is not there (a drive not mounted) says nothing about the files in it.
  return !(folders.FolderExists(folders.primary()) && folders.FolderExists(folders.fallback()));
}

bool RecordingManager::Load() {
  const FolderListing folders(*this);
  loadListing_ = &folders;
  const bool loaded = store_.Load(kSectionName);
  loadListing_ = nullptr;
  TakeBackUnlistedRecordings(folders);
  return loaded;
}

void RecordingManager::TakeBackUnlistedRecordings(const FolderListing& folders) {
  uint32_t largest = 0;
  struct Unlisted {
    bool inPrimary = false;
    std::string name;
    PathBuffer path;
    StandardFileName standard;
  };
  // By id. Of two files with one id, the recordings folder's wins, then the earlier name.
  std::map<uint32_t, Unlisted> unlisted;
  folders.ForEachName([&](const PathBuffer& folder, const std::string& name) {
    const std::optional<StandardFileName> standard = ParseStandardFileName(name);
    if (!standard) return;
    largest = std::max(largest, standard->id);
    if (standard->id < nextId_) return;
    Unlisted candidate{folder.ToWString() == folders.primary().ToWString(), name, folder, *standard};
    auto [at, added] = unlisted.emplace(standard->id, candidate);
    if (!added && (candidate.inPrimary > at->second.inPrimary ||
                   (candidate.inPrimary == at->second.inPrimary && candidate.name < at->second.name)))
      at->second = std::move(candidate);
  });
  // The recordings loaded have ids below the next id; one that does not still holds its name.
  if (!unlisted.empty()) {
    std::set<std::string> held;
    for (const auto& recording : recordings_) held.insert(StandardFileNameBytes(recording->time, recording->id));
    std::erase_if(unlisted, [&held](const auto& entry) { return held.count(entry.second.name) != 0; });
  }

  bool changed = false;
  for (const auto& [id, found] : unlisted) {
    const PathBuffer path = found.path.JoinString(cp::ToWide(found.name, cp::kUtf8));
    const StandardFileName& standard = found.standard;
    if (path.IsEmpty() || !path.IsFile()) continue;
    // A name reserved before any sound was written holds nothing to take back.
    const int64_t lengthMs = platform::audio::SoundLengthMs(path.Native());
    if (lengthMs < 0) continue;
    auto recording = std::make_unique<Recording>();
    recording->id = id;
    recording->time = standard.time;
    recording->type = kRecordingMemo;
    recording->duration = static_cast<uint32_t>(std::min<int64_t>(lengthMs / 1000, kMaxDuration));
    // No custom name: one cut from the file's 22-character stem would hide the standard name.
    recordings_.push_back(std::move(recording));
    ++UnheardMemoCount;
    events_.Added(recordings_.back().get());
    changed = true;
  }
  // No later recording takes an id that a file's name already has.
  if (largest != 0 && largest != UINT32_MAX && nextId_ <= largest) {
    nextId_ = largest + 1;
    changed = true;
  }
  if (!changed) return;
  storedCount_ = static_cast<uint32_t>(recordings_.size());
  MarkModified();
}

bool RecordingManager::ReadFile(const PathBuffer& path, bool* damaged, uint64_t maxBytes) {
  platform::paths::InputFile in(path.Native(), {.maxBytes = maxBytes});
  if (!in.is_open()) {
    // Larger than any list the program writes: not read, as if there were none, and kept as it is
    // when replaced.
    if (in.Error() == EFBIG && damaged) *damaged = true;
    return false;
  }
  RecordingFileContents contents = ReadRecordingStream(in);
  if (damaged) *damaged = contents.damaged;
  if (!contents.hasHeader) return false;
  storedCount_ = contents.header.count;
  std::optional<FolderListing> ownListing;
  if (!loadListing_) ownListing.emplace(*this);
  const FolderListing& folders = loadListing_ ? *loadListing_ : *ownListing;
  std::vector<Recording> kept;
  for (const Recording& recording : contents.recordings)
    if (KeptAtLoad(recording, folders)) kept.push_back(recording);
  uint32_t largestHeld = 0;
  for (const auto& recording : recordings_) largestHeld = std::max(largestHeld, recording->id);
  nextId_ = NumberLoadedRecordings(kept, contents.header.nextId, largestHeld);
  for (const Recording& recording : kept) recordings_.push_back(std::make_unique<Recording>(recording));
  return true;
}

bool RecordingManager::WriteFile(std::ostream& file) {
  storedCount_ = static_cast<uint32_t>(recordings_.size());
  return Files().WriteWhole(file, FileBytes());
}

std::string RecordingManager::FileBytes() const {
  std::vector<const Recording*> records;
  records.reserve(recordings_.size());
  for (const auto& recording : recordings_) records.push_back(recording.get());
  return FormatRecordingFile(RecordingFileHeader{static_cast<uint32_t>(recordings_.size()), nextId_}, records);
}

bool RecordingManager::FileHoldsTheList(const PathBuffer& path) const { return FileHoldsBytes(path, FileBytes()); }

RecordingManager& GetRecordingManager() {
  GetRecordingEvents();
  return RecordingManager::LoadedInstance();
}

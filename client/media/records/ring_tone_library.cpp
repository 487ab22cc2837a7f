/*
 * Reads the shipped and the imported tone lists and turns a sound name into a path to play. The
 * constructor parses the shipped list once; the imported one is loaded by ReloadImportedMusic,
 * changed in memory by AddImportedMusic and RemoveImportedMusic, and written back by
 * SaveImportedMusic alone. The parsers and the formatter share one rule for telling the code page,
 * which lets a saved list be read again. Lookups try the exact name in the folders before other
 * letter cases, and end at the category's default tone.
 */
#include "media/records/ring_tone_library.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "app/data_store.h"
#include "app/settings.h"
#include "app/signals.h"
#include "media/records/recording_manager.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/damaged_files.h"
#include "platform/paths/file_io.h"
#include "platform/paths/safe_write.h"

namespace cp = platform::codepage;

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The text's code page and the text without its mark.
std::pair<unsigned, std::string_view> TextCodePage(std::string_view bytes) {
  // A text shorter than the mark just fails the comparison, as substr clamps the length. The view
  // returned points into the caller's bytes, which must outlive it.
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) return {cp::kUtf8, bytes.substr(kUtf8Mark.size())};
  return {cp::kAnsi, bytes};
}

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && cp::UpperWide(a) == cp::UpperWide(b);
}

bool ReadWhole(const PathBuffer& path, std::string& bytes) {
  // ReloadImportedMusic looks at errno after a failure, so nothing that could change it may be
  // added after this call.
  return platform::paths::ReadRegularFile(path.Native(), kMaxToneListBytes, bytes);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool ReplaceList(const PathBuffer& path, const std::string& bytes) {
  return platform::paths::WriteFileAtomically(path.Native(), bytes);
}

}  // namespace

TextId ToneCategoryName(int category) {
  // Indexed by the ToneCategory value, so the order here must follow the enum.
  static constexpr TextId names[kToneCategoryCount] = {
      MessageId("Incoming Ringing Tone"),
      MessageId("Dialing Tone"),
      MessageId("Schedule Reminder Tone"),
      MessageId("Answering Machine Message (Chinese)"),
      MessageId("Answering Machine Message (English)"),
      MessageId("Incoming SMS Tone"),
      MessageId("VIP Mode Fake Busy Tone"),
  };
  return category >= 0 && category < kToneCategoryCount ? names[category] : TextId();
}

std::vector<DefaultToneEntry> ParseDefaultToneList(std::string_view bytes) {
  // Named apart rather than bound: the lambda below captures the text.
  const auto decoded = TextCodePage(bytes);
  const unsigned codePage = decoded.first;
  const std::string_view text = decoded.second;
  std::vector<DefaultToneEntry> entries;
  size_t pos = 0;
  auto skipSpace = [&] {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
  };
  for (;;) {
    // A decimal integer as a stream reads it: optional sign, then digits; an int that overflows
    // ends the reading like any other unreadable one.
    skipSpace();
    size_t start = pos;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    size_t digits = pos;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
    // Reached at the end of the text, at a word where a length should stand, or at a lone sign.
    // The entries read so far are kept.
    if (pos == digits) break;
    long long value = 0;
    bool overflow = false;
    for (size_t i = digits; i < pos; ++i) {
      value = value * 10 + (text[i] - '0');
      // Holding the value one past the largest int keeps later digits from overflowing the long
      // long. 2147483648 itself is not yet an overflow, since "-2147483648" is a valid int;
      // without the minus sign the range check below refuses it.
      if (value > 2147483648LL) overflow = true, value = 2147483648LL;
    }
    if (text[start] == '-') value = -value;
    if (overflow || value > 2147483647LL || value < -2147483648LL) break;
    // The name: the next run of non-space characters (none at the end of the text).
    skipSpace();
    // A name cannot contain a space: "3 my tone.wav" gives the name "my" with length 3, then
    // "tone.wav" fails as a length and ends the reading.
    size_t nameStart = pos;
    while (pos < text.size() && !IsSpace(text[pos])) ++pos;
    std::wstring name = cp::ToWide(text.substr(nameStart, pos - nameStart), codePage);
    if (!name.empty()) entries.push_back({std::move(name), static_cast<int>(value)});
    if (pos >= text.size()) break;
  }
  return entries;
}

std::vector<std::wstring> ParseImportedMusicLines(std::string_view bytes) {
  auto [codePage, text] = TextCodePage(bytes);
  std::vector<std::wstring> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(cp::ToWide(line, codePage));
    // When no line break is left, this moves past the end and stops the loop. A final break adds
    // no empty line: "a\r\nb\r\n" gives just "a" and "b".
    pos = end + 1;
  }
  return lines;
}

std::string FormatImportedMusicList(const std::vector<std::wstring>& names) {
  bool ansiHoldsAll = true;
  for (const std::wstring& name : names) {
    // A character the ANSI code page lacks does not survive the way there and back. One such name
    // switches the whole file to UTF-8, because the mark applies to the whole text.
    if (cp::ToWide(cp::ToNarrow(name, cp::kAnsi), cp::kAnsi) != name) {
      ansiHoldsAll = false;
      break;
    }
  }
  std::string bytes;
  if (ansiHoldsAll) {
    for (const std::wstring& name : names) bytes += cp::ToNarrow(name, cp::kAnsi) + "\r\n";
    // ANSI text that happens to begin like the UTF-8 mark would be read as UTF-8.
    if (bytes.substr(0, kUtf8Mark.size()) != kUtf8Mark) return bytes;
  }
  // Assigning, not appending, drops any ANSI text collected above.
  bytes.assign(kUtf8Mark);
  for (const std::wstring& name : names) bytes += cp::ToNarrow(name, cp::kUtf8) + "\r\n";
  return bytes;
}

bool IsBareFileName(const std::wstring& name) {
  // A line break would split the name in two when the list is written.
  return !name.empty() && name != L"." && name != L".." && name.find_first_of(L"/\\\r\n") == std::wstring::npos;
}

PathBuffer FindFileIgnoringCase(const PathBuffer& folder, const std::wstring& name) {
  if (folder.IsEmpty() || !IsBareFileName(name)) return {};
  DIR* dir = ::opendir(folder.Native().c_str());
  if (!dir) return {};
  const std::wstring wanted = cp::UpperWide(name);
  std::vector<std::wstring> matches;
  while (dirent* entry = ::readdir(dir)) {
    std::wstring candidate = cp::ToWide(entry->d_name, cp::kUtf8);
    if (candidate.size() == name.size() && cp::UpperWide(candidate) == wanted) matches.push_back(candidate);
  }
  ::closedir(dir);
  // Several spellings: the first in name order, so the answer does not depend on the folder's order.
  std::sort(matches.begin(), matches.end());
  for (const std::wstring& match : matches) {
    PathBuffer path = folder.JoinString(match);
    // A directory can match the name too; it is passed over and the next spelling is tried.
    if (path.IsFile()) return path;
  }
  return {};
}

RingToneLibrary::RingToneLibrary(PathBuffer appFolder, PathBuffer dataFolder, RecordingFolders recordings)
    : app_(appFolder), data_(dataFolder), recordings_(std::move(recordings)), writer_(&ReplaceList) {
  std::string bytes;
  // An unreadable list leaves no default tones, and GetDefaultToneName then returns empty names.
  if (ReadWhole(app_.Join(kSysDefMusicList), bytes)) defaults_ = ParseDefaultToneList(bytes);
}

RingToneLibrary::RingToneLibrary()
    : RingToneLibrary(AppDirectory(), DataDirectory(),
                      RecordingFolders{[] { return GetRecordingManager().GetRecordingFolder(); },
                                       [] { return GetRecordingManager().GetDefaultRecordingFolder(); }}) {}

std::wstring RingToneLibrary::GetDefaultToneName(int index) const {
  // The index is a position in the list, so entries after the seven category defaults can be
  // reached as well.
  if (index < 0 || static_cast<size_t>(index) >= defaults_.size()) return {};
  return defaults_[static_cast<size_t>(index)].name;
}

PathBuffer RingToneLibrary::GetDefaultTonePath(int index) const {
  const std::wstring name = GetDefaultToneName(index);
  // Without a name the result is the folder itself, so a non-empty path does not prove that there
  // is a tone.
  return name.empty() ? SysdefMusicFolder() : SysdefMusicFolder().JoinString(name);
}

PathBuffer RingToneLibrary::SysdefMusicFolder() const { return app_.Join(kSysDefMusicFolder); }
PathBuffer RingToneLibrary::ImportedMusicFolder() const { return data_.Join(kImportedMusicFolder); }
PathBuffer RingToneLibrary::ImportedMusicPath(const std::wstring& name) const {
  return ImportedMusicFolder().JoinString(name);
}
PathBuffer RingToneLibrary::ImportedMusicListPath() const { return data_.Join(kImportedMusicList); }

PathBuffer RingToneLibrary::ResolveSoundFile(int category, const std::wstring& requested) const {
  std::wstring name = requested;
  // Any dot counts as an extension: "ring" becomes "ring.wav", but "ring.1" stays as it is.
  if (name.find(L'.') == std::wstring::npos) name += L".wav";
  std::vector<PathBuffer> folders;
  if (recordings_.current) folders.push_back(recordings_.current());
  if (recordings_.fallback) folders.push_back(recordings_.fallback());
  folders.push_back(ImportedMusicFolder());
  folders.push_back(SysdefMusicFolder());
  // The exact name is tried in all the folders first, so an exact match among the default tones
  // wins over a recording that differs in letter case.
  for (const PathBuffer& folder : folders) {
    if (folder.IsEmpty()) continue;
    PathBuffer path = folder.JoinString(name);
    if (!path.IsEmpty() && path.Exists()) return path;
  }
  // Names stored by the Windows program may differ from the file in letter case only.
  for (const PathBuffer& folder : folders) {
    PathBuffer path = FindFileIgnoringCase(folder, name);
    if (!path.IsEmpty()) return path;
  }
  // HasSoundFile depends on this empty result; with a default path here it would report missing
  // sounds as present.
  if (category == kToneNone) return {};
  return GetDefaultTonePath(category);
}

bool RingToneLibrary::HasSoundFile(const std::wstring& name) const {
  return !ResolveSoundFile(kToneNone, name).IsEmpty();
}

bool RingToneLibrary::ReloadImportedMusic() {
  // Cleared before reading, so a failed read leaves an empty list and not the previous one.
  imported_.clear();
  std::string bytes;
  if (!ReadWhole(ImportedMusicListPath(), bytes)) {
    // Larger than any list the program writes: not read, and kept as it is when next written.
    if (errno == EFBIG) platform::paths::ReportDamagedFile(ImportedMusicListPath().Native(), {"ImportedMusic", 0});
    return false;
  }
  // Lines that AddImportedMusic refuses are dropped; of names that differ in letter case only, the
  // first stays.
  for (const std::wstring& line : ParseImportedMusicLines(bytes)) AddImportedMusic(line);
  return true;
}

bool RingToneLibrary::SaveImportedMusic() {
  const std::string bytes = FormatImportedMusicList(imported_);
  // No list the library could not read again.
  return writer_ && bytes.size() <= kMaxToneListBytes && writer_(ImportedMusicListPath(), bytes);
}

bool RingToneLibrary::AddImportedMusic(const std::wstring& name) {
  if (!IsBareFileName(name)) return false;
  for (const std::wstring& listed : imported_)
    if (SameIgnoringCase(listed, name)) return false;
  imported_.push_back(name);
  return true;
}

bool RingToneLibrary::RemoveImportedMusic(const std::wstring& name) {
  auto it = std::find_if(imported_.begin(), imported_.end(),
                         [&](const std::wstring& listed) { return SameIgnoringCase(listed, name); });
  if (it == imported_.end()) return false;
  // Copied because the erase destroys the element. The signal thus carries the listed spelling,
  // not the caller's, and is raised when the name is already gone from the list.
  const std::wstring removed = *it;
  imported_.erase(it);
  SoundFileRemovedSignal()(removed);
  return true;
}

void RingToneLibrary::RegisterDataFiles() {
  DataStore::Instance().RegisterCarriedItem(CarriedItem(kImportedMusicFolder));
  DataStore::Instance().RegisterCarriedItem(CarriedItem(kImportedMusicList));
}

RingToneLibrary& GetRingToneLibrary() {
  SoundFileRemovedSignal();
  // The initialiser runs once, at the first call. The tone source uses Instance() directly, since
  // entering this function again while its static is being initialised would be undefined
  // behaviour.
  static RingToneLibrary& library = []() -> RingToneLibrary& {
    RingToneLibrary& instance = RingToneLibrary::Instance();
    instance.ReloadImportedMusic();
    SetDefaultToneSource([](int category) { return RingToneLibrary::Instance().GetDefaultToneName(category); });
    return instance;
  }();
  return library;
}

#pragma once
// The sounds the program plays for its features: the default tones shipped in the program folder
// ("SysDefMusic.ini" lists them, the folder "SysdefMusic" holds them) and the music the user
// imported ("ImportedMusic.ini" and the folder "ImportedMusic" in the data folder). A sound name
// chosen in the settings becomes a file path here, falling back to its category's default.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/language.h"
#include "app/paths.h"
#include "app/singleton.h"

// A sound category; -1 is none. Entries 0 to 6 of the default tones are the categories' defaults.
enum ToneCategory : int {
  kToneNone = -1,
  kToneIncomingRinging = 0,
  kToneDialing = 1,
  kToneScheduleReminder = 2,
  kToneGreetingChinese = 3,
  kToneGreetingEnglish = 4,
  kToneIncomingSmsNote = 5,
  kToneVipFakeBusy = 6,
};
inline constexpr int kToneCategoryCount = 7;

// The English message id of a category's name (0 to 6); null for any other value.
TextId ToneCategoryName(int category);

struct DefaultToneEntry {
  std::wstring name;  // a file of the "SysdefMusic" folder
  int seconds = 0;    // its playing length
  bool operator==(const DefaultToneEntry&) const = default;
};

inline constexpr wchar_t kSysDefMusicList[] = L"SysDefMusic.ini";
inline constexpr wchar_t kSysDefMusicFolder[] = L"SysdefMusic";
inline constexpr wchar_t kImportedMusicList[] = L"ImportedMusic.ini";
inline constexpr wchar_t kImportedMusicFolder[] = L"ImportedMusic";
// The largest tone list read or written: some sixteen thousand names of the longest a file may
// have. A larger file is taken as damaged without being read.
inline constexpr std::size_t kMaxToneListBytes = std::size_t{4} << 20;

// "SysDefMusic.ini": pairs of a decimal length and a file name, separated by any white space, up
// to the first length that cannot be read. ANSI code page unless the text starts with the UTF-8
// mark. Entries with an empty name are skipped.
std::vector<DefaultToneEntry> ParseDefaultToneList(std::string_view bytes);
// "ImportedMusic.ini": one name a line (CR LF or LF), ANSI code page unless the text starts with
// the UTF-8 mark. Every line as read, empty ones included; the library filters them.
std::vector<std::wstring> ParseImportedMusicLines(std::string_view bytes);
// The file's bytes for the names: CR LF after each, in the ANSI code page, or UTF-8 with the mark
// when a name holds a character the ANSI code page cannot (or the ANSI text would begin like the
// mark).
std::string FormatImportedMusicList(const std::vector<std::wstring>& names);
// A name the imported list may hold: a bare file name (no "/", "\" or line break; not "." or "..").
bool IsBareFileName(const std::wstring& name);

// Where recordings live, for looking up sounds among them.
struct RecordingFolders {
  std::function<PathBuffer()> current;   // the recordings folder
  std::function<PathBuffer()> fallback;  // the default recordings folder (created when missing)
};

class RingToneLibrary : public Singleton<RingToneLibrary> {
 public:
  // Replaces "ImportedMusic.ini" with the bytes; false keeps the old file. Tests put in one that fails.
  using ListWriter = std::function<bool(const PathBuffer& path, const std::string& bytes)>;

  // A library over the given program and data folders (reads "SysDefMusic.ini" at once).
  RingToneLibrary(PathBuffer appFolder, PathBuffer dataFolder, RecordingFolders recordings);

  std::wstring GetDefaultToneName(int index) const;
  PathBuffer GetDefaultTonePath(int index) const;
  PathBuffer SysdefMusicFolder() const;
  PathBuffer ImportedMusicFolder() const;
  PathBuffer ImportedMusicPath(const std::wstring& name) const;
  PathBuffer ImportedMusicListPath() const;

  // The file to play for a name: the recordings folders, the imported music, the default tones;
  // else the category's default (empty for category -1). A name without "." gets ".wav".
  PathBuffer ResolveSoundFile(int category, const std::wstring& name) const;
  bool HasSoundFile(const std::wstring& name) const;

  // False when "ImportedMusic.ini" cannot be opened (the list is then empty).
  bool ReloadImportedMusic();
  // False when the file could not be replaced; the old file stays.
  bool SaveImportedMusic();
  // False for an empty name, one that is not a bare file name, or one already listed (any case).
  bool AddImportedMusic(const std::wstring& name);
  // Removes a listed name (any case) and raises SoundFileRemovedSignal with it.
  bool RemoveImportedMusic(const std::wstring& name);

  const std::vector<std::wstring>& ImportedMusic() const { return imported_; }
  const std::vector<DefaultToneEntry>& DefaultTones() const { return defaults_; }

  void SetListWriter(ListWriter writer) { writer_ = std::move(writer); }

  // The folder "ImportedMusic" and the file "ImportedMusic.ini" as carried items of the store.
  static void RegisterDataFiles();

 private:
  friend class Singleton<RingToneLibrary>;
  // The program's library: AppDirectory, DataDirectory and the program's recordings list.
  RingToneLibrary();

  PathBuffer app_;
  PathBuffer data_;
  RecordingFolders recordings_;
  std::vector<DefaultToneEntry> defaults_;
  std::vector<std::wstring> imported_;
  ListWriter writer_;
};

// The program's library. The first call makes sure of SoundFileRemovedSignal, loads the imported
// list and makes the library the settings' source of default tone names.
RingToneLibrary& GetRingToneLibrary();

// An existing file in the folder named like `name` without regard to letter case, when no file
// has the exact name; empty when there is none.
PathBuffer FindFileIgnoringCase(const PathBuffer& folder, const std::wstring& name);

#pragma once
// The user's settings: one process-wide record, built with its defaults on first use, loaded from
// the data section "Settings" (an archive with the root "SysParam"), changed in place by the
// settings pages and written back through the data-file store after MarkSettingsModified.
//
// Passwords are held in the clear in memory and written in the protected form (app/protect.h).
// Keys that this version does not know are kept and written back unchanged.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>

#include "app/datetime.h"

class KeyValueArchive;
struct DataStoreRequest;

inline constexpr wchar_t kSettingsSectionName[] = L"Settings";
inline constexpr int kSettingsSectionVersion = 210;
// The largest settings file the program writes and reads, a thousand times what the settings
// take: a save of more fails as on a full disk, and a larger file is taken as damaged unread.
inline constexpr std::uint64_t kMaxSettingsFileBytes = std::uint64_t{4} << 20;
inline constexpr wchar_t kSettingsRootName[] = L"SysParam";
// The base name of the binary record of the oldest versions (100 and 150).
inline constexpr wchar_t kLegacySettingsBaseName[] = L"PhoneParam";
inline constexpr std::size_t kLegacySettingsSize = 4232;

inline constexpr int kClearScheduleCount = 4;
inline constexpr std::size_t kProtectionByteCount = 100;
inline constexpr std::size_t kBackupSelectionCount = 30;

// Sound-tone categories of the settings that name a sound file.
inline constexpr int kToneIncomingRing = 0;
inline constexpr int kToneMemoGreeting = 3;
inline constexpr int kToneIncomingSms = 5;
inline constexpr int kToneVipBusy = 6;

// When a kind of record is cleared next; stored under "STClearArray" by its index.
struct ClearSchedule {
  uint8_t st_cleartype = 1;  // period index (GetPeriodNames)
  uint32_t st_clearindex = 0;
  DateTimeInfo st_lastclear;
  DateTimeInfo st_nextclear;

  bool operator==(const ClearSchedule&) const = default;
};

class SettingsRecord {
 public:
  // The defaults; the clear schedules start at the current local time.
  SettingsRecord();
  SettingsRecord(const SettingsRecord&) = default;
  SettingsRecord& operator=(const SettingsRecord&) = default;
  bool operator==(const SettingsRecord&) const = default;

  // Fields carry the names of their keys. Narrow texts are ANSI, upper-cased.
  bool sp_textcapturemouse = true;
  bool sp_textcapturemousectrl = false;
  bool sp_textcapturehotkey = false;
  std::wstring sp_skinname = L"default";
  bool sp_showinternaldial = true;
  bool sp_showbatchdial = true;
  int32_t sp_redirectflashtime = 100;
  std::wstring sp_customcardfieldname1;
  std::wstring sp_customcardfieldname2;
  std::wstring sp_customcardfieldname3;
  std::wstring sp_customcardfieldname4;
  bool sp_autorun = true;
  bool sp_hideonstart = false;
  bool sp_alwaysontop = false;
  bool sp_checkpassword = false;
  bool sp_checkpassword_exit = false;
  bool sp_phdelete = false;
  bool sp_smsdelete = false;
  bool sp_pstnipdail = false;
  bool sp_autorecord = false;
  bool sp_usefrmemomusic = false;
  bool sp_usememo = false;
  bool sp_autoremsmspword = false;
  uint32_t sp_insidephlen = 4;
  int32_t sp_dailtype = 0;
  int32_t sp_memoringcount = 8;
  int32_t sp_smsreccleartype = 2;
  int32_t sp_recyclecleartype = 3;
  int32_t sp_phreccleartype = 4;
  uint32_t sp_dwminrec = 5;         // seconds
  uint32_t sp_dwwarndisk = 500;     // megabytes
  uint32_t sp_dwstoprecdisk = 100;  // megabytes
  std::wstring sp_password;         // protected
  std::wstring sp_password_exit;    // protected
  std::string sp_localcode;
  std::string sp_virtualnum;
  std::string sp_ipdialcode;
  std::wstring sp_ipdialaccount;
  std::wstring sp_ipdialpassword;  // protected
  std::wstring sp_voipserver;
  std::wstring sp_voipaccount;
  std::wstring sp_voippword;  // protected
  std::wstring sp_defmemomusic = L"中文提示.mp3";
  std::wstring sp_smsmobile;
  std::wstring sp_smspword;  // protected
  bool sp_voiplogin = false;
  uint32_t sp_dwruncount = 0;
  uint32_t sp_dwmemoreclen = 60;  // seconds
  bool sp_autologinvoip = false;
  bool sp_autospeakeron = false;
  uint32_t sp_dwoutdialwait = 1000;
  std::string sp_ationcode = "0086";
  bool sp_otdirectdial = false;
  std::string sp_outdialfristnum = "9";
  std::wstring sp_sysdataaccesspw;  // protected
  bool sp_showwinoncallin = true;
  bool sp_showsmallwinoncallin = false;
  bool sp_showcardonincoming = false;
  bool sp_userautologin = false;
  std::wstring sp_lastloginuser;
  std::wstring sp_lastpassword;  // protected
  bool sp_usesmsnote = true;
  std::wstring sp_defshortmsgnote = L"短信提示音.WAV";
  bool sp_vipmode = false;
  std::wstring sp_vipmodefakebusysound;
  bool sp_usefring = false;
  int32_t sp_customringvolumepercent = 50;
  std::wstring sp_deffringmusic = L"Ringin.WAV";
  uint8_t sp_dprotectpt[kProtectionByteCount] = {};  // 1: protected operation i asks for a password
  bool sp_forcerecord = false;
  bool sp_disablerecord = false;
  bool sp_autodatabackup = true;
  bool sp_autodatarecover = false;
  bool sp_showwinondialout = true;
  std::string sp_boundmobile;
  std::wstring sp_databackuppath;
  std::wstring sp_voicerecfolder;
  bool sp_disableParallelDetect = false;
  uint8_t sp_dbackuppt[kBackupSelectionCount];  // all 1: one selection per backup item
  // Accepted by every password dialog in place of the expected password; empty: none.
  std::wstring sp_masterpassword;  // protected
  std::array<ClearSchedule, kClearScheduleCount> clearSchedules;
  // Items of the root that this version did not ask for, written back at the end of the root.
  std::map<std::wstring, std::wstring> extraKeys;

  // One exchange over every key in order, on a root "SysParam" in the given code page (0 ANSI,
  // 65001 UTF-8). Load: a missing key keeps its value; false when the stream holds no such root
  // (nothing changes then). Save: false when the bytes did not all reach the stream or a secret
  // could not be protected; the stream's contents must then not replace a good file.
  // damaged, when given: whether the stream read with damage (the archive's Damaged).
  bool LoadFromArchive(std::istream& in, int codePage, bool* damaged = nullptr);
  bool SaveToArchive(std::ostream& out, int codePage);

  // Converts the fixed record of versions 100 and 150 at the path into this record; fields that
  // the record does not hold stay as they are, fields past the end of a short file take their
  // defaults. False when the file cannot be read (nothing changes then).
  bool LoadLegacy(const std::filesystem::path& path);
  // The fixed record of versions 100 and 150 for this record, as those versions wrote it.
  std::string ToLegacyRecord() const;

  // The translated text of the first problem of the nation and area numbers; empty when none.
  std::wstring ValidateNationArea() const;

  // Defaults again, except the run count, the protection bytes, the passwords with their switches
  // and the recording switches (a reset never removes a lock without its password).
  void ResetToDefaults();

  // Replaces the sound settings that name the file (compared without regard to case) by the
  // default tone of their category; true when one changed.
  bool ReplaceRemovedSound(const std::wstring& fileName, const std::function<std::wstring(int category)>& defaultTone);

  // A password was read in the clear (from a file of an older version): the record must be saved
  // so that it is stored protected. Cleared by the next successful save.
  bool HasUnprotectedSecrets() const { return unprotectedSecrets_; }

  // The callback of the section "Settings", on the process-wide record.
  static bool OnStoreRequest(DataStoreRequest& request);
  // Defaults again (see ResetToDefaults) for the process-wide record: the section counts as loaded
  // and modified, and SettingsChangedSignal tells the listeners. Always true.
  bool RestoreDefaults();
  // A sound file was removed: the settings naming it take their category's default tone
  // (DefaultToneName) and are marked modified.
  void OnSoundFileRemoved(const std::wstring& fileName);

  // The section's answer to one request of the data-file store (operation 0 base name, 1 load,
  // 2 save, 3 drop, 4 verify) for the file policy of the given version and code page. path is the
  // file to read; for operation 0, baseName may be replaced by the older base name. damaged, when
  // given, is set by a load of a file that read with damage. A save writes into output (false
  // without one).
  bool ServeStoreRequest(int operation, int version, int codePage, const std::filesystem::path& path,
                         std::wstring& baseName, bool* damaged = nullptr, std::ostream* output = nullptr);

 private:
  bool Exchange(KeyValueArchive& root);
  // Whether the archive file at the path reads back as this record does once written.
  bool FileHoldsThisRecord(const std::filesystem::path& path, int codePage) const;
  bool unprotectedSecrets_ = false;
};

// True when the text, widened with the ANSI code page, is "0086".
bool IsChinaNationNumber(const std::string& nationNumber);

// The record itself, built with its defaults on first use and not loaded.
SettingsRecord& RawSettings();
// The loaded record: the first call builds the signal and the record and loads the section once
// (safe against concurrent first calls; a listener of the load that asks again gets the record).
SettingsRecord& CurrentSettings();
// The record back to a new one, not loaded: the next CurrentSettings loads the section again.
// Tests share one process and start each from this.
void ResetSettings();

// Start-up: registers the section "Settings" (version 210, not in backups) with the data-file
// store. Being the first registration, it creates the store, which migrates older settings files;
// the ANSI code page they are read in is settled first (SettleAnsiCodePage). The record supplies
// the store's backup folder (sp_databackuppath).
void RegisterSettingsSection();
// Start-up: the record follows SoundFileRemovedSignal.
void ConnectSettingsToSoundFileRemoved();
// DataStore::Load of the section; called once by CurrentSettings.
bool LoadSettings();
// Every change of a setting is followed by this; the store writes the file at its next save.
void MarkSettingsModified();
// At exit: the store forgets the section (the record keeps its values).
void UnloadSettings();

// Where the default tone of a sound category comes from. The ring-tone library installs its own;
// until then the record's defaults serve. An empty function restores them.
void SetDefaultToneSource(std::function<std::wstring(int category)> source);
std::wstring DefaultToneName(int category);

/*
 * Moves the settings between a SettingsRecord and its keyed archive, and answers the store's
 * requests to load, save and verify them. ServeStoreRequest picks the operation, LoadFromArchive
 * and SaveToArchive open the archive root, and Exchange visits the keys, with Walk moving each
 * field in the direction the archive was opened for. Secrets are encrypted and decrypted on the
 * way; unprotectedSecrets_ remembers that one was read in plain text until a save has gone
 * through. Separate from the record, a mutex guards a process-wide source of default tone names.
 */
#include "app/settings.h"

#include <cerrno>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <sstream>

#include "app/archive.h"
#include "app/data_store.h"
#include "app/language.h"
#include "app/protect.h"
#include "app/signals.h"
#include "app/text.h"
#include "platform/paths/file_io.h"

namespace {

// One walk over the keys serves both directions of the archive.
class Walk {
 public:
  // The direction is read once, here. The node is held by reference and must outlive the Walk.
  explicit Walk(KeyValueArchive& node) : node_(node), saving_(node.IsSaving()) {}

  void Int(const wchar_t* key, int32_t& field) { node_.ExchangeInt(MakeArchiveItemInt(key, field)); }
  void UInt(const wchar_t* key, uint32_t& field) { node_.ExchangeUInt(MakeArchiveItemInt(key, field)); }
  void ULong(const wchar_t* key, uint32_t& field) { node_.ExchangeULong(MakeArchiveItemInt(key, field)); }
  void Bool(const wchar_t* key, bool& field) { node_.ExchangeBool(MakeArchiveItemBool(key, field)); }
  void Byte(const wchar_t* key, uint8_t& field) { node_.ExchangeByte(MakeArchiveItemBool(key, field)); }
  void Narrow(const wchar_t* key, std::string& field) { node_.ExchangeAnsiString(MakeArchiveItemString(key, field)); }
  void DateTime(const wchar_t* key, DateTimeInfo& field) { node_.ExchangeDateTime(MakeArchiveItemDateTime(key, field)); }
  // Taking the array by reference keeps its length N in the type; a plain pointer would lose the
  // size of the block.
  template <std::size_t N>
  void Block(const wchar_t* key, uint8_t (&field)[N]) {
    node_.ExchangeBlock(MakeArchiveItemBlock(key, field));
  }

  void Wide(const wchar_t* key, std::wstring& field) {
    if (saving_)
      node_.SaveWideString(MakeArchiveItemString(key, field));
    else
      node_.LoadWideString(MakeArchiveItemString(key, field));
  }

  // Written in the protected form only; read in either form.
  void Secret(const wchar_t* key, std::wstring& field) {
    // The key name is bound into the encrypted value, so renaming a key makes the secrets stored
    // under the old name unreadable, even if the text is carried over.
    const std::string context = WStringToMultiByte(key, CP_UTF8_PAGE);
    std::wstring stored;
    if (saving_) {
      auto protectedForm = ProtectValue(field, context);
      if (!protectedForm) {
        // Only the flag is set and the walk goes on with the other keys; Exchange turns the flag
        // into a false result at its end.
        failed_ = true;  // never in the clear: the whole save fails instead
        return;
      }
      stored = std::move(*protectedForm);
      node_.SaveWideString(MakeArchiveItemString(key, stored));
      return;
    }
    // When the key cannot be loaded the field keeps the value it had, which in a new record is the
    // default.
    if (!node_.LoadWholeWideString(MakeArchiveItemString(key, stored))) return;
    if (IsProtectedForm(stored)) {
      // A protected value that cannot be decrypted comes back empty and replaces the field's
      // earlier value.
      field = UnprotectValue(stored, context);
    } else {
      field = stored;
      // An empty secret is stored without a marker even by a current save, so it does not count as
      // plain text.
      if (!stored.empty()) plainSecretSeen_ = true;
    }
  }

  bool Failed() const { return failed_; }
  bool PlainSecretSeen() const { return plainSecretSeen_; }

 private:
  KeyValueArchive& node_;
  bool saving_;
  bool failed_ = false;
  bool plainSecretSeen_ = false;
};

// Versions 100 and 150 can only be loaded, through LoadLegacy; 200 and 210 use the archive.
// ServeStoreRequest refuses other versions for everything but operation 3.
bool IsLegacyVersion(int version) { return version == 100 || version == 150; }
bool IsArchiveVersion(int version) { return version == 200 || version == 210; }

// Compares character by character with towupper, which follows the current C locale. Names of
// different length never match.
bool SameNameIgnoringCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) return false;
  return true;
}

// Guards the function held by ToneSource; it must be locked while the returned reference is in
// use.
std::mutex g_toneSourceMutex;
// A static inside the function is built at first use, so a source can be set during start-up
// whatever the order in which globals are initialised.
std::function<std::wstring(int)>& ToneSource() {
  static std::function<std::wstring(int)> source;
  return source;
}

}  // namespace

SettingsRecord::SettingsRecord() {
  // memset fills bytes, so every element of this byte array becomes 1.
  std::memset(sp_dbackuppt, 1, sizeof sp_dbackuppt);
  DateTimeInfo now;
  now.SetNow();
  // All entries share one starting point: last cleared now, next due six months later. Taking the
  // time once keeps the entries equal.
  DateTimeInfo later = now;
  later.AddUnit(kDateUnitMonths, 6);
  for (int i = 0; i < kClearScheduleCount; ++i) {
    ClearSchedule& entry = clearSchedules[static_cast<std::size_t>(i)];
    entry.st_clearindex = static_cast<uint32_t>(i);
    entry.st_lastclear = now;
    entry.st_nextclear = later;
  }
}

// The same calls serve loading and saving, so a new setting needs a single line here. The key
// strings are the file format: a changed one no longer finds the value in existing files.
bool SettingsRecord::Exchange(KeyValueArchive& root) {
  Walk w(root);
  // A save writes version 1.0; on loading, the numbers read into these locals are not used, so no
  // decision depends on them.
  int32_t majorVersion = 1;
  int32_t minorVersion = 0;
  w.Int(L"MajorVersion", majorVersion);
  w.Int(L"MinorVersion", minorVersion);
  w.Bool(L"sp_textcapturemouse", sp_textcapturemouse);
  w.Bool(L"sp_textcapturemousectrl", sp_textcapturemousectrl);
  w.Bool(L"sp_textcapturehotkey", sp_textcapturehotkey);
  w.Wide(L"sp_skinname", sp_skinname);
  w.Bool(L"sp_showinternaldial", sp_showinternaldial);
  w.Bool(L"sp_showbatchdial", sp_showbatchdial);
  w.Int(L"sp_redirectflashtime", sp_redirectflashtime);
  w.Wide(L"sp_customcardfieldname1", sp_customcardfieldname1);
  w.Wide(L"sp_customcardfieldname2", sp_customcardfieldname2);
  w.Wide(L"sp_customcardfieldname3", sp_customcardfieldname3);
  w.Wide(L"sp_customcardfieldname4", sp_customcardfieldname4);
  w.Bool(L"sp_autorun", sp_autorun);
  w.Bool(L"sp_hideonstart", sp_hideonstart);
  w.Bool(L"sp_alwaysontop", sp_alwaysontop);
  w.Bool(L"sp_checkpassword", sp_checkpassword);
  w.Bool(L"sp_checkpassword_exit", sp_checkpassword_exit);
  w.Bool(L"sp_phdelete", sp_phdelete);
  w.Bool(L"sp_smsdelete", sp_smsdelete);
  w.Bool(L"sp_pstnipdail", sp_pstnipdail);
  w.Bool(L"sp_autorecord", sp_autorecord);
  w.Bool(L"sp_usefrmemomusic", sp_usefrmemomusic);
  w.Bool(L"sp_usememo", sp_usememo);
  w.Bool(L"sp_autoremsmspword", sp_autoremsmspword);
  w.UInt(L"sp_insidephlen", sp_insidephlen);
  w.Int(L"sp_dailtype", sp_dailtype);
  w.Int(L"sp_memoringcount", sp_memoringcount);
  w.Int(L"sp_smsreccleartype", sp_smsreccleartype);
  w.Int(L"sp_recyclecleartype", sp_recyclecleartype);
  w.Int(L"sp_phreccleartype", sp_phreccleartype);
  w.ULong(L"sp_dwminrec", sp_dwminrec);
  w.ULong(L"sp_dwwarndisk", sp_dwwarndisk);
  w.ULong(L"sp_dwstoprecdisk", sp_dwstoprecdisk);
  w.Secret(L"sp_password", sp_password);
  w.Secret(L"sp_password_exit", sp_password_exit);
  w.Narrow(L"sp_localcode", sp_localcode);
  w.Narrow(L"sp_virtualnum", sp_virtualnum);
  w.Narrow(L"sp_ipdialcode", sp_ipdialcode);
  w.Wide(L"sp_ipdialaccount", sp_ipdialaccount);
  w.Secret(L"sp_ipdialpassword", sp_ipdialpassword);
  w.Wide(L"sp_voipserver", sp_voipserver);
  w.Wide(L"sp_voipaccount", sp_voipaccount);
  w.Secret(L"sp_voippword", sp_voippword);
  w.Wide(L"sp_defmemomusic", sp_defmemomusic);
  w.Wide(L"sp_smsmobile", sp_smsmobile);
  w.Secret(L"sp_smspword", sp_smspword);
  w.Bool(L"sp_voiplogin", sp_voiplogin);
  w.ULong(L"sp_dwruncount", sp_dwruncount);
  w.UInt(L"sp_dwmemoreclen", sp_dwmemoreclen);
  w.Bool(L"sp_autologinvoip", sp_autologinvoip);
  w.Bool(L"sp_autospeakeron", sp_autospeakeron);
  w.UInt(L"sp_dwoutdialwait", sp_dwoutdialwait);
  w.Narrow(L"sp_ationcode", sp_ationcode);
  w.Bool(L"sp_otdirectdial", sp_otdirectdial);
  w.Narrow(L"sp_outdialfristnum", sp_outdialfristnum);
  w.Secret(L"sp_sysdataaccesspw", sp_sysdataaccesspw);
  w.Bool(L"sp_showwinoncallin", sp_showwinoncallin);
  w.Bool(L"sp_showsmallwinoncallin", sp_showsmallwinoncallin);
  w.Bool(L"sp_showcardonincoming", sp_showcardonincoming);
  w.Bool(L"sp_userautologin", sp_userautologin);
  w.Wide(L"sp_lastloginuser", sp_lastloginuser);
  w.Secret(L"sp_lastpassword", sp_lastpassword);
  w.Bool(L"sp_usesmsnote", sp_usesmsnote);
  w.Wide(L"sp_defshortmsgnote", sp_defshortmsgnote);
  w.Bool(L"sp_vipmode", sp_vipmode);
  w.Wide(L"sp_vipmodefakebusysound", sp_vipmodefakebusysound);
  w.Bool(L"sp_usefring", sp_usefring);
  w.Int(L"sp_customringvolumepercent", sp_customringvolumepercent);
  w.Wide(L"sp_deffringmusic", sp_deffringmusic);
  w.Block(L"sp_dprotectpt", sp_dprotectpt);
  w.Bool(L"sp_forcerecord", sp_forcerecord);
  w.Bool(L"sp_disablerecord", sp_disablerecord);
  w.Bool(L"sp_autodatabackup", sp_autodatabackup);
  w.Bool(L"sp_autodatarecover", sp_autodatarecover);
  w.Bool(L"sp_showwinondialout", sp_showwinondialout);
  w.Narrow(L"sp_boundmobile", sp_boundmobile);
  w.Wide(L"sp_databackuppath", sp_databackuppath);
  w.Wide(L"sp_voicerecfolder", sp_voicerecfolder);
  w.Bool(L"sp_disableParallelDetect", sp_disableParallelDetect);
  w.Block(L"sp_dbackuppt", sp_dbackuppt);
  w.Secret(L"sp_masterpassword", sp_masterpassword);
  {
    // Entries are named by position, "0", "1" and so on. The inner block ends the child nodes
    // before the root goes on to the extra items.
    auto array = KeyValueArchive::OpenChild(root, L"STClearArray", 0);
    for (int i = 0; i < kClearScheduleCount; ++i) {
      ClearSchedule& entry = clearSchedules[static_cast<std::size_t>(i)];
      auto node = KeyValueArchive::OpenChild(array, std::to_wstring(i), 0);
      // This Walk has flags of its own, and they are not looked at afterwards. That is enough
      // while no entry holds a secret; a Secret call added here would need its flags merged into
      // the result.
      Walk e(node);
      e.Byte(L"st_cleartype", entry.st_cleartype);
      e.ULong(L"st_clearindex", entry.st_clearindex);
      e.DateTime(L"st_lastclear", entry.st_lastclear);
      e.DateTime(L"st_nextclear", entry.st_nextclear);
    }
  }
  // The flag is only ever raised here, so a load without plain secrets does not clear it.
  if (w.PlainSecretSeen()) unprotectedSecrets_ = true;
  // The extra items travel in extraKeys from a load to the next save. They are written even after
  // a secret failed, but the result is still false and the caller discards the archive.
  if (root.IsSaving()) return root.WriteExtraItems(extraKeys) && !w.Failed();
  root.ReadExtraItems(extraKeys);
  return true;
}

bool SettingsRecord::LoadFromArchive(std::istream& in, int codePage, bool* damaged) {
  auto root = KeyValueArchive::OpenRootForLoad(in, kSettingsRootName, codePage);
  // Damage is reported twice: here for a root that does not open, and again after the walk, which
  // may have come upon more of it.
  if (damaged) *damaged = root.Damaged();
  if (!root.IsOpen()) return false;
  // The result can be ignored because Exchange returns true whenever it loads.
  Exchange(root);
  if (damaged) *damaged = root.Damaged();
  return true;
}

bool SettingsRecord::SaveToArchive(std::ostream& out, int codePage) {
  auto root = KeyValueArchive::OpenRootForSave(out, kSettingsRootName, codePage);
  bool ok = Exchange(root);
  // Close stands first so that it runs even when Exchange has failed; with the operands swapped, a
  // failure would skip it.
  ok = root.Close() && ok;
  return ok && root.Good() && out.good();
}

// An empty result means the numbers are accepted. "0044" passes without an area number, while
// "0086" also needs one such as "010"; "10" is refused for its length.
std::wstring SettingsRecord::ValidateNationArea() const {
  if (sp_ationcode.empty()) return Translate("Nation Number is required");
  if (sp_ationcode.size() < 4 || !sp_ationcode.starts_with("00"))
    return Translate("Nation Number must prefix with 00 and is at least 4 digits");
  if (sp_ationcode == "0086") {
    if (sp_localcode.empty()) return Translate("Area Number is required in China");
    if (sp_localcode.size() < 3 || sp_localcode[0] != '0')
      return Translate("Area Number must prefix with 0 and is at least 3 digits");
  }
  return {};
}

void SettingsRecord::ResetToDefaults() {
  // The copy has to be made before the assignment below, which overwrites every member.
  const SettingsRecord kept = *this;
  *this = SettingsRecord();
  sp_dwruncount = kept.sp_dwruncount;
  std::memcpy(sp_dprotectpt, kept.sp_dprotectpt, sizeof sp_dprotectpt);
  sp_checkpassword = kept.sp_checkpassword;
  sp_password = kept.sp_password;
  sp_checkpassword_exit = kept.sp_checkpassword_exit;
  sp_password_exit = kept.sp_password_exit;
  sp_sysdataaccesspw = kept.sp_sysdataaccesspw;
  sp_masterpassword = kept.sp_masterpassword;
  sp_forcerecord = kept.sp_forcerecord;
  sp_disablerecord = kept.sp_disablerecord;
  // The passwords are kept, so the knowledge that one of them was read in plain text has to stay
  // with them.
  unprotectedSecrets_ = kept.unprotectedSecrets_;
}

bool SettingsRecord::ReplaceRemovedSound(const std::wstring& fileName,
                                         const std::function<std::wstring(int)>& defaultTone) {
  struct Sound {
    std::wstring* setting;
    int category;
  };
  const Sound sounds[] = {{&sp_defmemomusic, kToneMemoGreeting},
                          {&sp_deffringmusic, kToneIncomingRing},
                          {&sp_defshortmsgnote, kToneIncomingSms},
                          {&sp_vipmodefakebusysound, kToneVipBusy}};
  bool changed = false;
  // The loop does not stop at the first match, since one file may serve several sounds; each gets
  // the default of its own category. defaultTone is not called for settings that do not match.
  for (const Sound& sound : sounds) {
    if (!SameNameIgnoringCase(*sound.setting, fileName)) continue;
    *sound.setting = defaultTone(sound.category);
    changed = true;
  }
  return changed;
}

bool SettingsRecord::ServeStoreRequest(int operation, int version, int codePage, const std::filesystem::path& path,
                                       std::wstring& baseName, bool* damaged, std::ostream* output) {
  // Answered before the version is looked at, so it succeeds for every version.
  if (operation == 3) return true;  // the record keeps its values
  if (IsLegacyVersion(version)) {
    if (operation == 0) {
      // The base name is handed over through the reference although the result is false.
      baseName = kLegacySettingsBaseName;
      return false;
    }
    if (operation == 1) {
      bool loaded = LoadLegacy(path);
      // Listeners are told even when the load failed.
      SettingsChangedSignal()();
      return loaded;
    }
    return false;
  }
  if (!IsArchiveVersion(version)) return false;
  if (operation == 1) {
    platform::paths::InputFile in(path, {.maxBytes = kMaxSettingsFileBytes});
    if (!in) {
      // Larger than any settings the program writes: not read, and kept as it is when replaced.
      if (in.Error() == EFBIG && damaged) *damaged = true;
      return false;
    }
    // The result of the load reaches the caller through `damaged` only; this branch returns true
    // once the file could be opened.
    LoadFromArchive(in, codePage, damaged);
    // The run is counted in memory before the signal, so listeners see the new number; the file
    // gets it with the next save.
    ++sp_dwruncount;
    SettingsChangedSignal()();
    return true;
  }
  if (operation == 2) {
    // Whole or not at all: nothing reaches the file unless the archive was made.
    std::ostringstream out(std::ios::binary);
    if (!output || !SaveToArchive(out, codePage)) return false;
    const std::string bytes = out.str();
    if (!output->write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) return false;
    // Cleared only after the stream has taken all the bytes. A save writes secrets in protected
    // form only, so from then on none is left in plain text.
    unprotectedSecrets_ = false;
    return true;
  }
  if (operation == OpVerify) return FileHoldsThisRecord(path, codePage);
  return false;
}

bool SettingsRecord::FileHoldsThisRecord(const std::filesystem::path& path, int codePage) const {
  // What this record gives when it is written and read again, against what the file gives: both
  // pass the same reading rules (first token of a number, protected passwords, ...), so only a
  // file that lost or changed data differs.
  SettingsRecord self = *this;
  std::ostringstream written(std::ios::binary);
  if (!self.SaveToArchive(written, codePage)) return false;
  // Comparing the bytes would not work: each save encrypts under a new nonce, so equal secrets
  // give different text. Both sides are therefore read back into records. LoadFromArchive does not
  // raise the run count, so that number stays comparable.
  SettingsRecord expected, actual;
  std::istringstream again(written.str(), std::ios::binary);
  if (!expected.LoadFromArchive(again, codePage)) return false;
  platform::paths::InputFile in(path);
  if (!in || !actual.LoadFromArchive(in, codePage)) return false;
  // This flag tells how the secrets were stored, not what they are. A file with a plain-text
  // secret would otherwise differ from the fresh archive although all values agree.
  actual.unprotectedSecrets_ = expected.unprotectedSecrets_;
  return actual == expected;
}

// Only this exact spelling matches; "86" or "+86" does not.
bool IsChinaNationNumber(const std::string& nationNumber) { return AnsiToWide(nationNumber) == L"0086"; }

// Passing an empty function brings back the built-in names in DefaultToneName.
void SetDefaultToneSource(std::function<std::wstring(int)> source) {
  std::lock_guard lock(g_toneSourceMutex);
  ToneSource() = std::move(source);
}

std::wstring DefaultToneName(int category) {
  std::function<std::wstring(int)> source;
  {
    std::lock_guard lock(g_toneSourceMutex);
    // The function is copied under the lock and called after its release, so a source may itself
    // call SetDefaultToneSource or DefaultToneName without a deadlock.
    source = ToneSource();
  }
  if (source) return source(category);
  // Built once, the first time no source is set. It holds the constructor's values, not the user's
  // current settings.
  static const SettingsRecord defaults;
  switch (category) {
    case kToneIncomingRing: return defaults.sp_deffringmusic;
    case kToneMemoGreeting: return defaults.sp_defmemomusic;
    case kToneIncomingSms: return defaults.sp_defshortmsgnote;
    case kToneVipBusy: return defaults.sp_vipmodefakebusysound;
    default: return {};
  }
}

// The fixed binary settings record of the oldest versions ("PhoneParam"), read once to convert it.
#include <cstddef>
#include <cstring>

#include "app/phone_text.h"
#include "app/settings.h"
#include "platform/paths/file_io.h"

namespace {

// A little-endian 32-bit number at any offset.
struct Le32 {
  // Bytes instead of a uint32_t give the type an alignment of one, so it can sit anywhere in the
  // packed records and Get and Set don't depend on the byte order of the machine.
  uint8_t bytes[4];
  uint32_t Get() const {
    // The top byte is widened to unsigned first: as a plain int, a value of 0x80 or more shifted
    // by 24 would reach the sign bit. The bytes F4 01 00 00 give 0x01F4, which is 500.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
  }
  void Set(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
};
static_assert(sizeof(Le32) == 4);

struct __attribute__((packed)) LegacyClearSchedule {
  uint8_t cleartype;
  uint8_t unused1[3];
  Le32 clearindex;
  DateTimeInfo lastclear;
  DateTimeInfo nextclear;
  uint8_t unused2[32];
};
// The fixed members take 40 bytes, so this also holds DateTimeInfo to 8 bytes: both dates are
// copied to and from the file exactly as they lie in memory, and a change to that type must not
// alter its size.
static_assert(sizeof(LegacyClearSchedule) == 56);

// Texts are ANSI, zero-padded; every integer is little-endian.
struct __attribute__((packed)) LegacyPhoneParam {
  // From here on the number in an unused member's name is its byte offset in the record, which
  // helps when checking the layout by hand. The walk never touches these members, so they are
  // written as zero and ignored when read.
  uint8_t autorun;
  uint8_t unused1;
  uint8_t hideonstart;
  uint8_t alwaysontop;
  uint8_t checkpassword;
  uint8_t phdelete;
  uint8_t smsdelete;
  uint8_t pstnipdail;
  uint8_t autorecord;
  uint8_t usefrmemomusic;
  uint8_t usefring;
  uint8_t usememo;
  uint8_t autoremsmspword;
  uint8_t unused13;
  uint8_t insidephlen;
  uint8_t dailtype;
  uint8_t memoringcount;
  uint8_t smsreccleartype;
  uint8_t recyclecleartype;
  uint8_t phreccleartype;
  uint8_t unused20[4];
  Le32 dwminrec;
  Le32 dwwarndisk;
  Le32 dwstoprecdisk;
  char password[20];
  char localcode[8];
  char virtualnum[10];
  char ipdialcode[20];
  char ipdialaccount[20];
  char ipdialpassword[20];
  char voipserver[30];
  char voipaccount[33];
  char voippword[21];
  char deffringmusic[256];
  char defmemomusic[256];
  char smsmobile[21];
  char smspword[21];
  uint8_t voiplogin;
  uint8_t unused773[3];
  Le32 dwruncount;
  uint8_t unused780[4];
  Le32 dwmemoreclen;
  uint8_t autologinvoip;
  uint8_t autospeakeron;
  uint8_t unused790[2];
  // Four entries of 56 bytes fill offsets 792 to 1015, which puts dwoutdialwait at 1016.
  LegacyClearSchedule clear[kClearScheduleCount];
  Le32 dwoutdialwait;
  uint8_t unused1020;
  char ationcode[11];
  uint8_t unused1032[347];
  uint8_t otdirectdial;
  char outdialfristnum[11];
  uint8_t textcapturemouse;
  char sysdataaccesspw[21];
  uint8_t unused1413[3];
  uint8_t showwinoncallin;
  uint8_t userautologin;
  char lastloginuser[25];
  char lastpassword[25];
  uint8_t usesmsnote;
  char defshortmsgnote[256];
  uint8_t dprotectpt[kProtectionByteCount];
  uint8_t forcerecord;
  uint8_t disablerecord;
  uint8_t autodatabackup;
  uint8_t autodatarecover;
  uint8_t dbackuppt[kBackupSelectionCount];
  char databackuppath[256];
  uint8_t unused2115;
  uint8_t showwinondialout;
  char boundmobile[64];
  char voicerecfolder[2048];
  uint8_t unused4229[3];
};
static_assert(sizeof(LegacyPhoneParam) == kLegacySettingsSize, "the old settings record is 4232 bytes");
// The total size alone would not notice two mistakes that cancel out, such as one text a byte
// longer and the next a byte shorter. These offsets pin fields along the whole record.
static_assert(offsetof(LegacyPhoneParam, dwminrec) == 24 && offsetof(LegacyPhoneParam, password) == 36);
static_assert(offsetof(LegacyPhoneParam, deffringmusic) == 218 && offsetof(LegacyPhoneParam, voiplogin) == 772);
static_assert(offsetof(LegacyPhoneParam, dwruncount) == 776 && offsetof(LegacyPhoneParam, clear) == 792);
static_assert(offsetof(LegacyPhoneParam, dwoutdialwait) == 1016 && offsetof(LegacyPhoneParam, ationcode) == 1021);
static_assert(offsetof(LegacyPhoneParam, otdirectdial) == 1379 && offsetof(LegacyPhoneParam, sysdataaccesspw) == 1392);
static_assert(offsetof(LegacyPhoneParam, showwinoncallin) == 1416 && offsetof(LegacyPhoneParam, defshortmsgnote) == 1469);
static_assert(offsetof(LegacyPhoneParam, dprotectpt) == 1725 && offsetof(LegacyPhoneParam, dbackuppt) == 1829);
static_assert(offsetof(LegacyPhoneParam, databackuppath) == 1859 && offsetof(LegacyPhoneParam, boundmobile) == 2117);
static_assert(offsetof(LegacyPhoneParam, voicerecfolder) == 2181);

// One walk over the fields serves both directions. Reading, a field that begins past the bytes the
// file held takes the default directly, so that no default goes through the ANSI code page.
class LegacyWalk {
 public:
  // Writing: record -> raw.
  LegacyWalk(SettingsRecord& record, LegacyPhoneParam& raw) : record_(record), raw_(raw) {}
  // Reading: raw (of which `held` bytes came from the file) -> record.
  LegacyWalk(SettingsRecord& record, LegacyPhoneParam& raw, std::size_t held, const SettingsRecord& defaults)
      : record_(record), raw_(raw), reading_(true), held_(held), defaults_(&defaults) {}

  // Any non-zero byte reads as true, while writing produces only 0 or 1.
  void Flag(bool SettingsRecord::*field, uint8_t& raw) {
    if (!reading_)
      raw = record_.*field ? 1 : 0;
    else if (Held(raw))
      record_.*field = raw != 0;
    else
      Default(field);
  }

  // The record has one byte for these numbers though the settings hold 32 bits. Writing keeps the
  // low eight bits, so values from 0 to 255 come back unchanged.
  template <typename T>
  void SmallNumber(T SettingsRecord::*field, uint8_t& raw) {
    if (!reading_)
      raw = static_cast<uint8_t>(record_.*field);
    else if (Held(raw))
      record_.*field = static_cast<T>(raw);
    else
      Default(field);
  }

  void Number(uint32_t SettingsRecord::*field, Le32& raw) {
    if (!reading_)
      raw.Set(record_.*field);
    else if (Held(raw))
      record_.*field = raw.Get();
    else
      Default(field);
  }

  // N is deduced from the array in the record, so the capacity handed to the text exchange always
  // follows the layout. The last argument gives the direction: 1 fills the setting from the
  // record, 0 fills the record from the setting.
  template <std::size_t N>
  void Narrow(std::string SettingsRecord::*field, char (&raw)[N]) {
    if (reading_ && !Held(raw))
      Default(field);
    else
      ExchangeFixedTextA(record_.*field, raw, N, reading_ ? 1 : 0);
  }

  template <std::size_t N>
  void Wide(std::wstring SettingsRecord::*field, char (&raw)[N]) {
    if (reading_ && !Held(raw))
      Default(field);
    else
      ExchangeFixedTextW(record_.*field, raw, N, reading_ ? 1 : 0);
  }

  // An array cut off by the end of the file counts as held, and its tail then comes from the
  // defaults already in raw. With a file of 1735 bytes, dprotectpt (offset 1725) gets 10 bytes
  // from the file and 90 from the defaults, while dbackuppt (offset 1829) is taken from the
  // defaults whole.
  template <std::size_t N>
  void Bytes(uint8_t (SettingsRecord::*field)[N], uint8_t (&raw)[N]) {
    if (!reading_)
      std::memcpy(raw, record_.*field, N);
    else if (Held(raw))
      std::memcpy(record_.*field, raw, N);
    else
      std::memcpy(record_.*field, defaults_->*field, N);
  }

  // When reading, each of the four members is tested by itself, so one entry can mix file and
  // default values. A file of 800 bytes holds cleartype (792) and clearindex (796 to 799) of entry
  // 0, but its lastclear begins at 800 and takes the fallback.
  void Clear(int index, LegacyClearSchedule& raw) {
    ClearSchedule& entry = record_.clearSchedules[static_cast<std::size_t>(index)];
    if (!reading_) {
      raw.cleartype = entry.st_cleartype;
      raw.clearindex.Set(entry.st_clearindex);
      raw.lastclear = entry.st_lastclear;
      raw.nextclear = entry.st_nextclear;
      return;
    }
    const ClearSchedule& fallback = defaults_->clearSchedules[static_cast<std::size_t>(index)];
    entry.st_cleartype = Held(raw.cleartype) ? raw.cleartype : fallback.st_cleartype;
    entry.st_clearindex = Held(raw.clearindex) ? raw.clearindex.Get() : fallback.st_clearindex;
    entry.st_lastclear = Held(raw.lastclear) ? raw.lastclear : fallback.st_lastclear;
    entry.st_nextclear = Held(raw.nextclear) ? raw.nextclear : fallback.st_nextclear;
    // A date that is no real date becomes the current time, as it would at every later load.
    entry.st_lastclear.Validate();
    entry.st_nextclear.Validate();
  }

 private:
  // The address of the argument is what counts, so callers must pass the member of raw_ itself and
  // never a copy. Only the first byte of the field is tested: with 24 bytes held, dwminrec at
  // offset 24 is missing; with 26 it counts as held, and its upper two bytes are those LoadLegacy
  // put there beforehand.
  template <typename T>
  bool Held(const T& rawField) const {
    auto offset = reinterpret_cast<const char*>(&rawField) - reinterpret_cast<const char*>(&raw_);
    return static_cast<std::size_t>(offset) < held_;
  }
  // Copies from record to record, so a default such as the Chinese file name in sp_defmemomusic
  // survives even where the ANSI code page has no such characters.
  template <typename T>
  void Default(T SettingsRecord::*field) {
    record_.*field = defaults_->*field;
  }

  SettingsRecord& record_;
  LegacyPhoneParam& raw_;
  bool reading_ = false;
  std::size_t held_ = kLegacySettingsSize;
  // Null when writing; every use lies on a reading path. The walk keeps only the pointer, so the
  // defaults must outlive it.
  const SettingsRecord* defaults_ = nullptr;
};

// The single list that pairs settings with record fields, used for both directions so that they
// cannot drift apart. Each call names its place in the record, so the order of the calls does not
// decide the layout. Settings not listed, such as sp_skinname or sp_password_exit, keep their
// value on reading and are left out on writing.
void Walk(LegacyWalk& w, LegacyPhoneParam& p) {
  using R = SettingsRecord;
  w.Flag(&R::sp_autorun, p.autorun);
  w.Flag(&R::sp_hideonstart, p.hideonstart);
  w.Flag(&R::sp_alwaysontop, p.alwaysontop);
  w.Flag(&R::sp_checkpassword, p.checkpassword);
  w.Flag(&R::sp_phdelete, p.phdelete);
  w.Flag(&R::sp_smsdelete, p.smsdelete);
  w.Flag(&R::sp_pstnipdail, p.pstnipdail);
  w.Flag(&R::sp_autorecord, p.autorecord);
  w.Flag(&R::sp_usefrmemomusic, p.usefrmemomusic);
  w.Flag(&R::sp_usefring, p.usefring);
  w.Flag(&R::sp_usememo, p.usememo);
  w.Flag(&R::sp_autoremsmspword, p.autoremsmspword);
  w.SmallNumber(&R::sp_insidephlen, p.insidephlen);
  w.SmallNumber(&R::sp_dailtype, p.dailtype);
  w.SmallNumber(&R::sp_memoringcount, p.memoringcount);
  w.SmallNumber(&R::sp_smsreccleartype, p.smsreccleartype);
  w.SmallNumber(&R::sp_recyclecleartype, p.recyclecleartype);
  w.SmallNumber(&R::sp_phreccleartype, p.phreccleartype);
  w.Number(&R::sp_dwminrec, p.dwminrec);
  w.Number(&R::sp_dwwarndisk, p.dwwarndisk);
  w.Number(&R::sp_dwstoprecdisk, p.dwstoprecdisk);
  w.Wide(&R::sp_password, p.password);
  w.Narrow(&R::sp_localcode, p.localcode);
  w.Narrow(&R::sp_virtualnum, p.virtualnum);
  w.Narrow(&R::sp_ipdialcode, p.ipdialcode);
  w.Wide(&R::sp_ipdialaccount, p.ipdialaccount);
  w.Wide(&R::sp_ipdialpassword, p.ipdialpassword);
  w.Wide(&R::sp_voipserver, p.voipserver);
  w.Wide(&R::sp_voipaccount, p.voipaccount);
  w.Wide(&R::sp_voippword, p.voippword);
  w.Wide(&R::sp_deffringmusic, p.deffringmusic);
  w.Wide(&R::sp_defmemomusic, p.defmemomusic);
  w.Wide(&R::sp_smsmobile, p.smsmobile);
  w.Wide(&R::sp_smspword, p.smspword);
  w.Flag(&R::sp_voiplogin, p.voiplogin);
  w.Number(&R::sp_dwruncount, p.dwruncount);
  w.Number(&R::sp_dwmemoreclen, p.dwmemoreclen);
  w.Flag(&R::sp_autologinvoip, p.autologinvoip);
  w.Flag(&R::sp_autospeakeron, p.autospeakeron);
  for (int i = 0; i < kClearScheduleCount; ++i) w.Clear(i, p.clear[i]);
  w.Number(&R::sp_dwoutdialwait, p.dwoutdialwait);
  w.Narrow(&R::sp_ationcode, p.ationcode);
  w.Flag(&R::sp_otdirectdial, p.otdirectdial);
  w.Narrow(&R::sp_outdialfristnum, p.outdialfristnum);
  w.Flag(&R::sp_textcapturemouse, p.textcapturemouse);
  w.Wide(&R::sp_sysdataaccesspw, p.sysdataaccesspw);
  w.Flag(&R::sp_showwinoncallin, p.showwinoncallin);
  w.Flag(&R::sp_userautologin, p.userautologin);
  w.Wide(&R::sp_lastloginuser, p.lastloginuser);
  w.Wide(&R::sp_lastpassword, p.lastpassword);
  w.Flag(&R::sp_usesmsnote, p.usesmsnote);
  w.Wide(&R::sp_defshortmsgnote, p.defshortmsgnote);
  w.Bytes(&R::sp_dprotectpt, p.dprotectpt);
  w.Flag(&R::sp_forcerecord, p.forcerecord);
  w.Flag(&R::sp_disablerecord, p.disablerecord);
  w.Flag(&R::sp_autodatabackup, p.autodatabackup);
  w.Flag(&R::sp_autodatarecover, p.autodatarecover);
  w.Bytes(&R::sp_dbackuppt, p.dbackuppt);
  w.Wide(&R::sp_databackuppath, p.databackuppath);
  w.Flag(&R::sp_showwinondialout, p.showwinondialout);
  w.Narrow(&R::sp_boundmobile, p.boundmobile);
  w.Wide(&R::sp_voicerecfolder, p.voicerecfolder);
}

LegacyPhoneParam MakeLegacy(const SettingsRecord& record) {
  // Zeroed first, so that the unused bytes have a fixed value in the result.
  LegacyPhoneParam raw{};
  // The walk needs a record it may change, because the same class also reads; the copy keeps the
  // caller's record const.
  SettingsRecord copy = record;
  LegacyWalk w(copy, raw);
  Walk(w, raw);
  return raw;
}

}  // namespace

std::string SettingsRecord::ToLegacyRecord() const {
  LegacyPhoneParam raw = MakeLegacy(*this);
  // The length is passed explicitly because the record is full of zero bytes, at which a plain C
  // string would end. The result is 4232 bytes long whatever the settings hold.
  return std::string(reinterpret_cast<const char*>(&raw), sizeof raw);
}

bool SettingsRecord::LoadLegacy(const std::filesystem::path& path) {
  // Serves twice: as the bytes beneath a field that the file cuts in half, and as the source for
  // fields that begin past its end.
  const SettingsRecord defaults;
  // A short file keeps the defaults in the bytes it lacks.
  LegacyPhoneParam raw = MakeLegacy(defaults);
  platform::paths::InputFile in(path);
  // Leaves before the walk, the first step that changes this record, so a file that cannot be
  // opened alters nothing.
  if (!in) return false;
  // A short file makes this read fail, yet the bytes it had are in raw and gcount tells how many.
  // That is no error here: an empty file gives 0, and every field of the walk takes its default.
  // Bytes past 4232 are not read.
  in.read(reinterpret_cast<char*>(&raw), sizeof raw);
  const auto held = static_cast<std::size_t>(in.gcount());
  LegacyWalk w(*this, raw, held, defaults);
  Walk(w, raw);
  // Passwords of that record are plain text; they are stored protected at the next save.
  for (const std::wstring* secret : {&sp_password, &sp_ipdialpassword, &sp_voippword, &sp_smspword,
                                     &sp_sysdataaccesspw, &sp_lastpassword})
    if (!secret->empty()) unprotectedSecrets_ = true;
  // The flag is only raised here, never lowered, so an earlier need to save is not lost when all
  // six passwords are empty. After a successful load OnStoreRequest sees it and marks the section
  // modified.
  return true;
}

/*
 * Checks how SettingsRecord writes, reads, converts and resets the program's settings. The helpers
 * at the top parse the archive layout on their own, so the record's writer is not judged by its
 * own reader, and Same compares two records through the items they write. The tests go through
 * three entrances: archives held in memory, the fixed-layout legacy record, and the numbered
 * requests of the store. Sealed passwords depend on the key file at ProtectionKeyPath, so a file
 * only opens again while the key that sealed it is in place. Tests that look at the default
 * clearing dates fix the clock before they create a record.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <sys/stat.h>

#include "app/protect.h"
#include "app/signals.h"
#include "app/text.h"
#include "fixed_clock.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using lindro::test::FixedClock;
using lindro::test::IsolatedFolders;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

constexpr std::time_t kJan31 = 1706695200;  // 2024-01-31 10:00:00 UTC, a Wednesday

// Settings files written by an independent script from the documented layouts.
fs::path Fixture(const std::string& name) {
  // Both statics are set up on the first call and serve the whole process, so the script runs once
  // however many tests ask for files. The folder has to come first, because the initializer of the
  // flag passes its path to the script. If the script fails, the flag stays false and every later
  // call reports it again.
  static TempDir folder;
  static bool made = [] {
    auto script = lindro::test::SourceDir() / "tests" / "app" / "fixtures" / "settings" / "make_settings.py";
    return lindro::test::RunProcess({lindro::test::Python3(), script.string(), folder.path().string()}) == 0;
  }();
  EXPECT_TRUE(made) << "the fixture script failed";
  return folder / name;
}

// The member initializer of old runs before the constructor body, so it holds the page in force
// before the switch. Guards in nested scopes are destroyed in reverse order and therefore restore
// correctly.
struct AnsiGuard {
  unsigned old = platform::codepage::AnsiCodePage();
  explicit AnsiGuard(unsigned page) { platform::codepage::SetAnsiCodePage(page); }
  ~AnsiGuard() { platform::codepage::SetAnsiCodePage(old); }
};

// The items of an archive node, read here from the documented layout.
struct RawItem {
  std::string name;
  std::string payload;
};

// Reads four bytes with the highest first: 00 00 01 02 gives 258. The cast keeps a byte such as
// 0x80 from being sign-extended over the bits already gathered, and at() throws when fewer than
// four bytes are left.
uint32_t Be32(const std::string& bytes, std::size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
  return v;
}

// Reads one element, a four-byte length and then that many bytes, and moves the position behind
// it. For a length of 2 and the text "hi" at position 0 the position ends at 6. When the bytes are
// cut short, substr returns what is there but the position still moves by the full length, which
// lets Root notice the cut.
std::string Text(const std::string& bytes, std::size_t& at) {
  uint32_t length = Be32(bytes, at);
  std::string text = bytes.substr(at + 4, length);
  at += 4 + length;
  return text;
}

// A node's content is a plain run of name and payload pairs, and the payload of a nested node is
// again such a run, so callers go one level down by calling this on a payload. File order is kept,
// which the key-order tests need.
std::vector<RawItem> Items(const std::string& content) {
  std::vector<RawItem> items;
  std::size_t at = 0;
  while (at < content.size()) {
    RawItem item;
    // Name and payload are read in separate statements because both advance the same position; the
    // order of the elements in the file decides which is which.
    item.name = Text(content, at);
    item.payload = Text(content, at);
    items.push_back(item);
  }
  return items;
}

// The root's name and its items.
std::pair<std::string, std::vector<RawItem>> Root(const std::string& file) {
  // The whole file is one pair, the root's name and its content. The position must end exactly at
  // the file's size, so trailing bytes and a content length larger than the file both fail.
  std::size_t at = 0;
  std::string name = Text(file, at);
  std::string content = Text(file, at);
  EXPECT_EQ(at, file.size());
  return {name, Items(content)};
}

// Code page 65001 writes UTF-8 and 0 writes in the current ANSI page, so a test that passes 0 with
// Chinese texts first sets page 936 with an AnsiGuard.
std::string SaveBytes(SettingsRecord& record, int codePage = 65001) {
  std::ostringstream out;
  EXPECT_TRUE(record.SaveToArchive(out, codePage));
  return out.str();
}

// The starting record comes by value and is loaded over: keys the bytes lack keep what the caller
// put in, and the caller's own record is not changed.
SettingsRecord LoadBytes(const std::string& bytes, int codePage = 65001, SettingsRecord record = {}) {
  std::istringstream in(bytes);
  EXPECT_TRUE(record.LoadFromArchive(in, codePage));
  return record;
}

// Takes plain ints so that the narrowing casts stay in one place. Weekdays count from 1 for
// Sunday, so Wednesday is 4 and Saturday is 7. Nothing is checked or derived, and a weekday that
// does not fit the date passes through as given.
DateTimeInfo Make(int y, int mo, int d, int h, int mi, int s, int w) {
  DateTimeInfo v;
  v.year = static_cast<uint16_t>(y);
  v.month = static_cast<uint8_t>(mo);
  v.day = static_cast<uint8_t>(d);
  v.hour = static_cast<uint8_t>(h);
  v.minute = static_cast<uint8_t>(mi);
  v.second = static_cast<uint8_t>(s);
  v.weekday = static_cast<uint8_t>(w);
  return v;
}

// A record in which every field differs from its default.
SettingsRecord Changed() {
  // All clearing schedules are set here too, so the result does not depend on the clock and two
  // calls give equal records. Tests use a second call as the untouched copy to compare with. A
  // field newly added to the record needs a value here as well, or the round-trip test cannot tell
  // whether it was saved.
  SettingsRecord r;
  r.sp_textcapturemouse = false;
  r.sp_textcapturemousectrl = true;
  r.sp_textcapturehotkey = true;
  r.sp_skinname = L"蓝色";
  r.sp_showinternaldial = false;
  r.sp_showbatchdial = false;
  // A negative number shows that the sign survives the text form; the largest 32-bit value in
  // sp_dwminrec does the same for the unsigned fields.
  r.sp_redirectflashtime = -7;
  r.sp_customcardfieldname1 = L"一";
  r.sp_customcardfieldname2 = L"two";
  r.sp_customcardfieldname3 = L"3";
  r.sp_customcardfieldname4 = L"四 4";
  r.sp_autorun = false;
  r.sp_hideonstart = true;
  r.sp_alwaysontop = true;
  r.sp_checkpassword = true;
  r.sp_checkpassword_exit = true;
  r.sp_phdelete = true;
  r.sp_smsdelete = true;
  r.sp_pstnipdail = true;
  r.sp_autorecord = true;
  r.sp_usefrmemomusic = true;
  r.sp_usememo = true;
  r.sp_autoremsmspword = true;
  r.sp_insidephlen = 7;
  r.sp_dailtype = 1;
  r.sp_memoringcount = 3;
  r.sp_smsreccleartype = 0;
  r.sp_recyclecleartype = 1;
  r.sp_phreccleartype = 2;
  r.sp_dwminrec = 4294967295u;
  r.sp_dwwarndisk = 1;
  r.sp_dwstoprecdisk = 2;
  r.sp_password = L"start 密码";
  r.sp_password_exit = L"exit-pw";
  r.sp_localcode = "0755";
  r.sp_virtualnum = "17951";
  r.sp_ipdialcode = "17909";
  r.sp_ipdialaccount = L"ip account";
  r.sp_ipdialpassword = L"ip-pw";
  r.sp_voipserver = L"voip.example";
  r.sp_voipaccount = L"voip account";
  r.sp_voippword = L"voip-pw";
  r.sp_defmemomusic = L"留言.mp3";
  r.sp_smsmobile = L"13800138000";
  r.sp_smspword = L"sms-pw";
  r.sp_voiplogin = true;
  r.sp_dwruncount = 99;
  r.sp_dwmemoreclen = 120;
  r.sp_autologinvoip = true;
  r.sp_autospeakeron = true;
  r.sp_dwoutdialwait = 2500;
  r.sp_ationcode = "0044";
  r.sp_otdirectdial = true;
  r.sp_outdialfristnum = "0";
  r.sp_sysdataaccesspw = L"data-pw";
  r.sp_showwinoncallin = false;
  r.sp_showsmallwinoncallin = true;
  r.sp_showcardonincoming = true;
  r.sp_userautologin = true;
  r.sp_lastloginuser = L"8001";
  r.sp_lastpassword = L"last-pw";
  r.sp_usesmsnote = false;
  r.sp_defshortmsgnote = L"短信.wav";
  r.sp_vipmode = true;
  r.sp_vipmodefakebusysound = L"busy.wav";
  r.sp_usefring = true;
  r.sp_customringvolumepercent = 80;
  r.sp_deffringmusic = L"ring.mp3";
  // The repeating 0, 1, 2 includes zero bytes, so the array only survives if it is written by its
  // length and not as a zero-terminated string.
  for (std::size_t i = 0; i < kProtectionByteCount; ++i) r.sp_dprotectpt[i] = static_cast<uint8_t>(i % 3);
  r.sp_forcerecord = true;
  r.sp_disablerecord = true;
  r.sp_autodatabackup = false;
  r.sp_autodatarecover = true;
  r.sp_showwinondialout = false;
  r.sp_boundmobile = "13900000000";
  r.sp_databackuppath = L"/home/用户/备份";
  r.sp_voicerecfolder = L"/home/u/rec";
  r.sp_disableParallelDetect = true;
  for (std::size_t i = 0; i < kBackupSelectionCount; ++i) r.sp_dbackuppt[i] = static_cast<uint8_t>(i % 2);
  r.sp_masterpassword = L"master-pw";
  // The dates must be real ones, since a load puts the current time in place of an impossible
  // date. 29 February 2020 is real, 2020 being a leap year.
  for (int i = 0; i < kClearScheduleCount; ++i)
    r.clearSchedules[i] = {static_cast<uint8_t>(i), static_cast<uint32_t>(30 + i), Make(2020, 2, 29, 1, 2, 3, 7),
                           Make(2021, 3, 1 + i, 4, 5, 6, 2)};
  r.extraKeys = {{L"zz_newer", L"新"}};
  return r;
}

// The inverse of Text: a size of 258 becomes the bytes 00 00 01 02 in front of the string.
std::string TextElement(const std::string& s) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(s.size() >> (24 - 8 * i));
  return out + s;
}

// The file rebuilt from its root's items, each payload given by the function.
std::string Rebuild(const std::string& file, const std::function<std::string(const RawItem&)>& payload) {
  // Names and order stay as they were, while each length, that of the root's content included, is
  // computed again, so a replaced payload may be longer or shorter than the old one.
  auto [name, items] = Root(file);
  std::string content;
  for (const RawItem& item : items) content += TextElement(item.name) + TextElement(payload(item));
  return TextElement(name) + TextElement(content);
}

// Every persisted field, compared through what the record writes, protected values opened.
std::vector<RawItem> Persisted(SettingsRecord r) {
  // Sealing the same password twice gives different text, so the raw bytes of two saves cannot be
  // compared. Each sealed payload is therefore opened under its own item name, the name it was
  // sealed for, and replaced by the plain value in UTF-8.
  auto [name, items] = Root(SaveBytes(r));
  for (RawItem& item : items)
    if (item.payload.starts_with("{aes256gcm}"))
      item.payload =
          WStringToMultiByte(UnprotectValue(StringToWString(item.payload, CP_UTF8_PAGE), item.name), CP_UTF8_PAGE);
  return items;
}

::testing::AssertionResult Same(const SettingsRecord& a, const SettingsRecord& b) {
  // Both records are saved here and now, so their passwords are sealed and opened with the same
  // key. Items are compared by position, which makes a difference in order count as well, and the
  // first mismatch is reported with both names and values. Unknown keys take part because the
  // record writes them too.
  auto x = Persisted(a);
  auto y = Persisted(b);
  if (x.size() != y.size()) return ::testing::AssertionFailure() << x.size() << " items against " << y.size();
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i].name != y[i].name || x[i].payload != y[i].payload)
      return ::testing::AssertionFailure() << x[i].name << "=" << x[i].payload << " against " << y[i].name << "="
                                           << y[i].payload;
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------

TEST(SettingsRecord, DefaultsAreWrittenInKeyOrder) {
  // The default clearing dates are taken from the current time, so the clock must stand still
  // before the record is created. The zone "UTC0" makes the local hour 10 on every machine.
  FixedClock clock(kJan31, "UTC0");
  IsolatedFolders folders;
  SettingsRecord record;
  auto [rootName, items] = Root(SaveBytes(record));
  EXPECT_EQ(rootName, "SysParam");

  // Flags are written as 1 or 0 and numbers as decimal text, while the two byte arrays go out raw,
  // 100 zero bytes and 30 bytes of value 1. Empty passwords stay empty and carry no seal mark, so
  // saving defaults needs no key.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"MajorVersion", "1"},
      {"MinorVersion", "0"},
      {"sp_textcapturemouse", "1"},
      {"sp_textcapturemousectrl", "0"},
      {"sp_textcapturehotkey", "0"},
      {"sp_skinname", "default"},
      {"sp_showinternaldial", "1"},
      {"sp_showbatchdial", "1"},
      {"sp_redirectflashtime", "100"},
      {"sp_customcardfieldname1", ""},
      {"sp_customcardfieldname2", ""},
      {"sp_customcardfieldname3", ""},
      {"sp_customcardfieldname4", ""},
      {"sp_autorun", "1"},
      {"sp_hideonstart", "0"},
      {"sp_alwaysontop", "0"},
      {"sp_checkpassword", "0"},
      {"sp_checkpassword_exit", "0"},
      {"sp_phdelete", "0"},
      {"sp_smsdelete", "0"},
      {"sp_pstnipdail", "0"},
      {"sp_autorecord", "0"},
      {"sp_usefrmemomusic", "0"},
      {"sp_usememo", "0"},
      {"sp_autoremsmspword", "0"},
      {"sp_insidephlen", "4"},
      {"sp_dailtype", "0"},
      {"sp_memoringcount", "8"},
      {"sp_smsreccleartype", "2"},
      {"sp_recyclecleartype", "3"},
      {"sp_phreccleartype", "4"},
      {"sp_dwminrec", "5"},
      {"sp_dwwarndisk", "500"},
      {"sp_dwstoprecdisk", "100"},
      {"sp_password", ""},
      {"sp_password_exit", ""},
      {"sp_localcode", ""},
      {"sp_virtualnum", ""},
      {"sp_ipdialcode", ""},
      {"sp_ipdialaccount", ""},
      {"sp_ipdialpassword", ""},
      {"sp_voipserver", ""},
      {"sp_voipaccount", ""},
      {"sp_voippword", ""},
      {"sp_defmemomusic", "中文提示.mp3"},
      {"sp_smsmobile", ""},
      {"sp_smspword", ""},
      {"sp_voiplogin", "0"},
      {"sp_dwruncount", "0"},
      {"sp_dwmemoreclen", "60"},
      {"sp_autologinvoip", "0"},
      {"sp_autospeakeron", "0"},
      {"sp_dwoutdialwait", "1000"},
      {"sp_ationcode", "0086"},
      {"sp_otdirectdial", "0"},
      {"sp_outdialfristnum", "9"},
      {"sp_sysdataaccesspw", ""},
      {"sp_showwinoncallin", "1"},
      {"sp_showsmallwinoncallin", "0"},
      {"sp_showcardonincoming", "0"},
      {"sp_userautologin", "0"},
      {"sp_lastloginuser", ""},
      {"sp_lastpassword", ""},
      {"sp_usesmsnote", "1"},
      {"sp_defshortmsgnote", "短信提示音.WAV"},
      {"sp_vipmode", "0"},
      {"sp_vipmodefakebusysound", ""},
      {"sp_usefring", "0"},
      {"sp_customringvolumepercent", "50"},
      {"sp_deffringmusic", "Ringin.WAV"},
      {"sp_dprotectpt", std::string(100, '\0')},
      {"sp_forcerecord", "0"},
      {"sp_disablerecord", "0"},
      {"sp_autodatabackup", "1"},
      {"sp_autodatarecover", "0"},
      {"sp_showwinondialout", "1"},
      {"sp_boundmobile", ""},
      {"sp_databackuppath", ""},
      {"sp_voicerecfolder", ""},
      {"sp_disableParallelDetect", "0"},
      {"sp_dbackuppt", std::string(30, '\1')},
      {"sp_masterpassword", ""},
  };
  // Asserting the count first keeps the indexing in the loop within bounds, and it also reports a
  // key that was added to the record but not to this list.
  ASSERT_EQ(items.size(), expected.size() + 1);  // then "STClearArray"
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(items[i].name, expected[i].first) << "item " << i;
    EXPECT_EQ(items[i].payload, expected[i].second) << expected[i].first;
  }
  ASSERT_EQ(items.back().name, "STClearArray");
  // Two levels are opened here: the array holds one entry per schedule, named by its index, and
  // each entry holds four fields of its own.
  auto entries = Items(items.back().payload);
  ASSERT_EQ(entries.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i].name, std::to_string(i));
    auto fields = Items(entries[i].payload);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].name, "st_cleartype");
    EXPECT_EQ(fields[0].payload, "1");
    EXPECT_EQ(fields[1].name, "st_clearindex");
    EXPECT_EQ(fields[1].payload, std::to_string(i));
    EXPECT_EQ(fields[2].name, "st_lastclear");
    // Dates are written as year, month, day, hour, minute, second and weekday, separated by blanks
    // and without leading zeros.
    EXPECT_EQ(fields[2].payload, "2024 1 31 10 0 0 4");
    EXPECT_EQ(fields[3].name, "st_nextclear");
    EXPECT_EQ(fields[3].payload, "2024 7 31 10 0 0 4");  // six months on
  }
}

TEST(SettingsRecord, NationAndAreaChecks) {
  struct Case {
    const char* nation;
    const char* area;
    const wchar_t* problem;
  };
  // The nation number is checked before the area number, and the area rules apply to 0086 alone:
  // "0044" passes with no area and "00852" with "9". The lengths are tried at their edges: "008"
  // is one digit short and "07" too, while "010" is just long enough. An empty text means there is
  // no problem.
  const Case cases[] = {
      {"", "0755", L"Nation Number is required"},
      {"86", "0755", L"Nation Number must prefix with 00 and is at least 4 digits"},
      {"008", "0755", L"Nation Number must prefix with 00 and is at least 4 digits"},
      {"1086", "0755", L"Nation Number must prefix with 00 and is at least 4 digits"},
      {"0086", "", L"Area Number is required in China"},
      {"0086", "755", L"Area Number must prefix with 0 and is at least 3 digits"},
      {"0086", "07", L"Area Number must prefix with 0 and is at least 3 digits"},
      {"0086", "010", L""},
      {"0086", "0755", L""},
      {"0044", "", L""},
      {"00852", "9", L""},
  };
  for (const Case& c : cases) {
    SettingsRecord r;
    r.sp_ationcode = c.nation;
    r.sp_localcode = c.area;
    EXPECT_EQ(r.ValidateNationArea(), c.problem) << c.nation << " / " << c.area;
  }
  EXPECT_TRUE(IsChinaNationNumber("0086"));
  EXPECT_FALSE(IsChinaNationNumber("086"));
  // The match is on the whole number, so a longer one that merely begins with 0086 does not count
  // as China.
  EXPECT_FALSE(IsChinaNationNumber("00860"));
  EXPECT_FALSE(IsChinaNationNumber(""));
}

TEST(SettingsRecord, EveryFieldRoundTripsInBothCodePages) {
  IsolatedFolders folders;
  // Page 936 can hold the Chinese texts of Changed, which the pass with code page 0 needs; a
  // Western page would lose them and the comparison would fail.
  AnsiGuard ansi(936);
  for (int codePage : {65001, 0}) {
    SCOPED_TRACE(codePage);
    SettingsRecord original = Changed();
    SettingsRecord loaded = LoadBytes(SaveBytes(original, codePage), codePage);
    EXPECT_TRUE(Same(loaded, original));
    // Same opens sealed values itself, so two passwords are also checked directly in the loaded
    // record to show that the load has opened them.
    EXPECT_EQ(loaded.sp_password, L"start 密码");
    EXPECT_EQ(loaded.sp_lastpassword, L"last-pw");
    EXPECT_FALSE(loaded.HasUnprotectedSecrets());
  }
}

TEST(SettingsRecord, ScriptWrittenFileLoads) {
  FixedClock clock(kJan31, "UTC0");
  IsolatedFolders folders;
  AnsiGuard ansi(936);
  // Both files hold the same settings, once in UTF-8 and once in the ANSI page, so a single set of
  // expectations serves for the two.
  for (auto [file, codePage] : {std::pair{"settings_utf8.dat", 65001}, std::pair{"settings_ansi.dat", 0}}) {
    SCOPED_TRACE(file);
    SettingsRecord before;
    before.sp_memoringcount = 5;  // not in the file: kept
    SettingsRecord r = LoadBytes(ReadFileBytes(Fixture(file)), codePage, before);
    // Created while the clock is fixed, so its clearing dates equal those of the record above; the
    // check of the missing fourth schedule relies on that.
    const SettingsRecord defaults;
    EXPECT_FALSE(r.sp_textcapturemouse);
    EXPECT_EQ(r.sp_skinname, L"蓝色经典");
    EXPECT_EQ(r.sp_redirectflashtime, 250);
    EXPECT_EQ(r.sp_customcardfieldname2, L"生日");
    EXPECT_FALSE(r.sp_autorun);
    EXPECT_TRUE(r.sp_checkpassword);
    EXPECT_TRUE(r.sp_checkpassword_exit);
    EXPECT_EQ(r.sp_insidephlen, 6u);
    EXPECT_EQ(r.sp_memoringcount, 5);
    EXPECT_EQ(r.sp_phreccleartype, 1);
    EXPECT_EQ(r.sp_dwwarndisk, 4294967295u);
    EXPECT_EQ(r.sp_password, L"开门 123");
    EXPECT_EQ(r.sp_localcode, "0755");   // trailing blank gone
    EXPECT_EQ(r.sp_virtualnum, "12A3B");  // upper-cased
    EXPECT_EQ(r.sp_ipdialaccount, L"帐号");
    EXPECT_EQ(r.sp_defmemomusic, L"留言.mp3");
    EXPECT_EQ(r.sp_dwruncount, 41u);
    EXPECT_EQ(r.sp_deffringmusic, L"MyRing.wav");
    EXPECT_TRUE(r.sp_forcerecord);
    EXPECT_EQ(r.sp_databackuppath, L"/home/用户/备份");
    // The pattern runs 0, 1, 2, 0 and so on, because 7 leaves 1 when divided by 3. Bytes read one
    // place too early or too late would not match.
    for (std::size_t i = 0; i < kProtectionByteCount; ++i) ASSERT_EQ(r.sp_dprotectpt[i], (i * 7) % 3) << i;
    for (std::size_t i = 0; i < kBackupSelectionCount; ++i) ASSERT_EQ(r.sp_dbackuppt[i], i % 2 == 0 ? 1 : 0) << i;
    // Keys not in the file keep their values.
    EXPECT_EQ(r.sp_usesmsnote, defaults.sp_usesmsnote);
    EXPECT_EQ(r.sp_defshortmsgnote, defaults.sp_defshortmsgnote);
    EXPECT_EQ(r.sp_outdialfristnum, "9");
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(r.clearSchedules[i].st_cleartype, i);
      EXPECT_EQ(r.clearSchedules[i].st_clearindex, 10u + i);
      // The weekday is 6 for all three days although only 1 December 2023 was a Friday: a load
      // takes the weekday as stored and does not work it out from the date.
      EXPECT_EQ(r.clearSchedules[i].st_lastclear, Make(2023, 12, 1 + i, 8, 30, 0, 6));
      EXPECT_EQ(r.clearSchedules[i].st_nextclear, Make(2024, 6, 1 + i, 8, 30, 0, 7));
    }
    EXPECT_EQ(r.clearSchedules[3], defaults.clearSchedules[3]);  // missing entry
    // Unknown keys are kept (the unknown item of an entry is dropped); the versions are not.
    const std::map<std::wstring, std::wstring> extras = {{L"aa_first", L"1"}, {L"sp_newerkey", L"新的值"}};
    EXPECT_EQ(r.extraKeys, extras);
    // The password came in the clear.
    EXPECT_TRUE(r.HasUnprotectedSecrets());
  }
}

TEST(SettingsRecord, UnknownKeysSurviveLoadAndSave) {
  IsolatedFolders folders;
  SettingsRecord r = LoadBytes(ReadFileBytes(Fixture("settings_utf8.dat")));
  auto [name, items] = Root(SaveBytes(r));
  ASSERT_GE(items.size(), 2u);
  // Written back at the end of the root, in name order.
  EXPECT_EQ(items[items.size() - 2].name, "aa_first");
  // The two unknown keys come after every known item, the clearing array included, and their
  // values are unchanged, so a file written with more keys loses nothing by passing through this
  // record.
  EXPECT_EQ(items[items.size() - 2].payload, "1");
  EXPECT_EQ(items.back().name, "sp_newerkey");
  EXPECT_EQ(items.back().payload, "新的值");
}

TEST(SettingsRecord, WrongRootLoadsNothing) {
  IsolatedFolders folders;
  // Starting from changed values shows both faults a refused load could have: taking something
  // from the file, or falling back to defaults on the way.
  SettingsRecord r = Changed();
  std::istringstream in(ReadFileBytes(Fixture("wrong_root.dat")));
  EXPECT_FALSE(r.LoadFromArchive(in, 65001));
  EXPECT_TRUE(Same(r, Changed()));
}

// ---------------------------------------------------------------------------------------------
// Protected values

TEST(SettingsRecord, PasswordsAreNeverWrittenInTheClear) {
  IsolatedFolders folders;
  SettingsRecord r = Changed();
  const std::string file = SaveBytes(r);
  for (const char* secret : {"start 密码", "exit-pw", "ip-pw", "voip-pw", "sms-pw", "data-pw", "last-pw", "master-pw"})
    EXPECT_EQ(file.find(secret), std::string::npos) << secret;
  auto [name, items] = Root(file);
  // Not finding the plain text could also mean that the passwords were dropped, so the sealed
  // items are counted: one for each of the eight passwords in the list above.
  int protectedCount = 0;
  for (const RawItem& item : items)
    if (item.payload.starts_with("{aes256gcm}")) ++protectedCount;
  EXPECT_EQ(protectedCount, 8);

  // The key file is the user's alone.
  struct stat info {};
  ASSERT_EQ(::stat(ProtectionKeyPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // AES-256 takes a key of 32 bytes.
  EXPECT_EQ(info.st_size, 32);

  // Each save seals anew; both forms read back.
  EXPECT_NE(SaveBytes(r), file);
  // The first file still opens after a second save, so saving again does not replace the key.
  EXPECT_EQ(LoadBytes(file).sp_sysdataaccesspw, L"data-pw");
}

TEST(SettingsRecord, PlainPasswordOfAnOlderFileIsStoredProtectedNextTime) {
  IsolatedFolders folders;
  SettingsRecord r = LoadBytes(ReadFileBytes(Fixture("settings_utf8.dat")));
  ASSERT_TRUE(r.HasUnprotectedSecrets());
  TempDir out;
  std::wstring base;
  {
    // The stream lives in its own block because closing it writes out what it still buffers; the
    // file is read back right after.
    std::ofstream file(out / "SettingsU.DAT.saving", std::ios::binary);
    ASSERT_TRUE(r.ServeStoreRequest(2, 210, 65001, out / "SettingsU.DAT.saving", base, nullptr, &file));
  }
  // A finished save clears the mark, since the passwords are now stored sealed; otherwise the
  // record would keep asking to be saved.
  EXPECT_FALSE(r.HasUnprotectedSecrets());
  const std::string file = ReadFileBytes(out / "SettingsU.DAT.saving");
  EXPECT_EQ(file.find("开门"), std::string::npos);
  EXPECT_EQ(LoadBytes(file).sp_password, L"开门 123");
}

TEST(SettingsRecord, UnreadableProtectedValuesLoadEmpty) {
  IsolatedFolders folders;
  SettingsRecord original = Changed();
  const std::string file = SaveBytes(original);
  const fs::path key = ProtectionKeyPath();
  // The cases below damage or replace the key, so its bytes are kept to put it back before each
  // one.
  const std::string goodKey = ReadFileBytes(key);

  std::string sealedData;
  for (const RawItem& item : Root(file).second)
    if (item.name == "sp_sysdataaccesspw") sealedData = item.payload;
  // The data password's sealed text moved into the startup password.
  const std::string swapped =
      Rebuild(file, [&](const RawItem& item) { return item.name == "sp_password" ? sealedData : item.payload; });
  std::string flipped = file;  // one byte of the cipher text changed
  {
    // The mark is 11 characters long, so 20 characters from its start lands on the tenth character
    // of the sealed text. The first mark in the file belongs to sp_password, because it is the
    // first password in key order; only that value becomes unreadable.
    std::size_t at = flipped.find("{aes256gcm}") + 20;
    flipped[at] = flipped[at] == 'A' ? 'B' : 'A';
  }

  struct Case {
    const char* what;
    std::string file;
    std::function<void()> damage;
    // Set when the key itself is bad, so that no password opens. Otherwise only sp_password is
    // affected and the other passwords in the same file must still open.
    bool allEmpty;
  };
  // Lengths of 31 and 33 bytes miss the 32-byte size by one on each side. The changed key keeps
  // the right length and differs in a single bit, so there it is the failed authentication of each
  // value that tells.
  std::vector<Case> cases = {
      {"key file lost", file, [&] { fs::remove(key); }, true},
      {"key file cut", file, [&] { WriteFileBytes(key, goodKey.substr(0, 31)); }, true},
      {"key file grown", file, [&] { WriteFileBytes(key, goodKey + "x"); }, true},
      {"key file changed", file,
       [&] {
         std::string k = goodKey;
         k[5] = static_cast<char>(k[5] ^ 1);
         WriteFileBytes(key, k);
       },
       true},
      {"cipher text changed", flipped, [] {}, false},
      {"value moved to another key", swapped, [] {}, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(key);
    // The save of the previous case may have left a new key, so the good one is written again. Its
    // mode is set as well: a key of the wrong length is replaced in place and keeps its mode, and
    // the check for 0600 below would otherwise depend on the umask.
    WriteFileBytes(key, goodKey);
    ::chmod(key.c_str(), 0600);
    c.damage();
    SettingsRecord r = LoadBytes(c.file);
    if (c.allEmpty) {
      for (const std::wstring* secret : {&r.sp_password, &r.sp_password_exit, &r.sp_ipdialpassword, &r.sp_voippword,
                                         &r.sp_smspword, &r.sp_sysdataaccesspw, &r.sp_lastpassword,
                                         &r.sp_masterpassword})
        EXPECT_EQ(*secret, L"");
    } else {
      EXPECT_EQ(r.sp_password, L"");
      // Each value is opened on its own, so one that fails does not take the others with it.
      EXPECT_EQ(r.sp_lastpassword, L"last-pw");
    }
    // A sealed value that cannot be opened does not count as one stored in the clear, although it
    // loads as empty.
    EXPECT_FALSE(r.HasUnprotectedSecrets());
    // Everything else loads.
    EXPECT_EQ(r.sp_skinname, L"蓝色");
    EXPECT_EQ(r.sp_dwruncount, 99u);

    // The next save makes a usable key again and stores what is held now.
    r.sp_password = L"fresh-pw";
    const std::string again = SaveBytes(r);
    EXPECT_EQ(again.find("fresh-pw"), std::string::npos);
    // Reading the file back shows that the key used for this save is also the one left on disk.
    EXPECT_EQ(LoadBytes(again).sp_password, L"fresh-pw");
    struct stat info {};
    ASSERT_EQ(::stat(key.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }

  // Something that is not a file where the key belongs: nothing can be opened, nothing sealed.
  fs::remove(key);
  fs::create_directory(key);
  SettingsRecord r = LoadBytes(file);
  EXPECT_EQ(r.sp_password, L"");
  EXPECT_EQ(r.sp_skinname, L"蓝色");
  r.sp_password = L"fresh-pw";
  std::ostringstream out;
  // With a password to store and no key to seal it, the whole save fails; the password is not
  // written in the clear and not dropped in silence.
  EXPECT_FALSE(r.SaveToArchive(out, 65001));
}

TEST(SettingsRecord, SaveFailsWhenNoKeyCanBeMade) {
  TempDir root;
  WriteFileBytes(root / "file", "x");
  // The data folder is placed below a regular file, so it cannot be created, whatever rights the
  // user running the test has.
  lindro::test::ScopedEnv data("LINDRO_DATA_DIR", (root / "file" / "data").string());
  SettingsRecord r;
  r.sp_password = L"secret";
  std::ostringstream out;
  EXPECT_FALSE(r.SaveToArchive(out, 65001));
  EXPECT_EQ(out.str().find("secret"), std::string::npos);
  // Without a secret to protect the save goes ahead.
  r.sp_password.clear();
  std::ostringstream out2;
  // A key is only needed once there is a password to seal, so an unusable data folder does not
  // stop the other settings from being written.
  EXPECT_TRUE(r.SaveToArchive(out2, 65001));
}

// Output that fails after a few bytes.
class FailingBuffer : public std::streambuf {
 protected:
  // The buffer sets no put area, so single characters arrive here one by one while blocks go to
  // xsputn. Both share one count: the 64th byte is still accepted and the 65th fails. not_eof
  // keeps a success from being taken for the failure value.
  int_type overflow(int_type ch) override {
    if (++written_ > 64) return traits_type::eof();
    return traits_type::not_eof(ch);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    // A block is taken whole or refused whole: with 60 bytes written, 4 more fit and 5 are
    // refused. Returning less than was asked makes the stream set its bad state, and that state
    // stays, so a shorter block later cannot hide the error.
    if (written_ + n > 64) return 0;
    written_ += n;
    return n;
  }

 private:
  std::streamsize written_ = 0;
};

TEST(SettingsRecord, WriteErrorFailsTheSave) {
  IsolatedFolders folders;
  // A default record has no passwords and needs no key, so only the failing output can make this
  // save fail.
  SettingsRecord r;
  FailingBuffer buffer;
  std::ostream out(&buffer);
  EXPECT_FALSE(r.SaveToArchive(out, 65001));
}

// ---------------------------------------------------------------------------------------------
// The record of the oldest versions

TEST(SettingsRecord, LegacyRecordConverts) {
  FixedClock clock(kJan31, "UTC0");
  IsolatedFolders folders;
  AnsiGuard ansi(936);
  SettingsRecord r;
  // Fields the legacy layout does not have must keep what the record held, so two of them are set
  // to values other than their defaults before the load.
  r.sp_skinname = L"kept";  // not in that record
  r.sp_vipmode = true;
  ASSERT_TRUE(r.LoadLegacy(Fixture("phoneparam.dat")));
  EXPECT_EQ(r.sp_skinname, L"kept");
  EXPECT_TRUE(r.sp_vipmode);

  EXPECT_FALSE(r.sp_autorun);
  EXPECT_TRUE(r.sp_hideonstart);
  EXPECT_TRUE(r.sp_alwaysontop);
  EXPECT_TRUE(r.sp_checkpassword);
  EXPECT_TRUE(r.sp_phdelete);
  EXPECT_FALSE(r.sp_smsdelete);
  EXPECT_TRUE(r.sp_pstnipdail);
  EXPECT_TRUE(r.sp_autorecord);
  EXPECT_TRUE(r.sp_usefrmemomusic);
  EXPECT_TRUE(r.sp_usefring);
  EXPECT_TRUE(r.sp_usememo);
  EXPECT_TRUE(r.sp_autoremsmspword);
  EXPECT_EQ(r.sp_insidephlen, 5u);
  EXPECT_EQ(r.sp_dailtype, 1);
  EXPECT_EQ(r.sp_memoringcount, 3);
  EXPECT_EQ(r.sp_smsreccleartype, 0);
  EXPECT_EQ(r.sp_recyclecleartype, 1);
  EXPECT_EQ(r.sp_phreccleartype, 2);
  EXPECT_EQ(r.sp_dwminrec, 7u);
  EXPECT_EQ(r.sp_dwwarndisk, 800u);
  EXPECT_EQ(r.sp_dwstoprecdisk, 50u);
  EXPECT_EQ(r.sp_password, L"secret1");
  EXPECT_EQ(r.sp_localcode, "0755");
  // The ten characters fill the field completely, so the reader must stop at the field's width and
  // not look for a zero beyond it.
  EXPECT_EQ(r.sp_virtualnum, "12345ABCDE");  // a field without a terminating zero
  EXPECT_EQ(r.sp_ipdialcode, "17909");
  EXPECT_EQ(r.sp_ipdialaccount, L"账户");
  EXPECT_EQ(r.sp_ipdialpassword, L"ip-secret");
  EXPECT_EQ(r.sp_voipserver, L"voip.example");
  EXPECT_EQ(r.sp_voipaccount, L"va");
  EXPECT_EQ(r.sp_voippword, L"vp");
  EXPECT_EQ(r.sp_deffringmusic, L"响铃.wav");
  EXPECT_EQ(r.sp_defmemomusic, L"留言.mp3");
  EXPECT_EQ(r.sp_smsmobile, L"13800138000");
  EXPECT_EQ(r.sp_smspword, L"sms-secret");
  EXPECT_TRUE(r.sp_voiplogin);
  // This is the count as stored. Only a load through the store's request for the current layouts
  // adds a run.
  EXPECT_EQ(r.sp_dwruncount, 12u);
  EXPECT_EQ(r.sp_dwmemoreclen, 90u);
  EXPECT_TRUE(r.sp_autologinvoip);
  EXPECT_TRUE(r.sp_autospeakeron);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(r.clearSchedules[i].st_cleartype, i);
    EXPECT_EQ(r.clearSchedules[i].st_clearindex, 20u + i);
    EXPECT_EQ(r.clearSchedules[i].st_lastclear, Make(2009, 5, 6 + i, 7, 8, 9, 4));
    EXPECT_EQ(r.clearSchedules[i].st_nextclear, Make(2010, 1, 2 + i, 3, 4, 5, 7));
  }
  EXPECT_EQ(r.sp_dwoutdialwait, 1500u);
  EXPECT_EQ(r.sp_ationcode, "0044");
  EXPECT_TRUE(r.sp_otdirectdial);
  EXPECT_EQ(r.sp_outdialfristnum, "0");
  EXPECT_FALSE(r.sp_textcapturemouse);
  EXPECT_EQ(r.sp_sysdataaccesspw, L"datapw");
  EXPECT_FALSE(r.sp_showwinoncallin);
  EXPECT_TRUE(r.sp_userautologin);
  EXPECT_EQ(r.sp_lastloginuser, L"8001");
  EXPECT_EQ(r.sp_lastpassword, L"lastpw");
  EXPECT_FALSE(r.sp_usesmsnote);
  EXPECT_EQ(r.sp_defshortmsgnote, L"短信.wav");
  for (std::size_t i = 0; i < kProtectionByteCount; ++i) ASSERT_EQ(r.sp_dprotectpt[i], (i * 7) % 3) << i;
  EXPECT_TRUE(r.sp_forcerecord);
  EXPECT_FALSE(r.sp_disablerecord);
  EXPECT_FALSE(r.sp_autodatabackup);
  EXPECT_TRUE(r.sp_autodatarecover);
  for (std::size_t i = 0; i < kBackupSelectionCount; ++i) ASSERT_EQ(r.sp_dbackuppt[i], i % 2 == 0 ? 1 : 0) << i;
  // Windows paths come over as they are, with drive letter and backslashes.
  EXPECT_EQ(r.sp_databackuppath, L"D:\\备份");
  EXPECT_FALSE(r.sp_showwinondialout);
  EXPECT_EQ(r.sp_boundmobile, "13900000000");
  EXPECT_EQ(r.sp_voicerecfolder, L"E:\\VoiceRec");
  // That layout holds its passwords in the clear, so a converted record still has to be saved once
  // to seal them.
  EXPECT_TRUE(r.HasUnprotectedSecrets());

  // The writer of that layout gives back what was read, field for field.
  SettingsRecord again;
  TempDir dir;
  WriteFileBytes(dir / "copy.dat", r.ToLegacyRecord());
  ASSERT_TRUE(again.LoadLegacy(dir / "copy.dat"));
  // The layout has no place for these two, so they are set by hand; the other fields it lacks have
  // their defaults in both records.
  again.sp_skinname = L"kept";
  again.sp_vipmode = true;
  EXPECT_TRUE(Same(again, r));
}

TEST(SettingsRecord, ShortLegacyRecordKeepsDefaultsBeyondItsEnd) {
  FixedClock clock(kJan31, "UTC0");
  AnsiGuard ansi(1252);  // the Chinese default names cannot pass through this code page
  const SettingsRecord defaults;

  SettingsRecord full;
  ASSERT_TRUE(full.LoadLegacy(Fixture("phoneparam_4000.dat")));
  EXPECT_EQ(full.sp_voicerecfolder, L"E:\\VoiceRec");  // begins before byte 4000
  EXPECT_EQ(full.sp_boundmobile, "13900000000");

  SettingsRecord r;
  r.sp_usesmsnote = false;  // held before: the conversion brings the default back
  ASSERT_TRUE(r.LoadLegacy(Fixture("phoneparam_1400.dat")));
  // The file ends 8 bytes into this field. The six letters and their zero take 7 of them, so the
  // value is complete.
  EXPECT_EQ(r.sp_sysdataaccesspw, L"datapw");  // 1392..1412, partly held: read up to its zero
  EXPECT_EQ(r.sp_dwoutdialwait, 1500u);
  // This field lies beyond the end of the file and takes its default, as do those checked below.
  EXPECT_EQ(r.sp_showwinoncallin, defaults.sp_showwinoncallin);
  EXPECT_EQ(r.sp_lastloginuser, L"");
  EXPECT_TRUE(r.sp_usesmsnote);
  EXPECT_EQ(r.sp_defshortmsgnote, L"短信提示音.WAV");
  EXPECT_TRUE(r.sp_autodatabackup);
  for (std::size_t i = 0; i < kBackupSelectionCount; ++i) ASSERT_EQ(r.sp_dbackuppt[i], 1) << i;
  EXPECT_TRUE(r.sp_showwinondialout);
}

// A clearing date that is no real date takes the current time, as every later load would give it,
// so that the converted file reads back as what was converted.
TEST(SettingsRecord, LegacyDateThatIsNoDateTakesTheCurrentTime) {
  FixedClock clock(kJan31, "UTC0");
  TempDir dir;
  SettingsRecord source;
  // February has no 30th day. The other date of the same schedule is real and has to survive,
  // which shows that each date is judged by itself and not the schedule as a whole.
  source.clearSchedules[1].st_lastclear = DateTimeInfo{2023, 2, 30, 10, 0, 0, 5};
  source.clearSchedules[1].st_nextclear = DateTimeInfo{2024, 8, 1, 9, 0, 0, 5};
  WriteFileBytes(dir / "PhoneParam-v150.dat", source.ToLegacyRecord());
  SettingsRecord r;
  ASSERT_TRUE(r.LoadLegacy(dir / "PhoneParam-v150.dat"));
  EXPECT_EQ(r.clearSchedules[1].st_lastclear, (DateTimeInfo{2024, 1, 31, 10, 0, 0, 4}));
  EXPECT_EQ(r.clearSchedules[1].st_nextclear, (DateTimeInfo{2024, 8, 1, 9, 0, 0, 5}));
}

TEST(SettingsRecord, MissingLegacyFileChangesNothing) {
  IsolatedFolders folders;
  TempDir dir;
  SettingsRecord r = Changed();
  EXPECT_FALSE(r.LoadLegacy(dir / "PhoneParam-v150.dat"));
  // A folder in place of the file must be refused like a missing file, before anything in the
  // record is touched.
  EXPECT_FALSE(r.LoadLegacy(dir.path()));
  EXPECT_TRUE(Same(r, Changed()));
}

// ---------------------------------------------------------------------------------------------

TEST(SettingsRecord, StoreRequests) {
  IsolatedFolders folders;
  TempDir dir;
  WriteFileBytes(dir / "SettingsU.DAT", ReadFileBytes(Fixture("settings_utf8.dat")));
  WriteFileBytes(dir / "PhoneParam-v150.dat", ReadFileBytes(Fixture("phoneparam.dat")));
  WriteFileBytes(dir / "Other.DAT", ReadFileBytes(Fixture("wrong_root.dat")));

  int changes = 0;
  boost::signals2::scoped_connection watch = SettingsChangedSignal().connect([&] { ++changes; });
  struct Case {
    // Operation 0 asks for the base name of the file, 1 loads, 2 saves and 4 verifies. Version 210
    // goes with UTF-8, 200 with the ANSI page, and 100 and 150 with the legacy record.
    int operation, version;
    const char* file;
    bool result;
    const wchar_t* baseName;  // after the request
    int changes;              // SettingsChangedSignal emissions
  };
  // Versions next to the known ones, 201 and 211, are refused, and saving is refused for the
  // legacy layout. A legacy load emits the signal even when its file is missing, while a load of
  // the current layout stays quiet when it finds none.
  const Case cases[] = {
      {0, 100, "", false, L"PhoneParam", 0},
      {0, 150, "", false, L"PhoneParam", 0},
      {0, 200, "", false, L"Settings", 0},
      {0, 210, "", false, L"Settings", 0},
      {1, 201, "SettingsU.DAT", false, L"Settings", 0},
      {1, 211, "SettingsU.DAT", false, L"Settings", 0},
      {2, 201, "out.saving", false, L"Settings", 0},
      {2, 150, "out.saving", false, L"Settings", 0},
      {3, 210, "", true, L"Settings", 0},
      {3, 100, "", true, L"Settings", 0},
      {4, 210, "", false, L"Settings", 0},
      {1, 210, "missing.DAT", false, L"Settings", 0},
      {1, 210, "SettingsU.DAT", true, L"Settings", 1},
      {1, 200, "Other.DAT", true, L"Settings", 1},  // wrong root: nothing read, still a load
      {1, 150, "PhoneParam-v150.dat", true, L"Settings", 1},
      {1, 100, "missing.DAT", false, L"Settings", 1},
      {2, 210, "no/such/folder/x.saving", false, L"Settings", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.operation) + "/" + std::to_string(c.version) + " " + c.file);
    SettingsRecord r;
    // Starting from "Settings" makes the legacy answer "PhoneParam" visible, and shows that the
    // other requests leave the name alone.
    std::wstring base = L"Settings";
    changes = 0;
    EXPECT_EQ(r.ServeStoreRequest(c.operation, c.version, c.version >= 210 ? 65001 : 0, dir / c.file, base), c.result);
    EXPECT_EQ(base, c.baseName);
    EXPECT_EQ(changes, c.changes);
  }

  // A load counts a run; a record already loaded keeps what the file lacks.
  SettingsRecord r;
  r.sp_memoringcount = 5;
  std::wstring base;
  ASSERT_TRUE(r.ServeStoreRequest(1, 210, 65001, dir / "SettingsU.DAT", base));
  // The file holds 41 and the load adds one.
  EXPECT_EQ(r.sp_dwruncount, 42u);
  EXPECT_EQ(r.sp_memoringcount, 5);
  ASSERT_TRUE(r.ServeStoreRequest(1, 200, 0, dir / "Other.DAT", base));
  // A file with the wrong root changes no setting but still counts as a load, so the run count
  // goes from 42 to 43.
  EXPECT_EQ(r.sp_dwruncount, 43u);

  // A save writes the file the store asked for; it loads back.
  {
    // Closed at the end of the block, so that everything is on disk before the next load reads it.
    std::ofstream file(dir / "SettingsU.DAT.saving", std::ios::binary);
    ASSERT_TRUE(r.ServeStoreRequest(2, 210, 65001, dir / "SettingsU.DAT.saving", base, nullptr, &file));
  }
  SettingsRecord back;
  ASSERT_TRUE(back.ServeStoreRequest(1, 210, 65001, dir / "SettingsU.DAT.saving", base));
  EXPECT_EQ(back.sp_dwruncount, 44u);
  // The file was saved with 43 and its load made that 44, so the counts are made equal before
  // everything else is compared.
  back.sp_dwruncount = r.sp_dwruncount;
  EXPECT_TRUE(Same(back, r));

  // Verify: the file reads back as the record does; not for another record, nor cut short.
  const fs::path saved = dir / "SettingsU.DAT.saving";
  // File and record both hold a run count of 43, and the check succeeds, so the run that an
  // ordinary load adds is not held against the file.
  EXPECT_TRUE(r.ServeStoreRequest(4, 210, 65001, saved, base));
  SettingsRecord changed = r;
  changed.sp_skinname = L"\u5176\u4ED6";
  EXPECT_FALSE(changed.ServeStoreRequest(4, 210, 65001, saved, base));
  const std::string bytes = ReadFileBytes(saved);
  // Forty bytes fewer than the lengths at the front of the file announce.
  WriteFileBytes(dir / "cut.DAT", bytes.substr(0, bytes.size() - 40));
  EXPECT_FALSE(r.ServeStoreRequest(4, 210, 65001, dir / "cut.DAT", base));
  EXPECT_FALSE(r.ServeStoreRequest(4, 150, 0, dir / "PhoneParam-v150.dat", base));
}

TEST(SettingsRecord, ResetKeepsLocksAndTheirPasswords) {
  FixedClock clock(kJan31, "UTC0");
  IsolatedFolders folders;
  SettingsRecord r = Changed();
  r.ResetToDefaults();
  // Made under the same fixed clock as the reset, so the clearing dates of both agree.
  const SettingsRecord defaults;

  // Kept.
  EXPECT_EQ(r.sp_dwruncount, 99u);
  for (std::size_t i = 0; i < kProtectionByteCount; ++i) ASSERT_EQ(r.sp_dprotectpt[i], i % 3) << i;
  EXPECT_TRUE(r.sp_checkpassword);
  EXPECT_EQ(r.sp_password, L"start 密码");
  EXPECT_TRUE(r.sp_checkpassword_exit);
  EXPECT_EQ(r.sp_password_exit, L"exit-pw");
  EXPECT_EQ(r.sp_sysdataaccesspw, L"data-pw");
  EXPECT_EQ(r.sp_masterpassword, L"master-pw");
  EXPECT_TRUE(r.sp_forcerecord);
  EXPECT_TRUE(r.sp_disablerecord);

  // Everything else is back to its default.
  EXPECT_EQ(r.sp_skinname, L"default");
  EXPECT_TRUE(r.extraKeys.empty());
  // The expected record is built from defaults plus the kept fields and then compared as a whole,
  // so a field that wrongly kept its old value shows up even though it is not named here.
  SettingsRecord expected = defaults;
  expected.sp_dwruncount = r.sp_dwruncount;
  std::memcpy(expected.sp_dprotectpt, r.sp_dprotectpt, sizeof expected.sp_dprotectpt);
  expected.sp_checkpassword = expected.sp_checkpassword_exit = true;
  expected.sp_password = r.sp_password;
  expected.sp_password_exit = r.sp_password_exit;
  expected.sp_sysdataaccesspw = r.sp_sysdataaccesspw;
  expected.sp_masterpassword = r.sp_masterpassword;
  expected.sp_forcerecord = expected.sp_disablerecord = true;
  EXPECT_TRUE(Same(r, expected));
}

TEST(SettingsRecord, RemovedSoundFallsBackToTheDefaultTone) {
  IsolatedFolders folders;
  // Puts the category number into the name, so a result shows which category was asked for.
  auto tone = [](int category) { return L"default-" + std::to_wstring(category) + L".wav"; };
  struct Case {
    // A pointer to member lets the same steps run on each of the four sound settings.
    std::wstring SettingsRecord::*setting;
    int category;
  };
  const Case cases[] = {{&SettingsRecord::sp_deffringmusic, 0},
                        {&SettingsRecord::sp_defmemomusic, 3},
                        {&SettingsRecord::sp_defshortmsgnote, 5},
                        {&SettingsRecord::sp_vipmodefakebusysound, 6}};
  for (const Case& c : cases) {
    SettingsRecord r = Changed();
    r.*c.setting = L"Imported/MySound.WAV";
    // A removed file that no setting names changes nothing and returns false. The next call
    // matches although the case of the letters differs.
    EXPECT_FALSE(r.ReplaceRemovedSound(L"Imported/Other.wav", tone));
    EXPECT_TRUE(r.ReplaceRemovedSound(L"imported/mysound.wav", tone));
    EXPECT_EQ(r.*c.setting, tone(c.category));
    // The other three are untouched.
    SettingsRecord expected = Changed();
    expected.*c.setting = tone(c.category);
    EXPECT_TRUE(Same(r, expected));
  }
  // Without the ring-tone library the record's own defaults serve.
  EXPECT_EQ(DefaultToneName(kToneIncomingRing), L"Ringin.WAV");
  EXPECT_EQ(DefaultToneName(kToneMemoGreeting), L"中文提示.mp3");
  // The source is set for the whole process, not for one record, so it is taken away again below;
  // later tests would otherwise get these made-up names as defaults.
  SetDefaultToneSource(tone);
  EXPECT_EQ(DefaultToneName(kToneIncomingSms), L"default-5.wav");
  SetDefaultToneSource(nullptr);
  EXPECT_EQ(DefaultToneName(kToneIncomingSms), L"短信提示音.WAV");
}

}  // namespace

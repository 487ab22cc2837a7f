/*
 * Exercises FuncCfgFile, which reads settings from a shipped ini file and keeps changes in a
 * per-user copy that takes over after the first write. KeyTable pairs accessors with their default
 * and a sample value, and several tests run it over a missing file, a full file, bytes in memory
 * and the shipped file. Others follow the move to the copy, the writes that must be refused, and
 * how reads notice a changed file. The ANSI code page is shared by the whole process, so tests
 * that set it directly put the old value back at the end.
 */
#include "app/funccfg.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "app/language.h"
#include "platform/codepage/codepage.h"
#include "platform/ini/ini.h"
#include "support/test_support.h"
#include "support/wait.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;
using lindro::test::DistDir;
using lindro::test::IsolatedFolders;
using lindro::test::ReadFileBytes;
using lindro::test::ScopedEnv;
using lindro::test::TempDir;
using lindro::test::Unending;
using lindro::test::WriteFileBytes;

namespace {

// The overloads bring the accessors' different return types to one wide string, so a single table
// can hold and compare them. Flags become words, which keeps them distinct from the numbers 1 and
// 0.
std::wstring Text(bool value) { return value ? L"on" : L"off"; }
std::wstring Text(int32_t value) { return std::to_wstring(value); }
std::wstring Text(unsigned value) { return std::to_wstring(value); }
std::wstring Text(const std::wstring& value) { return value; }
std::wstring Text(const std::string& value) { return cp::ToWide(value, cp::kUtf8); }
// The brackets make empty elements visible: dial,,record gives [dial][][record], which a plain
// join would hide.
std::wstring Text(const std::vector<std::wstring>& values) {
  std::wstring joined;
  for (const auto& v : values) joined += L"[" + v + L"]";
  return joined;
}

// One key of the file: how the program reads it, what it gives when missing, and what a written
// value gives.
struct Key {
  // Used in failure messages; the lookup in the file goes by section and key.
  const char* name;
  std::function<std::wstring(const FuncCfgFile&)> read;
  std::wstring byDefault;
  const wchar_t* section;
  const wchar_t* key;
  // The raw text put into the file. whenSet is what the accessor makes of it, and the two differ
  // where a value is converted or cut: 2 reads as on, and the 25 digits given for SelfSendNumber
  // come back as 21.
  const wchar_t* value;
  std::wstring whenSet;
};

// The argument is pasted after "f.", so it may include call arguments, as in ReLoginTry(2). The
// lambda captures nothing and receives the file at call time, which lets one table serve many
// files.
#define READ(accessor) [](const FuncCfgFile& f) { return Text(f.accessor); }

// Built on the first call and shared by the tests. Two rules hold for new rows: entries of a
// section stay together, because IniText writes a header whenever the section changes, and whenSet
// differs from byDefault, because otherwise a read that ignored the file would still pass.
const std::vector<Key>& KeyTable() {
  static const std::vector<Key> table = {
      {"EnableTextCapture", READ(EnableTextCapture()), L"on", L"Functions", L"EnableTextCapture", L"0", L"off"},
      {"EnableVipFakeBusy", READ(EnableVipFakeBusy()), L"off", L"Functions", L"EnableVipFakeBusy", L"2", L"on"},
      {"EnableAutoBackup", READ(EnableAutoBackup()), L"on", L"Functions", L"EnableAutoBackup", L"0", L"off"},
      {"EnablePasswordExit", READ(EnablePasswordExit()), L"off", L"Functions", L"EnablePasswordExit", L"1", L"on"},
      {"EnableEncrypt", READ(EnableEncrypt()), L"off", L"Functions", L"EnableEncrypt", L"1", L"on"},
      {"EnableService", READ(EnableService()), L"on", L"Functions", L"EnableService", L"0", L"off"},
      {"ModuleButtons", READ(ModuleButtons()), L"11111111", L"Functions", L"ModuleButtons", L"1010111100", L"10101111"},
      {"MainButtons", READ(MainButtons()),
       L"[nobother][airmeeting][number][dial][redial][record][batchdial][internaldial]", L"Functions",
       L"MainButtons", L"dial,,record", L"[dial][][record]"},
      {"WinMainTitle", READ(WinMainTitle()), L"Corvel", L"Functions", L"WinMainTitle", L"Phone Desk", L"Phone Desk"},
      {"RedirectFlashDetectTimeout", READ(RedirectFlashDetectTimeout()), L"0", L"Functions",
       L"RedirectFlashDetectTimeout", L"600", L"600"},
      {"UseMci", READ(UseMci()), L"off", L"Functions", L"UseMci", L"1", L"on"},
      {"ServerIPAddress", READ(ServerIPAddress()), L"", L"Functions", L"ServerIPAddress", L"10.0.0.1", L"10.0.0.1"},
      {"ServerPort", READ(ServerPort()), L"2345", L"Functions", L"ServerPort", L"2346", L"2346"},
      {"StatId", READ(StatId()), L"1638", L"Functions", L"StatId", L"0443", L"0443"},
      {"batchdial.collapsedgroup", READ(BatchDialCollapsedGroup()), L"off", L"Functions",
       L"batchdial.collapsedgroup", L"1", L"on"},
      {"batchdial.insertaudio", READ(BatchDialInsertAudio()), L"on", L"Functions", L"batchdial.insertaudio", L"0",
       L"off"},
      {"batchdial.persistent", READ(BatchDialPersistent()), L"off", L"Functions", L"batchdial.persistent", L"1",
       L"on"},
      {"batchdial.autonext", READ(BatchDialAutoNext()), L"on", L"Functions", L"batchdial.autonext", L"0", L"off"},
      {"HelpFileName", READ(HelpFileName()), L"", L"ExtParam", L"HelpFileName", L"Corvel", L"Corvel"},
      {"ImportHelp", READ(ImportHelp()), L"", L"ExtParam", L"ImportHelp", L"import.htm", L"import.htm"},
      {"AirMeetingNumber", READ(AirMeetingNumber()), L"", L"ExtParam", L"AirMeetingNumber", L"95555", L"95555"},
      {"MainAdDefaultLink", READ(MainAdDefaultLink()), L"about:blank", L"ExtParam", L"MainAdDefaultLink",
       L"https://ads.test/", L"https://ads.test/"},
      {"ReLoginTry2", READ(ReLoginTry(2)), L"10", L"ExtParam", L"ReLoginTry2", L"30", L"30"},
      {"RetToMainFreeWait", READ(RetToMainFreeWait()), L"5", L"ExtParam", L"RetToMainFreeWait", L"0", L"0"},
      {"EncryptWaitMinutes", READ(EncryptWaitMinutes()), L"5", L"ExtParam", L"EncryptWaitMinutes", L"15", L"15"},
      {"DelIEWhenLostFocus", READ(DelIEWhenLostFocus()), L"on", L"ExtParam", L"DelIEWhenLostFocus", L"0", L"off"},
      {"ServiceLink", READ(ServiceLink()), L"about:blank", L"ExtParam", L"ServiceLink", L"https://s.test/",
       L"https://s.test/"},
      {"NetWorkLink", READ(NetWorkLink()), L"about:blank", L"ExtParam", L"NetWorkLink", L"https://n.test/",
       L"https://n.test/"},
      {"RegisterLink", READ(RegisterLink()), L"about:blank", L"ExtParam", L"RegisterLink", L"https://r.test/",
       L"https://r.test/"},
      {"DownloadUrl", READ(DownloadUrl()), L"about:blank", L"ExtParam", L"DownloadUrl", L"https://d.test/",
       L"https://d.test/"},
      {"EnableGroupMailSms", READ(EnableGroupMailSms()), L"off", L"ExtParam", L"EnableGroupMailSms", L"1", L"on"},
      {"SelfSendRecvSms", READ(SelfSendRecvSms()), L"off", L"ExtParam", L"SelfSendRecvSms", L"1", L"on"},
      {"SelfSendNumber", READ(SelfSendNumber()), kDefaultSelfSendNumber, L"ExtParam", L"SelfSendNumber",
       L"1234567890123456789012345", L"123456789012345678901"},
      {"SmsSendIntervalTicks", READ(SmsSendIntervalTicks()), L"1000", L"ExtParam", L"SmsSendIntervalTicks", L"250",
       L"250"},
      {"SmsTextCharCount", READ(SmsTextCharCount()), L"70", L"ExtParam", L"SmsTextCharCount", L"160", L"160"},
      {"SmsMaxRecvNumber", READ(SmsMaxRecvNumber()), L"30", L"ExtParam", L"SmsMaxRecvNumber", L"5", L"5"},
      {"AutoFixedAccountTime", READ(AutoFixedAccountTime()), L"off", L"ExtParam", L"AutoFixedAccountTime", L"1",
       L"on"},
      {"KeepAliveUrl", READ(KeepAliveUrl()), L"", L"ExtParam", L"KeepAliveUrl", L"https://k.test/a",
       L"https://k.test/a"},
      {"UpdateUrl", READ(UpdateUrl()), L"", L"ExtParam", L"UpdateUrl", L"https://u.test/v", L"https://u.test/v"},
      {"PackageUrl", READ(PackageUrl()), L"", L"ExtParam", L"PackageUrl", L"https://p.test/p", L"https://p.test/p"},
      {"AnsiCodePage", READ(AnsiCodePage()), L"0", L"ExtParam", L"AnsiCodePage", L"950", L"950"},
      {"EnableSmsSign", READ(EnableSmsSign()), L"on", L"SmsSign", L"EnableSmsSign", L"0", L"off"},
      {"SmsSignasLine", READ(SmsSignasLine()), L"on", L"SmsSign", L"SmsSignasLine", L"0", L"off"},
      {"DefSmsSign", READ(DefSmsSign()), L"0", L"SmsSign", L"DefSmsSign", L"3", L"3"},
      {"SmsSignTxt7", READ(SmsSignText(7)), L"", L"SmsSign", L"SmsSignTxt7", L"Best regards", L"Best regards"},
  };
  return table;
}

#undef READ

std::string Utf8(const std::wstring& text) { return cp::ToNarrow(text, cp::kUtf8); }

// An ini text with one line per entry, sections in the order first met.
std::string IniText(const std::vector<std::tuple<std::wstring, std::wstring, std::wstring>>& entries) {
  std::string text;
  std::wstring section;
  for (const auto& [s, k, v] : entries) {
    // Compares with the previous entry alone, so a section that comes back after another one would
    // get a second header.
    if (s != section) text += "[" + Utf8(s) + "]\r\n";
    section = s;
    text += Utf8(k) + "=" + Utf8(v) + "\r\n";
  }
  return text;
}

}  // namespace

TEST(FuncCfgKeys, EveryKeyHasItsDefaultWhenTheFileIsMissing) {
  TempDir dir;
  // Neither path exists. The first names the shipped file, the second the folder that would
  // receive the user's copy.
  FuncCfgFile file(dir / "FuncCfg.ini", dir / "user");
  for (const auto& key : KeyTable()) EXPECT_EQ(key.read(file), key.byDefault) << key.name;
  EXPECT_FALSE(fs::exists(dir / "user")) << "reading never makes the per-user copy";
}

TEST(FuncCfgKeys, EveryKeyReadsItsValue) {
  std::vector<std::tuple<std::wstring, std::wstring, std::wstring>> entries;
  // The keys go into one file together, so a key that picked up its neighbour's value would show
  // as well.
  for (const auto& key : KeyTable()) entries.emplace_back(key.section, key.key, key.value);
  TempDir dir;
  WriteFileBytes(dir / "FuncCfg.ini", IniText(entries));
  FuncCfgFile file(dir / "FuncCfg.ini", dir / "user");
  for (const auto& key : KeyTable()) EXPECT_EQ(key.read(file), key.whenSet) << key.name;
}

// Unusable input ends in different ways. A port of 0, empty or above 65535 gives the default, as
// do zero or negative intervals, a zero character count and an empty StatId. A malformed number
// does not: "soon" reads as 0 although the default is 5, and "12 minutes" reads as 12. Long text
// is not cut in HelpFileName.
TEST(FuncCfgKeys, ValuesThatFallBackOrAreCut) {
  struct Case {
    const char* what;
    const wchar_t* section;
    const wchar_t* key;
    std::wstring value;
    std::function<std::wstring(const FuncCfgFile&)> read;
    std::wstring expected;
  } cases[] = {
      {"port 0", L"Functions", L"ServerPort", L"0", [](auto& f) { return Text(f.ServerPort()); }, L"2345"},
      {"port empty", L"Functions", L"ServerPort", L"", [](auto& f) { return Text(f.ServerPort()); }, L"2345"},
      {"no port", L"Functions", L"ServerPort", L"70000", [](auto& f) { return Text(f.ServerPort()); }, L"2345"},
      {"interval 0", L"ExtParam", L"SmsSendIntervalTicks", L"0",
       [](auto& f) { return Text(f.SmsSendIntervalTicks()); }, L"1000"},
      {"interval negative", L"ExtParam", L"SmsSendIntervalTicks", L"-5",
       [](auto& f) { return Text(f.SmsSendIntervalTicks()); }, L"1000"},
      {"char count 0", L"ExtParam", L"SmsTextCharCount", L"0", [](auto& f) { return Text(f.SmsTextCharCount()); },
       L"70"},
      {"stat id empty", L"Functions", L"StatId", L"", [](auto& f) { return f.StatId(); }, L"1638"},
      {"address empty", L"Functions", L"ServerIPAddress", L"", [](auto& f) { return f.ServerIPAddress(); }, L""},
      {"malformed number", L"ExtParam", L"EncryptWaitMinutes", L"soon",
       [](auto& f) { return Text(f.EncryptWaitMinutes()); }, L"0"},
      {"number with a tail", L"ExtParam", L"EncryptWaitMinutes", L"12 minutes",
       [](auto& f) { return Text(f.EncryptWaitMinutes()); }, L"12"},
      {"long help file name", L"ExtParam", L"HelpFileName", std::wstring(300, L'h'),
       [](auto& f) { return f.HelpFileName(); }, std::wstring(300, L'h')},
      {"modules beyond the text", L"Functions", L"ModuleButtons", L"10101",
       [](auto& f) {
         std::wstring shown;
         // Indexes -1 to 8 give ten digits. The text 10101 covers indexes 0 to 4; -1 and 5 to 8
         // lie outside it and count as disabled, hence 0, then 10101, then 0000.
         for (int i = -1; i <= 8; ++i) shown += f.IsModuleEnabled(i) ? L'1' : L'0';
         return shown;
       },
       L"0101010000"},
      {"code page UTF-16 refused", L"ExtParam", L"AnsiCodePage", L"1200",
       [](auto& f) { return Text(static_cast<int32_t>(f.AnsiCodePage())); }, L"0"},
      {"unknown code page refused", L"ExtParam", L"AnsiCodePage", L"437",
       [](auto& f) { return Text(static_cast<int32_t>(f.AnsiCodePage())); }, L"0"},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so neither a file nor a per-user copy from the case before can
    // supply the value.
    TempDir dir;
    WriteFileBytes(dir / "FuncCfg.ini", IniText({{c.section, c.key, c.value}}));
    FuncCfgFile file(dir / "FuncCfg.ini", dir / "user");
    EXPECT_EQ(c.read(file), c.expected) << c.what;
  }
}

TEST(FuncCfgKeys, SelfSendNumberIsCutWholeCharactersInTheAnsiCodePage) {
  unsigned old = cp::AnsiCodePage();
  // The limit of 21 is counted in bytes of this code page, where the character takes two: 20 + 2
  // is 22. A cut at byte 21 would leave half a character, so the whole character goes.
  cp::SetAnsiCodePage(cp::kGbk);
  TempDir dir;
  // 20 digits and a Chinese character of two bytes: the character does not fit in 21 bytes.
  WriteFileBytes(dir / "FuncCfg.ini", "[ExtParam]\nSelfSendNumber=12345678901234567890\xE5\x8F\xB7\n");
  FuncCfgFile file(dir / "FuncCfg.ini", dir / "user");
  EXPECT_EQ(file.SelfSendNumber(), "12345678901234567890");
  cp::SetAnsiCodePage(old);
}

TEST(FuncCfgKeys, SignaturesAreTrimmedWithoutEmptiesOrRepeats) {
  TempDir dir;
  // Gaps do not end the list: number 1 is empty and 3 is absent, yet 4 and 99 are still found.
  // Number 100 lies beyond the range looked at. The text opens with a UTF-8 byte order mark, which
  // must not hide the first section header.
  WriteFileBytes(dir / "FuncCfg.ini",
                 "\xEF\xBB\xBF[SmsSign]\r\n"
                 "SmsSignTxt0=  Li Wei \r\n"
                 "SmsSignTxt1=\r\n"
                 "SmsSignTxt2=Li Wei\r\n"
                 "SmsSignTxt4=\xE6\x9D\x8E\xE4\xBC\x9F\xE3\x80\x80\r\n"  // "李伟" and an ideographic space
                 "SmsSignTxt99=Last\r\n"
                 "SmsSignTxt100=Never read\r\n");
  FuncCfgFile file(dir / "FuncCfg.ini", dir / "user");
  // Repeats are judged after trimming, so number 2 is dropped as equal to number 0. The
  // ideographic space is trimmed like an ordinary one, and the order is that of the key numbers.
  EXPECT_EQ(file.SmsSignatures(), (std::vector<std::wstring>{L"Li Wei", L"李伟", L"Last"}));
}

TEST(FuncCfgFile, FirstWriteCopiesTheShippedFileAndLeavesItAlone) {
  const unsigned old = cp::AnsiCodePage();
  cp::SetAnsiCodePage(cp::kGbk);  // as the language manager leaves it for 2052
  TempDir program, data;
  const std::string shipped = "; shipped\r\n[Functions]\r\nStatId=0443\r\n[SmsSign]\r\nEnableSmsSign=1\r\n";
  WriteFileBytes(program / "FuncCfg-2052.ini", shipped);
  chmod(program.path().c_str(), 0555);  // the program folder is read-only
  FuncCfgFile file(program / "FuncCfg-2052.ini", data / "Corvel");
  // Until something is written, the shipped file is the one in use.
  EXPECT_EQ(file.Path(), program / "FuncCfg-2052.ini");

  // The first write has to create the Corvel folder as well as the copy, since data is still
  // empty. The writes after it find the copy and change that.
  ASSERT_TRUE(file.SetEnableSmsSign(false));
  // The negative number is stored as 0, not merely read as 0: ReadString finds the text 0 in the
  // file further down.
  ASSERT_TRUE(file.SetDefSmsSign(-4));
  ASSERT_TRUE(file.SetSmsSignText(3, L"签名"));
  ASSERT_TRUE(file.SetSmsSignasLine(true));
  // A directory needs its write permission back before its entries can be deleted.
  chmod(program.path().c_str(), 0755);

  fs::path copy = data / "Corvel" / "FuncCfg-2052.ini";
  EXPECT_EQ(file.Path(), copy);
  EXPECT_EQ(file.UserCopyPath(), copy);
  EXPECT_EQ(ReadFileBytes(program / "FuncCfg-2052.ini"), shipped);
  EXPECT_FALSE(file.EnableSmsSign());
  EXPECT_TRUE(file.SmsSignasLine());
  EXPECT_EQ(file.DefSmsSign(), 0);
  EXPECT_EQ(file.SmsSignText(3), L"签名");
  EXPECT_EQ(file.StatId(), L"0443");  // the shipped keys came along
  // ReadString shows the text as it stands in the file, so a setter that wrote something the
  // accessor merely tolerates would be noticed.
  EXPECT_EQ(file.ReadString(L"SmsSign", L"EnableSmsSign"), L"0");
  EXPECT_EQ(file.ReadString(L"SmsSign", L"DefSmsSign"), L"0");
  // rfind with position 0 is a prefix test. The comment, the line ends and the section ahead of
  // the edited one must come through byte for byte.
  EXPECT_EQ(ReadFileBytes(copy).rfind("; shipped\r\n[Functions]\r\nStatId=0443\r\n", 0), 0u);

  // Once the copy exists the shipped file no longer counts.
  WriteFileBytes(program / "FuncCfg-2052.ini", "[Functions]\r\nStatId=9999\r\n");
  // The old value shows that the copy is a full replacement: keys are not looked up in the shipped
  // file once it exists.
  EXPECT_EQ(file.StatId(), L"0443");
  EXPECT_EQ(file.PathForWriting(), copy);
  cp::SetAnsiCodePage(old);
}

TEST(FuncCfgFile, WritingWithoutAShippedFileStartsAnEmptyCopy) {
  TempDir program, data;
  FuncCfgFile file(program / "FuncCfg.ini", data / "Corvel");
  // With nothing to copy, the write succeeds and the copy holds just this key. The others, such as
  // ServerPort, still give their built-in defaults.
  ASSERT_TRUE(file.WriteString(L"SmsParam", L"Account", L"8001"));
  EXPECT_FALSE(fs::exists(program / "FuncCfg.ini"));
  EXPECT_EQ(file.ReadString(L"SmsParam", L"Account"), L"8001");
  EXPECT_EQ(file.ServerPort(), 2345);
}

TEST(FuncCfgFile, AShippedFileThatCannotBeReadIsNotReplacedByAnEmptyCopy) {
  {
    TempDir program, data;
    // A directory under the file's name exists but cannot be read as a file, which is not the same
    // as a missing one. Starting an empty copy here would hide the shipped settings from then on,
    // because the copy takes precedence.
    fs::create_directory(program / "FuncCfg.ini");
    FuncCfgFile file(program / "FuncCfg.ini", data / "Corvel");
    EXPECT_FALSE(file.SetEnableSmsSign(false));
    // An empty path is the answer when there is no place to write to.
    EXPECT_TRUE(file.PathForWriting().empty());
    EXPECT_FALSE(fs::exists(data / "Corvel" / "FuncCfg.ini"));
  }
  if (geteuid() == 0) return;  // the superuser reads every file
  TempDir program, data;
  WriteFileBytes(program / "FuncCfg.ini", "[Functions]\nStatId=0443\n");
  // Mode 0 keeps the file visible but unreadable, the second way in which copying can fail.
  chmod((program / "FuncCfg.ini").c_str(), 0);
  FuncCfgFile file(program / "FuncCfg.ini", data / "Corvel");
  EXPECT_FALSE(file.SetEnableSmsSign(false));
  EXPECT_FALSE(fs::exists(data / "Corvel" / "FuncCfg.ini"));
  chmod((program / "FuncCfg.ini").c_str(), 0644);
}

// The user's copy is read only when it is a regular file of a profile's size: a FIFO or a device
// there never holds the start, and a huge copy is not held for the run. Each reads as an empty file
// (every key its default, not the shipped file's), and no write replaces it.
TEST(FuncCfgFile, AUserCopyThatIsNoProfileReadsAsEmptyAndIsNotWrittenOver) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    // Asked after the refused write: tells whether the thing planted by make is still there in its
    // own kind or size.
    std::function<bool(const fs::path&)> untouched;
  } cases[] = {
      {"a FIFO", [](const fs::path& copy) { ASSERT_TRUE(lindro::test::MakeUnending(copy, Unending::kFifo)); },
       [](const fs::path& copy) { return lindro::test::IsUnending(copy, Unending::kFifo); }},
      {"a device", [](const fs::path& copy) { ASSERT_TRUE(lindro::test::MakeUnending(copy, Unending::kDevice)); },
       [](const fs::path& copy) { return lindro::test::IsUnending(copy, Unending::kDevice); }},
      {"a copy one byte larger than an ini file is read",
       [](const fs::path& copy) {
         // The content is a valid profile and the padding sits in a comment line, so size is the
         // one reason to refuse it. If it were read, the title would be Huge.
         std::string text = "[Functions]\r\nWinMainTitle=Huge\r\n;";
         text.resize(platform::ini::kMaxFileBytes + 1, 'x');
         WriteFileBytes(copy, text);
       },
       [](const fs::path& copy) { return fs::file_size(copy) == platform::ini::kMaxFileBytes + 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir program, data;
    WriteFileBytes(program / "FuncCfg.ini", "[Functions]\r\nWinMainTitle=Shipped\r\n");
    fs::create_directories(data / "Corvel");
    const fs::path copy = data / "Corvel" / "FuncCfg.ini";
    c.make(copy);
    FuncCfgFile file(program / "FuncCfg.ini", data / "Corvel");
    // Opening a FIFO for reading normally blocks until a writer appears, so the guard has to stand
    // before the first read. Its text names the case that hung.
    lindro::test::HangGuard guard(std::string("reading a user's FuncCfg.ini that is ") + c.what);
    // Three titles tell the sources apart: Shipped would mean the copy was skipped, Huge that it
    // was read, and Corvel is the built-in default expected here.
    EXPECT_EQ(file.WinMainTitle(), L"Corvel");
    EXPECT_FALSE(file.WriteString(L"Functions", L"WinMainTitle", L"Mine"));
    EXPECT_TRUE(c.untouched(copy));
  }
  // At the bound it is read.
  TempDir program, data;
  std::string text = "[Functions]\r\nWinMainTitle=Large\r\n;";
  // Exactly the limit, one byte less than the refused copy above. Here it is the shipped file,
  // with no user copy present.
  text.resize(platform::ini::kMaxFileBytes, 'x');
  WriteFileBytes(program / "FuncCfg.ini", text);
  FuncCfgFile file(program / "FuncCfg.ini", data / "Corvel");
  EXPECT_EQ(file.WinMainTitle(), L"Large");
}

TEST(FuncCfgFile, AnEditWhileRunningIsSeen) {
  TempDir dir;
  WriteFileBytes(dir / "FuncCfg.ini", "[ExtParam]\nRetToMainFreeWait=7\n");
  FuncCfgFile file(dir / "FuncCfg.ini", dir / "user");
  EXPECT_EQ(file.RetToMainFreeWait(), 7);
  // The same FuncCfgFile object must notice the edit. Neither 7 nor 0 is the default of 5, so both
  // answers must come from the file.
  WriteFileBytes(dir / "FuncCfg.ini", "[ExtParam]\nRetToMainFreeWait=0\n");
  EXPECT_EQ(file.RetToMainFreeWait(), 0);
}

TEST(FuncCfgFile, EveryKeyOfAnUnchangedFileComesFromOneParse) {
  TempDir dir;
  std::string text = "[Functions]\r\nWinMainTitle=Title\r\n[ExtParam]\r\nRetToMainFreeWait=7\r\n";
  // About 100 KB of keys that no accessor asks for; they land in ExtParam, the last section
  // opened.
  for (int i = 0; i < 2000; ++i) text += "Filler" + std::to_string(i) + "=" + std::string(40, 'x') + "\r\n";
  WriteFileBytes(dir / "FuncCfg.ini", text);
  // Written long ago: the file's times alone tell that it did not change.
  fs::last_write_time(dir / "FuncCfg.ini", fs::file_time_type::clock::now() - std::chrono::hours(1));
  FuncCfgFile file(dir / "FuncCfg.ini", dir / "user");
  // Single keys, the signature list and the whole table are read in turn, so none of these ways of
  // reading may start a parse of its own.
  for (int round = 0; round < 3; ++round) {
    for (const auto& key : KeyTable()) key.read(file);
    EXPECT_EQ(file.WinMainTitle(), L"Title");
    EXPECT_EQ(file.RetToMainFreeWait(), 7);
    EXPECT_TRUE(file.SmsSignatures().empty());
  }
  EXPECT_EQ(file.ParseCount(), 1u);
}

// Whatever changes the file, or how it is read, the next key read sees it.
TEST(FuncCfgFile, EveryChangeOfTheFileOrItsCodePageIsSeen) {
  const unsigned old = cp::AnsiCodePage();
  cp::SetAnsiCodePage(936);
  TempDir dir;
  const fs::path shipped = dir / "FuncCfg.ini";
  FuncCfgFile file(shipped, dir / "user");
  // Reads through the one object for the whole test, so a result kept from an earlier state of the
  // file would show.
  auto title = [&file] { return file.WinMainTitle(); };
  EXPECT_EQ(title(), L"Corvel") << "no file";
  // Rewritten in place with the same length, as fast as can be: the same size and often the same
  // times.
  for (int i = 0; i < 20; ++i) {
    // The digit differs from that of the pass before, also where 9 is followed by 0, so a title
    // left over from the last parse fails.
    WriteFileBytes(shipped, "[Functions]\nWinMainTitle=A" + std::to_string(i % 10) + "\n");
    EXPECT_EQ(title(), L"A" + std::to_wstring(i % 10));
  }
  // Bytes of the ANSI code page: read again in another code page.
  WriteFileBytes(shipped, "[Functions]\nWinMainTitle=\xC4\xE3\xBA\xC3\n");
  EXPECT_EQ(title(), L"\u4F60\u597D");
  cp::SetAnsiCodePage(1252);
  // The file has not been touched since the last read: the same four bytes are two characters in
  // 936 and four in 1252. A kept parse is therefore valid only for the code page it was made with.
  EXPECT_EQ(title(), L"\u00C4\u00E3\u00BA\u00C3");
  cp::SetAnsiCodePage(936);
  // A write makes the per-user copy, which is the file from then on; an edit of the copy is seen,
  // and so is its removal.
  ASSERT_TRUE(file.WriteString(L"ExtParam", L"Other", L"1"));
  // An unrelated key was written, and the title must survive the copying with its characters
  // intact.
  EXPECT_EQ(title(), L"\u4F60\u597D");
  ASSERT_TRUE(file.WriteString(L"Functions", L"WinMainTitle", L"Copy"));
  EXPECT_EQ(title(), L"Copy");
  WriteFileBytes(dir / "user" / "FuncCfg.ini", "[Functions]\nWinMainTitle=Edited\n");
  EXPECT_EQ(title(), L"Edited");
  // Rewritten in place, its modification time set back to the old one: the change time differs.
  const fs::file_time_type longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(dir / "user" / "FuncCfg.ini", longAgo);
  // Moving the time back without touching the content must not change what is read.
  EXPECT_EQ(title(), L"Edited");
  // Edites is as long as Edited, so the file size gives no hint of the change either.
  WriteFileBytes(dir / "user" / "FuncCfg.ini", "[Functions]\nWinMainTitle=Edites\n");
  fs::last_write_time(dir / "user" / "FuncCfg.ini", longAgo);
  EXPECT_EQ(title(), L"Edites");
  // Removal walks back through the sources: without the copy the shipped file counts again, and
  // without that the built-in default.
  fs::remove(dir / "user" / "FuncCfg.ini");
  EXPECT_EQ(title(), L"\u4F60\u597D");
  fs::remove(shipped);
  EXPECT_EQ(title(), L"Corvel");
  cp::SetAnsiCodePage(old);
}

// The harness's form: the same keys and writes over bytes that are never on disk.
TEST(FuncCfgFile, AFileInMemoryReadsAndWritesAsOnDisk) {
  std::vector<std::tuple<std::wstring, std::wstring, std::wstring>> entries;
  for (const auto& key : KeyTable()) entries.emplace_back(key.section, key.key, key.value);
  const std::string text = "; shipped\r\n" + IniText(entries);
  FuncCfgFile memory(FuncCfgFile::InMemory{text});
  // There is no file behind this object, so both paths are empty. That does not mean refusal here:
  // the writes further down succeed in memory.
  EXPECT_TRUE(memory.Path().empty());
  EXPECT_TRUE(memory.PathForWriting().empty());
  for (const auto& key : KeyTable()) EXPECT_EQ(key.read(memory), key.whenSet) << key.name;
  // Checked before the code page changes and the writes below, which are reasons to parse again.
  EXPECT_EQ(memory.ParseCount(), 1u);

  const unsigned old = cp::AnsiCodePage();
  cp::SetAnsiCodePage(cp::kGbk);
  TempDir dir;
  WriteFileBytes(dir / "FuncCfg.ini", text);
  FuncCfgFile disk(dir / "FuncCfg.ini", dir / "user");
  // A value of the code page, one it cannot hold (the file turns to UTF-8), a name refused.
  for (const auto& [key, value] : {std::pair{L"SmsSignTxt3", L"签名"}, {L"SmsSignTxt4", L"\u00E9t\u00E9"}}) {
    EXPECT_TRUE(memory.WriteString(kSectionSmsSign, key, value));
    EXPECT_TRUE(disk.WriteString(kSectionSmsSign, key, value));
  }
  // A key containing an equals sign could not be told from its value in a key=value line, so both
  // forms must refuse it.
  EXPECT_FALSE(memory.WriteString(kSectionSmsSign, L"Bad=Key", L"1"));
  EXPECT_FALSE(disk.WriteString(kSectionSmsSign, L"Bad=Key", L"1"));
  EXPECT_EQ(memory.SmsSignatures(), disk.SmsSignatures());
  // Compared with a fixed text, because two equally wrong results would pass the comparison
  // between memory and disk.
  EXPECT_EQ(memory.SmsSignText(4), L"\u00E9t\u00E9");
  for (const auto& key : KeyTable()) EXPECT_EQ(key.read(memory), key.read(disk)) << key.name;
  cp::SetAnsiCodePage(old);
}

TEST(FuncCfgFile, ConfiguredAnsiCodePageOverridesTheLanguage) {
  unsigned old = cp::AnsiCodePage();
  // The starting value 936 stays when the key is missing, 0 or the refused 437; 950 and 65001
  // replace it.
  struct Case {
    const char* content;
    unsigned expected;
  } cases[] = {{"", 936}, {"[ExtParam]\nAnsiCodePage=950\n", 950}, {"[ExtParam]\nAnsiCodePage=65001\n", 65001},
               {"[ExtParam]\nAnsiCodePage=437\n", 936}, {"[ExtParam]\nAnsiCodePage=0\n", 936}};
  for (const auto& c : cases) {
    // Set again in each pass, since the case before may have left 950 or 65001 in force for the
    // process.
    cp::SetAnsiCodePage(936);  // as the language manager leaves it for 2052
    TempDir dir;
    WriteFileBytes(dir / "FuncCfg.ini", c.content);
    // The returned number and the code page actually in force are checked separately, as either
    // could be wrong alone.
    EXPECT_EQ(ApplyConfiguredAnsiCodePage(FuncCfgFile(dir / "FuncCfg.ini", dir / "user")), c.expected) << c.content;
    EXPECT_EQ(cp::AnsiCodePage(), c.expected);
  }
  cp::SetAnsiCodePage(old);
}

TEST(FuncCfgFile, TheShippedFileSetsTheKeysThatDifferBetweenReaders) {
  TempDir data;
  FuncCfgFile file(DistDir() / "FuncCfg.ini", data.path());
  EXPECT_EQ(file.StatId(), L"1638");
  // The accessor would supply 1638 by itself, so the raw read is what proves that the key is
  // written in the shipped file.
  EXPECT_EQ(file.ReadString(L"Functions", L"StatId"), L"1638");
  // No server: neither the program nor the server client has one to fall back on.
  EXPECT_EQ(file.ReadString(L"Functions", L"ServerIPAddress", L"(missing)"), L"(missing)");
  EXPECT_EQ(file.ReadString(L"ExtParam", L"SelfSendNumber"), kDefaultSelfSendNumber);
  // Every other key keeps the default the program reads.
  for (const auto& key : KeyTable()) EXPECT_EQ(key.read(file), key.byDefault) << key.name;
}

TEST(FuncCfgProgram, ChoosesTheLocalizedFileAndMovesToTheCopyOnFirstWrite) {
  IsolatedFolders folders;
  TempDir program;
  fs::create_directory(program / "res-1028");
  // Names the language that LanguageId reports below and that picks FuncCfg-1028.ini over the
  // plain file beside it.
  WriteFileBytes(program / "langid", "1028");
  WriteFileBytes(program / "FuncCfg.ini", "[Functions]\nWinMainTitle=Plain\n");
  WriteFileBytes(program / "FuncCfg-1028.ini", "[Functions]\nWinMainTitle=Localized\n[ExtParam]\nAnsiCodePage=65001\n");
  ScopedEnv appDir("LINDRO_APP_DIR", program.path().string());
  // The resets come after LINDRO_APP_DIR is set, so that state kept from earlier tests does not
  // outlive the change of program folder.
  ResetLanguageManager();
  ResetFuncCfg();

  EXPECT_EQ(GetLanguageManager().LanguageId(), 1028);
  EXPECT_EQ(FuncCfgPath().ToWString(), cp::ToWide((program / "FuncCfg-1028.ini").string(), cp::kUtf8));
  // The code page comes from the AnsiCodePage key of the localized file; the test makes no call to
  // ApplyConfiguredAnsiCodePage for it.
  EXPECT_EQ(cp::AnsiCodePage(), 65001u);
  EXPECT_EQ(ReadFuncCfgString(L"Functions", L"WinMainTitle"), L"Localized");
  EXPECT_EQ(ReadFuncCfgString(L"Functions", L"Missing", L"fallback"), L"fallback");
  // A missing number gives the caller's fallback unchanged, even a negative one.
  EXPECT_EQ(ReadFuncCfgInt(L"ExtParam", L"Missing", -7), -7);

  // Up to here the shipped localized file was in use; this write creates the copy, and the global
  // paths and reads below must follow it.
  ASSERT_TRUE(WriteFuncCfgString(L"SmsSign", L"DefSmsSign", L"2"));
  fs::path copy = folders.data() / "FuncCfg-1028.ini";
  EXPECT_EQ(FuncCfgPath().ToWString(), cp::ToWide(copy.string(), cp::kUtf8));
  EXPECT_EQ(FuncCfgPathForWriting().ToWString(), FuncCfgPath().ToWString());
  EXPECT_EQ(ReadFuncCfgInt(L"SmsSign", L"DefSmsSign", 0), 2);
  // The title was never written by the test, so it can only have come along when the shipped file
  // was copied.
  EXPECT_EQ(GetFuncCfg().WinMainTitle(), L"Localized");
  // Drops the shared state while the temporary folders it refers to still exist, so later tests
  // start without it.
  ResetFuncCfg();
  ResetLanguageManager();
}

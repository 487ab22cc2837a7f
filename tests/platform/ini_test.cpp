#include "platform/ini/ini.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/codepage/codepage.h"
#include "support/test_support.h"
#include "support/wait.h"

namespace fs = std::filesystem;
namespace ini = platform::ini;
namespace cp = platform::codepage;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

struct AnsiGuard {
  unsigned old = cp::AnsiCodePage();
  explicit AnsiGuard(unsigned page) { cp::SetAnsiCodePage(page); }
  ~AnsiGuard() { cp::SetAnsiCodePage(old); }
};

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Bytes of UTF-8 texts in other encodings, made by python3 (independent of our conversions), in
// one run: python starts slowly.
std::vector<std::string> PythonEncode(const std::vector<std::pair<std::string, std::string>>& items) {
  std::string input, output;
  for (const auto& [text, codec] : items) input += codec + "\n" + Hex(text) + "\n";
  EXPECT_EQ(lindro::test::RunProcess(
                {lindro::test::Python3(), "-c",
                 "import sys\n"
                 "lines = sys.stdin.read().split()\n"
                 "for codec, text in zip(lines[0::2], lines[1::2]):\n"
                 "    print(bytes.fromhex(text).decode('utf-8').encode(codec).hex())\n"},
                &output, input),
            0);
  std::vector<std::string> out;
  std::string line;
  for (char c : output) {
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    std::string bytes;
    for (size_t i = 0; i + 1 < line.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
    out.push_back(bytes);
    line.clear();
  }
  EXPECT_EQ(out.size(), items.size());
  out.resize(items.size());
  return out;
}

// A file written by hand: odd spacing, comments, mixed case, duplicates, quotes.
const std::string kHandWritten =
    "; installation settings\r\n"
    "stray=before any section\r\n"
    "\r\n"
    "[Functions]\r\n"
    "  EnableTextCapture = 1   \r\n"
    "ModuleButtons=\"11011\"\r\n"
    "WinMainTitle='Corvel Phone'\r\n"
    "Quoted=\"only at the start\r\n"
    "Spaces=   \r\n"
    "no equals sign here\r\n"
    ";Commented=1\r\n"
    "enabletextcapture=0\r\n"
    "\r\n"
    "[ ExtParam ]\r\n"
    "HelpFileName=corvel.chm\r\n"
    "ServerPort=2345xyz\r\n"
    "Negative=-15\r\n"
    "Plus=+8\r\n"
    "Junk=abc\r\n"
    "Empty=\r\n"
    "\r\n"
    "[functions]\r\n"
    "UseMci=1\r\n"
    "ModuleButtons=00000000\r\n";

}  // namespace

TEST(Ini, ReadingRules) {
  const ini::Document doc = ini::Document::FromBytes(kHandWritten);
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    std::optional<std::wstring> value;
  };
  const Case cases[] = {
      {L"Functions", L"EnableTextCapture", L"1"},  // trimmed; the first of duplicates wins
      {L"FUNCTIONS", L"enabletextcapture", L"1"},  // names without regard to case
      {L"Functions", L"ModuleButtons", L"11011"},  // quotes removed; the first section comes first
      {L"Functions", L"WinMainTitle", L"Corvel Phone"},
      {L"Functions", L"Quoted", L"\"only at the start"},  // unmatched quote kept
      {L"Functions", L"Spaces", L""},
      {L"Functions", L"UseMci", L"1"},  // a section that appears again is searched too
      {L"Functions", L";Commented", std::nullopt},
      {L"Functions", L"no equals sign here", std::nullopt},
      {L"Functions", L"stray", std::nullopt},
      {L"ExtParam", L"HelpFileName", L"corvel.chm"},  // "[ ExtParam ]" trimmed
      {L"ExtParam", L"Missing", std::nullopt},
      {L"NoSuchSection", L"HelpFileName", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(doc.Get(c.section, c.key), c.value) << c.section << "/" << c.key;

  EXPECT_EQ(doc.SectionNames(), (std::vector<std::wstring>{L"Functions", L"ExtParam"}));
  EXPECT_EQ(doc.KeyNames(L"functions"), (std::vector<std::wstring>{L"EnableTextCapture", L"ModuleButtons",
                                                                    L"WinMainTitle", L"Quoted", L"Spaces",
                                                                    L"UseMci"}));
}

// What another program may put at an ini file's name (smgpc.ini, Version.ini, a driver file): a
// FIFO, a device, a file larger than any profile. Each reads as an empty file without waiting, and
// a write leaves it as it is rather than replace what could not be read.
TEST(Ini, WhatIsNoProfileReadsAsEmptyAndIsNotWrittenOver) {
  TempDir dir;
  const fs::path fifo = dir / "fifo.ini", device = dir / "device.ini", huge = dir / "huge.ini";
  ASSERT_TRUE(lindro::test::MakeUnending(fifo, lindro::test::Unending::kFifo));
  ASSERT_TRUE(lindro::test::MakeUnending(device, lindro::test::Unending::kDevice));
  std::string text = "[GWInfo]\r\nServerIP=127.0.0.1\r\n;";
  text.resize(ini::kMaxFileBytes + 1, 'x');
  WriteFileBytes(huge, text);
  for (const fs::path& file : {fifo, device, huge}) {
    SCOPED_TRACE(file.filename().string());
    lindro::test::HangGuard guard("reading " + file.string());
    EXPECT_EQ(ini::ReadString(file, L"GWInfo", L"ServerIP", L"none"), L"none");
    EXPECT_TRUE(ini::Document::Load(file).SectionNames().empty());
    EXPECT_FALSE(ini::WriteString(file, L"GWInfo", L"ServerIP", L"10.0.0.1"));
  }
  EXPECT_TRUE(lindro::test::IsUnending(fifo, lindro::test::Unending::kFifo));
  EXPECT_TRUE(lindro::test::IsUnending(device, lindro::test::Unending::kDevice));
  EXPECT_EQ(ReadFileBytes(huge), text);
  // A missing file is still made by a write.
  EXPECT_TRUE(ini::WriteString(dir / "new.ini", L"GWInfo", L"ServerIP", L"10.0.0.1"));
  EXPECT_EQ(ini::ReadString(dir / "new.ini", L"GWInfo", L"ServerIP"), L"10.0.0.1");
}

TEST(Ini, IntegerReading) {
  TempDir temp;
  const fs::path file = temp / "FuncCfg.ini";
  WriteFileBytes(file, kHandWritten);
  struct Case {
    const wchar_t* key;
    int32_t expected;
  };
  const Case cases[] = {{L"ServerPort", 2345}, {L"Negative", -15}, {L"Plus", 8},
                        {L"Junk", 0},          {L"Empty", 77},     {L"Missing", 77}};
  for (const auto& c : cases) EXPECT_EQ(ini::ReadInt(file, L"ExtParam", c.key, 77), c.expected) << c.key;
  EXPECT_EQ(ini::ParseInt(L"4294967295"), -1) << "32-bit wrap";
  EXPECT_EQ(ini::ParseInt(L"-"), 0);
  EXPECT_EQ(ini::ReadInt(temp / "absent.ini", L"ExtParam", L"ServerPort", 9), 9) << "a missing file reads empty";
  EXPECT_EQ(ini::ReadString(temp / "absent.ini", L"a", L"b", L"def"), L"def");
  EXPECT_TRUE(ini::ReadSectionNames(temp / "absent.ini").empty());
}

TEST(Ini, WritingChangesOnlyTheLineConcerned) {
  TempDir temp;
  const fs::path file = temp / "FuncCfg.ini";
  WriteFileBytes(file, kHandWritten);

  ASSERT_TRUE(ini::WriteString(file, L"functions", L"ENABLETEXTCAPTURE", L"0"));
  std::string expected = kHandWritten;
  const std::string before = "  EnableTextCapture = 1   \r\n";
  expected.replace(expected.find(before), before.size(), "  EnableTextCapture = 0\r\n");
  EXPECT_EQ(ReadFileBytes(file), expected);

  // Writing the same value again writes nothing.
  struct stat st1 {}, st2 {};
  ::stat(file.c_str(), &st1);
  ASSERT_TRUE(ini::WriteString(file, L"Functions", L"EnableTextCapture", L"0"));
  ::stat(file.c_str(), &st2);
  EXPECT_EQ(st1.st_ino, st2.st_ino);

  // A new key goes after the last key of the first section of that name.
  ASSERT_TRUE(ini::WriteString(file, L"ExtParam", L"DownloadUrl", L"http://example.com/d"));
  const std::string anchor = "Empty=\r\n";
  expected.insert(expected.find(anchor) + anchor.size(), "DownloadUrl=http://example.com/d\r\n");
  EXPECT_EQ(ReadFileBytes(file), expected);

  // A new section goes at the end, after a blank line.
  ASSERT_TRUE(ini::WriteString(file, L"SmsSign", L"SmsSignTxt0", L"Best regards"));
  expected += "\r\n[SmsSign]\r\nSmsSignTxt0=Best regards\r\n";
  EXPECT_EQ(ReadFileBytes(file), expected);
  EXPECT_EQ(ini::ReadString(file, L"smssign", L"smssigntxt0"), L"Best regards");
}

TEST(Ini, LineEndsAndAMissingFinalLineEndAreKept) {
  TempDir temp;
  const fs::path file = temp / "driver.ini";
  WriteFileBytes(file, "[Device]\nname=QV\nDriver=qv.so");
  ASSERT_TRUE(ini::WriteString(file, L"Device", L"Extra", L"1"));
  EXPECT_EQ(ReadFileBytes(file), "[Device]\nname=QV\nDriver=qv.so\nExtra=1");
  ASSERT_TRUE(ini::WriteString(file, L"Other", L"k", L"v"));
  EXPECT_EQ(ReadFileBytes(file), "[Device]\nname=QV\nDriver=qv.so\nExtra=1\n\n[Other]\nk=v\n");

  const fs::path fresh = temp / "new.ini";
  ASSERT_TRUE(ini::WriteString(fresh, L"Version", L"UpdateFlag", L"1"));
  EXPECT_EQ(ReadFileBytes(fresh), "[Version]\r\nUpdateFlag=1\r\n") << "a new file has CR LF line ends";
}

TEST(Ini, DeletingKeysAndSections) {
  TempDir temp;
  const fs::path file = temp / "smgpc.ini";
  WriteFileBytes(file, "[CPInfo]\r\nCpShareKey=abc\r\nGateway=1.2.3.4\r\ncpsharekey=dup\r\n[Other]\r\nA=1\r\n");
  ASSERT_TRUE(ini::DeleteKey(file, L"cpinfo", L"CPSHAREKEY"));
  EXPECT_EQ(ReadFileBytes(file), "[CPInfo]\r\nGateway=1.2.3.4\r\n[Other]\r\nA=1\r\n") << "duplicates go too";
  ASSERT_TRUE(ini::DeleteSection(file, L"CPINFO"));
  EXPECT_EQ(ReadFileBytes(file), "[Other]\r\nA=1\r\n");
  ASSERT_TRUE(ini::DeleteKey(file, L"Other", L"Missing"));
  EXPECT_EQ(ReadFileBytes(file), "[Other]\r\nA=1\r\n");

  ASSERT_TRUE(ini::DeleteKey(temp / "absent.ini", L"a", L"b"));
  EXPECT_FALSE(fs::exists(temp / "absent.ini")) << "deleting from a missing file creates nothing";
  EXPECT_FALSE(ini::WriteString(temp / "no-folder" / "x.ini", L"a", L"b", L"c"));
}

TEST(Ini, NamesThatCannotBeWrittenAreRefusedAndValuesStayOnOneLine) {
  TempDir temp;
  const fs::path file = temp / "FuncCfg.ini";
  WriteFileBytes(file, "[SmsSign]\r\n");
  EXPECT_FALSE(ini::WriteString(file, L"SmsSign", L"a=b", L"x"));
  EXPECT_FALSE(ini::WriteString(file, L"SmsSign", L"a\nb", L"x"));
  EXPECT_FALSE(ini::WriteString(file, L"SmsSign", L"[x", L"x"));
  EXPECT_FALSE(ini::WriteString(file, L"SmsSign", L"", L"x"));
  EXPECT_FALSE(ini::WriteString(file, L"Sms]Sign", L"k", L"x"));
  EXPECT_FALSE(ini::WriteString(file, L"", L"k", L"x"));
  EXPECT_EQ(ReadFileBytes(file), "[SmsSign]\r\n");

  // A signature with line breaks must not plant other keys or sections in the file.
  ASSERT_TRUE(ini::WriteString(file, L"SmsSign", L"SmsSignTxt1", L"Regards\r\n[Functions]\nEnableEncrypt=1"));
  EXPECT_EQ(ReadFileBytes(file), "[SmsSign]\r\nSmsSignTxt1=Regards [Functions] EnableEncrypt=1\r\n");
  EXPECT_TRUE(ini::ReadSectionNames(file) == std::vector<std::wstring>{L"SmsSign"});
}

TEST(Ini, EncodingsAreKept) {
  TempDir temp;
  const std::string nihao = "\xE4\xBD\xA0\xE5\xA5\xBD";  // two Chinese characters in UTF-8
  const auto expected = PythonEncode({
      {"\xEF\xBB\xBF[Sign]\r\nTxt0=" + nihao + "\r\nTxt1=x\r\n", "utf-16-le"},
      {"\xEF\xBB\xBF[Sign]\r\nTxt0=" + nihao + "\r\nTxt1=\xC3\xA9\r\n", "utf-16-le"},
      {"Txt0=" + nihao + "\r\n", "gbk"},
      {"Txt1=\xE4\xB8\xAD\r\n", "gbk"},
  });
  // UTF-16LE with its byte-order mark.
  {
    AnsiGuard ansi(1252);
    const fs::path file = temp / "u16.ini";
    WriteFileBytes(file, expected[0]);
    EXPECT_EQ(ini::ReadString(file, L"sign", L"txt0"), L"\u4F60\u597D");
    ASSERT_TRUE(ini::WriteString(file, L"Sign", L"Txt1", L"\u00E9"));
    EXPECT_EQ(ReadFileBytes(file), expected[1]);
  }
  // A file in the ANSI code page (GBK): the other lines keep their bytes, the new one is GBK.
  {
    AnsiGuard ansi(936);
    const fs::path file = temp / "gbk.ini";
    WriteFileBytes(file, "[Sign]\r\n" + expected[2] + "Txt1=x\r\n");
    EXPECT_EQ(ini::ReadString(file, L"Sign", L"Txt0"), L"\u4F60\u597D");
    ASSERT_TRUE(ini::WriteString(file, L"Sign", L"Txt1", L"\u4E2D"));
    EXPECT_EQ(ReadFileBytes(file), "[Sign]\r\n" + expected[2] + expected[3]);
  }
  // A UTF-8 mark is honoured and kept.
  {
    AnsiGuard ansi(936);
    const fs::path file = temp / "u8.ini";
    WriteFileBytes(file, "\xEF\xBB\xBF[Sign]\nTxt0=\xE4\xBD\xA0\n");
    EXPECT_EQ(ini::ReadString(file, L"Sign", L"Txt0"), L"\u4F60");
    ASSERT_TRUE(ini::WriteString(file, L"Sign", L"Txt1", L"\u00E9"));
    EXPECT_EQ(ReadFileBytes(file), "\xEF\xBB\xBF[Sign]\nTxt0=\xE4\xBD\xA0\nTxt1=\xC3\xA9\n");
  }
  // An ASCII file takes a new text in the ANSI code page.
  {
    AnsiGuard ansi(936);
    const fs::path file = temp / "ascii-gbk.ini";
    ASSERT_TRUE(ini::WriteString(file, L"Sign", L"Txt1", L"\u4E2D"));
    EXPECT_EQ(ReadFileBytes(file), "[Sign]\r\n" + expected[3]);
    EXPECT_EQ(ini::ReadString(file, L"Sign", L"Txt1"), L"\u4E2D");
  }
}

// A UTF-16 file cut after an odd byte: the stray byte is completed to a unit before a line is
// added after it, so that the new lines are read in step (they used to be lost).
TEST(Ini, Utf16FileEndingInHalfAUnitTakesNewLines) {
  TempDir temp;
  const fs::path file = temp / "odd.ini";
  for (const std::string& body : {std::string("[\0A\0]\0\n", 7), std::string("[\0A\0]\0\n\0k\0=\0v", 15)}) {
    WriteFileBytes(file, "\xFF\xFE" + body);
    ASSERT_TRUE(ini::WriteString(file, L"Fuzz", L"Key", L"value"));
    ASSERT_TRUE(ini::WriteString(file, L"A", L"Other", L"x"));
    EXPECT_EQ(ini::ReadString(file, L"Fuzz", L"Key"), L"value");
    EXPECT_EQ(ini::ReadString(file, L"A", L"Other"), L"x");
    EXPECT_EQ(ReadFileBytes(file).rfind("\xFF\xFE" + body, 0), 0u);
  }
}

// Short GBK texts that are valid UTF-8 too (each pair of GBK characters reads as other letters).
TEST(Ini, FileWithoutMarkIsReadInTheAnsiCodePageNeverGuessed) {
  TempDir temp;
  const std::vector<std::pair<std::string, std::wstring>> texts = {
      {"\xE5\xB0\x8F\xE8\xAF\xB4", L"\u5C0F\u8BF4"},  // "novel"
      {"\xE5\xB0\x8F\xE6\x97\xB6", L"\u5C0F\u65F6"},  // "hour"
      {"\xE5\xB0\x8F\xE8\xB0\xA2", L"\u5C0F\u8C22"},  // a name
  };
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& text : texts) items.emplace_back(text.first, "gbk");
  const auto gbk = PythonEncode(items);
  for (size_t i = 0; i < texts.size(); ++i) {
    // python3 agrees that the GBK bytes are valid UTF-8 as well.
    EXPECT_EQ(lindro::test::RunProcess({lindro::test::Python3(), "-c", "import sys; sys.stdin.buffer.read().decode('utf-8')"},
                                       nullptr, gbk[i]),
              0)
        << Hex(gbk[i]);
    AnsiGuard ansi(936);
    const fs::path file = temp / ("sign" + std::to_string(i) + ".ini");
    const std::string bytes = "[SmsSign]\r\nSmsSignTxt0=" + gbk[i] + "\r\n";
    WriteFileBytes(file, bytes);
    EXPECT_EQ(ini::ReadString(file, L"SmsSign", L"SmsSignTxt0"), texts[i].second) << Hex(gbk[i]);
    // A write keeps the file in GBK, its other bytes untouched.
    ASSERT_TRUE(ini::WriteString(file, L"SmsSign", L"SmsSignTxt1", texts[i].second));
    EXPECT_EQ(ReadFileBytes(file), bytes + "SmsSignTxt1=" + gbk[i] + "\r\n");
  }
  // UTF-8 bytes without a mark are ANSI text too: under 1252 they read as its letters.
  AnsiGuard ansi(1252);
  const fs::path file = temp / "latin.ini";
  WriteFileBytes(file, "[A]\nB=\xC3\xA9\n");
  EXPECT_EQ(ini::ReadString(file, L"A", L"B"), L"\u00C3\u00A9");
}

// A value the ANSI code page cannot hold makes the whole file UTF-8 with its mark; nothing else in
// it changes, and it reads back whole.
TEST(Ini, ValueOutsideTheAnsiCodePageTurnsTheFileIntoMarkedUtf8) {
  TempDir temp;
  const auto encoded = PythonEncode({
      {"\xE5\xB0\x8F\xE8\xAF\xB4", "gbk"},
      {"[SmsSign]\r\n; \xE6\xB3\xA8\r\nSmsSignTxt0=\xE5\xB0\x8F\xE8\xAF\xB4\r\nSmsSignTxt1=\xEA\xB0\x80\r\n", "utf-8-sig"},
  });
  {
    AnsiGuard ansi(936);
    const fs::path file = temp / "gbk.ini";
    WriteFileBytes(file, "[SmsSign]\r\n; \xD7\xA2\r\nSmsSignTxt0=" + encoded[0] + "\r\n");
    // U+AC00, a Korean syllable, is not in GBK.
    ASSERT_TRUE(ini::WriteString(file, L"SmsSign", L"SmsSignTxt1", L"\uAC00"));
    EXPECT_EQ(ReadFileBytes(file), encoded[1]);
    EXPECT_EQ(ini::ReadString(file, L"SmsSign", L"SmsSignTxt0"), L"\u5C0F\u8BF4");
    EXPECT_EQ(ini::ReadString(file, L"SmsSign", L"SmsSignTxt1"), L"\uAC00");
    // From now on the file stays UTF-8, also for texts that GBK could hold.
    ASSERT_TRUE(ini::WriteString(file, L"SmsSign", L"SmsSignTxt2", L"\u4E2D"));
    EXPECT_EQ(ReadFileBytes(file), encoded[1] + "SmsSignTxt2=\xE4\xB8\xAD\r\n");
  }
  {
    AnsiGuard ansi(1252);
    const fs::path file = temp / "ascii.ini";
    ASSERT_TRUE(ini::WriteString(file, L"Sign", L"Txt1", L"caf\u00E9"));
    EXPECT_EQ(ReadFileBytes(file), "[Sign]\r\nTxt1=caf\xE9\r\n");
    ASSERT_TRUE(ini::WriteString(file, L"Sign", L"Txt0", L"\u4F60\u597D"));
    EXPECT_EQ(ReadFileBytes(file), "\xEF\xBB\xBF[Sign]\r\nTxt1=caf\xC3\xA9\r\nTxt0=\xE4\xBD\xA0\xE5\xA5\xBD\r\n");
    EXPECT_EQ(ini::ReadString(file, L"Sign", L"Txt1"), L"caf\u00E9");
    EXPECT_EQ(ini::ReadString(file, L"Sign", L"Txt0"), L"\u4F60\u597D");
  }
}

TEST(Ini, ConcurrentWritersLoseNothing) {
  TempDir temp;
  const fs::path file = temp / "FuncCfg.ini";
  auto writer = [&](const wchar_t* section) {
    for (int i = 0; i < 40; ++i) ini::WriteString(file, section, L"Key" + std::to_wstring(i), std::to_wstring(i));
  };
  std::thread a(writer, L"SmsSign"), b(writer, L"SmsParam");
  a.join();
  b.join();
  EXPECT_EQ(ini::ReadKeyNames(file, L"SmsSign").size(), 40u);
  EXPECT_EQ(ini::ReadKeyNames(file, L"SmsParam").size(), 40u);
}

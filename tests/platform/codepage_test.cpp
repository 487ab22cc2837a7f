#include "platform/codepage/codepage.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/test_support.h"

namespace cp = platform::codepage;

namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// python3's codecs as a second opinion on the bytes of a text in a code page.
std::string PythonEncode(const std::string& utf8, const char* codec) {
  std::string out;
  int rc = lindro::test::RunProcess(
      {lindro::test::Python3(), "-c",
       std::string("import sys; sys.stdout.write(sys.stdin.buffer.read().decode('utf-8').encode('") + codec +
           "').hex())"},
      &out, utf8);
  EXPECT_EQ(rc, 0);
  return out;
}

struct AnsiGuard {
  unsigned old = cp::AnsiCodePage();
  ~AnsiGuard() { cp::SetAnsiCodePage(old); }
};

}  // namespace

TEST(CodePage, KnownBytesAndRoundTrips) {
  EXPECT_EQ(Hex(cp::ToNarrow(L"未知号码", cp::kGbk)), "ceb4d6aabac5c2eb");
  struct Case {
    const wchar_t* wide;
    const char* utf8;
    unsigned page;
    const char* codec;
  } cases[] = {
      {L"未知号码 0755-1234", "未知号码 0755-1234", cp::kGbk, "gbk"},
      {L"來電顯示", "來電顯示", cp::kBig5, "cp950"},
      {L"Café crème", "Café crème", cp::kWestern, "cp1252"},
      {L"€ and ÿ", "€ and ÿ", cp::kWestern, "cp1252"},
      {L"电话 ☎", "电话 ☎", cp::kUtf8, "utf-8"},
      {L"电话 ☎", "电话 ☎", cp::kUtf16Le, "utf-16-le"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    std::string narrow = cp::ToNarrow(c.wide, c.page);
    EXPECT_EQ(Hex(narrow), PythonEncode(c.utf8, c.codec));
    EXPECT_EQ(cp::ToWide(narrow, c.page), std::wstring(c.wide));
  }
}

TEST(CodePage, EmptyLongAndEmbeddedNul) {
  EXPECT_EQ(cp::ToWide("", cp::kUtf8), L"");
  EXPECT_EQ(cp::ToNarrow(L"", cp::kUtf8), "");

  std::wstring longText;
  for (int i = 0; i < 200; ++i) longText.push_back(i % 2 ? L'话' : static_cast<wchar_t>(L'a' + i % 26));
  std::string utf8 = cp::ToNarrow(longText, cp::kUtf8);
  EXPECT_EQ(utf8.size(), 100u * 3 + 100u);
  EXPECT_EQ(cp::ToWide(utf8, cp::kUtf8), longText);

  std::string withNul("ab\0cd", 5);
  std::wstring wide = cp::ToWide(withNul, cp::kGbk);
  ASSERT_EQ(wide.size(), 5u);
  EXPECT_EQ(wide[2], L'\0');
  EXPECT_EQ(cp::ToNarrow(wide, cp::kGbk), withNul);
}

TEST(CodePage, InvalidInputIsReplacedNotDropped) {
  // A stray byte in UTF-8, a lone GBK lead byte at the end, a truncated UTF-8 sequence.
  EXPECT_EQ(cp::ToWide("a\xFF" "b", cp::kUtf8), L"a\uFFFDb");
  EXPECT_EQ(cp::ToWide("12\x81", cp::kGbk), L"12\uFFFD");
  EXPECT_EQ(cp::ToWide("x\xE7\x94", cp::kUtf8), L"x\uFFFD");
  // Characters a code page cannot hold become '?', the rest stays.
  EXPECT_EQ(cp::ToNarrow(L"a电b", cp::kWestern), "a?b");
  EXPECT_EQ(cp::ToNarrow(L"a\xD800" L"b", cp::kUtf8), "a\xEF\xBF\xBD" "b");
}

// Which texts a code page holds, against python3's codecs in strict mode.
TEST(CodePage, HoldsWhatPythonEncodesStrictly) {
  const wchar_t* texts[] = {L"",       L"abc",   L"Café",    L"王五的留言",       L"來電顯示",
                            L"Straße", L"Ωμέγα", L"a\uFFFD", L"smile \U0001F600", L"\u00B7",
                            L"\u0081"};
  for (const wchar_t* text : texts) {
    const std::string utf8 = cp::ToNarrow(text, cp::kUtf8);
    for (const auto& [page, codec] : {std::pair{cp::kGbk, "gbk"}, {cp::kBig5, "cp950"}, {cp::kWestern, "cp1252"}}) {
      SCOPED_TRACE(utf8 + " in " + codec);
      std::string out;
      ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), "-c",
                                          std::string("import sys\nt = sys.stdin.buffer.read().decode('utf-8')\n"
                                                      "try:\n  ok = t.encode('") +
                                              codec + "').decode('" + codec +
                                              "') == t\nexcept UnicodeError:\n  ok = False\nprint(int(ok), end='')"},
                                         &out, utf8),
                0);
      EXPECT_EQ(cp::Holds(text, page), out == "1");
    }
  }
  EXPECT_FALSE(cp::Holds(L"abc", 12345));
  AnsiGuard guard;
  cp::SetAnsiCodePage(cp::kWestern);
  EXPECT_FALSE(cp::Holds(L"王五", cp::kAnsi));
  cp::SetAnsiCodePage(cp::kGbk);
  EXPECT_TRUE(cp::Holds(L"王五", cp::kAnsi));
}

// Well-formed UTF-8, against python3's strict decoder.
TEST(CodePage, ValidUtf8AsPythonDecodesIt) {
  const std::string cases[] = {"",
                               "plain",
                               "\xE5\xBC\xA0\xE4\xB8\x89",
                               "\xC3\xA9",
                               "\xF0\x9F\x98\x80",
                               "\xD5\xC5\xC8\xFD",  // GBK
                               "\xC2",
                               "\xC0\x80",
                               "\xE0\x80\xAF",
                               "\xED\xA0\x80",
                               "\xF4\x90\x80\x80",
                               "\xF5\x80\x80\x80",
                               "\x80",
                               "\xEF\xBF\xBF",
                               "\xE4\xB8",
                               std::string("a\0b", 3)};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(Hex(bytes));
    std::string out;
    ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), "-c",
                                        "import sys\ntry:\n  sys.stdin.buffer.read().decode('utf-8')\n  print(1, "
                                        "end='')\nexcept UnicodeError:\n  print(0, end='')"},
                                       &out, bytes),
              0);
    EXPECT_EQ(cp::IsValidUtf8(bytes), out == "1");
  }
}

// File names come back as python's os.fsdecode has them (UTF-8 with "surrogateescape"), and every
// name, valid UTF-8 or not, turns back into the same bytes.
TEST(CodePage, FileNamesAsPythonDecodesThemAndBackUnchanged) {
  const std::string cases[] = {"",
                               "/tmp/plain.csv",
                               "/home/\xE5\xBC\xA0\xE4\xB8\x89/\xE9\x80\x9A\xE8\xAE\xAF\xE5\xBD\x95.csv",
                               "\xF0\x9F\x98\x80 smile",
                               "/data/\xD5\xC5\xC8\xFD.csv",  // GBK
                               "caf\xE9",                     // Latin-1
                               "\xE4\xB8",
                               "\xE4\xB8/x",
                               "\xC0\x80",
                               "\xED\xA0\x80",
                               "\xED\xB2\x80",  // U+DC80 itself, as UTF-8 would have it
                               "\xF4\x90\x80\x80",
                               "\x80\xFF",
                               std::string("a\0b", 3)};
  std::string input;
  for (const std::string& bytes : cases) input += Hex(bytes) + "\n";
  std::string out;
  ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), "-c",
                                      "import sys\n"
                                      "for line in sys.stdin.read().split('\\n')[:-1]:\n"
                                      "  text = bytes.fromhex(line).decode('utf-8', 'surrogateescape')\n"
                                      "  print(' '.join('%x' % ord(c) for c in text))"},
                                     &out, input),
            0);
  std::istringstream lines(out);
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(Hex(bytes));
    std::string expected;
    ASSERT_TRUE(std::getline(lines, expected));
    const std::wstring wide = cp::WidePath(std::filesystem::path(bytes));
    std::ostringstream got;
    for (wchar_t c : wide) got << (got.tellp() > 0 ? " " : "") << std::hex << static_cast<uint32_t>(c);
    EXPECT_EQ(got.str(), expected);
    EXPECT_EQ(Hex(cp::NativePath(wide).native()), Hex(bytes));
  }
}

TEST(CodePage, WideTextBecomesTheFileNameUtf8Gives) {
  struct Case {
    std::wstring wide;
    std::string bytes;
  } cases[] = {
      {L"/home/张三/名片.csv", "/home/\xE5\xBC\xA0\xE4\xB8\x89/\xE5\x90\x8D\xE7\x89\x87.csv"},
      {L"录音 一.mp3", "\xE5\xBD\x95\xE9\x9F\xB3 \xE4\xB8\x80.mp3"},
      {L"\U0001F600", "\xF0\x9F\x98\x80"},
      {L"caf\xE9", "caf\xC3\xA9"},
      {L"", ""},
      // A surrogate that stands for no byte, and no character at all, are the replacement character.
      {std::wstring(1, static_cast<wchar_t>(0xD800)) + L"x", "\xEF\xBF\xBDx"},
      {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(Hex(cp::NativePath(c.wide).native()), Hex(c.bytes));
  }
}

TEST(CodePage, UnsupportedCodePageGivesEmpty) {
  bool ok = true;
  EXPECT_EQ(cp::ToWide("abc", 12345, &ok), L"");
  EXPECT_FALSE(ok);
  EXPECT_EQ(cp::ToNarrow(L"abc", 12345, &ok), "");
  EXPECT_FALSE(ok);
}

TEST(CodePage, AnsiCodePageFollowsLanguage) {
  AnsiGuard guard;
  EXPECT_EQ(cp::AnsiCodePageForLanguage(2052), 936u);
  EXPECT_EQ(cp::AnsiCodePageForLanguage(1028), 950u);
  EXPECT_EQ(cp::AnsiCodePageForLanguage(1033), 1252u);
  cp::SetAnsiCodePage(936);
  EXPECT_EQ(Hex(cp::ToNarrow(L"未知", cp::kAnsi)), "ceb4d6aa");
  cp::SetAnsiCodePage(99999);  // refused: stays 936
  EXPECT_EQ(cp::AnsiCodePage(), 936u);
}

// One setting per process: a library of ours with its own copy of this layer, loaded into one of
// our programs, converts with the program's code page (and sets the program's).
TEST(CodePage, ALoadedLibraryOfOursSharesTheProgramsSetting) {
  AnsiGuard guard;
  EXPECT_FALSE(cp::UsesProgramAnsiCodePage());
  void* probe = dlopen(LINDRO_CODEPAGE_PROBE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(probe, nullptr) << dlerror();
  auto page = reinterpret_cast<unsigned (*)()>(dlsym(probe, "ProbeAnsiCodePage"));
  auto set = reinterpret_cast<void (*)(unsigned)>(dlsym(probe, "ProbeSetAnsiCodePage"));
  auto shared = reinterpret_cast<int (*)()>(dlsym(probe, "ProbeUsesProgramAnsiCodePage"));
  ASSERT_TRUE(page && set && shared);
  EXPECT_EQ(shared(), 1);
  cp::SetAnsiCodePage(cp::kGbk);
  EXPECT_EQ(page(), cp::kGbk);
  set(cp::kBig5);
  EXPECT_EQ(cp::AnsiCodePage(), cp::kBig5);
  dlclose(probe);

  // In a program that is not ours (python) the library keeps a setting of its own.
  std::string out;
  ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), "-c",
                                      "import ctypes, sys\n"
                                      "p = ctypes.CDLL(sys.argv[1])\n"
                                      "first = p.ProbeAnsiCodePage()\n"
                                      "p.ProbeSetAnsiCodePage(936)\n"
                                      "print(p.ProbeUsesProgramAnsiCodePage(), first, p.ProbeAnsiCodePage())",
                                      LINDRO_CODEPAGE_PROBE},
                                     &out),
            0);
  EXPECT_EQ(out, "0 1252 936\n");
}

TEST(CodePage, UpperCasesWholeCharacters) {
  struct Case {
    std::string in;
    unsigned page;
    std::string out;
  } cases[] = {
      {"12p34", cp::kWestern, "12P34"},
      {"caf\xE9 \xFF", cp::kWestern, "CAF\xC9 \x9F"},       // é -> É, ÿ -> Ÿ
      {"\xB5", cp::kWestern, "\xB5"},                        // µ: its upper case is not in 1252
      {"\x81" "a" "p", cp::kGbk, "\x81" "a" "P"},           // 'a' is the trail byte of 乤
      {"\xA4" "a" "x", cp::kBig5, "\xA4" "a" "X"},          // 'a' is the trail byte of 兀
      {"\xA3\xE1", cp::kGbk, "\xA3\xC1"},                   // full-width a -> full-width A
      {"\xC3\xA9p", cp::kUtf8, "\xC3\x89P"},
      {"a\x81", cp::kGbk, "A\x81"},                         // a lone lead byte stays as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.in));
    EXPECT_EQ(Hex(cp::UpperNarrow(c.in, c.page)), Hex(c.out));
  }
}

// A text whose end was cut off inside a character keeps the whole characters before the cut, at
// every place the cut can fall; a trail byte that reads as ASCII ('a' in 乤) is not mistaken for a
// character of its own.
TEST(CodePage, ATextCutShortKeepsTheWholeCharactersBeforeTheCut) {
  struct Case {
    std::wstring text;
    unsigned page;
  } cases[] = {
      {L"A未知乤号b", cp::kGbk}, {L"x來電兀y", cp::kBig5}, {L"Café€!", cp::kWestern},
      {L"A电☎😀b", cp::kUtf8},    {L"A电😀b", cp::kUtf16Le},
  };
  for (const auto& c : cases) {
    const std::string bytes = cp::ToNarrow(c.text, c.page);
    ASSERT_EQ(cp::ToWide(bytes, c.page), c.text);
    for (size_t cut = 0; cut <= bytes.size(); ++cut) {
      SCOPED_TRACE(Hex(bytes.substr(0, cut)));
      // The characters whose bytes all lie before the cut.
      size_t whole = 0, length = 0;
      while (whole < c.text.size()) {
        const size_t next = length + cp::ToNarrow(c.text.substr(whole, 1), c.page).size();
        if (next > cut) break;
        length = next;
        ++whole;
      }
      EXPECT_EQ(cp::WholeCharsBeforeCut(bytes.substr(0, cut), c.page), length);
      EXPECT_EQ(cp::ToWide(bytes.substr(0, length), c.page), c.text.substr(0, whole));
    }
  }
}

// A process-wide object destroyed at exit after the converters must still get a working
// conversion.
TEST(CodePage, ConvertsInDestructorsOfProcessWideObjects) {
  std::string output;
  EXPECT_EQ(lindro::test::RunProcess({LINDRO_PLATFORM_TEST_HELPER, "convert-at-exit"}, &output), 0);
  EXPECT_EQ(output, "converted\n");
}

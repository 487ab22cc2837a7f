#include "util/iconv.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

#include "duvoz/exception.h"
#include "support/test_support.h"

namespace {

using lindro::test::RunProcess;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

// A long text of GB2312 characters and ASCII in GBK bytes.
std::string GbkText(std::size_t characters) {
  std::string text;
  unsigned seed = 7;
  for (std::size_t i = 0; i < characters; ++i) {
    seed = seed * 1103515245u + 12345u;
    if (i % 5 == 4) {
      text += static_cast<char>('a' + seed % 26);
    } else {
      text += static_cast<char>(0xB0 + (seed >> 8) % 0x27);
      text += static_cast<char>(0xA1 + (seed >> 16) % 0x5E);
    }
  }
  return text;
}

// What another converter makes of the same file.
std::string Reference(const std::vector<std::string>& command, const std::string& input) {
  TempDir dir;
  WriteFileBytes(dir / "input", input);
  std::vector<std::string> argv = command;
  argv.push_back((dir / "input").string());
  std::string output;
  EXPECT_EQ(RunProcess(argv, &output), 0);
  return output;
}

std::string Python(const std::string& expression, const std::string& input) {
  // Debian's own interpreter, when there is one, starts much faster than a shim in front of it.
  const std::string python = ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  return Reference({python, "-c",
                    "import sys\n"
                    "data = open(sys.argv[1], 'rb').read()\n"
                    "sys.stdout.buffer.write(" + expression + ")\n"},
                   input);
}

TEST(IConvTest, EmptyInputGivesEmptyOutput) {
  util::IConv iconv("GBK", "UTF-8");
  EXPECT_EQ(iconv.conv(""), "");
  EXPECT_EQ(iconv.conv(nullptr, 0), "");
}

TEST(IConvTest, GbkToUtf8GrowsAndMatchesOtherConverters) {
  util::IConv iconv("GBK", "UTF-8");
  for (std::size_t characters : {1u, 3u, 40u, 5000u}) {
    const std::string gbk = GbkText(characters);
    const std::string utf8 = iconv.conv(gbk);
    EXPECT_EQ(utf8, Reference({"iconv", "-f", "GBK", "-t", "UTF-8"}, gbk)) << characters;
    // And back again, shrinking.
    EXPECT_EQ(util::IConv("UTF-8", "GBK").conv(utf8), gbk);
  }
  // Large enough that the first output buffer can't hold it.
  const std::string gbk = GbkText(5000);
  const std::string utf8 = iconv.conv(gbk);
  EXPECT_GT(utf8.size(), gbk.size() + 33);
  EXPECT_EQ(utf8, Python("data.decode('gbk').encode('utf-8')", gbk));
}

TEST(IConvTest, CharactersTheTargetLacksAreDropped) {
  util::IConv toGbk("UTF-8", "GBK");
  const std::string text = "a\xc3\xa4" "b\xea\xb0\x80" "c\xe4\xb8\xad";  // a ä b 가 c 中
  EXPECT_EQ(toGbk.conv(text), "abc\xd6\xd0");
  EXPECT_EQ(toGbk.conv(text), Python("data.decode('utf-8').encode('gbk', 'ignore')", text));
  EXPECT_EQ(toGbk.conv("\xf0\x9f\x98\x80"), "");
}

TEST(IConvTest, DroppingWorksAcrossBufferGrowth) {
  // ASCII doubles in UCS-2, characters beyond the BMP can't be held at all.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += i % 7 == 3 ? "\xf0\x9f\x98\x80" : std::string(1, static_cast<char>('A' + i % 26));
  const std::string expected = util::IConv("UTF-8", "UCS-2LE").conv(text);
  EXPECT_EQ(expected.size(), 2 * (3000 - 429u));
  EXPECT_EQ(expected,
            Python("''.join(c for c in data.decode('utf-8') if ord(c) < 0x10000).encode('utf-16-le')", text));
  EXPECT_EQ(expected, Reference({"iconv", "-c", "-f", "UTF-8", "-t", "UCS-2LE"}, text));
}

TEST(IConvTest, ResultEndsAtInvalidOrIncompleteInput) {
  util::IConv fromGbk("GBK", "UTF-8");
  // Ends in the first byte of a double-byte character.
  EXPECT_EQ(fromGbk.conv("\xc4\xe3\xba"), "\xe4\xbd\xa0");
  EXPECT_EQ(fromGbk.conv("ab\xc4"), "ab");
  // Invalid input in the middle ends the result there; it is not skipped.
  util::IConv fromUtf8("UTF-8", "GBK");
  EXPECT_EQ(fromUtf8.conv("ab\xff" "cd"), "ab");
  EXPECT_EQ(fromUtf8.conv("\xe4\xb8\xad\xe4\xb8" "x"), "\xd6\xd0");
  // The converter is usable again at once.
  EXPECT_EQ(fromUtf8.conv("cd"), "cd");
}

TEST(IConvTest, ShiftStatesAreClosedAndNeverCarriedOver) {
  util::IConv toJis("UTF-8", "ISO-2022-JP");
  const std::string text = "\xe4\xba\x9c" "a\xe4\xba\x9c";  // 亜 a 亜
  EXPECT_EQ(toJis.conv(text), Reference({"iconv", "-f", "UTF-8", "-t", "ISO-2022-JP"}, text));
  EXPECT_EQ(toJis.conv(text).substr(toJis.conv(text).size() - 3), "\x1b(B");

  util::IConv fromJis("ISO-2022-JP", "UTF-8");
  // Cut off in the middle of a two-byte character, after the switch to JIS X 0208.
  EXPECT_EQ(fromJis.conv("\x1b$B\x30\x21\x30"), "\xe4\xba\x9c");
  EXPECT_EQ(fromJis.conv("abc"), "abc");
}

TEST(IConvTest, UnknownEncodingThrowsInsteadOfEndingTheProcess) {
  ::testing::internal::CaptureStderr();
  try {
    util::IConv bad("NO-SUCH-ENCODING", "UTF-8");
    ADD_FAILURE() << "no exception";
  } catch (const duvoz::NativeError& error) {
    EXPECT_EQ(error.getCode(), EINVAL);
    EXPECT_STREQ(error.getFile(), "iconv");
  }
  try {
    util::IConv bad("UTF-8", "NOPE");
    ADD_FAILURE() << "no exception";
  } catch (const duvoz::Exception& error) {
    EXPECT_EQ(error.getCode(), EINVAL);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error initializing iconv for NO-SUCH-ENCODING to UTF-8\n"
            "Error initializing iconv for UTF-8 to NOPE\n");
}

TEST(IConvTest, CopiesHaveConvertersOfTheirOwn) {
  auto* original = new util::IConv("GBK", "UTF-8");
  util::IConv copy(*original);
  util::IConv assigned("UTF-8", "GBK");
  assigned = *original;
  delete original;
  EXPECT_EQ(copy.conv("\xc4\xe3"), "\xe4\xbd\xa0");
  EXPECT_EQ(assigned.conv("\xc4\xe3"), "\xe4\xbd\xa0");
  assigned = assigned;
  EXPECT_EQ(assigned.conv("\xba\xc3"), "\xe5\xa5\xbd");
  // A target already asking to ignore behaves the same.
  EXPECT_EQ(util::IConv("UTF-8", "GBK//IGNORE").conv("a\xc3\xa4" "b\xff" "c"), "ab");
}

}  // namespace

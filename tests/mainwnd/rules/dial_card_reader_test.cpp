/*
 * Checks how the number to dial is read from a vCard, once from text in memory and once from a
 * file. A table of small cards is put through both readers, which must agree. A further card is
 * made by Python's vobject and then rewritten into the form the reader accepts. The last test
 * gives the file reader paths that hold no card, and a card far longer than the others.
 */
#include "mainwnd/rules/dial_card_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/codepage/codepage.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The upper-casing of bytes above 127 depends on the ANSI code page, so each test runs under 1252.
// The page in use before is put back afterwards.
class DialCardTest : public ::testing::Test {
 protected:
  DialCardTest() { platform::codepage::SetAnsiCodePage(1252); }
  ~DialCardTest() override { platform::codepage::SetAnsiCodePage(saved_); }

  // Member initialisers run before the constructor's body, so this still gets the page from before
  // the switch to 1252.
  unsigned saved_ = platform::codepage::AnsiCodePage();
  lindro::test::TempDir folder;
};

TEST_F(DialCardTest, TheFirstUsableTelLineIsTaken) {
  struct Case {
    std::string card;
    DialCard expected;
  };
  const std::string longLine(100, 'x');
  const Case cases[] = {
      {"TEL;WORK;VOICE:123\n", {true, "123"}},
      {"TEL;WORK;VOICE:123\r\nTEL;HOME;VOICE:456\r\n", {true, "123"}},
      {"TEL:123\n", {}},
      {"TEL;VOICE:012345678\n", {}},
      {"TEL;CELL;VOICE:0\n", {true, "0"}},
      {"TEL;WORK;VOICE:\r\nTEL;X;Y:9", {true, "9"}},  // an empty number passes the line over
      {"tel;WORK;VOICE:1\n", {}},
      {";;TEL;;WORK;VOICE:1*#p", {true, "1*#P"}},  // the token splitter skips leading delimiters
      {longLine + "\nTEL;WORK;VOICE:1\n", {}},   // a line of 100 characters ends the search
      {std::string(99, 'x') + "\nTEL;WORK;VOICE:1\n", {true, "1"}},
      {"TEL;WORK;VOICE:5\xE9\n", {true, "5\xC9"}},                // the ANSI code page
      {"\xEF\xBB\xBFTEL;WORK;VOICE:5\xC3\xA9\n", {true, "5\xC9"}},  // UTF-8 after the mark
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadDialCard(c.card), c.expected) << c.card;
    const fs::path path = folder / "card.vcf";
    lindro::test::WriteFileBytes(path, c.card);
    EXPECT_EQ(ReadDialCardFile(path), c.expected) << c.card;
  }
}

TEST_F(DialCardTest, ACardWrittenByAnotherVCardLibraryIsRead) {
  const fs::path path = folder / "other.vcf";
  const std::string script =
      "import sys, vobject\n"
      "card = vobject.vCard()\n"
      "card.add('n').value = vobject.vcard.Name(family='Doe', given='Jane')\n"
      "card.add('fn').value = 'Jane Doe'\n"
      "tel = card.add('tel')\n"
      "tel.value = '+86 10 5555 1234'\n"
      "tel.type_paramlist = ['WORK', 'VOICE']\n"
      "open(sys.argv[1], 'w', newline='').write(card.serialize())\n";
  ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), "-c", script, path.string()}), 0);
  // If the library wrote the types in another form, the empty result expected next would prove
  // nothing about this one.
  ASSERT_NE(lindro::test::ReadFileBytes(path).find("TEL;TYPE=WORK,VOICE:"), std::string::npos)
      << lindro::test::ReadFileBytes(path);
  EXPECT_EQ(ReadDialCardFile(path), DialCard{}) << "one type parameter is not the two tokens asked for";

  // The closing readOne raises an error if the rewritten text no longer parses, which makes the
  // script's exit code non-zero.
  const std::string twoParameters =
      "import sys, vobject\n"
      "card = vobject.readOne(open(sys.argv[1]).read())\n"
      "text = card.serialize().replace('TEL;TYPE=WORK,VOICE:', 'TEL;WORK;VOICE:')\n"
      "open(sys.argv[1], 'w', newline='').write(text)\n"
      "vobject.readOne(text)\n";
  ASSERT_EQ(lindro::test::RunProcess({lindro::test::Python3(), "-c", twoParameters, path.string()}), 0);
  EXPECT_EQ(ReadDialCardFile(path), (DialCard{true, "+86 10 5555 1234"}));
}

TEST_F(DialCardTest, OnlyRegularFilesAreReadAndNothingWaits) {
  // A plain blocking open of a pipe without a writer would hang the test here.
  const fs::path fifo = folder / "pipe.vcf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadDialCardFile(fifo), DialCard{});  // opened without waiting for a writer
  EXPECT_EQ(ReadDialCardFile(folder.path()), DialCard{});
  EXPECT_EQ(ReadDialCardFile(folder / "missing.vcf"), DialCard{});
  // A long card read in pieces: the line across a piece's end is whole.
  std::string card;
  while (card.size() < 10000) card += "NOTE:" + std::string(80, 'n') + "\r\n";
  // The filler is 115 lines of 87 bytes, so this line starts at byte 10005. Each filler line has
  // 85 characters before its line end, below the 100 that would end the search.
  card += "TEL;WORK;VOICE:777\r\n";
  lindro::test::WriteFileBytes(folder / "long.vcf", card);
  EXPECT_EQ(ReadDialCardFile(folder / "long.vcf"), (DialCard{true, "777"}));
}

}  // namespace

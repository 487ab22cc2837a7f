// Note files of call-log entries: their names, their text (CR LF, the ANSI code page or UTF-8
// with its mark) and their safe replacement.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/media/call_log_fixture.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;
using lindro::test::CallLogFixture;
using lindro::test::CallLogTest;
using lindro::test::ReadFileBytes;
using lindro::test::WriteFileBytes;

namespace {

class CallNotes : public CallLogTest {
 protected:
  CallNotes() {
    cp::SetAnsiCodePage(936);
    manager_->Load();
  }
  fs::path Note(uint32_t id) const { return manager_->GetNoteFilePath(id).Native(); }
};

TEST_F(CallNotes, NamesHaveAtLeastSixDigits) {
  EXPECT_EQ(Note(5), folders_.data() / "CallRegister" / "000005.txt");
  EXPECT_EQ(Note(42).filename(), "000042.txt");
  EXPECT_EQ(Note(1234567).filename(), "1234567.txt");
  EXPECT_EQ(Note(4294967295u).filename(), "4294967295.txt");
}

TEST_F(CallNotes, NoteOfCodePage936ReadsAndWritesBackByteForByte) {
  const std::string original = ReadFileBytes(CallLogFixture("note_936.txt"));
  WriteFileBytes(Note(7), original);
  std::wstring line1, line2, summary;
  ASSERT_TRUE(manager_->ReadNote(7, line1, line2, summary));
  EXPECT_EQ(line1, L"2026-12-14 09:30:15");
  EXPECT_EQ(line2, L"王小明");
  EXPECT_EQ(summary, L"客户来电询问报价\r\n明天回电");

  // Written again as read: CR LF once, never "\r\r\n".
  ASSERT_TRUE(manager_->WriteNote(8, line1, line2, summary));
  EXPECT_EQ(ReadFileBytes(Note(8)), original);
  // A summary with "\n" line ends is written the same way.
  ASSERT_TRUE(manager_->WriteNote(9, line1, line2, L"客户来电询问报价\n明天回电"));
  EXPECT_EQ(ReadFileBytes(Note(9)), original);
}

TEST_F(CallNotes, TextTheCodePageCannotHoldIsWrittenAsUtf8WithItsMark) {
  const std::wstring summary = L"Grüße 😀 ₩\r\n第二行";
  ASSERT_TRUE(manager_->WriteNote(3, L"12:00", L"Ana", summary));
  const std::string bytes = ReadFileBytes(Note(3));
  EXPECT_EQ(bytes, "\xEF\xBB\xBF" + cp::ToNarrow(L"12:00\r\nAna\r\n" + summary, cp::kUtf8));

  // Read back whole, whatever the code page of the reader.
  cp::SetAnsiCodePage(1252);
  std::wstring line1, line2, text;
  ASSERT_TRUE(manager_->ReadNote(3, line1, line2, text));
  EXPECT_EQ(line1, L"12:00");
  EXPECT_EQ(line2, L"Ana");
  EXPECT_EQ(text, summary);

  // Text whose ANSI bytes would begin like the mark is written as UTF-8 too, or it would be
  // read back as something else.
  ASSERT_TRUE(manager_->WriteNote(4, L"\u00EF\u00BB\u00BFabc", L"", L""));
  EXPECT_EQ(ReadFileBytes(Note(4)).substr(0, 5), "\xEF\xBB\xBF\xC3\xAF");
  ASSERT_TRUE(manager_->ReadNote(4, line1, line2, text));
  EXPECT_EQ(line1, L"\u00EF\u00BB\u00BFabc");
}

TEST_F(CallNotes, ShortAndOddFilesRead) {
  struct Case {
    std::string bytes;
    std::wstring line1, line2, summary;
  };
  const Case cases[] = {
      {"", L"", L"", L""},
      {"only", L"only", L"", L""},
      {"a\nb", L"a", L"b", L""},
      {"a\r\nb\r\n", L"a", L"b", L""},
      {"a\nb\nc\n\nd", L"a", L"b", L"c\r\n\r\nd"},
      {"a\r\nb\r\nc\r\n", L"a", L"b", L"c\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    WriteFileBytes(Note(1), c.bytes);
    std::wstring line1 = L"x", line2 = L"x", summary = L"x";
    ASSERT_TRUE(manager_->ReadNote(1, line1, line2, summary));
    EXPECT_EQ(line1, c.line1);
    EXPECT_EQ(line2, c.line2);
    EXPECT_EQ(summary, c.summary);
  }
  // A folder in the note's place is no note.
  fs::create_directories(Note(2));
  std::wstring line1, line2, summary;
  EXPECT_FALSE(manager_->ReadNote(2, line1, line2, summary));
}

// A disk that takes no file.
class RefusingWriter : public CallLogFileWriter {
 public:
  bool Replace(const fs::path&, std::string_view) override { return false; }
};

TEST_F(CallNotes, FailedWriteKeepsTheOldNoteAndMissingNotesAreNoError) {
  ASSERT_TRUE(manager_->WriteNote(11, L"a", L"b", L"old"));
  const std::string before = ReadFileBytes(Note(11));
  RefusingWriter refusing;
  CallLogFileWriter* previous = SetCallLogFileWriter(&refusing);
  EXPECT_FALSE(manager_->WriteNote(11, L"a", L"b", L"new"));
  SetCallLogFileWriter(previous);
  EXPECT_EQ(ReadFileBytes(Note(11)), before);

  std::wstring line1, line2, summary;
  EXPECT_FALSE(manager_->ReadNote(12, line1, line2, summary));
  EXPECT_TRUE(manager_->DeleteNoteFile(11));
  EXPECT_FALSE(manager_->DeleteNoteFile(11));
  EXPECT_FALSE(fs::exists(Note(11)));

  // The folder comes back when it went away.
  fs::remove_all(folders_.data() / "CallRegister");
  EXPECT_TRUE(manager_->WriteNote(13, L"a", L"b", L"c"));
  EXPECT_EQ(ReadFileBytes(Note(13)), "a\r\nb\r\nc");
}

}  // namespace

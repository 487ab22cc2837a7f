// The CSV streams against python3's csv module, the detection of a file's text encoding, and the
// readers' own rules (end of file, marks, UTF-16 units).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "contacts/csv_stream.h"
#include "contacts_fixture.h"
#include "csv_peer.h"
#include "support/test_support.h"

namespace lindro::test {
namespace {

using Csv::Record;

using csv_peer::Decode;
using csv_peer::Encode;

std::string Peer() { return csv_peer::Script(); }

std::vector<Record> ReadAll(Csv::IStreamInterface& reader) {
  std::vector<Record> records;
  while (!reader.IsEof() && reader.IsGood()) {
    Record record;
    reader.ReadRecord(record);
    records.push_back(record);
  }
  return records;
}

std::vector<Record> ReadFile(const std::filesystem::path& path) {
  auto reader = Csv::OpenCsvReader(path);
  return ReadAll(*reader);
}

std::vector<Record> ReadBytes(const std::string& bytes, bool utf16 = false) {
  auto in = std::make_shared<std::istringstream>(bytes);
  if (utf16) {
    Csv::BasicIStream<wchar_t> reader(in, 0);
    return ReadAll(reader);
  }
  Csv::BasicIStream<char> reader(in, 0);
  return ReadAll(reader);
}

std::string WriteBytes(const std::vector<Record>& records, int codePage = 0) {
  auto out = std::make_shared<std::ostringstream>();
  Csv::BasicOStream<char> writer(out, codePage);
  for (const Record& record : records) writer.WriteRecord(record);
  return out->str();
}

// Records that need every rule of the format.
const std::vector<Record> kHardRecords = {
    {L"姓名", L"Mobile1", L"Remark"}, {L"张三", L"13800138000", L"line one\r\nline two"},
    {L"say \"hi\"", L"", L"a,b"},     {L"", L"", L""},
    {L" lead", L"trail ", L"\"\""},   {L"only\rcr", L"only\nlf", L"李四"},
};

// The same without a lone CR, which python's writer leaves unquoted under an LF line end.
std::vector<Record> PeerRecords() {
  std::vector<Record> records = kHardRecords;
  records.back()[0] = L"cr\r\nlf";
  return records;
}

class CsvStreamTest : public ContactsTest {
 protected:
  TempDir dir;
};

TEST_F(CsvStreamTest, WritesTheExampleRecordByteForByte) {
  EXPECT_EQ(WriteBytes({{L"a", L"b,c", L"say \"hi\""}}), "a,\"b,c\",\"say \"\"hi\"\"\"\r\n");
  EXPECT_EQ(WriteBytes({{L"\r", L"", L"\n", L""}}), "\"\r\",,\"\n\",\r\n");
}

TEST_F(CsvStreamTest, NumbersArePlainDigitsAndNeverQuoted) {
  auto out = std::make_shared<std::ostringstream>();
  Csv::BasicOStream<char> writer(out, 0);
  writer.WriteNumber(uint32_t{4294967295u}).WriteNumber(int32_t{-1}).WriteNumber(int16_t{-32768});
  writer.WriteNumber(uint64_t{18446744073709551615u}).WriteNumber(int64_t{1234567}).WriteNumber(uint16_t{0});
  writer.EndRecord().WriteField(std::string("x")).EndRecord();
  EXPECT_EQ(out->str(), "4294967295,-1,-32768,18446744073709551615,1234567,0\r\nx\r\n");
}

TEST_F(CsvStreamTest, PythonReadsWhatTheWriterWrote) {
  const auto path = dir / "written.csv";
  WriteFileBytes(path, WriteBytes(kHardRecords));
  std::string output;
  ASSERT_EQ(RunProcess({Python3(), Peer(), "read", path.string(), "gbk"}, &output), 0);
  EXPECT_EQ(Decode(output), kHardRecords);
}

struct PeerFile {
  const char* encoding;
  const char* quoting;
  const char* terminator;
  const char* finalEnd;
  bool mark;  // python writes a byte-order mark, which is no part of the first field
};

TEST_F(CsvStreamTest, ReadsWhatPythonWrote) {
  const PeerFile files[] = {
      {"gbk", "minimal", "crlf", "1", false},     {"gbk", "all", "lf", "0", false},
      {"gbk", "minimal", "lf", "1", false},       {"utf-8-sig", "minimal", "crlf", "0", true},
      {"utf-8-sig", "all", "crlf", "1", true},    {"utf-16", "minimal", "crlf", "1", true},
      {"utf-16", "all", "lf", "0", true},         {"utf-8", "minimal", "crlf", "1", false},
      {"utf-8", "all", "lf", "0", false},         {"utf-16-be+mark", "minimal", "crlf", "1", true},
      {"utf-16-be+mark", "all", "lf", "0", true}, {"utf-16-le+mark", "minimal", "lf", "1", true},
  };
  for (const PeerFile& file : files) {
    SCOPED_TRACE(std::string(file.encoding) + " " + file.quoting + " " + file.terminator + " " + file.finalEnd);
    const auto path = dir / "peer.csv";
    ASSERT_EQ(RunProcess({Python3(), Peer(), "write", path.string(), file.encoding, file.quoting, file.terminator,
                          file.finalEnd},
                         nullptr, Encode(PeerRecords())),
              0);
    EXPECT_EQ(ReadFile(path), PeerRecords());
    // Read again from the start, the mark is passed over again.
    auto reader = Csv::OpenCsvReader(path);
    Record record;
    reader->ReadRecord(record);
    reader->Rewind();
    reader->ReadRecord(record);
    EXPECT_EQ(record, PeerRecords()[0]);
  }
}

TEST_F(CsvStreamTest, CharactersBeyondTheBasicPlaneSurviveUtf16AndUtf8) {
  const std::vector<Record> records = {{L"\U0001F600 smile", L"\U00020000"}, {L"x"}};
  for (const char* encoding : {"utf-16", "utf-8-sig"}) {
    SCOPED_TRACE(encoding);
    const auto path = dir / "wide.csv";
    ASSERT_EQ(RunProcess({Python3(), Peer(), "write", path.string(), encoding, "minimal", "crlf", "1"}, nullptr,
                         Encode(records)),
              0);
    EXPECT_EQ(ReadFile(path), records);
  }
  // Written as UTF-8 it comes back through python unchanged.
  const auto path = dir / "utf8.csv";
  WriteFileBytes(path, "\xEF\xBB\xBF" + WriteBytes(records, 65001));
  std::string output;
  ASSERT_EQ(RunProcess({Python3(), Peer(), "read", path.string(), "utf-8-sig"}, &output), 0);
  EXPECT_EQ(Decode(output), records);
}

TEST_F(CsvStreamTest, RecordEndsAndTheEndOfTheFile) {
  struct Case {
    std::string bytes;
    std::vector<Record> records;
  } cases[] = {
      {"a,b\r\n", {{L"a", L"b"}}},
      {"a,b\r\nc", {{L"a", L"b"}, {L"c"}}},
      {"a\n\nb\n", {{L"a"}, {L""}, {L"b"}}},
      {"a,\r\n", {{L"a", L""}}},
      {"a\rb\r", {{L"a"}, {L"b"}}},
      {"x\"q,\"y,z", {{L"xq,y", L"z"}}},  // a quote inside an unquoted field opens a section
      {"\"open,\r\nto the end", {{L"open,\r\nto the end"}}},
      {"", {{L""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(ReadBytes(c.bytes), c.records);
  }
  // The end is known right after the last record, and a clean end leaves the stream good.
  auto in = std::make_shared<std::istringstream>("h1,h2\r\nv1,v2\r\n");
  Csv::BasicIStream<char> reader(in, 0);
  Record record;
  reader.ReadRecord(record);
  EXPECT_FALSE(reader.IsEof());
  reader.ReadRecord(record);
  EXPECT_TRUE(reader.IsEof());
  EXPECT_TRUE(reader.IsGood());
  reader.Rewind();
  EXPECT_FALSE(reader.IsEof());
  reader.ReadRecord(record);
  EXPECT_EQ(record, (Record{L"h1", L"h2"}));
}

TEST_F(CsvStreamTest, Utf16UnitsJoinPairsMendLoneSurrogatesAndStopAtFfff) {
  const auto utf16 = [](std::u16string text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  };
  EXPECT_EQ(ReadBytes(utf16(u"a\xD83D\xDE00,\xD83D,\xDE00\r\nb"), true),
            (std::vector<Record>{{L"a\U0001F600", L"\xFFFD", L"\xFFFD"}, {L"b"}}));
  EXPECT_EQ(ReadBytes(utf16(u"a,b\xFFFF"
                            u"c\r\nd"),
                      true),
            (std::vector<Record>{{L"a", L"b"}}));
  // An odd last byte is no unit.
  EXPECT_EQ(ReadBytes(utf16(u"ab") + "c", true), (std::vector<Record>{{L"ab"}}));
  // The same units big-endian.
  const auto big = [&](std::u16string text) {
    std::string bytes = utf16(std::move(text));
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
    auto in = std::make_shared<std::istringstream>(bytes);
    Csv::BasicIStream<wchar_t> reader(in, Csv::kEncodingUtf16Be);
    return ReadAll(reader);
  };
  EXPECT_EQ(big(u"a\xD83D\xDE00,\xD83D,\xDE00\r\nb"),
            (std::vector<Record>{{L"a\U0001F600", L"\xFFFD", L"\xFFFD"}, {L"b"}}));
  EXPECT_EQ(big(u"\x5F20,\"q\"\"x\"\r\n"), (std::vector<Record>{{L"张", L"q\"x"}}));
}

TEST_F(CsvStreamTest, DetectsTheTextEncoding) {
  const auto utf16le = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  };
  const auto utf16be = [](const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{'\0', c};
    return out;
  };
  const std::string longLine(1024, 'x');
  struct Case {
    std::string bytes;
    int code;
  } cases[] = {
      {"\xFF\xFE" + utf16le("a,b\r\n"), 65101},
      {"\xFE\xFF" + utf16be("a,b\r\n"), 65102},
      {std::string("\xFF\xFE\0\0a", 5), 65103},
      {std::string("\xFE\xFF\0\0a", 5), 65104},
      {"\xEF\xBB\xBF"
       "a,b\r\n",
       65001},
      {"\xEF\xBB"
       "a,b\r\n",
       0},
      {"\xFF\xFE", 65101},
      {"\xFE\xFF"
       "a",
       65102},
      {utf16le("name,tel\r\nx\r\n"), 65101},
      {utf16be("name,tel\r\nx\r\n"), 65102},
      {utf16le(longLine + "\r\nx\r\n"), 0},
      {"name,tel\r\n\xD5\xC5", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 16));
    const auto path = dir / "detect.csv";
    WriteFileBytes(path, c.bytes);
    EXPECT_EQ(Csv::DetectTextEncoding(path), c.code);
  }
  EXPECT_EQ(Csv::DetectTextEncoding(dir / "missing.csv"), 0);
}

TEST_F(CsvStreamTest, OpenerPicksTheReaderByEncoding) {
  const auto path = dir / "f.csv";
  // UTF-8 without a mark reads as UTF-8; GBK, which is no UTF-8, in the ANSI code page (936 here).
  WriteFileBytes(path, "\xE5\xBC\xA0");
  EXPECT_EQ(ReadFile(path), (std::vector<Record>{{L"张"}}));
  WriteFileBytes(path, "\xD5\xC5\xC8\xFD");
  EXPECT_EQ(ReadFile(path), (std::vector<Record>{{L"张三"}}));
  // UTF-16 big-endian with its mark: each line one record of its fields.
  WriteFileBytes(path, std::string("\xFE\xFF\x5F\x20\0,\0a\0\r\0\n\0b", 14));
  EXPECT_EQ(ReadFile(path), (std::vector<Record>{{L"张", L"a"}, {L"b"}}));
  WriteFileBytes(path, "\xEF\xBB\xBF\xE5\xBC\xA0");
  EXPECT_EQ(ReadFile(path), (std::vector<Record>{{L"张"}}));
  // Only the mark is dropped: one that starts a later field, or a second one, stays.
  WriteFileBytes(path, "\xEF\xBB\xBF\xEF\xBB\xBF\"a\",\xEF\xBB\xBF\r\n\xEF\xBB\xBF");
  EXPECT_EQ(ReadFile(path), (std::vector<Record>{{L"\uFEFFa", L"\xFEFF"}, {L"\xFEFF"}}));
  // A file marked FF FE 00 00 reads every field as empty.
  WriteFileBytes(path, std::string("\xFF\xFE\0\0a,b\r\nc", 10));
  EXPECT_EQ(ReadFile(path), (std::vector<Record>{{L"", L""}, {L""}}));
  // A file that cannot be opened is not good and reads one empty field.
  auto missing = Csv::OpenCsvReader(dir / "missing.csv");
  EXPECT_FALSE(missing->IsGood());
  Record record{L"stale"};
  missing->ReadRecord(record);
  EXPECT_EQ(record, (Record{L""}));
}

// Without a mark: UTF-8 when the whole file is well-formed UTF-8 with a multi-byte character;
// otherwise the ANSI code page. Marks and the UTF-16 newline test decide as before.
TEST_F(CsvStreamTest, ChoosesUtf8OnlyForAWholeFileOfWellFormedUtf8) {
  const std::string chunkEdge(64 * 1024 - 1, 'a');
  struct Case {
    const char* label;
    std::string bytes;
    int code;
  } cases[] = {
      {"UTF-8 names", "name,tel\r\n\xE5\xBC\xA0\xE4\xB8\x89,1\r\n", 65001},
      {"ASCII only", "name,tel\r\nAnn,1\r\n", 0},
      {"GBK names", "name,tel\r\n\xD5\xC5\xC8\xFD,1\r\n\xC0\xEE\xCB\xC4,2\r\n", 0},
      {"UTF-8 with one bad byte late", "name\r\n\xE5\xBC\xA0\r\n" + chunkEdge + "\xFF", 0},
      {"a character cut by the end", "name\r\n\xE5\xBC", 0},
      {"a character across two chunks", chunkEdge + "\xE5\xBC\xA0\r\n", 65001},
      {"an overlong slash", "a\xC0\xAF", 0},
      {"the UTF-8 mark", "\xEF\xBB\xBFname\r\n", 65001},
      {"UTF-16 by the newline test", std::string("a\0\n\0b\0", 6), 65101},
      {"nothing", "", 0},
      // A short GBK text can be well-formed UTF-8 too: it then reads as UTF-8 (the README says so).
      {"a short GBK name", "name\r\n\xD6\xA3\xCE\xB0\r\n", 65001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::istringstream in(c.bytes);
    EXPECT_EQ(Csv::ChooseReaderEncoding(in), c.code);
    EXPECT_EQ(in.tellg(), 0);
    EXPECT_TRUE(in.good());
  }
}

// Small limits that each case below passes: a field of four characters, a record of 32 bytes of
// the file, three columns.
constexpr Csv::ReadLimits kSmall = {4, 32, 3, Csv::kMaxFileBytes};

struct Read {
  std::vector<Record> records;
  std::vector<Csv::RecordCuts> cuts;
  bool truncated = false;
  bool operator==(const Read&) const = default;
};

template <typename Unit>
Read ReadLimited(const std::string& bytes, const Csv::ReadLimits& limits, int codePage) {
  auto in = std::make_shared<std::istringstream>(bytes);
  Csv::BasicIStream<Unit> reader(in, codePage, limits);
  Read read;
  while (!reader.IsEof() && reader.IsGood()) {
    read.records.emplace_back();
    reader.ReadRecord(read.records.back());
    read.cuts.push_back(reader.LastRecordCuts());
  }
  read.truncated = reader.Truncated();
  EXPECT_TRUE(reader.IsGood());
  return read;
}

std::string Utf16(const std::wstring& text) { return platform::codepage::ToNarrow(text, platform::codepage::kUtf16Le); }

// A field is cut to whole characters of its start, the rest of its record read as ever; a record
// too long or too wide is read to its end and stands as one empty field; the next record is
// whole. The same in UTF-8 bytes and in UTF-16 units (a record's limit counts the file's bytes).
TEST_F(CsvStreamTest, ReadersHoldNoMoreThanTheirLimits) {
  const std::wstring smile = L"\U0001F600";
  using Cuts = Csv::RecordCuts;
  struct Case {
    const char* label;
    std::wstring text;
    std::vector<Record> records;
    std::vector<Cuts> cuts;
  } cases[] = {
      {"a long field", L"abcdef,gh\r\nxy", {{L"abcd", L"gh"}, {L"xy"}}, {{1, false}, {0, false}}},
      {"a long quoted field with a line end in it", L"\"ab\r\ncdef\",g", {{L"ab\r\n", L"g"}}, {{1, false}}},
      {"exactly the limit is whole", L"abcd,\"\"\"q\"", {{L"abcd", L"\"q"}}, {{0, false}}},
      {"characters of four bytes",
       smile + smile + smile + smile + smile + L",x",
       {{smile + smile + smile + smile, L"x"}},
       {{1, false}}},
      {"a character the held bytes split",
       L"a" + smile + smile + smile + smile + smile + smile,
       {{L"a" + smile + smile + smile}},
       {{1, false}}},
      {"Chinese", L"张三李四王五,赵六", {{L"张三李四", L"赵六"}}, {{1, false}}},
      {"too many columns", L"a,b,c,d\r\nok", {{L""}, {L"ok"}}, {{0, true}, {0, false}}},
      {"as many columns as allowed", L"a,b,c\r\n", {{L"a", L"b", L"c"}}, {{0, false}}},
      {"a line over its bytes", L"0123456789,0123456789,0123456789\r\nok", {{L""}, {L"ok"}}, {{0, true}, {0, false}}},
      {"a line of its bytes exactly", L"0123456789,0123456789,0123456789", {{L"0123", L"0123", L"0123"}}, {{3, false}}},
      {"a quoted line end inside a refused line",
       L"\"" + std::wstring(20, L'x') + L"\r\n" + std::wstring(20, L'y') + L"\"\r\nok",
       {{L""}, {L"ok"}},
       {{0, true}, {0, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Read expected{c.records, c.cuts, false};
    const std::string utf8 = platform::codepage::ToNarrow(c.text, platform::codepage::kUtf8);
    EXPECT_EQ(ReadLimited<char>(utf8, kSmall, 65001), expected);
    Csv::ReadLimits wide = kSmall;
    wide.recordBytes *= 2;
    EXPECT_EQ(ReadLimited<wchar_t>(Utf16(c.text), wide, 0), expected);
  }
  // Without limits the long line is read whole.
  EXPECT_EQ(ReadLimited<char>("0123456789,0123456789,0123456789,x", Csv::kNoLimits, 0).records,
            (std::vector<Record>{{L"0123456789", L"0123456789", L"0123456789", L"x"}}));
}

// The file ends for the reader at its byte limit, and the reader says when there was more.
TEST_F(CsvStreamTest, TheFileEndsAtTheReadersByteLimit) {
  struct Case {
    std::uint64_t limit;
    std::vector<Record> records;
    bool truncated;
  } cases[] = {
      {6, {{L"ab"}, {L"cd"}}, true},
      {9, {{L"ab"}, {L"cd"}, {L"e"}}, true},
      {10, {{L"ab"}, {L"cd"}, {L"ef"}}, false},
      {1000, {{L"ab"}, {L"cd"}, {L"ef"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    Csv::ReadLimits limits;
    limits.fileBytes = c.limit;
    const Read narrow = ReadLimited<char>("ab\r\ncd\r\nef", limits, 0);
    EXPECT_EQ(narrow.records, c.records);
    EXPECT_EQ(narrow.truncated, c.truncated);
    limits.fileBytes = 2 * c.limit;
    const Read wide = ReadLimited<wchar_t>(Utf16(L"ab\r\ncd\r\nef"), limits, 0);
    EXPECT_EQ(wide.records, c.records);
    EXPECT_EQ(wide.truncated, c.truncated);
  }
  // A rewind reads again up to the limit; the opener's choice of encoding looks no further.
  Csv::ReadLimits limits;
  limits.fileBytes = 6;
  auto reader = Csv::MakeCsvReader(std::make_shared<std::istringstream>("ab\r\ncd\r\n\xFF"), limits);
  Record record;
  while (!reader->IsEof()) reader->ReadRecord(record);
  EXPECT_TRUE(reader->Truncated());
  reader->Rewind();
  EXPECT_FALSE(reader->Truncated());
  reader->ReadRecord(record);
  EXPECT_EQ(record, (Record{L"ab"}));
  std::istringstream in("a\r\n\xE5\xBC\xA0\r\n\xFF");
  EXPECT_EQ(Csv::ChooseReaderEncoding(in, 8), 65001);
}

// Files python's csv module wrote read as python reads them, each field cut to the limit and each
// record over a limit standing as one empty field.
TEST_F(CsvStreamTest, ReadsWhatPythonWroteWithinTheLimits) {
  const Csv::ReadLimits limits = {16, 400, 6, Csv::kMaxFileBytes};
  const std::wstring longText = L"张三" + std::wstring(30, L'x') + L"\r\n" + std::wstring(30, L'y');
  const std::vector<Record> written = {
      {L"Name", L"Mobile1", L"Remark"},           {L"张三", L"13800138000", longText},
      {L"李四", L"1", std::wstring(500, L'z')},    // over the record's bytes
      {L"a", L"b", L"c", L"d", L"e", L"f", L"g"},  // over the columns
      {L"王五", L"say \"hi\"", L"a,b"},
  };
  std::vector<Record> expected = written;
  for (Record& record : expected)
    for (std::wstring& field : record) field = field.substr(0, 16);
  expected[2] = {L""};
  expected[3] = {L""};
  for (const char* encoding : {"utf-8-sig", "utf-16", "gbk"}) {
    SCOPED_TRACE(encoding);
    const auto path = dir / "peer.csv";
    ASSERT_EQ(csv_peer::Write(path, written, encoding), 0);
    std::string output;
    ASSERT_EQ(RunProcess({Python3(), Peer(), "read", path.string(), encoding}, &output), 0);
    ASSERT_EQ(Decode(output), written);
    auto reader = Csv::OpenCsvReader(path, limits);
    EXPECT_EQ(ReadAll(*reader), expected);
  }
}

TEST_F(CsvStreamTest, WriterOpensInBinaryModeInTheAnsiCodePage) {
  const auto path = dir / "out.csv";
  {
    auto writer = Csv::OpenCsvWriter(path);
    ASSERT_TRUE(writer->IsGood());
    writer->WriteField(std::wstring(L"张三")).WriteField(std::wstring(L"a\nb")).EndRecord();
  }
  EXPECT_EQ(ReadFileBytes(path), "\xD5\xC5\xC8\xFD,\"a\nb\"\r\n");
  EXPECT_FALSE(Csv::OpenCsvWriter(dir / "no" / "such" / "folder.csv")->IsGood());
}

}  // namespace
}  // namespace lindro::test

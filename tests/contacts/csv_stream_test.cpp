// The CSV streams against python3's csv module, the detection of a file's text encoding, and the
// readers' own rules (end of file, marks, UTF-16 units).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "contacts/csv_stream.h"
#include "contacts_fixture.h"
#include "support/test_support.h"

namespace lindro::test {
namespace {

using Csv::Record;

std::string Hex(const std::wstring& text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : platform::codepage::ToNarrow(text, platform::codepage::kUtf8)) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out.empty() ? "-" : out;
}

std::wstring Unhex(const std::string& hex) {
  if (hex == "-") return {};
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return platform::codepage::ToWide(bytes, platform::codepage::kUtf8);
}

std::string Encode(const std::vector<Record>& records) {
  std::string lines;
  for (const Record& record : records) {
    for (std::size_t i = 0; i < record.size(); ++i) lines += (i ? " " : "") + Hex(record[i]);
    lines += "\n";
  }
  return lines;
}

std::vector<Record> Decode(const std::string& lines) {
  std::vector<Record> records;
  std::istringstream in(lines);
  std::string line;
  while (std::getline(in, line)) {
    Record record;
    std::istringstream fields(line);
    std::string field;
    while (fields >> field) record.push_back(Unhex(field));
    records.push_back(record);
  }
  return records;
}

std::string Peer() { return (SourceDir() / "tests/contacts/csv_peer.py").string(); }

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
  bool mark;  // python writes a byte-order mark that the reader keeps
};

TEST_F(CsvStreamTest, ReadsWhatPythonWrote) {
  const PeerFile files[] = {
      {"gbk", "minimal", "crlf", "1", false},  {"gbk", "all", "lf", "0", false},
      {"gbk", "minimal", "lf", "1", false},    {"utf-8-sig", "minimal", "crlf", "0", true},
      {"utf-8-sig", "all", "crlf", "1", true}, {"utf-16", "minimal", "crlf", "1", true},
      {"utf-16", "all", "lf", "0", true},
  };
  for (const PeerFile& file : files) {
    SCOPED_TRACE(std::string(file.encoding) + " " + file.quoting + " " + file.terminator + " " + file.finalEnd);
    const auto path = dir / "peer.csv";
    ASSERT_EQ(RunProcess({Python3(), Peer(), "write", path.string(), file.encoding, file.quoting, file.terminator,
                          file.finalEnd},
                         nullptr, Encode(PeerRecords())),
              0);
    std::vector<Record> expected = PeerRecords();
    if (file.mark) expected[0][0] = L"\xFEFF" + expected[0][0];
    EXPECT_EQ(ReadFile(path), expected);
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
    std::vector<Record> expected = records;
    expected[0][0] = L"\xFEFF" + expected[0][0];
    EXPECT_EQ(ReadFile(path), expected);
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
  // UTF-8 without a mark reads in the ANSI code page (936 here).
  WriteFileBytes(path, "\xE5\xBC\xA0");
  EXPECT_EQ(ReadFile(path), (std::vector<Record>{{platform::codepage::ToWide("\xE5\xBC\xA0", 936)}}));
  WriteFileBytes(path, "\xEF\xBB\xBF\xE5\xBC\xA0");
  EXPECT_EQ(ReadFile(path), (std::vector<Record>{{L"\xFEFF张"}}));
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

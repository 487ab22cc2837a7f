/*
 * Turns comma-separated text into records of wide strings and writes such records back.
 * MakeCsvReader has ChooseReaderEncoding settle the encoding, then builds a one-byte or two-byte
 * reader over the same stream, rewound to its start. In a reader, ReadField and ReadQuoted pull
 * units through Peek and Take and store them through Hold; ParseRecord converts each buffer and
 * applies the limits. These methods share the byte counts, the cut flags and the pending unit, so
 * a read continues where the last one stopped until Rewind. The writer's state is a field count
 * that places the commas; callers writing single fields must end the record themselves.
 */
#include "contacts/csv_stream.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>

#include "app/text.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/file_io.h"

namespace Csv {

namespace {

// Both marks are negative, so they cannot collide with a byte (0 to 255) or a UTF-16 unit (0 to
// 65535). The second must equal the initial value of pending_ in the header.
constexpr int kEnd = -1;
constexpr int kNothingPending = -2;

// The length of the text without a UTF-8 character that its end may cut (at most 3 bytes left).
std::size_t CompleteUtf8Prefix(const std::string& text) {
  // Steps back over up to three continuation bytes to the last lead byte and compares the length
  // it announces with the bytes present. A text ending in E2 82 gives back = 1 and length 3 > 2,
  // so both bytes are left out. Malformed endings count as whole, which leaves it to the validity
  // check to reject them.
  std::size_t back = 0;
  while (back < 3 && back < text.size() && (static_cast<unsigned char>(text[text.size() - 1 - back]) & 0xC0) == 0x80)
    ++back;
  if (back == text.size()) return text.size();
  const auto lead = static_cast<unsigned char>(text[text.size() - 1 - back]);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return length > back + 1 ? text.size() - 1 - back : text.size();
}

// These are the characters at which ReadField stops or opens a quoted part, so a field without
// them reads back unchanged when written bare.
bool NeedsQuotes(const std::string& bytes) { return bytes.find_first_of("\r\n,\"") != std::string::npos; }

template <typename T>
std::string Decimal(T value) {
  // The longest values, the largest uint64_t and the smallest int64_t, take 20 characters.
  // to_chars writes no terminating zero, so the length comes from result.ptr.
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return std::string(digits.data(), result.ptr);
}

}  // namespace

// ---- readers ----

template <typename Unit>
BasicIStream<Unit>::BasicIStream(std::shared_ptr<std::istream> file, int codePage, const ReadLimits& limits)
    : codePage_(codePage), limits_(limits), owner_(std::move(file)), file_(owner_.get()) {}

namespace {

bool AtEnd(std::istream::int_type c) {
  return std::istream::traits_type::eq_int_type(c, std::istream::traits_type::eof());
}

// The file ends for the reader at its byte limit; truncated tells whether it went on.
bool PastLimit(std::istream& file, std::uint64_t taken, std::uint64_t unit, std::uint64_t limit, bool& truncated) {
  // Asks whether one more whole unit fits. With limit 10 and unit 2, taken 8 still passes and
  // taken 10 does not. Testing limit >= unit first keeps the unsigned subtraction from wrapping.
  if (limit >= unit && taken <= limit - unit) return false;
  // A file that ends exactly at the limit is not truncated; only a further byte makes it so.
  if (!AtEnd(file.peek())) truncated = true;
  file.setstate(std::ios::eofbit);
  return true;
}

}  // namespace

template <>
int BasicIStream<char>::Peek() {
  // Peeking at a stream that is not good would mark it failed: a clean end must stay good.
  if (!file_->good() || PastLimit(*file_, taken_, 1, limits_.fileBytes, truncated_)) return kEnd;
  const auto c = file_->peek();
  return AtEnd(c) ? kEnd : static_cast<unsigned char>(std::istream::traits_type::to_char_type(c));
}

template <>
int BasicIStream<char>::Take() {
  // Bytes are counted here and not in Peek, so looking at the same byte repeatedly counts it once.
  const int c = Peek();
  if (c != kEnd) {
    file_->get();
    ++taken_;
    ++recordBytes_;
  }
  return c;
}

template <>
int BasicIStream<wchar_t>::Peek() {
  // Unlike the byte reader, this one must remove two bytes from the stream to see a unit, so the
  // result is kept until Take. The end is kept too, and later calls answer it without touching the
  // stream.
  if (pending_ != kNothingPending) return pending_;
  if (!file_->good()) return kEnd;
  if (PastLimit(*file_, taken_, 2, limits_.fileBytes, truncated_)) {
    pending_ = kEnd;
    return kEnd;
  }
  std::array<int, 2> bytes{};
  for (int& byte : bytes) {
    const auto c = file_->get();
    if (std::istream::traits_type::eq_int_type(c, std::istream::traits_type::eof())) {
      // The end of the file is not a failure; a broken stream stays broken.
      if (!file_->bad()) file_->clear(std::ios::eofbit);
      pending_ = kEnd;
      return kEnd;
    }
    byte = static_cast<unsigned char>(std::istream::traits_type::to_char_type(c));
  }
  const int unit = codePage_ == kEncodingUtf16Be ? (bytes[0] << 8) | bytes[1] : bytes[0] | (bytes[1] << 8);
  if (unit == 0xFFFF) {
    // The unit that the wide file buffer takes for its end-of-file mark.
    file_->setstate(std::ios::eofbit);
    pending_ = kEnd;
    return kEnd;
  }
  pending_ = unit;
  return unit;
}

template <>
int BasicIStream<wchar_t>::Take() {
  const int c = Peek();
  if (c != kEnd) {
    // The two bytes already left the stream in Peek; taking the unit means forgetting it and
    // counting it.
    pending_ = kNothingPending;
    taken_ += 2;
    recordBytes_ += 2;
  }
  return c;
}

template <typename Unit>
BasicIStream<Unit>& BasicIStream<Unit>::ReadRecord(Record& record) {
  ParseRecord(record);
  return *this;
}

template <typename Unit>
void BasicIStream<Unit>::Rewind() {
  // The flags are cleared before seekg, which does nothing on a failed stream. The pending unit
  // must go as well, or the first record would begin with a unit, or an end mark, from the old
  // position.
  file_->clear(file_->rdbuf() ? std::ios::goodbit : std::ios::badbit);
  pending_ = kNothingPending;
  atStart_ = true;
  taken_ = 0;
  truncated_ = false;
  cuts_ = {};
  file_->seekg(0);
}

template <typename Unit>
bool BasicIStream<Unit>::IsEof() const {
  return file_->eof();
}

template <typename Unit>
bool BasicIStream<Unit>::IsGood() const {
  return !file_->fail();
}

template <typename Unit>
void BasicIStream<Unit>::Hold(std::basic_string<Unit>& buffer, Unit unit) {
  // Take has already counted the current unit. Once refused is set, the record is still read to
  // its end so that the next one starts at the right place, but nothing more is stored.
  if (recordBytes_ > limits_.recordBytes) cuts_.refused = true;
  if (cuts_.refused) {
    // What the refused record held so far is let go at once.
    if (!buffer.empty()) {
      buffer.clear();
      buffer.shrink_to_fit();
    }
    return;
  }
  // Enough units for fieldChars whole characters (four bytes or two UTF-16 units at most each)
  // and a character the cut may split, which then lies past the characters kept.
  constexpr std::size_t perChar = sizeof(Unit) == 1 ? 4 : 2;
  // For the default 32767 characters this gives 32768 * 4 = 131072 bytes, or 65536 UTF-16 units.
  // The comparison keeps the product from wrapping for limits near SIZE_MAX.
  const std::size_t held = limits_.fieldChars >= SIZE_MAX / perChar - 1 ? SIZE_MAX : (limits_.fieldChars + 1) * perChar;
  if (buffer.size() >= held) {
    fieldCut_ = true;
    return;
  }
  buffer.push_back(unit);
}

template <typename Unit>
void BasicIStream<Unit>::ReadQuoted(std::basic_string<Unit>& buffer) {
  Take();  // the opening quote
  for (;;) {
    const int c = Peek();
    if (c == kEnd) return;
    Take();
    if (c == '"') {
      // A doubled quote stands for one quote: "a""b" yields a"b. A single quote closes the part
      // and control returns to ReadField, which goes on with the same field.
      if (Peek() != '"') return;
      Take();
    }
    Hold(buffer, static_cast<Unit>(c));
  }
}

template <typename Unit>
void BasicIStream<Unit>::ReadField(std::basic_string<Unit>& buffer) {
  for (;;) {
    const int c = Peek();
    if (c == kEnd || c == ',' || c == '\r' || c == '\n') return;
    // A quote opens a quoted part anywhere in a field, so ab"c,d"e is the one field abc,de. This
    // also lets a quoted first field follow a byte-order mark.
    if (c == '"') {
      ReadQuoted(buffer);
    } else {
      Take();
      Hold(buffer, static_cast<Unit>(c));
    }
  }
}

template <>
std::wstring BasicIStream<char>::ToWide(const std::string& buffer) const {
  return StringToWString(buffer, static_cast<unsigned>(codePage_));
}

template <>
std::wstring BasicIStream<wchar_t>::ToWide(const std::wstring& buffer) const {
  std::wstring text;
  text.reserve(buffer.size());
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    const auto unit = static_cast<uint32_t>(buffer[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < buffer.size()) {
      const auto low = static_cast<uint32_t>(buffer[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The result needs a wchar_t
        // wider than 16 bits.
        text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        ++i;
        continue;
      }
    }
    text.push_back(unit >= 0xD800 && unit <= 0xDFFF ? L'\xFFFD' : static_cast<wchar_t>(unit));
  }
  return text;
}

template <typename Unit>
void BasicIStream<Unit>::ParseRecord(Record& record) {
  record.clear();
  cuts_ = {};
  recordBytes_ = 0;
  // One pass per field. An empty line or an empty file still yields a record of one empty field.
  for (;;) {
    std::basic_string<Unit> buffer;
    fieldCut_ = false;
    ReadField(buffer);
    // The size is tested before the field is added, so a record may have exactly limits_.columns
    // fields and the next one refuses it.
    if (recordBytes_ > limits_.recordBytes || record.size() >= limits_.columns) cuts_.refused = true;
    if (!cuts_.refused) {
      std::wstring text = ToWide(buffer);
      // The mark is removed before the length check, so it does not use up a character of the
      // first field.
      if (atStart_ && !text.empty() && text.front() == L'\xFEFF') text.erase(0, 1);
      if (text.size() > limits_.fieldChars) {
        text.resize(limits_.fieldChars);
        fieldCut_ = true;
      }
      cuts_.cutFields += fieldCut_ ? 1 : 0;
      record.push_back(std::move(text));
    } else if (!record.empty()) {
      Record().swap(record);
    }
    atStart_ = false;
    const int c = Peek();
    if (c == ',') {
      Take();
      continue;
    }
    if (c == '\n' || c == '\r') {
      Take();
      // CR, LF and CR LF each end one record; without this step CR LF would produce an extra empty
      // one.
      if (c == '\r' && Peek() == '\n') Take();
      // Looking once more sets the end mark right after the last record.
      Peek();
    }
    // Tested again because the separator and line end count too: with a limit of 10, nine
    // characters and CR LF make 11 bytes and are refused only here.
    if (recordBytes_ > limits_.recordBytes) cuts_.refused = true;
    if (cuts_.refused) {
      record.assign(1, std::wstring());
      cuts_.cutFields = 0;
    }
    return;
  }
}

template class BasicIStream<char>;
template class BasicIStream<wchar_t>;

// ---- writer ----

BasicOStream<char>::BasicOStream(std::shared_ptr<std::ostream> file, int codePage)
    : codePage_(codePage), owner_(std::move(file)), file_(owner_.get()) {}

bool BasicOStream<char>::IsGood() const { return !file_->fail(); }

BasicOStream<char>& BasicOStream<char>::WriteRecord(const Record& record) {
  for (const std::wstring& field : record) WriteField(field);
  return EndRecord();
}

BasicOStream<char>& BasicOStream<char>::WriteField(const std::wstring& text) {
  return WriteEscaped(ConvertToNarrow(text, static_cast<unsigned>(codePage_)));
}

BasicOStream<char>& BasicOStream<char>::WriteField(const std::string& text) {
  // The bytes are ANSI already, so code page 0 needs no conversion; otherwise they go through wide
  // text into the stream's code page.
  if (codePage_ == 0) return WriteEscaped(text);
  return WriteField(AnsiToWide(text));
}

BasicOStream<char>& BasicOStream<char>::WriteEscaped(const std::string& bytes) {
  // The comma goes before every field but the first, so none trails at the end of a record.
  if (fieldCount_ != 0) file_->put(',');
  ++fieldCount_;
  if (!NeedsQuotes(bytes)) {
    file_->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return *this;
  }
  std::string quoted;
  quoted.reserve(bytes.size() + 2);
  quoted.push_back('"');
  for (char c : bytes) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  file_->write(quoted.data(), static_cast<std::streamsize>(quoted.size()));
  return *this;
}

// Digits and a minus sign never need quotes, so the check in WriteEscaped is skipped, but the
// field must be counted all the same.
void BasicOStream<char>::WriteDecimal(const std::string& digits) {
  if (fieldCount_ != 0) file_->put(',');
  ++fieldCount_;
  file_->write(digits.data(), static_cast<std::streamsize>(digits.size()));
}

BasicOStream<char>& BasicOStream<char>::WriteNumber(uint64_t value) {
  WriteDecimal(Decimal(value));
  return *this;
}
BasicOStream<char>& BasicOStream<char>::WriteNumber(uint32_t value) {
  WriteDecimal(Decimal(value));
  return *this;
}
BasicOStream<char>& BasicOStream<char>::WriteNumber(uint16_t value) {
  WriteDecimal(Decimal(value));
  return *this;
}
BasicOStream<char>& BasicOStream<char>::WriteNumber(int64_t value) {
  WriteDecimal(Decimal(value));
  return *this;
}
BasicOStream<char>& BasicOStream<char>::WriteNumber(int32_t value) {
  WriteDecimal(Decimal(value));
  return *this;
}
BasicOStream<char>& BasicOStream<char>::WriteNumber(int16_t value) {
  WriteDecimal(Decimal(value));
  return *this;
}

BasicOStream<char>& BasicOStream<char>::EndRecord() {
  file_->write("\r\n", 2);
  fieldCount_ = 0;
  return *this;
}

// ---- openers ----

std::unique_ptr<IStreamInterface> OpenCsvReader(const std::filesystem::path& path, const ReadLimits& limits) {
  return MakeCsvReader(std::make_shared<platform::paths::InputFile>(path), limits);
}

std::unique_ptr<IStreamInterface> MakeCsvReader(std::shared_ptr<std::istream> in, const ReadLimits& limits) {
  // A stream that failed already stays failed: its reader is not good.
  const int encoding = *in ? ChooseReaderEncoding(*in, limits.fileBytes) : kEncodingAnsi;
  // Everything but the two UTF-16 encodings goes to the byte reader, which takes the encoding
  // number as its code page.
  if (encoding == kEncodingUtf16Le || encoding == kEncodingUtf16Be)
    return std::make_unique<BasicIStream<wchar_t>>(std::move(in), encoding, limits);
  return std::make_unique<BasicIStream<char>>(std::move(in), encoding, limits);
}

std::unique_ptr<OStreamInterface> OpenCsvWriter(const std::filesystem::path& path) {
  // Binary mode keeps CR LF as written. A failed open shows in IsGood, and the file is closed when
  // the writer, its only owner, is destroyed.
  auto file = std::make_shared<std::ofstream>(path, std::ios::out | std::ios::binary | std::ios::trunc);
  return std::make_unique<BasicOStream<char>>(std::move(file), 0);
}

int DetectTextEncoding(std::istream& in) {
  std::array<unsigned char, 1023> line{};
  std::size_t n = 0;
  while (n < line.size()) {
    const auto c = in.peek();
    if (std::istream::traits_type::eq_int_type(c, std::istream::traits_type::eof()) || c == '\n') break;
    line[n++] = static_cast<unsigned char>(in.get());
  }
  const auto b = [&](std::size_t i) { return line[i]; };
  if (n >= 4 && b(0) == 0xFF) {
    if (b(1) == 0xFE) return b(2) == 0 && b(3) == 0 ? kEncodingUtf32LeMark : kEncodingUtf16Le;
  } else if (n >= 4 && b(0) == 0xFE) {
    if (b(1) == 0xFF) return b(2) == 0 && b(3) == 0 ? kEncodingUtf32BeMark : kEncodingUtf16Be;
  } else if (n >= 3 && b(0) == 0xEF) {
    if (b(1) == 0xBB && b(2) == 0xBF) return kEncodingUtf8;
  } else if (n >= 2) {
    // Reached with two or three bytes before the LF, as when the first line is empty: FF FE 0A 00
    // gives n = 2, FE FF 00 0A gives n = 3.
    if (b(0) == 0xFF && b(1) == 0xFE) return kEncodingUtf16Le;
    if (b(0) == 0xFE && b(1) == 0xFF) return kEncodingUtf16Be;
  }
  // No mark: a zero byte right after the first LF means UTF-16, its byte order by where the LF fell.
  if (in.peek() != '\n') return kEncodingAnsi;
  in.get();
  if (in.peek() != 0) return kEncodingAnsi;
  // For A and LF, 00 41 00 0A puts the LF at index 3 (odd, big-endian) and 41 00 0A 00 at index 2
  // (even, little-endian).
  return n % 2 == 1 ? kEncodingUtf16Be : kEncodingUtf16Le;
}

int ChooseReaderEncoding(std::istream& in, std::uint64_t maxBytes) {
  int encoding = DetectTextEncoding(in);
  // Detection has consumed bytes and may have set the end and fail flags, which would make the
  // seek or the reads below fail.
  in.clear();
  in.seekg(0);
  if (encoding != kEncodingAnsi) return encoding;
  // The whole file, a chunk at a time; a character cut by a chunk's end waits for the next one.
  std::array<char, 64 * 1024> chunk{};
  std::string text;
  bool multiByte = false;
  bool valid = true;
  for (std::uint64_t left = maxBytes; valid && in && left > 0; left -= static_cast<std::uint64_t>(in.gcount())) {
    in.read(chunk.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(chunk.size(), left)));
    text.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
    const std::size_t whole = CompleteUtf8Prefix(text);
    valid = platform::codepage::IsValidUtf8(std::string_view(text).substr(0, whole));
    for (std::size_t i = 0; i < whole && !multiByte; ++i) multiByte = static_cast<unsigned char>(text[i]) >= 0x80;
    // Only a cut character's first bytes, at most three, stay for the next chunk, so memory use
    // does not grow with the file.
    text.erase(0, whole);
  }
  // Bytes left over are a character the file cuts off.
  if (valid && text.empty() && multiByte && !in.bad()) encoding = kEncodingUtf8;
  in.clear();
  in.seekg(0);
  return encoding;
}

int DetectTextEncoding(const std::filesystem::path& path) {
  platform::paths::InputFile in(path);
  if (!in) return kEncodingAnsi;
  return DetectTextEncoding(in);
}

}  // namespace Csv

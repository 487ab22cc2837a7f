#pragma once
// Comma-separated-value streams for the exchange of cards with text files. One writer, which
// writes fields in a narrow code page, and two readers: one for a byte file in a given code page,
// one for a UTF-16 little-endian file. Both readers hand each record over as wide strings. Callers
// use the streams only through the two interfaces and get them from the two openers.
//
// Malformed input is never rejected: an unmatched quote runs to the end of the file, characters
// after a closing quote belong to the same field. A field that cannot be converted is empty.
//
// A reader holds no more of a file than its limits allow, whatever the file holds: a field is cut,
// a record too long or too wide is read to its end without being held, and the file ends for the
// reader at its byte limit. The caller learns of each from the reader.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Csv {

using Record = std::vector<std::wstring>;

// Text encodings as DetectTextEncoding answers them.
inline constexpr int kEncodingAnsi = 0;
inline constexpr int kEncodingUtf8 = 65001;
inline constexpr int kEncodingUtf16Le = 65101;
inline constexpr int kEncodingUtf16Be = 65102;
inline constexpr int kEncodingUtf32LeMark = 65103;  // the bytes FF FE 00 00
inline constexpr int kEncodingUtf32BeMark = 65104;  // the bytes FE FF 00 00

// The limits of the program's readers, far beyond any address book: a field as long as a
// spreadsheet cell can be, a line as long as a thousand full cards, as many columns as no address
// book has (their own exports have under a hundred), and a file of 200 MB: a backup of the most
// cards the contacts keep at 1 KB a card, more than a card with every field filled as an address
// book fills them takes.
inline constexpr std::size_t kMaxFieldChars = 32767;
inline constexpr std::size_t kMaxRecordBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxColumns = 1024;
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{200} << 20;

// What a reader holds at most. A field longer than fieldChars characters is cut to them. A record
// longer than recordBytes bytes of the file (its separators and line end included) or of more than
// columns fields is refused: it is read to its end and reads as one empty field. The file ends for
// the reader after fileBytes bytes.
struct ReadLimits {
  std::size_t fieldChars = kMaxFieldChars;
  std::size_t recordBytes = kMaxRecordBytes;
  std::size_t columns = kMaxColumns;
  std::uint64_t fileBytes = kMaxFileBytes;
};
// No limit at all: for readers of text the program made itself.
inline constexpr ReadLimits kNoLimits = {SIZE_MAX, SIZE_MAX, SIZE_MAX, UINT64_MAX};

// What the last record read lost to the limits.
struct RecordCuts {
  std::size_t cutFields = 0;  // fields cut to the field limit
  bool refused = false;       // over the record or column limit: it reads as one empty field
  bool operator==(const RecordCuts&) const = default;
};

class Stream {
 public:
  virtual ~Stream() = default;
};

class IStreamInterface : public Stream {
 public:
  // Reads the next record into the list (cleared first).
  virtual IStreamInterface& ReadRecord(Record& record) = 0;
  // Clears the state (bad when the stream has no buffer) and starts again at byte 0.
  virtual void Rewind() = 0;
  // True once the last record has been read (right after it, not one read later).
  virtual bool IsEof() const = 0;
  // Neither failed nor broken. A clean end of the file leaves the stream good.
  virtual bool IsGood() const = 0;
  // What the last record read lost to the reader's limits.
  virtual RecordCuts LastRecordCuts() const = 0;
  // The file went on past the reader's byte limit: what followed it was not read.
  virtual bool Truncated() const = 0;
};

class OStreamInterface : public Stream {
 public:
  virtual bool IsGood() const = 0;
  virtual OStreamInterface& WriteRecord(const Record& record) = 0;
  virtual OStreamInterface& WriteField(const std::wstring& text) = 0;
  virtual OStreamInterface& WriteField(const std::string& text) = 0;
  virtual OStreamInterface& WriteNumber(uint64_t value) = 0;
  virtual OStreamInterface& WriteNumber(uint32_t value) = 0;
  virtual OStreamInterface& WriteNumber(uint16_t value) = 0;
  virtual OStreamInterface& WriteNumber(int64_t value) = 0;
  virtual OStreamInterface& WriteNumber(int32_t value) = 0;
  virtual OStreamInterface& WriteNumber(int16_t value) = 0;
  // CR LF, whatever the platform; the next field starts a record.
  virtual OStreamInterface& EndRecord() = 0;
};

// The readers. char: bytes in the stream's code page (0 ANSI, 65001 UTF-8; a code page the
// converter does not know reads every field as empty). wchar_t: UTF-16, two bytes to a code unit,
// big-endian when the code page is kEncodingUtf16Be and little-endian otherwise; surrogate pairs
// are joined, a lone surrogate becomes U+FFFD, and a unit FFFF ends the file. A byte-order mark at
// the start of the file is no part of the text: the first field of the first record comes without
// it (spreadsheets write one before a caption that must match exactly).
template <typename Unit>
class BasicIStream : public IStreamInterface {
 public:
  BasicIStream(std::shared_ptr<std::istream> file, int codePage, const ReadLimits& limits = {});

  BasicIStream& ReadRecord(Record& record) override;
  void Rewind() override;
  bool IsEof() const override;
  bool IsGood() const override;
  RecordCuts LastRecordCuts() const override { return cuts_; }
  bool Truncated() const override { return truncated_; }

 protected:
  // The next unit without taking it, or -1 at the end.
  int Peek();
  int Take();
  virtual void ReadQuoted(std::basic_string<Unit>& buffer);
  virtual void ReadField(std::basic_string<Unit>& buffer);
  virtual void ParseRecord(Record& record);
  std::wstring ToWide(const std::basic_string<Unit>& buffer) const;
  // Keeps a unit of the field being read, as far as the limits allow.
  void Hold(std::basic_string<Unit>& buffer, Unit unit);

  int codePage_;
  ReadLimits limits_;
  std::shared_ptr<std::istream> owner_;
  std::istream* file_;
  // The UTF-16 reader's code unit looked at and not yet taken.
  int pending_ = -2;
  // The next record is the file's first: a byte-order mark may start it.
  bool atStart_ = true;
  // Bytes taken from the file, and of them by the record being read.
  std::uint64_t taken_ = 0;
  std::uint64_t recordBytes_ = 0;
  bool fieldCut_ = false;
  RecordCuts cuts_;
  bool truncated_ = false;
};

template <typename Unit>
class BasicOStream;

// The writer: texts converted to the stream's code page (0 ANSI, 65001 UTF-8) and quoted only
// when they hold CR, LF, a comma or a double quote; numbers in plain decimal digits.
template <>
class BasicOStream<char> : public OStreamInterface {
 public:
  BasicOStream(std::shared_ptr<std::ostream> file, int codePage);

  bool IsGood() const override;
  BasicOStream& WriteRecord(const Record& record) override;
  BasicOStream& WriteField(const std::wstring& text) override;
  // Bytes in the ANSI code page; with another code page they are converted into it.
  BasicOStream& WriteField(const std::string& text) override;
  BasicOStream& WriteNumber(uint64_t value) override;
  BasicOStream& WriteNumber(uint32_t value) override;
  BasicOStream& WriteNumber(uint16_t value) override;
  BasicOStream& WriteNumber(int64_t value) override;
  BasicOStream& WriteNumber(int32_t value) override;
  BasicOStream& WriteNumber(int16_t value) override;
  BasicOStream& EndRecord() override;

  // One text field, its bytes already in the stream's code page.
  BasicOStream& WriteEscaped(const std::string& bytes);

  int CodePage() const { return codePage_; }

 private:
  void WriteDecimal(const std::string& digits);

  int codePage_;
  int32_t fieldCount_ = 0;
  std::shared_ptr<std::ostream> owner_;
  std::ostream* file_;
};

// How each reader takes its units and makes text of them.
template <>
int BasicIStream<char>::Peek();
template <>
int BasicIStream<char>::Take();
template <>
std::wstring BasicIStream<char>::ToWide(const std::string& buffer) const;
template <>
int BasicIStream<wchar_t>::Peek();
template <>
int BasicIStream<wchar_t>::Take();
template <>
std::wstring BasicIStream<wchar_t>::ToWide(const std::wstring& buffer) const;

extern template class BasicIStream<char>;
extern template class BasicIStream<wchar_t>;

// A reader for the file in the encoding ChooseReaderEncoding finds; never null. A file that
// cannot be opened gives a reader that is not good and reads one empty field.
std::unique_ptr<IStreamInterface> OpenCsvReader(const std::filesystem::path& path, const ReadLimits& limits = {});
// The same over an opened stream, read from its start.
std::unique_ptr<IStreamInterface> MakeCsvReader(std::shared_ptr<std::istream> in, const ReadLimits& limits = {});
// A writer in the ANSI code page on the file, created or truncated, binary; never null.
std::unique_ptr<OStreamInterface> OpenCsvWriter(const std::filesystem::path& path);

// The text encoding of the file by its first line: a byte-order mark, or a zero byte after the
// first LF within the first 1024 bytes (UTF-16). 0 for no mark and for a file that cannot be read.
int DetectTextEncoding(const std::filesystem::path& path);
int DetectTextEncoding(std::istream& in);
// The encoding a file is read in: DetectTextEncoding's, except that a file it finds no mark in is
// UTF-8 when it is well-formed UTF-8 as a whole and holds a multi-byte character (what most tools
// of this desktop write), else in the ANSI code page. A file in a double-byte code page
// practically never passes as UTF-8 as a whole; a very short one can. Reads the whole stream (at
// most maxBytes of it, where it ends for the reader) when it has no mark, and leaves it at its
// start.
int ChooseReaderEncoding(std::istream& in, std::uint64_t maxBytes = UINT64_MAX);

}  // namespace Csv

#pragma once
// Ini files with the private-profile rules that the program's files were written for:
//  - "[section]" lines open sections; "key=value" lines inside them hold values; lines starting
//    with ";" are comments; keys before the first section and lines without "=" are ignored;
//  - section and key names are compared without regard to case; names and values are trimmed;
//    one pair of matching double or single quotes around a value is removed;
//  - the first of duplicate keys wins; a section that appears twice is searched in file order;
//  - a missing or unreadable file reads as an empty one; so does anything but a regular file (a
//    FIFO or a device is never waited on) and a file larger than kMaxFileBytes.
// Writes change only the line concerned (or add lines) and keep every other byte of the file, its
// line ends and its encoding. The file is replaced safely (new file, flush, rename).
//
// Encodings: a UTF-16LE or UTF-8 byte-order mark is honoured; a file without one is read in the
// ANSI code page, never guessed from its bytes (many short GBK texts are valid UTF-8 as well). A
// value goes into such a file in the ANSI code page, as the Windows program wrote it; a value the
// code page cannot hold turns the whole file into UTF-8 with its mark, so that nothing is lost.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ini {

// The largest ini file read, far beyond any profile: a larger one costs its reader time and memory
// at every look and is refused whole.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 20;

// Ascii: no byte-order mark and nothing but ASCII yet; Ansi: no mark, read in the ANSI code page.
enum class Encoding { Ascii, Ansi, Utf8Bom, Utf16Le };

// An ini file held in memory, line by line, with the bytes of every line kept.
class Document {
 public:
  Document();
  static Document FromBytes(std::string_view bytes);
  // A missing or unreadable file gives an empty document.
  static Document Load(const std::filesystem::path& file);
  std::string ToBytes() const;
  Encoding encoding() const { return encoding_; }

  // The value, or nullopt when the section or the key is missing.
  std::optional<std::wstring> Get(std::wstring_view section, std::wstring_view key) const;
  // Names as first spelled in the file, each once, in file order.
  std::vector<std::wstring> SectionNames() const;
  std::vector<std::wstring> KeyNames(std::wstring_view section) const;

  // Sets a value: the first matching key's line is rewritten (its text up to and after "=" kept);
  // a missing key is added after the last key of the section; a missing section is added at the
  // end. Line breaks in the value become spaces (they would start new entries). False, and
  // nothing changed, for a name that cannot be written: an empty one, a line break in it, "=" or
  // a leading "[" or ";" in a key, "]" in a section.
  bool Set(std::wstring_view section, std::wstring_view key, std::wstring_view value);
  // Removes every line of the key in the section(s) of that name.
  void RemoveKey(std::wstring_view section, std::wstring_view key);
  // Removes every section of that name with all its lines.
  void RemoveSection(std::wstring_view section);

 private:
  enum class Kind { Blank, Comment, Section, Key, Other };
  struct Line {
    std::string raw;  // the line's bytes without its end
    std::string eol;  // the line end's bytes, empty for a last line without one
    std::wstring text;
    Kind kind = Kind::Other;
    std::wstring name;     // section or key name as written (trimmed)
    std::wstring matchName;  // the same, upper-cased for comparison
  };

  void Classify(Line& line) const;
  std::string Encode(std::wstring_view text);
  // Rewrites every line in UTF-8 behind the UTF-8 mark.
  void ConvertToUtf8();
  std::wstring Decode(std::string_view raw) const;
  Line MakeLine(std::wstring text);
  // Gives a last line its end so that lines can follow it. A UTF-16 file cut after an odd byte
  // gets that byte completed to a unit first, or everything after it would be out of step.
  void EndLine(Line& line) const;
  // Index range [begin, end) of the lines of each section named so, headers included.
  std::vector<std::pair<size_t, size_t>> Blocks(std::wstring_view section) const;

  Encoding encoding_ = Encoding::Ascii;
  std::string bom_;
  std::string defaultEol_;
  std::vector<Line> lines_;
};

// The integer reading of the platform: an optional sign, then the leading decimal digits; the
// rest is ignored; no digits read as 0. Values wrap around at 32 bits.
int32_t ParseInt(std::wstring_view text);

std::optional<std::wstring> ReadValue(const std::filesystem::path& file, std::wstring_view section,
                                      std::wstring_view key);
std::wstring ReadString(const std::filesystem::path& file, std::wstring_view section, std::wstring_view key,
                        std::wstring_view defaultValue = {});
// The default when the key is missing or its value empty; else ParseInt of the value.
int32_t ReadInt(const std::filesystem::path& file, std::wstring_view section, std::wstring_view key,
                int32_t defaultValue);
std::vector<std::wstring> ReadSectionNames(const std::filesystem::path& file);
std::vector<std::wstring> ReadKeyNames(const std::filesystem::path& file, std::wstring_view section);

// Writes create the file when missing (its folder must exist). They are serialised against each
// other, between threads and processes, by a lock on the file's folder. False when the name is
// refused (see Document::Set) or the file cannot be written, or when a file at the name cannot be
// read (nothing it holds is lost to a write); the old file then stays whole.
bool WriteString(const std::filesystem::path& file, std::wstring_view section, std::wstring_view key,
                 std::wstring_view value);
bool DeleteKey(const std::filesystem::path& file, std::wstring_view section, std::wstring_view key);
bool DeleteSection(const std::filesystem::path& file, std::wstring_view section);

}  // namespace platform::ini

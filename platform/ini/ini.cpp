/*
 * Edits INI text so that untouched lines keep their exact bytes, unless a value forces the whole
 * file into UTF-8. FromBytes splits the file into lines that hold both the raw bytes and the
 * decoded, classified text; lookups go by the decoded side and ToBytes joins the raw side, so a
 * change must update both. The free functions load the file afresh on each read, and write through
 * Modify, which locks, reads, changes and saves in one go.
 */
#include "platform/ini/ini.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <unistd.h>

#include "platform/codepage/codepage.h"
#include "platform/paths/file_io.h"
#include "platform/paths/safe_write.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;

namespace platform::ini {
namespace {

// No line feed here, since lines are split at it; a carriage return that is not part of a line end
// stays in the text and is trimmed as space.
bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\v' || c == L'\f'; }

std::wstring_view Trim(std::wstring_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::wstring Upper(std::wstring_view text) { return cp::UpperWide(text); }

bool IsAscii(std::string_view bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return false;
  return true;
}

bool IsAscii(std::wstring_view text) {
  for (wchar_t c : text)
    if (c < 0 || c >= 0x80) return false;
  return true;
}

// Line breaks inside a value would start new lines of the file: each becomes one space.
std::wstring OneLine(std::wstring_view value) {
  std::wstring out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == L'\r' || value[i] == L'\n') {
      // A CR LF pair is one break: "a\r\nb" becomes "a b", while "a\n\nb" gets two spaces.
      if (value[i] == L'\r' && i + 1 < value.size() && value[i + 1] == L'\n') ++i;
      out.push_back(L' ');
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

bool HasLineBreak(std::wstring_view text) { return text.find_first_of(L"\r\n") != std::wstring_view::npos; }

// Nullopt with errno set when the file cannot be read (ENOENT: there is none).
std::optional<std::string> ReadBytes(const fs::path& file) {
  std::string bytes;
  if (!platform::paths::ReadRegularFile(file, kMaxFileBytes, bytes)) return std::nullopt;
  return bytes;
}

}  // namespace

Document::Document() : defaultEol_("\r\n") {}

// Splits on the raw bytes first and decodes afterwards, so that each line keeps what it was read
// from. The mark at the start decides the encoding and is kept aside for ToBytes.
Document Document::FromBytes(std::string_view bytes) {
  Document doc;
  std::string_view body = bytes;
  if (body.size() >= 2 && body.substr(0, 2) == std::string_view("\xFF\xFE", 2)) {
    doc.encoding_ = Encoding::Utf16Le;
    doc.bom_ = std::string(body.substr(0, 2));
    body.remove_prefix(2);
  } else if (body.size() >= 3 && body.substr(0, 3) == "\xEF\xBB\xBF") {
    doc.encoding_ = Encoding::Utf8Bom;
    doc.bom_ = std::string(body.substr(0, 3));
    body.remove_prefix(3);
  } else {
    // Without a mark the file is in the ANSI code page, whatever its bytes look like.
    doc.encoding_ = IsAscii(body) ? Encoding::Ascii : Encoding::Ansi;
  }

  const size_t unit = doc.encoding_ == Encoding::Utf16Le ? 2 : 1;
  // In UTF-16 both bytes must match and the position moves two bytes at a time, so a 0x0A byte
  // inside some other character does not end a line.
  auto isUnit = [&](size_t at, char c) {
    if (unit == 1) return body[at] == c;
    return at + 1 < body.size() && body[at] == c && body[at + 1] == '\0';
  };
  bool eolSeen = false;
  size_t start = 0;
  size_t at = 0;
  while (at + unit <= body.size()) {
    if (isUnit(at, '\n')) {
      size_t end = at;
      // Compared with start so that the look back never leaves the current line, as on an empty
      // one.
      if (end >= start + unit && isUnit(end - unit, '\r')) end -= unit;
      Line line;
      line.raw = std::string(body.substr(start, end - start));
      line.eol = std::string(body.substr(end, at + unit - end));
      // The first line end found becomes the one for added lines, so a file with bare line feeds
      // keeps getting them.
      if (!eolSeen) doc.defaultEol_ = line.eol, eolSeen = true;
      doc.lines_.push_back(std::move(line));
      start = at + unit;
    }
    at += unit;
  }
  // Text after the last line end becomes a line with an empty eol, which Set and EndLine take as
  // the sign of an unfinished last line. In UTF-16 it may have an odd number of bytes.
  if (start < body.size()) {
    Line line;
    line.raw = std::string(body.substr(start));
    doc.lines_.push_back(std::move(line));
  }
  // The length is given because the literal holds zero bytes; without it the string would stop
  // after the first character.
  if (!eolSeen) doc.defaultEol_ = doc.encoding_ == Encoding::Utf16Le ? std::string("\r\0\n\0", 4) : "\r\n";
  for (auto& line : doc.lines_) {
    line.text = doc.Decode(line.raw);
    doc.Classify(line);
  }
  return doc;
}

// A file that cannot be read gives the same empty document as a missing one. That is enough for
// reading, but Modify must tell the two apart and so does not use this.
Document Document::Load(const fs::path& file) {
  auto bytes = ReadBytes(file);
  return bytes ? FromBytes(*bytes) : Document();
}

std::string Document::ToBytes() const {
  std::string out = bom_;
  for (const auto& line : lines_) {
    out += line.raw;
    out += line.eol;
  }
  return out;
}

std::wstring Document::Decode(std::string_view raw) const {
  switch (encoding_) {
    case Encoding::Ascii:
      return std::wstring(raw.begin(), raw.end());
    case Encoding::Utf8Bom:
      return cp::ToWide(raw, cp::kUtf8);
    case Encoding::Utf16Le:
      return cp::ToWide(raw, cp::kUtf16Le);
    case Encoding::Ansi:
      break;
  }
  return cp::ToWide(raw, cp::kAnsi);
}

// Gives the bytes for a line in the document's encoding, and may change that encoding on the way.
// Plain ASCII text changes nothing in an unmarked file; other text moves it to ANSI if the code
// page can hold it, else to UTF-8. Callers must therefore store the result as the line's raw bytes
// in the same document.
std::string Document::Encode(std::wstring_view text) {
  if (encoding_ == Encoding::Ascii || encoding_ == Encoding::Ansi) {
    if (IsAscii(text)) return std::string(text.begin(), text.end());
    std::string ansi = cp::ToNarrow(text, cp::kAnsi);
    // Converted back to see whether anything was lost: a character the code page lacks does not
    // return as itself.
    if (cp::ToWide(ansi, cp::kAnsi) == text) {
      encoding_ = Encoding::Ansi;
      return ansi;
    }
    // The code page cannot hold the value: the whole file becomes UTF-8, marked as such.
    ConvertToUtf8();
  }
  if (encoding_ == Encoding::Utf16Le) return cp::ToNarrow(text, cp::kUtf16Le);
  return cp::ToNarrow(text, cp::kUtf8);
}

// Rebuilds the raw bytes of each line from its text, since one file cannot mix encodings. Line
// ends stay as they are: the only caller comes from a single-byte encoding, where CR and LF have
// the same bytes as in UTF-8.
void Document::ConvertToUtf8() {
  encoding_ = Encoding::Utf8Bom;
  bom_ = "\xEF\xBB\xBF";
  for (Line& line : lines_) line.raw = cp::ToNarrow(line.text, cp::kUtf8);
}

// Sets kind and names from the text, so it must run again whenever the text changes. "[ Main ] x"
// and "[Main" are both section Main; "a = b = c" is key a, split at the first equals sign; "=5"
// has no name and is Other. Only matchName is compared, which makes lookups ignore case, while
// name keeps the file's spelling.
void Document::Classify(Line& line) const {
  std::wstring_view t = Trim(line.text);
  line.name.clear();
  line.matchName.clear();
  if (t.empty()) {
    line.kind = Kind::Blank;
  } else if (t.front() == L';') {
    line.kind = Kind::Comment;
  } else if (t.front() == L'[') {
    line.kind = Kind::Section;
    std::wstring_view name = t.substr(1);
    size_t close = name.find(L']');
    if (close != std::wstring_view::npos) name = name.substr(0, close);
    line.name = std::wstring(Trim(name));
  } else if (size_t eq = t.find(L'='); eq != std::wstring_view::npos && !Trim(t.substr(0, eq)).empty()) {
    line.kind = Kind::Key;
    line.name = std::wstring(Trim(t.substr(0, eq)));
  } else {
    line.kind = Kind::Other;
  }
  line.matchName = Upper(line.name);
}

// Gives an unfinished last line its line end before something is put after it; a line that has one
// is left alone.
void Document::EndLine(Line& line) const {
  if (!line.eol.empty()) return;
  // A UTF-16 file cut in the middle of a character leaves an odd byte. Padding it keeps the lines
  // that follow on two-byte boundaries, and the text is decoded again to match.
  if (encoding_ == Encoding::Utf16Le && line.raw.size() % 2 != 0) {
    line.raw.push_back('\0');
    line.text = Decode(line.raw);
    Classify(line);
  }
  line.eol = defaultEol_;
}

Document::Line Document::MakeLine(std::wstring text) {
  Line line;
  // Encoded before the text is moved away.
  line.raw = Encode(text);
  line.text = std::move(text);
  line.eol = defaultEol_;
  Classify(line);
  return line;
}

// Finds each block of a section as a pair: the index of its header and the index just past its
// last line. A section may occur more than once. For "[A]", "x=1", "[B]", "[a]", "y=2", asking for
// A gives (0, 2) and (3, 5).
std::vector<std::pair<size_t, size_t>> Document::Blocks(std::wstring_view section) const {
  const std::wstring wanted = Upper(Trim(section));
  std::vector<std::pair<size_t, size_t>> blocks;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind != Kind::Section) continue;
    // An end equal to the line count means the block is still open; the next header of any name
    // closes it.
    if (!blocks.empty() && blocks.back().second == lines_.size()) blocks.back().second = i;
    if (lines_[i].matchName == wanted) blocks.emplace_back(i, lines_.size());
  }
  return blocks;
}

// The first match in file order wins, across all blocks of the section. One pair of matching
// quotes around the value is taken off, so a = "x=1" gives x=1, and the quotes are how a value
// keeps its outer spaces.
std::optional<std::wstring> Document::Get(std::wstring_view section, std::wstring_view key) const {
  const std::wstring wanted = Upper(Trim(key));
  for (auto [begin, end] : Blocks(section)) {
    for (size_t i = begin + 1; i < end; ++i) {
      const Line& line = lines_[i];
      if (line.kind != Kind::Key || line.matchName != wanted) continue;
      std::wstring_view value = Trim(std::wstring_view(line.text).substr(line.text.find(L'=') + 1));
      if (value.size() >= 2 && value.front() == value.back() && (value.front() == L'"' || value.front() == L'\''))
        value = value.substr(1, value.size() - 2);
      return std::wstring(value);
    }
  }
  return std::nullopt;
}

std::vector<std::wstring> Document::SectionNames() const {
  std::vector<std::wstring> names, seen;
  for (const auto& line : lines_) {
    if (line.kind != Kind::Section) continue;
    // Repeats are dropped by matchName, so "[Main]" and "[MAIN]" are listed once, in the spelling
    // that comes first.
    if (std::find(seen.begin(), seen.end(), line.matchName) != seen.end()) continue;
    seen.push_back(line.matchName);
    names.push_back(line.name);
  }
  return names;
}

std::vector<std::wstring> Document::KeyNames(std::wstring_view section) const {
  std::vector<std::wstring> names, seen;
  for (auto [begin, end] : Blocks(section)) {
    for (size_t i = begin + 1; i < end; ++i) {
      const Line& line = lines_[i];
      if (line.kind != Kind::Key) continue;
      if (std::find(seen.begin(), seen.end(), line.matchName) != seen.end()) continue;
      seen.push_back(line.matchName);
      names.push_back(line.name);
    }
  }
  return names;
}

// Changes the first matching key, else adds one to the section's first block, else adds the
// section at the end. False means that the names cannot be written, and the document is then
// unchanged.
bool Document::Set(std::wstring_view sectionIn, std::wstring_view keyIn, std::wstring_view valueIn) {
  const std::wstring_view section = Trim(sectionIn);
  const std::wstring_view key = Trim(keyIn);
  if (section.empty() || key.empty() || HasLineBreak(section) || HasLineBreak(key)) return false;
  // Refuses names that would not read back as themselves: "a]b" would end at the bracket, "a=b"
  // would be key a, and a key starting with "[" or ";" would be a header or a comment.
  if (section.find(L']') != std::wstring_view::npos) return false;
  if (key.find(L'=') != std::wstring_view::npos || key.front() == L'[' || key.front() == L';') return false;
  const std::wstring value = OneLine(valueIn);
  const std::wstring wantedKey = Upper(key);

  const auto blocks = Blocks(section);
  for (auto [begin, end] : blocks) {
    for (size_t i = begin + 1; i < end; ++i) {
      Line& line = lines_[i];
      if (line.kind != Kind::Key || line.matchName != wantedKey) continue;
      // Keep the line's own spelling up to the value: "Key = old" becomes "Key = new".
      size_t valueAt = line.text.find(L'=') + 1;
      while (valueAt < line.text.size() && (line.text[valueAt] == L' ' || line.text[valueAt] == L'\t')) ++valueAt;
      std::wstring text = line.text.substr(0, valueAt) + value;
      // An equal text leaves the raw bytes alone, so setting the same value again leads Modify to
      // write nothing.
      if (text != line.text) {
        // Encode may rebuild the raw bytes of all lines, this one included, from their old text;
        // the assignment then puts the new bytes in place.
        line.raw = Encode(text);
        line.text = std::move(text);
        Classify(line);
      }
      return true;
    }
  }

  const std::wstring entry = std::wstring(key) + L"=" + value;
  if (!blocks.empty()) {
    auto [begin, end] = blocks.front();
    // The new key goes after the block's last key, or after the header if it has none, so blank
    // lines and comments before the next section stay below it.
    size_t after = begin;
    for (size_t i = begin + 1; i < end; ++i)
      if (lines_[i].kind == Kind::Key) after = i;
    Line line = MakeLine(entry);
    if (lines_[after].eol.empty()) {
      // The section ends the file without a final line end: keep it that way.
      EndLine(lines_[after]);
      line.eol.clear();
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after + 1), std::move(line));
    return true;
  }

  if (!lines_.empty()) {
    // Without a line end here, the new header would be glued to the last line and not be seen as
    // one.
    EndLine(lines_.back());
    if (lines_.back().kind != Kind::Blank) lines_.push_back(MakeLine(L""));
  }
  lines_.push_back(MakeLine(L"[" + std::wstring(section) + L"]"));
  lines_.push_back(MakeLine(entry));
  return true;
}

// Removes every occurrence in every block. Blocks and lines are both taken from the back, so an
// erase shifts only indices already dealt with.
void Document::RemoveKey(std::wstring_view section, std::wstring_view key) {
  const std::wstring wanted = Upper(Trim(key));
  auto blocks = Blocks(section);
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    for (size_t i = it->second; i-- > it->first + 1;) {
      if (lines_[i].kind == Kind::Key && lines_[i].matchName == wanted)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

// Each block goes with all that lies in it, including comments just above the next header. Taken
// from the back for the same reason as in RemoveKey.
void Document::RemoveSection(std::wstring_view section) {
  auto blocks = Blocks(section);
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(it->first),
                 lines_.begin() + static_cast<std::ptrdiff_t>(it->second));
}

// Reads an optional sign and the leading digits: "12abc" is 12, and "abc" or an empty text is 0.
int32_t ParseInt(std::wstring_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == L'-' || text.front() == L'+')) {
    negative = text.front() == L'-';
    text.remove_prefix(1);
  }
  uint32_t value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    // Unsigned arithmetic wraps on overflow where signed would be undefined: "4294967295" comes
    // out as -1.
    value = value * 10u + static_cast<uint32_t>(c - L'0');
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

std::optional<std::wstring> ReadValue(const fs::path& file, std::wstring_view section, std::wstring_view key) {
  return Document::Load(file).Get(section, key);
}

std::wstring ReadString(const fs::path& file, std::wstring_view section, std::wstring_view key,
                        std::wstring_view defaultValue) {
  auto value = ReadValue(file, section, key);
  return value ? *value : std::wstring(defaultValue);
}

int32_t ReadInt(const fs::path& file, std::wstring_view section, std::wstring_view key, int32_t defaultValue) {
  auto value = ReadValue(file, section, key);
  // The default stands in for a missing or empty value only; text without digits gives 0.
  if (!value || value->empty()) return defaultValue;
  return ParseInt(*value);
}

std::vector<std::wstring> ReadSectionNames(const fs::path& file) { return Document::Load(file).SectionNames(); }

std::vector<std::wstring> ReadKeyNames(const fs::path& file, std::wstring_view section) {
  return Document::Load(file).KeyNames(section);
}

namespace {

// Read-modify-write under an exclusive lock on the folder, so that two writers (threads of this
// process or other processes) never lose each other's change.
bool Modify(const fs::path& file, const std::function<bool(Document&)>& change) {
  if (file.empty()) return false;
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  // The lock is on the folder because the file may not exist yet. It covers the other files
  // written there through this function too.
  int lock = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock < 0) return false;
  while (::flock(lock, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(lock);
      return false;
    }
  }
  bool ok = false;
  // A failure leaves its reason in errno, which is checked before other calls can overwrite it.
  auto before = ReadBytes(file);
  // Only a missing file starts empty: one that is there and cannot be read is not written over.
  const bool readable = before || errno == ENOENT;
  Document doc = before ? Document::FromBytes(*before) : Document();
  if (readable && change(doc)) {
    // Nothing to change writes nothing (and creates no file).
    std::string after = doc.ToBytes();
    // Unchanged content counts as success, so deleting a key from a missing file returns true.
    ok = after == before.value_or(std::string()) || platform::paths::WriteFileAtomically(file, after);
  }
  ::close(lock);
  return ok;
}

}  // namespace

bool WriteString(const fs::path& file, std::wstring_view section, std::wstring_view key, std::wstring_view value) {
  return Modify(file, [&](Document& doc) { return doc.Set(section, key, value); });
}

bool DeleteKey(const fs::path& file, std::wstring_view section, std::wstring_view key) {
  // The change is accepted even when the key was not there; false then comes only from a lock,
  // read or write that failed.
  return Modify(file, [&](Document& doc) {
    doc.RemoveKey(section, key);
    return true;
  });
}

bool DeleteSection(const fs::path& file, std::wstring_view section) {
  return Modify(file, [&](Document& doc) {
    doc.RemoveSection(section);
    return true;
  });
}

}  // namespace platform::ini

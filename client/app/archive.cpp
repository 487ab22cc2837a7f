#include "app/archive.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>

#include "app/decimal_text.h"
#include "app/text.h"
#include "platform/codepage/codepage.h"
#include "platform/paths/file_io.h"

namespace {

constexpr uint64_t kMaxLength = 0xFFFFFFFFu;

ArchiveItem MakeItem(std::wstring name, void* field, std::size_t size, ArchiveItemKind kind) {
  ArchiveItem item;
  item.name = std::move(name);
  item.field = field;
  item.size = size;
  item.kind = kind;
  return item;
}

bool IsInt32(const ArchiveItem& item) {
  return item.field && item.size == 4 && (item.kind == ArchiveItemKind::Int32 || item.kind == ArchiveItemKind::UInt32);
}

bool IsOneByte(const ArchiveItem& item) {
  return item.field && item.size == 1 && (item.kind == ArchiveItemKind::Bool || item.kind == ArchiveItemKind::Byte);
}

bool IsKind(const ArchiveItem& item, ArchiveItemKind kind) { return item.field && item.kind == kind; }

uint32_t Get32(const ArchiveItem& item) {
  uint32_t value;
  std::memcpy(&value, item.field, 4);
  return value;
}

void Set32(const ArchiveItem& item, uint32_t value) { std::memcpy(item.field, &value, 4); }

uint8_t GetByte(const ArchiveItem& item) {
  if (item.kind == ArchiveItemKind::Bool) return *static_cast<bool*>(item.field) ? 1 : 0;
  return *static_cast<uint8_t*>(item.field);
}

void SetByte(const ArchiveItem& item, uint8_t value) {
  if (item.kind == ArchiveItemKind::Bool)
    *static_cast<bool*>(item.field) = value != 0;
  else
    *static_cast<uint8_t*>(item.field) = value;
}

// Any 32-bit pattern, written signed or unsigned by another version, reads back as those bits.
std::optional<uint32_t> ParseBits32(std::string_view text) {
  auto value = decimal_text::Parse(text, INT32_MIN, UINT32_MAX);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

// A number widened from the node's code page; anything but ASCII makes it unparsable.
std::string AsciiOrInvalid(const std::wstring& text) {
  std::string ascii;
  for (wchar_t c : text) {
    if (c < 0 || c > 127) return std::string("?");
    ascii.push_back(static_cast<char>(c));
  }
  return ascii;
}

std::string_view FirstToken(std::string_view bytes) {
  auto begin = std::find_if_not(bytes.begin(), bytes.end(), decimal_text::IsAsciiSpace);
  auto end = std::find_if(begin, bytes.end(), decimal_text::IsAsciiSpace);
  return bytes.substr(static_cast<std::size_t>(begin - bytes.begin()), static_cast<std::size_t>(end - begin));
}

// Well-formed UTF-8 decoded directly, which is what the general conversion gives for it; false
// for anything else (malformed, overlong, surrogates, beyond U+10FFFF, a byte-order mark), which
// is left to the general conversion and its replacement rules.
bool DecodeWellFormedUtf8(std::string_view bytes, std::wstring& wide) {
  wide.clear();
  wide.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned b0 = p[i];
    uint32_t code = 0;
    std::size_t length = 0;
    if (b0 < 0x80) {
      code = b0;
      length = 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      code = b0 & 0x1F;
      length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      code = b0 & 0x0F;
      length = 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      code = b0 & 0x07;
      length = 4;
    } else {
      return false;
    }
    if (i + length > n) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i + k] & 0x3F);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))) return false;
    if ((code >= 0xD800 && code <= 0xDFFF) || code == 0xFEFF) return false;
    wide.push_back(static_cast<wchar_t>(code));
    i += length;
  }
  return true;
}

// Every unit is looked at, without an early way out, so that the loop runs as a few wide
// instructions: names and payloads are short, and nearly always ASCII.
bool IsAscii(std::string_view bytes) {
  unsigned char any = 0;
  for (char c : bytes) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

bool IsAscii(std::wstring_view text) {
  uint32_t any = 0;
  for (wchar_t c : text) any |= static_cast<uint32_t>(c);
  return any < 0x80;
}

void CutAtZero(std::string& bytes) {
  auto zero = bytes.find('\0');
  if (zero != std::string::npos) bytes.resize(zero);
}

void CutAtZero(std::string_view& bytes) { bytes = bytes.substr(0, bytes.find('\0')); }

// A 4-byte big-endian length.
inline uint32_t BigEndian32(const char* at) {
  const auto* p = reinterpret_cast<const unsigned char*>(at);
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

ArchiveItem MakeArchiveItemInt(std::wstring name, int32_t& field) {
  return MakeItem(std::move(name), &field, 4, ArchiveItemKind::Int32);
}
ArchiveItem MakeArchiveItemInt(std::wstring name, uint32_t& field) {
  return MakeItem(std::move(name), &field, 4, ArchiveItemKind::UInt32);
}
ArchiveItem MakeArchiveItemBool(std::wstring name, bool& field) {
  return MakeItem(std::move(name), &field, 1, ArchiveItemKind::Bool);
}
ArchiveItem MakeArchiveItemBool(std::wstring name, uint8_t& field) {
  return MakeItem(std::move(name), &field, 1, ArchiveItemKind::Byte);
}
ArchiveItem MakeArchiveItemString(std::wstring name, std::string& field) {
  return MakeItem(std::move(name), &field, sizeof field, ArchiveItemKind::AnsiString);
}
ArchiveItem MakeArchiveItemString(std::wstring name, std::wstring& field) {
  return MakeItem(std::move(name), &field, sizeof field, ArchiveItemKind::WideString);
}
ArchiveItem MakeArchiveItemDateTime(std::wstring name, DateTimeInfo& field) {
  return MakeItem(std::move(name), &field, sizeof field, ArchiveItemKind::DateTime);
}
ArchiveItem MakeArchiveItemBlock(std::wstring name, void* block, std::size_t size) {
  return MakeItem(std::move(name), block, size, ArchiveItemKind::Block);
}

// ---- opening and closing ----

KeyValueArchive KeyValueArchive::OpenRootForSave(std::ostream& out, const std::wstring& name, int codePage) {
  return KeyValueArchive(kSaveMode, nullptr, &out, nullptr, name, codePage);
}

KeyValueArchive KeyValueArchive::OpenRootForLoad(std::istream& in, const std::wstring& name, int codePage) {
  return KeyValueArchive(kLoadMode, &in, nullptr, nullptr, name, codePage);
}

KeyValueArchive KeyValueArchive::OpenChild(KeyValueArchive& parent, const std::wstring& name, int codePage) {
  return KeyValueArchive(parent.mode_, parent.in_, parent.out_, &parent, name, codePage);
}

KeyValueArchive::KeyValueArchive(int mode, std::istream* in, std::ostream* out, KeyValueArchive* parent,
                                 const std::wstring& name, int codePage)
    : in_(in), out_(out), mode_(mode), codePage_(codePage), name_(name) {
  const bool supported = codePage >= 0 && platform::codepage::IsSupported(static_cast<unsigned>(codePage));
  if (mode_ == kSaveMode) {
    if (parent && !parent->BeginWrite()) {
      failed_ = true;  // nothing can be written into a closed or failed parent
      return;
    }
    if (!supported) {
      failed_ = true;
      if (parent) parent->failed_ = true;
      return;
    }
    bytes_ = parent ? parent->bytes_ : std::make_shared<std::string>();
    parent_ = parent;
    if (parent_) parent_->openChild_ = this;
    open_ = true;
    WriteElement(Narrow(name_));
    WriteLength(0);  // the content length, patched at close
    contentStart_ = static_cast<int64_t>(bytes_->size());
    return;
  }

  if (!supported) return;
  if (!parent) {
    if (in_) ReadRoot();
    return;
  }
  if (!parent->open_ || parent->IsSaving()) return;
  DirectoryEntry entry;
  if (!parent->TakeEntry(name, entry)) return;
  load_ = parent->load_;
  ReadHeader(entry.itemStart, entry.payloadEnd);
}

KeyValueArchive::~KeyValueArchive() { Close(); }

bool KeyValueArchive::Damaged() const { return load_ && load_->damaged; }

bool KeyValueArchive::Good() const { return !failed_ && !(out_ && out_->fail()); }

void KeyValueArchive::CloseOpenChild() {
  if (openChild_) openChild_->Close();
}

bool KeyValueArchive::Close() {
  if (!open_) return IsSaving() ? Good() : true;
  open_ = false;
  if (!IsSaving()) {
    directory_.Clear();
    wideDirectory_.clear();
    ownedNames_.clear();
    return true;
  }
  CloseOpenChild();
  std::string& bytes = *bytes_;
  uint64_t length = bytes.size() - static_cast<uint64_t>(contentStart_);
  if (length > kMaxLength) {
    failed_ = true;  // a node this large cannot be told in four bytes
  } else {
    for (int i = 0; i < 4; ++i) bytes[contentStart_ - 4 + i] = static_cast<char>(length >> (24 - 8 * i));
  }
  if (parent_) {
    if (!Good()) parent_->failed_ = true;
    if (parent_->openChild_ == this) parent_->openChild_ = nullptr;
    parent_ = nullptr;
  } else if (Good()) {
    out_->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out_->flush();
    if (out_->fail()) failed_ = true;
  }
  bytes_.reset();
  return Good();
}

// ---- save mode ----

bool KeyValueArchive::BeginWrite() {
  if (!IsSaving() || !open_) return false;
  CloseOpenChild();
  return Good();
}

void KeyValueArchive::WriteLength(uint64_t length) {
  if (length > kMaxLength) {
    failed_ = true;
    return;
  }
  for (int shift = 24; shift >= 0; shift -= 8) bytes_->push_back(static_cast<char>(length >> shift));
}

void KeyValueArchive::WriteElement(const std::string& bytes) {
  WriteLength(bytes.size());
  bytes_->append(bytes);
}

bool KeyValueArchive::WriteItem(const std::wstring& name, const std::string& payload) {
  if (!BeginWrite()) return false;
  WriteElement(NarrowName(name));
  WriteElement(payload);
  return Good();
}

bool KeyValueArchive::WriteText(const std::wstring& text) {
  if (!BeginWrite()) return false;
  WriteElement(Narrow(text));
  return Good();
}

bool KeyValueArchive::WriteExtraItems(const std::map<std::wstring, std::wstring>& items) {
  if (!IsSaving()) return false;
  for (const auto& [name, value] : items) WriteItem(name, Narrow(value));
  return Close();
}

// ---- load mode ----

void KeyValueArchive::ReadRoot() {
  load_ = std::make_shared<LoadState>();
  LoadState& state = *load_;
  std::size_t size = 0;
  std::size_t room = 0;
  // Room for at least `need` bytes, keeping those read; the room is not cleared first, the stream
  // fills it.
  auto reserve = [&](std::size_t need) {
    if (need <= room) return;
    const std::size_t grown = std::max<std::size_t>(need, std::max<std::size_t>(room * 2, 4096));
    std::unique_ptr<char[]> fresh = std::make_unique_for_overwrite<char[]>(grown);
    if (size) std::memcpy(fresh.get(), state.buffer.get(), size);
    state.buffer = std::move(fresh);
    room = grown;
  };
  // Appends up to count bytes from the stream; a length field never makes it read more than the
  // stream holds.
  auto readMore = [&](uint64_t count) {
    while (count > 0) {
      std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(count, 1u << 20));
      reserve(size + chunk);
      in_->read(state.buffer.get() + size, static_cast<std::streamsize>(chunk));
      std::size_t got = static_cast<std::size_t>(in_->gcount());
      size += got;
      count -= got;
      if (got < chunk) return false;
    }
    return true;
  };
  auto lengthAt = [&](std::size_t position) { return BigEndian32(state.buffer.get() + position); };
  // When the stream can tell its size, the node's bytes are read into one allocation.
  std::streampos here = in_->tellg();
  if (here != std::streampos(-1)) {
    in_->seekg(0, std::ios::end);
    std::streampos end = in_->tellg();
    in_->seekg(here);
    if (end != std::streampos(-1) && end > here) reserve(static_cast<std::size_t>(end - here));
    in_->clear(in_->rdstate() & ~std::ios::failbit);
  }
  const auto done = [&] { state.bytes = std::string_view(state.buffer.get(), size); };
  uint32_t length = 0;
  if (!readMore(4) || !readMore(length = lengthAt(0))) {
    done();
    if (size) MarkDamaged();  // bytes, but not even a whole name; an empty file holds nothing
    return;
  }
  std::string stored(state.buffer.get() + 4, size - 4);
  if (CutsAtZero()) CutAtZero(stored);
  // Another root, or one cut before its length: its content is not read.
  if (Widen(stored) != name_ || !readMore(4)) {
    done();
    MarkDamaged();
    return;
  }
  // A file cut short keeps what it holds; bytes after the root are not read.
  if (!readMore(lengthAt(size - 4))) {
    state.cut = true;
    MarkDamaged();
  } else if (in_->peek() != std::char_traits<char>::eof()) {
    MarkDamaged();
  }
  done();
  ReadHeader(0, static_cast<int64_t>(size));
}

bool KeyValueArchive::SeekTo(int64_t position) {
  if (IsSaving() || !load_ || position < 0 || position > static_cast<int64_t>(load_->bytes.size())) return false;
  readPosition_ = position;
  return true;
}

bool KeyValueArchive::ReadLengthAt(int64_t position, int64_t limit, uint32_t& length) const {
  if (!load_ || position < 0 || position + 4 > limit || limit > static_cast<int64_t>(load_->bytes.size())) return false;
  length = BigEndian32(load_->bytes.data() + position);
  return true;
}

bool KeyValueArchive::ElementAt(int64_t position, int64_t limit, std::string_view& bytes, int64_t& end) const {
  uint32_t length = 0;
  if (!ReadLengthAt(position, limit, length)) return false;
  end = position + 4 + static_cast<int64_t>(length);
  if (end > limit) return false;  // the length points past the end of its node
  bytes = load_->bytes.substr(static_cast<std::size_t>(position + 4), length);
  return true;
}

bool KeyValueArchive::ReadElementAt(int64_t position, int64_t limit, std::string& bytes, int64_t& end) const {
  std::string_view view;
  if (!ElementAt(position, limit, view, end)) return false;
  bytes.assign(view);
  return true;
}

void KeyValueArchive::ReadHeader(int64_t start, int64_t limit) {
  std::string_view stored;
  int64_t nameEnd = 0;
  uint32_t length = 0;
  if (!ElementAt(start, limit, stored, nameEnd)) {
    MarkDamaged();
    return;
  }
  if (CutsAtZero()) CutAtZero(stored);
  // Node names are nearly always ASCII, which reads the same in every code page.
  if (IsAscii(stored) ? !std::equal(stored.begin(), stored.end(), name_.begin(), name_.end(),
                                    [](char a, wchar_t b) { return static_cast<wchar_t>(a) == b; })
                      : Widen(stored) != name_)
    return;
  if (!ReadLengthAt(nameEnd, limit, length)) {
    MarkDamaged();
    return;
  }
  contentStart_ = nameEnd + 4;
  contentLength_ = length;
  // A node longer than what holds it was cut short: its items end where the cut is.
  contentEnd_ = std::min<int64_t>(contentStart_ + static_cast<int64_t>(length), limit);
  if (contentEnd_ < contentStart_ + static_cast<int64_t>(length)) MarkDamaged();
  readPosition_ = contentStart_;

  // Walks the items. An item whose payload runs past the end of its node is where the file was
  // cut: it is entered with what it holds (a node that was cut still opens), and nothing after it
  // can be found. The node lies within the bytes, so the lengths are read without more checks.
  if (load_) directory_.UseSpare(&load_->spare);
  const char* data = load_->bytes.data();
  int64_t position = contentStart_;
  while (position < contentEnd_) {
    if (contentEnd_ - position < 4) break;
    const uint32_t nameLength = BigEndian32(data + position);
    const int64_t payloadPos = position + 4 + static_cast<int64_t>(nameLength);
    // The name's length points past the end of its node, or the payload's length is cut.
    if (payloadPos > contentEnd_ || contentEnd_ - payloadPos < 4) break;
    const int64_t payloadEnd = payloadPos + 4 + static_cast<int64_t>(BigEndian32(data + payloadPos));
    std::string_view storedName(data + position + 4, nameLength);
    if (CutsAtZero()) CutAtZero(storedName);
    if (payloadEnd > contentEnd_) {
      AddEntry(storedName, DirectoryEntry{position, payloadPos, contentEnd_});
      break;
    }
    AddEntry(storedName, DirectoryEntry{position, payloadPos, payloadEnd});
    position = payloadEnd;
  }
  if (position != contentEnd_) MarkDamaged();
  open_ = true;
}

// ---- the directory of a node ----

namespace {

// A name's hash from its length and its first and last eight code units (all ASCII here), which
// tell the item names of a node apart at a fraction of the cost of hashing every unit. The units
// are packed as the bytes of a little-endian word, so that a name's bytes load in one go.
uint64_t MixNameHash(std::size_t n, uint64_t head, uint64_t tail) {
  uint64_t hash = (head ^ (uint64_t{n} << 56)) * 0x9E3779B97F4A7C15ull;
  hash ^= (tail + (hash >> 29)) * 0xC2B2AE3D27D4EB4Full;
  return hash ^ (hash >> 32);
}

uint64_t CodeUnitHash(std::string_view text) {
  const std::size_t n = text.size();
  uint64_t head = 0, tail = 0;
  if (n >= 8) {
    std::memcpy(&head, text.data(), 8);
    std::memcpy(&tail, text.data() + n - 8, 8);
    if constexpr (std::endian::native == std::endian::big) {
      head = __builtin_bswap64(head);
      tail = __builtin_bswap64(tail);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) head |= uint64_t{static_cast<uint8_t>(text[i])} << (8 * i);
    tail = head;
  }
  return MixNameHash(n, head, tail);
}

uint64_t CodeUnitHash(std::wstring_view text) {
  const std::size_t n = text.size();
  const std::size_t k = std::min<std::size_t>(n, 8);
  uint64_t head = 0, tail = 0;
  for (std::size_t i = 0; i < k; ++i) {
    head |= uint64_t{static_cast<uint8_t>(text[i])} << (8 * i);
    tail |= uint64_t{static_cast<uint8_t>(text[n - k + i])} << (8 * i);
  }
  return MixNameHash(n, head, tail);
}

// A name's bytes against a wide name, code unit by code unit; the bytes are ASCII.
bool SameName(std::string_view bytes, std::wstring_view wide) {
  if (bytes.size() != wide.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (static_cast<wchar_t>(bytes[i]) != wide[i]) return false;
  return true;
}

bool SameName(std::string_view a, std::string_view b) { return a == b; }

// Room of closed directories for the next node: only small ones are kept, so that a list of
// thousands of nodes gives its room back.
template <typename T>
std::vector<T> TakeSpare(std::vector<std::vector<T>>* spare) {
  if (!spare || spare->empty()) return {};
  std::vector<T> taken = std::move(spare->back());
  spare->pop_back();
  return taken;
}

template <typename T>
void GiveSpare(std::vector<std::vector<T>>* spare, std::vector<T>& room) {
  constexpr std::size_t kMaxKept = 256;
  constexpr std::size_t kMaxSpare = 4;
  if (spare && room.capacity() != 0 && room.capacity() <= kMaxKept && spare->size() < kMaxSpare) {
    room.clear();
    spare->push_back(std::move(room));
  }
  room = {};
}

}  // namespace

template <typename Char>
std::size_t KeyValueArchive::AsciiDirectory::Probe(std::basic_string_view<Char> name, uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = static_cast<std::size_t>(hash) & mask;
  while (slots_[i] != 0) {
    const Entry& entry = entries_[slots_[i] - 1];
    if (entry.hash == hash && SameName(entry.name, name)) return i;
    i = (i + 1) & mask;
  }
  return i;
}

void KeyValueArchive::AsciiDirectory::BuildTable() {
  indexed_ = true;
  std::size_t size = 64;
  while (size < entries_.size() * 2) size *= 2;
  std::vector<uint32_t> slots = TakeSpare(spare_ ? &spare_->tables : nullptr);
  slots.assign(size, 0);
  slots_ = std::move(slots);
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    Entry& entry = entries_[e];
    entry.hash = CodeUnitHash(entry.name);
    const std::size_t slot = Probe(entry.name, entry.hash);
    if (slots_[slot] != 0)
      entry.shadowed = true;
    else
      slots_[slot] = static_cast<uint32_t>(e + 1);
  }
}

void KeyValueArchive::AsciiDirectory::Add(std::string_view name, const DirectoryEntry& place) {
  if (entries_.capacity() == 0) entries_ = TakeSpare(spare_ ? &spare_->entries : nullptr);
  entries_.push_back(Entry{name, place, 0, false, false});
}

namespace {
constexpr std::size_t kMaxWalked = 64;
std::size_t HandedBit(std::wstring_view name) {
  const std::size_t n = name.size();
  if (n == 0) return 0;
  return (n * 131 + static_cast<std::size_t>(name[n - 1]) * 31 + static_cast<std::size_t>(name[n / 2]) * 7 +
          static_cast<std::size_t>(name[0])) &
         1023;
}
}  // namespace

bool KeyValueArchive::AsciiDirectory::HandedOut(std::wstring_view name, std::size_t bit) const {
  if (!(handed_[bit / 64] >> (bit % 64) & 1)) return false;
  // A long list is not walked again for every name: the table answers from here on.
  if (next_ > kMaxWalked) return true;
  for (std::size_t e = 0; e < next_; ++e)
    if (SameName(entries_[e].name, name)) return true;
  return false;
}

KeyValueArchive::AsciiDirectory::Entry* KeyValueArchive::AsciiDirectory::Find(std::wstring_view name) {
  while (next_ < entries_.size() && entries_[next_].taken) ++next_;
  if (!indexed_) {
    // Every item before the next one was handed out in order, so the next one is the first of its
    // name unless the name was handed out before.
    if (next_ < entries_.size() && SameName(entries_[next_].name, name)) {
      const std::size_t bit = HandedBit(name);
      if (!HandedOut(name, bit)) {
        handed_[bit / 64] |= uint64_t{1} << (bit % 64);
        return &entries_[next_];
      }
    }
    if (entries_.empty()) return nullptr;
    BuildTable();
  }
  const std::size_t slot = Probe(name, CodeUnitHash(name));
  if (slots_[slot] == 0) return nullptr;
  Entry* entry = &entries_[slots_[slot] - 1];
  return entry->taken ? nullptr : entry;
}

void KeyValueArchive::AsciiDirectory::Clear() {
  GiveSpare(spare_ ? &spare_->entries : nullptr, entries_);
  GiveSpare(spare_ ? &spare_->tables : nullptr, slots_);
  next_ = 0;
  indexed_ = false;
  handed_.fill(0);
  spare_ = nullptr;
}

// The first of equal names wins.
void KeyValueArchive::AddEntry(std::string_view storedName, const DirectoryEntry& entry) {
  if (IsAscii(storedName)) {
    directory_.Add(storedName, entry);
    return;
  }
  std::wstring wide = WidenName(std::string(storedName));
  if (IsAscii(wide)) {
    ownedNames_.emplace_back(wide.begin(), wide.end());
    directory_.Add(ownedNames_.back(), entry);
    return;
  }
  wideDirectory_.try_emplace(std::move(wide), entry);
}

bool KeyValueArchive::TakeEntry(const std::wstring& name, DirectoryEntry& entry) {
  if (IsAscii(name)) {
    AsciiDirectory::Entry* found = directory_.Find(name);
    if (!found) return false;
    entry = found->place;
    found->taken = true;
    return true;
  }
  auto found = wideDirectory_.find(name);
  if (found == wideDirectory_.end()) return false;
  entry = found->second;
  wideDirectory_.erase(found);
  return true;
}

bool KeyValueArchive::CutByTheEnd(int64_t payloadPos, std::string_view& bytes) const {
  if (!load_ || !load_->cut) return false;
  const auto size = static_cast<int64_t>(load_->bytes.size());
  // The node itself runs past the end, and so does the payload.
  if (contentEnd_ != size || contentStart_ + static_cast<int64_t>(contentLength_) <= size) return false;
  if (payloadPos < contentStart_ || size - payloadPos < 4) return false;
  if (payloadPos + 4 + static_cast<int64_t>(BigEndian32(load_->bytes.data() + payloadPos)) <= size) return false;
  bytes = load_->bytes.substr(static_cast<std::size_t>(payloadPos + 4));
  return true;
}

bool KeyValueArchive::TakePayload(const std::wstring& name, bool keepZeros, std::string_view& payload, bool* cut) {
  if (!open_ || IsSaving()) return false;
  int64_t end = 0;
  bool cutShort = false;
  auto read = [&](int64_t payloadPos) {
    if (ElementAt(payloadPos, contentEnd_, payload, end)) return true;
    return cut && (cutShort = CutByTheEnd(payloadPos, payload));
  };
  const bool ascii = IsAscii(name);
  if (ascii) {
    AsciiDirectory::Entry* found = directory_.Find(name);
    if (!found || !read(found->place.payloadPos)) return false;
    found->taken = true;
  } else {
    auto found = wideDirectory_.find(name);
    if (found == wideDirectory_.end() || !read(found->second.payloadPos)) return false;
    wideDirectory_.erase(found);
  }
  if (!keepZeros && CutsAtZero()) {
    // A zero ends the text before the cut: what precedes it is whole.
    if (const std::size_t zero = payload.find('\0'); zero != std::string_view::npos) {
      payload = payload.substr(0, zero);
      cutShort = false;
    }
  }
  if (cut) *cut = cutShort;
  return true;
}

std::string KeyValueArchive::ReadBytes() {
  std::string bytes;
  int64_t end = 0;
  if (IsSaving() || !load_) return bytes;
  int64_t limit = open_ ? contentEnd_ : static_cast<int64_t>(load_->bytes.size());
  if (!ReadElementAt(readPosition_, limit, bytes, end)) return std::string();
  readPosition_ = end;
  if (CutsAtZero()) CutAtZero(bytes);
  return bytes;
}

std::wstring KeyValueArchive::ReadText() { return Widen(ReadBytes()); }

void KeyValueArchive::ReadExtraItems(std::map<std::wstring, std::wstring>& items) {
  if (!open_ || IsSaving()) return;
  items.clear();
  auto take = [&](std::wstring name, const DirectoryEntry& entry) {
    std::string_view payload;
    int64_t end = 0;
    if (!ElementAt(entry.payloadPos, contentEnd_, payload, end)) return;
    if (CutsAtZero()) CutAtZero(payload);
    items[std::move(name)] = Widen(payload);
  };
  directory_.ForEachNotTaken([&](const AsciiDirectory::Entry& entry) {
    take(std::wstring(entry.name.begin(), entry.name.end()), entry.place);
  });
  for (const auto& [name, entry] : wideDirectory_) take(name, entry);
  directory_.Clear();
  wideDirectory_.clear();
  Close();
}

// ---- exchanges ----

bool KeyValueArchive::ExchangeInt(const ArchiveItem& item) {
  if (!IsInt32(item)) return false;
  if (IsSaving()) return WriteItem(item.name, decimal_text::Format(static_cast<int32_t>(Get32(item))));
  std::string_view payload;
  if (!TakePayload(item.name, false, payload)) return false;
  auto value = ParseBits32(payload);
  if (value) Set32(item, *value);
  return value.has_value();
}

bool KeyValueArchive::ExchangeUInt(const ArchiveItem& item) {
  if (!IsInt32(item)) return false;
  if (IsSaving()) return WriteItem(item.name, decimal_text::Format(Get32(item)));
  return ExchangeInt(item);  // the same parse: any 32-bit pattern
}

bool KeyValueArchive::ExchangeULong(const ArchiveItem& item) { return ExchangeUInt(item); }

bool KeyValueArchive::ExchangeBool(const ArchiveItem& item) {
  if (!IsOneByte(item)) return false;
  if (IsSaving()) return WriteItem(item.name, GetByte(item) ? "1" : "0");
  std::string_view payload;
  if (!TakePayload(item.name, false, payload)) return false;
  auto value = ParseBits32(payload);
  if (value) SetByte(item, *value != 0 ? 1 : 0);
  return value.has_value();
}

bool KeyValueArchive::ExchangeByte(const ArchiveItem& item) {
  if (!IsOneByte(item)) return false;
  if (IsSaving()) return WriteItem(item.name, decimal_text::Format(GetByte(item)));
  std::string_view payload;
  if (!TakePayload(item.name, false, payload)) return false;
  auto value = ParseBits32(AsciiOrInvalid(Widen(payload)));
  if (value) SetByte(item, static_cast<uint8_t>(*value));
  return value.has_value();
}

bool KeyValueArchive::ExchangeAnsiString(const ArchiveItem& item) {
  if (!IsKind(item, ArchiveItemKind::AnsiString)) return false;
  auto& field = *static_cast<std::string*>(item.field);
  if (IsSaving()) return WriteItem(item.name, field);
  std::string_view payload;
  if (!TakePayload(item.name, false, payload)) return false;
  const std::string_view token = FirstToken(payload);
  if (IsAscii(token)) {
    // ASCII is itself in every code page: upper-cased in place, as the round trip would.
    field.assign(token);
    for (char& c : field)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  } else {
    field = UpperAnsiCopy(AnsiToWide(std::string(token)));
  }
  return true;
}

bool KeyValueArchive::ExchangeBlock(const ArchiveItem& item) {
  if (!IsKind(item, ArchiveItemKind::Block)) return false;
  auto* block = static_cast<char*>(item.field);
  if (IsSaving()) return WriteItem(item.name, std::string(block, item.size));
  std::string_view payload;
  // A block is binary: its zero bytes belong to it whatever the code page.
  if (!TakePayload(item.name, true, payload)) return false;
  std::memset(block, 0, item.size);
  std::memcpy(block, payload.data(), std::min(item.size, payload.size()));
  return true;
}

bool KeyValueArchive::ExchangeDateTime(const ArchiveItem& item) {
  if (!IsKind(item, ArchiveItemKind::DateTime)) return false;
  auto& field = *static_cast<DateTimeInfo*>(item.field);
  if (IsSaving()) {
    std::ostringstream text;
    WriteDateTimeText(text, field);
    return WriteItem(item.name, text.str());
  }
  std::string_view payload;
  if (!TakePayload(item.name, false, payload)) return false;
  std::istringstream text{std::string(payload)};
  field = ReadDateTimeText(text);
  return true;
}

bool KeyValueArchive::SaveWideString(const ArchiveItem& item) {
  if (!IsKind(item, ArchiveItemKind::WideString) || !IsSaving()) return false;
  return WriteItem(item.name, Narrow(*static_cast<std::wstring*>(item.field)));
}

bool KeyValueArchive::LoadWideString(const ArchiveItem& item) { return LoadWide(item, true); }

bool KeyValueArchive::LoadWholeWideString(const ArchiveItem& item) { return LoadWide(item, false); }

bool KeyValueArchive::LoadWide(const ArchiveItem& item, bool keepCut) {
  if (!IsKind(item, ArchiveItemKind::WideString) || IsSaving()) return false;
  std::string_view payload;
  bool cut = false;
  if (!TakePayload(item.name, false, payload, keepCut ? &cut : nullptr)) return false;
  if (cut)
    payload = payload.substr(0, platform::codepage::WholeCharsBeforeCut(payload, static_cast<unsigned>(codePage_)));
  WidenInto(payload, *static_cast<std::wstring*>(item.field));
  return true;
}

// Names and numbers are nearly always ASCII, which every code page here keeps as it is.
std::string KeyValueArchive::Narrow(const std::wstring& text) const {
  if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= 0 && c < 0x80; }))
    return std::string(text.begin(), text.end());
  return WStringToMultiByte(text, static_cast<unsigned>(codePage_));
}

// Item names that are not text in the node's code page (a foreign or damaged file) keep their
// bytes: each byte above 0x7F stands as U+DC80..U+DCFF, which no conversion gives, so that the
// item comes back under the same name and in the same order at every save.
namespace {
constexpr wchar_t kNameByteBase = 0xDC00;
bool IsNameByte(wchar_t c) { return c >= kNameByteBase + 0x80 && c <= kNameByteBase + 0xFF; }
}  // namespace

std::wstring KeyValueArchive::WidenName(const std::string& bytes) const {
  std::wstring wide = Widen(bytes);
  if (Narrow(wide) == bytes) return wide;
  wide.clear();
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    wide.push_back(byte < 0x80 ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(kNameByteBase + byte));
  }
  return wide;
}

std::string KeyValueArchive::NarrowName(const std::wstring& name) const {
  if (std::none_of(name.begin(), name.end(), IsNameByte)) return Narrow(name);
  std::string bytes;
  for (wchar_t c : name) {
    if (IsNameByte(c))
      bytes.push_back(static_cast<char>(c - kNameByteBase));
    else
      bytes += Narrow(std::wstring(1, c));
  }
  return bytes;
}

std::wstring KeyValueArchive::Widen(std::string_view bytes) const {
  std::wstring wide;
  WidenInto(bytes, wide);
  return wide;
}

void KeyValueArchive::WidenInto(std::string_view bytes, std::wstring& wide) const {
  if (IsAscii(bytes)) {
    wide.assign(bytes.begin(), bytes.end());
    return;
  }
  if (codePage_ == static_cast<int>(CP_UTF8_PAGE) && DecodeWellFormedUtf8(bytes, wide)) return;
  wide = StringToWString(std::string(bytes), static_cast<unsigned>(codePage_));
}

namespace {

// A 4-byte big-endian length at pos, when it lies within the bytes.
bool LengthAt(std::string_view bytes, std::size_t pos, uint64_t& length) {
  if (pos > bytes.size() || bytes.size() - pos < 4) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + pos);
  length = (uint64_t{p[0]} << 24) | (uint64_t{p[1]} << 16) | (uint64_t{p[2]} << 8) | uint64_t{p[3]};
  return true;
}

}  // namespace

bool IsWholeArchive(std::string_view bytes, std::string_view rootName) {
  uint64_t nameLength = 0, contentLength = 0;
  if (!LengthAt(bytes, 0, nameLength) || nameLength > bytes.size() - 4) return false;
  std::string_view stored = bytes.substr(4, static_cast<std::size_t>(nameLength));
  // The ANSI writer may end the name with zeros.
  if (const std::size_t zero = stored.find('\0'); zero != std::string_view::npos) {
    if (stored.find_first_not_of('\0', zero) != std::string_view::npos) return false;
    stored = stored.substr(0, zero);
  }
  if (stored != rootName) return false;
  const std::size_t contentStart = 4 + static_cast<std::size_t>(nameLength) + 4;
  if (!LengthAt(bytes, contentStart - 4, contentLength)) return false;
  if (contentLength != bytes.size() - contentStart) return false;
  std::size_t position = contentStart;
  while (position < bytes.size()) {
    uint64_t itemName = 0, payload = 0;
    if (!LengthAt(bytes, position, itemName) || itemName > bytes.size() - position - 4) return false;
    const std::size_t payloadPos = position + 4 + static_cast<std::size_t>(itemName);
    if (!LengthAt(bytes, payloadPos, payload) || payload > bytes.size() - payloadPos - 4) return false;
    position = payloadPos + 4 + static_cast<std::size_t>(payload);
  }
  return position == bytes.size();
}

bool IsWholeArchiveFile(const std::filesystem::path& path, std::string_view rootName, std::uint64_t maxBytes) {
  std::string bytes;
  return platform::paths::ReadRegularFile(path, static_cast<std::size_t>(std::min<std::uint64_t>(maxBytes, SIZE_MAX)),
                                          bytes) &&
         IsWholeArchive(bytes, rootName);
}

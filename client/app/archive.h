#pragma once
// The key/value archive in which every data section is written: one root node per file, a node
// holds named items, an item holds a value (as text) or a nested node. Every length is a 4-byte
// big-endian count. Loading finds items by name, so items may be added, dropped or reordered
// between program versions, and items nobody asks for can be carried over to the next save.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/datetime.h"

enum class ArchiveItemKind : uint8_t { Int32, UInt32, Bool, Byte, AnsiString, WideString, Block, DateTime };

// One field to exchange: its item name and where the field lives. Build it with MakeArchiveItem*.
struct ArchiveItem {
  std::wstring name;
  void* field = nullptr;
  std::size_t size = 0;  // bytes of the field (for strings it only marks the kind)
  ArchiveItemKind kind = ArchiveItemKind::Int32;
};

ArchiveItem MakeArchiveItemInt(std::wstring name, int32_t& field);
ArchiveItem MakeArchiveItemInt(std::wstring name, uint32_t& field);
ArchiveItem MakeArchiveItemBool(std::wstring name, bool& field);
ArchiveItem MakeArchiveItemBool(std::wstring name, uint8_t& field);  // a one-byte number
ArchiveItem MakeArchiveItemString(std::wstring name, std::string& field);
ArchiveItem MakeArchiveItemString(std::wstring name, std::wstring& field);
ArchiveItem MakeArchiveItemDateTime(std::wstring name, DateTimeInfo& field);
ArchiveItem MakeArchiveItemBlock(std::wstring name, void* block, std::size_t size);
template <typename T, std::size_t N>
  requires(sizeof(T) == 1)
ArchiveItem MakeArchiveItemBlock(std::wstring name, T (&block)[N]) {
  return MakeArchiveItemBlock(std::move(name), static_cast<void*>(block), N);
}

// One node of an archive, in save mode over an output stream or in load mode over an input
// stream. Code page 0 is the ANSI code page, 65001 UTF-8: it converts item names, wide strings,
// one-byte numbers and extra items.
//
// Save: open the root, exchange items, open and fill child nodes, close (or write the extra
// items, which closes). A child left open is closed when its parent writes on. The root's bytes
// reach the stream when the root closes: check the result of the root's Close or
// WriteExtraItems; false means the stream failed and the file must not replace a good one.
//
// Load: the root reads its node from the stream once (never more than the stream holds) and
// every node reads its item directory when it opens; each exchange looks its name up, and an item
// that is missing, truncated or does not parse leaves the field as it was. A length that points
// past the end of its node marks the place where the file was cut (or is corrupt): that item still
// enters the directory, so a node that was cut opens and gives the items it holds before the cut,
// while a value that was cut is not read, but for a text the end of the file cut short
// (LoadWideString), which keeps what could be read; nothing after it in that node can be found.
// Reading never goes past a node.
class KeyValueArchive {
 public:
  static constexpr int kLoadMode = 0;
  static constexpr int kSaveMode = 1;

  // Writes the root's header.
  static KeyValueArchive OpenRootForSave(std::ostream& out, const std::wstring& name, int codePage);
  // Opens when the stored root name equals name (exactly); otherwise the node stays closed and
  // every exchange leaves its field unchanged.
  static KeyValueArchive OpenRootForLoad(std::istream& in, const std::wstring& name, int codePage);
  // Save: writes the child's header. Load: takes the item name out of the parent's directory;
  // a child that is missing stays closed.
  static KeyValueArchive OpenChild(KeyValueArchive& parent, const std::wstring& name, int codePage);

  KeyValueArchive(const KeyValueArchive&) = delete;
  KeyValueArchive& operator=(const KeyValueArchive&) = delete;
  ~KeyValueArchive();

  bool IsOpen() const { return open_; }
  bool IsSaving() const { return mode_ == kSaveMode; }
  int CodePage() const { return codePage_; }
  const std::wstring& Name() const { return name_; }
  // Save mode: false once anything failed (here, in a child, or on the stream).
  bool Good() const;
  // Load mode, for the root and every node opened from it: whether what was read so far was not a
  // whole archive: bytes that are not this root (when there were any), a length that points past
  // its node (a file cut short), a node whose items do not end where it does, a child whose stored
  // name is another, bytes after the root. What could be read was read; the rest would be lost if
  // the file were written again.
  bool Damaged() const;

  // Save: patches the content length; the root then writes everything to the stream and flushes
  // it. Returns Good(). Load: the node is done (the root leaves the stream after its content);
  // returns true. Closing a closed node does nothing.
  bool Close();

  // Save: writes the item; true when written. Load: reads the item when the directory has it;
  // true when the field took a value. An item of the wrong kind is refused (false).
  bool ExchangeInt(const ArchiveItem& item);
  bool ExchangeUInt(const ArchiveItem& item);
  bool ExchangeULong(const ArchiveItem& item);  // 32 bits, as in the files
  bool ExchangeBool(const ArchiveItem& item);
  bool ExchangeByte(const ArchiveItem& item);
  bool ExchangeAnsiString(const ArchiveItem& item);  // load: first token, upper-cased ANSI
  bool ExchangeBlock(const ArchiveItem& item);
  bool ExchangeDateTime(const ArchiveItem& item);
  bool SaveWideString(const ArchiveItem& item);
  // Load: a text that the end of a file cut short takes what could be read, less a character the
  // cut split (the item is then taken).
  bool LoadWideString(const ArchiveItem& item);
  // Load: the same, but a value cut short is not taken: for names, numbers and sealed values held as
  // wide strings, which a part of would misread.
  bool LoadWholeWideString(const ArchiveItem& item);

  // Save: writes each pair as an item, in map order, then closes the node; returns Close's
  // result. The map is left as it is, so a later save writes the items again.
  bool WriteExtraItems(const std::map<std::wstring, std::wstring>& items);
  // Load: replaces the map with every item nobody asked for, as text, then closes the node.
  // A node that is not open leaves the map alone. A name that is not text in the node's code page
  // (a foreign or damaged file) keeps its bytes, so a save writes it back as it was, in the same
  // order; a value that is not text does not come back byte for byte.
  void ReadExtraItems(std::map<std::wstring, std::wstring>& items);

  // Low-level elements: a length-prefixed text (narrowed or widened with the node's code page)
  // written at the end of the node, and a payload read at the node's read position, which
  // SeekTo sets (positions count from the start of the root). Reads stop at the end of the node.
  bool WriteText(const std::wstring& text);
  std::wstring ReadText();
  std::string ReadBytes();
  bool SeekTo(int64_t position);

 private:
  struct DirectoryEntry {
    int64_t itemStart;   // the item's name length field
    int64_t payloadPos;  // the payload's length field
    int64_t payloadEnd;  // first byte after the payload
  };

  KeyValueArchive(int mode, std::istream* in, std::ostream* out, KeyValueArchive* parent, const std::wstring& name,
                  int codePage);

  void ReadRoot();
  void ReadHeader(int64_t start, int64_t limit);
  void CloseOpenChild();
  bool BeginWrite();
  void WriteLength(uint64_t length);
  void WriteElement(const std::string& bytes);
  bool WriteItem(const std::wstring& name, const std::string& payload);
  // Reads are bounded by limit: a length that points past it fails the read.
  bool ReadLengthAt(int64_t position, int64_t limit, uint32_t& length) const;
  bool ReadElementAt(int64_t position, int64_t limit, std::string& bytes, int64_t& end) const;
  bool ElementAt(int64_t position, int64_t limit, std::string_view& bytes, int64_t& end) const;
  // Load mode: the payload of a wanted item, which is then taken out of the directory; false when
  // absent or unreadable (an unreadable item stays). With cut given, a payload that the end of a
  // file cut short gives the bytes before the cut, and *cut tells whether it was so.
  bool TakePayload(const std::wstring& name, bool keepZeros, std::string_view& payload, bool* cut = nullptr);
  // The bytes of a payload of this node from its start to the end of a file that was cut short,
  // when the node and the payload both run past that end; false for any other payload.
  bool CutByTheEnd(int64_t payloadPos, std::string_view& bytes) const;
  bool LoadWide(const ArchiveItem& item, bool keepCut);
  // Load mode: takes the entry of a name out of the directory.
  bool TakeEntry(const std::wstring& name, DirectoryEntry& entry);
  void AddEntry(std::string_view storedName, const DirectoryEntry& entry);
  std::string Narrow(const std::wstring& text) const;
  std::wstring Widen(std::string_view bytes) const;
  // Widen into a string whose room is reused.
  void WidenInto(std::string_view bytes, std::wstring& wide) const;
  // Item names: as Narrow and Widen, but a stored name that is not text in the code page keeps
  // its bytes through a load and a save.
  std::string NarrowName(const std::wstring& name) const;
  std::wstring WidenName(const std::string& bytes) const;
  bool CutsAtZero() const { return codePage_ == 0; }

  std::istream* in_ = nullptr;
  std::ostream* out_ = nullptr;
  int mode_ = kLoadMode;
  int codePage_ = 0;
  std::wstring name_;
  bool open_ = false;
  // The items of a node whose names are ASCII (nearly all), kept as views of their bytes in file
  // order; of equal names only the first counts. Loaders ask for the items in the order they were
  // written, so the next item not taken is handed out as long as its name was not handed out
  // before; the first request out of that order builds an open-addressing table of the names. The
  // vectors of a closed node are kept for the next one, so that a file of thousands of nodes does
  // not allocate a directory for each.
  class AsciiDirectory {
   public:
    struct Entry {
      std::string_view name;
      DirectoryEntry place;
      uint64_t hash;  // set when the table is built
      bool taken;
      bool shadowed;  // an earlier item has the name: never found nor carried over
    };
    // Room of closed directories, shared by the nodes of one root.
    struct Spare {
      std::vector<std::vector<Entry>> entries;
      std::vector<std::vector<uint32_t>> tables;
    };
    // Takes its room from the spare room and gives it back at Clear.
    void UseSpare(Spare* spare) { spare_ = spare; }
    // The next item in file order.
    void Add(std::string_view name, const DirectoryEntry& place);
    // Null when absent or taken.
    Entry* Find(std::wstring_view name);
    // Calls visit for every item not taken, the first of equal names only, in file order.
    template <typename Visit>
    void ForEachNotTaken(Visit visit) {
      if (!indexed_) {
        std::size_t e = next_;
        while (e < entries_.size() && entries_[e].taken) ++e;
        if (e == entries_.size()) return;
        BuildTable();
      }
      for (const Entry& entry : entries_)
        if (!entry.taken && !entry.shadowed) visit(entry);
    }
    void Clear();

   private:
    template <typename Char>
    std::size_t Probe(std::basic_string_view<Char> name, uint64_t hash) const;
    // Whether a name (whose bit in handed_ is given) was handed out in file order before the next
    // item.
    bool HandedOut(std::wstring_view name, std::size_t bit) const;
    void BuildTable();

    std::vector<Entry> entries_;
    std::vector<uint32_t> slots_;  // position in entries_ + 1; 0 is free
    std::size_t next_ = 0;         // entries before it are taken
    bool indexed_ = false;         // slots_ holds the table and the shadowed flags are set
    // Names handed out in file order, by a few bits of their hash: a name whose bit is clear was
    // not among them.
    std::array<uint64_t, 16> handed_{};
    Spare* spare_ = nullptr;
  };
  AsciiDirectory directory_;
  std::unordered_map<std::wstring, DirectoryEntry> wideDirectory_;
  // ASCII names that are not spelled so in the bytes (a conversion that gave ASCII).
  std::deque<std::string> ownedNames_;
  // Save mode: the root's bytes being built, shared by its children.
  std::shared_ptr<std::string> bytes_;
  // Load mode: shared by the root and its children.
  struct LoadState {
    // The root's bytes as read.
    std::unique_ptr<char[]> buffer;
    std::string_view bytes;
    bool damaged = false;
    // The file ended before the root did.
    bool cut = false;
    AsciiDirectory::Spare spare;
  };
  std::shared_ptr<LoadState> load_;
  void MarkDamaged() {
    if (load_) load_->damaged = true;
  }
  int64_t contentStart_ = 0;
  uint64_t contentLength_ = 0;
  int64_t contentEnd_ = 0;  // load: where reading of this node must stop
  int64_t readPosition_ = 0;
  bool failed_ = false;
  KeyValueArchive* parent_ = nullptr;
  KeyValueArchive* openChild_ = nullptr;
};

// Whether the bytes are one whole archive with that root name (an ASCII name; stored either way the
// code pages write it) and nothing else: the root's lengths end exactly at the end of the bytes,
// and the root's items follow one another to exactly the end of its content. A file cut short,
// with bytes appended, or of another root answers false.
bool IsWholeArchive(std::string_view bytes, std::string_view rootName);
// The same for a file; false when it cannot be read or is larger than maxBytes (not read then).
bool IsWholeArchiveFile(const std::filesystem::path& path, std::string_view rootName,
                        std::uint64_t maxBytes = UINT64_MAX);

/*
 * Checks KeyValueArchive both ways, against files written by a Python script and against bytes
 * spelled out here. The format is a tree of names and payloads, each with a four-byte length
 * before it, highest byte first; a node's payload is again such pairs. Values plays a section of
 * the program: its Exchange() walks the items once for loading and for saving, with loads starting
 * from Blank() and compared with Expected(). Loading takes an item out of its node, and what was
 * not asked for becomes an extra item, so extras are exchanged last. Other tests cut or damage the
 * bytes and check what the fields keep.
 */
#include "app/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <locale>
#include <map>
#include <optional>
#include <sstream>
#include <streambuf>
#include <vector>

#include "app/text.h"
#include "fixed_clock.h"
#include "platform/codepage/codepage.h"
#include "support/test_support.h"

using lindro::test::FixedClock;
using lindro::test::ReadFileBytes;
using lindro::test::TempDir;

namespace {

// Archive files written by an independent script from the documented layout.
std::string Fixture(const std::string& name) {
  // Both statics are set up at the first call: the script writes the files once into a folder that
  // lasts for the whole run, and later calls just read. The folder must be declared first because
  // the lambda uses it. A failed script is reported at every call, not just the first.
  static TempDir folder;
  static bool made = [] {
    auto script = lindro::test::SourceDir() / "tests" / "app" / "fixtures" / "make_archives.py";
    // The Debian interpreter when it is there: wrappers on PATH can take a second to start.
    std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    return lindro::test::RunProcess({python, script.string(), folder.path().string()}) == 0;
  }();
  EXPECT_TRUE(made) << "the fixture script failed";
  return ReadFileBytes(folder / name);
}

struct AnsiGuard {
  // Read before the constructor's body sets the new page, as member initializers run first. The
  // page is process-wide, so without the restore a test would change what code page 0 means for
  // those after it.
  unsigned old = platform::codepage::AnsiCodePage();
  explicit AnsiGuard(unsigned page) { platform::codepage::SetAnsiCodePage(page); }
  ~AnsiGuard() { platform::codepage::SetAnsiCodePage(old); }
};

struct GroupingPunct : std::numpunct<char> {
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

struct GlobalLocale {
  // Streams take the global locale when they are made, so this guard has to be declared before
  // them. The locale owns the facet and deletes it; global() returns the locale to put back.
  std::locale old = std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
  ~GlobalLocale() { std::locale::global(old); }
};

// The weekday is taken as given, not worked out. Sunday counts as 1 in the expected dates below: 9
// March 2024, a Saturday, has 7 and 31 January 2024, a Wednesday, has 4.
DateTimeInfo Make(int y, int mo, int d, int h, int mi, int s, int w) {
  DateTimeInfo v;
  v.year = static_cast<uint16_t>(y);
  v.month = static_cast<uint8_t>(mo);
  v.day = static_cast<uint8_t>(d);
  v.hour = static_cast<uint8_t>(h);
  v.minute = static_cast<uint8_t>(mi);
  v.second = static_cast<uint8_t>(s);
  v.weekday = static_cast<uint8_t>(w);
  return v;
}

// Wide texts have separate calls for saving and loading, unlike the other kinds used here; this
// puts them behind one call so that a section can keep a single walk.
void ExchangeWide(KeyValueArchive& node, const ArchiveItem& item) {
  if (node.IsSaving())
    node.SaveWideString(item);
  else
    node.LoadWideString(item);
}

// Reading the extras also closes the node, so no other item can be loaded from it afterwards.
// Loading answers true whatever was read; just saving can report a failure.
bool ExchangeExtras(KeyValueArchive& node, std::map<std::wstring, std::wstring>& extras) {
  if (node.IsSaving()) return node.WriteExtraItems(extras);
  node.ReadExtraItems(extras);
  return true;
}

// A section as the program's sections use the archive: one walk for both directions.
struct ClearEntry {
  uint8_t type = 0;
  uint32_t index = 0;
  DateTimeInfo last, next;
  bool operator==(const ClearEntry&) const = default;
};

struct Values {
  int32_t major = 0, minor = 0, intNegative = 0, intMax = 0, intMin = 0;
  uint32_t uintMax = 0, ulong = 0;
  // flagOff and wideEmpty begin as the opposite of what the file holds, because Blank() does not
  // set them: a load that skipped them would leave true and "not empty" behind.
  bool flagOn = false, flagOff = true;
  uint8_t byte = 0;
  std::string narrow;
  std::wstring wide, wideEmpty = L"not empty";
  uint8_t block[100] = {};
  DateTimeInfo when;
  ClearEntry clear[2];
  std::map<std::wstring, std::wstring> extras;
  bool operator==(const Values&) const = default;

  // When saving, the order of these calls is the order of the items in the file, so moving one
  // breaks the byte comparison with the fixture. When loading, items are found by name. The
  // results of the single calls are dropped; the one from the extras is returned, and
  // WriteErrorsFailTheSave relies on it to report an earlier write error too.
  bool Exchange(KeyValueArchive& root) {
    root.ExchangeInt(MakeArchiveItemInt(L"MajorVersion", major));
    root.ExchangeInt(MakeArchiveItemInt(L"MinorVersion", minor));
    root.ExchangeInt(MakeArchiveItemInt(L"int_negative", intNegative));
    root.ExchangeInt(MakeArchiveItemInt(L"int_max", intMax));
    root.ExchangeInt(MakeArchiveItemInt(L"int_min", intMin));
    root.ExchangeUInt(MakeArchiveItemInt(L"uint_max", uintMax));
    root.ExchangeULong(MakeArchiveItemInt(L"ulong", ulong));
    root.ExchangeBool(MakeArchiveItemBool(L"flag_on", flagOn));
    root.ExchangeBool(MakeArchiveItemBool(L"flag_off", flagOff));
    root.ExchangeByte(MakeArchiveItemBool(L"byte", byte));
    root.ExchangeAnsiString(MakeArchiveItemString(L"narrow", narrow));
    ExchangeWide(root, MakeArchiveItemString(L"wide", wide));
    ExchangeWide(root, MakeArchiveItemString(L"wide_empty", wideEmpty));
    root.ExchangeBlock(MakeArchiveItemBlock(L"block", block));
    root.ExchangeDateTime(MakeArchiveItemDateTime(L"when", when));
    {
      // The block closes the array before the root writes its extras. Each entry ends with its
      // round, so "0" is finished before "1" is opened inside the same array.
      auto array = KeyValueArchive::OpenChild(root, L"STClearArray", 0);
      for (int i = 0; i < 2; ++i) {
        auto entry = KeyValueArchive::OpenChild(array, std::to_wstring(i), 0);
        entry.ExchangeByte(MakeArchiveItemBool(L"st_cleartype", clear[i].type));
        entry.ExchangeULong(MakeArchiveItemInt(L"st_clearindex", clear[i].index));
        entry.ExchangeDateTime(MakeArchiveItemDateTime(L"st_lastclear", clear[i].last));
        entry.ExchangeDateTime(MakeArchiveItemDateTime(L"st_nextclear", clear[i].next));
      }
    }
    return ExchangeExtras(root, extras);
  }
};

// What values_utf8.bin holds.
Values Expected() {
  Values v;
  v.major = 1;
  v.minor = 0;
  v.intNegative = -1;
  v.intMax = 2147483647;
  v.intMin = -2147483647 - 1;
  v.uintMax = 4294967295u;
  v.ulong = 500;
  v.flagOn = true;
  v.flagOff = false;
  v.byte = 200;
  v.narrow = "0086";
  v.wide = L"中文提示.mp3";
  v.wideEmpty = L"";
  // 37 is odd, so i * 37 gives 100 different bytes modulo 256: 0, 37, 74 and so on, with 7 * 37 =
  // 259 becoming 3. A byte out of place shows, and the block starts with a zero.
  for (int i = 0; i < 100; ++i) v.block[i] = static_cast<uint8_t>(i * 37 % 256);
  v.when = Make(2024, 3, 9, 14, 5, 0, 7);
  for (int i = 0; i < 2; ++i)
    v.clear[i] = {static_cast<uint8_t>(i + 1), static_cast<uint32_t>(i), Make(2024, 1, 31, 23, 59, 58, 4),
                  Make(2024, 7, 31, 23, 59, 58, 4)};
  v.extras = {{L"zz_future", L"新 value"}, {L"zz_older", L"7"}};
  return v;
}

// Different from Expected in every field, so that a field left alone shows.
Values Blank() {
  Values v;
  v.major = v.minor = v.intNegative = v.intMax = v.intMin = 77;
  v.uintMax = v.ulong = 77;
  v.byte = 77;
  v.narrow = "KEEP";
  v.wide = L"keep";
  std::memset(v.block, 0xEE, sizeof v.block);
  v.when = Make(2001, 1, 1, 1, 1, 1, 1);
  for (auto& c : v.clear) c = {9, 99, Make(2001, 1, 1, 1, 1, 1, 1), Make(2001, 1, 1, 1, 1, 1, 1)};
  // Reading the extras of an open root empties the map first, so this entry remains just where the
  // root did not open.
  v.extras = {{L"old", L"extra"}};
  return v;
}

Values LoadValues(const std::string& bytes, const std::wstring& root = L"SysParam", int codePage = 65001,
                  bool* damaged = nullptr) {
  Values v = Blank();
  std::istringstream in(bytes);
  auto node = KeyValueArchive::OpenRootForLoad(in, root, codePage);
  v.Exchange(node);
  if (damaged) *damaged = node.Damaged();
  return v;
}

// Where the item of that name (its n-th occurrence) ends in the bytes: the first cut at which it
// is whole.
std::size_t ItemEnd(const std::string& bytes, const std::string& name, int occurrence = 1) {
  // Finds the name as plain text, then reads the four length bytes that follow it. For an item x
  // with payload "1" (00 00 00 01 78 00 00 00 01 31) the name is at 4, the payload's length at 5
  // with the value 1, and the end at 5 + 4 + 1 = 10. The name must occur as often as asked for.
  std::size_t at = std::string::npos;
  for (int i = 0; i < occurrence; ++i) at = bytes.find(name, at == std::string::npos ? 0 : at + 1);
  const std::size_t payload = at + name.size();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + payload);
  const std::size_t length = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
  return payload + 4 + length;
}

// Takes a copy because Exchange() needs fields it could write to. The inner block ends the root
// before the text is taken: a node's length is known only when the node closes.
std::string SaveValues(Values v, int codePage = 65001) {
  std::ostringstream out;
  {
    auto root = KeyValueArchive::OpenRootForSave(out, L"SysParam", codePage);
    EXPECT_TRUE(v.Exchange(root));
  }
  return out.str();
}

// Output that fails once `limit` bytes are written, and can seek within what it holds.
class LimitedBuffer : public std::streambuf {
 public:
  // No put area is set, so each character goes through overflow() and the limit holds to the byte:
  // with a limit of 3, writing 5 bytes stores 3 and reports 3, and the stream goes bad.
  explicit LimitedBuffer(std::size_t limit) : limit_(limit) {}
  const std::string& data() const { return data_; }

 protected:
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    if (pos_ >= limit_) return traits_type::eof();
    // pos_ does not pass the end of data_, since seekoff() refuses that, so a character is either
    // appended or replaces one already there, as when a writer goes back to an earlier position.
    if (pos_ == data_.size())
      data_.push_back(static_cast<char>(ch));
    else
      data_[pos_] = static_cast<char>(ch);
    ++pos_;
    return ch;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    // to_int_type() keeps the byte 0xFF as 255; taken straight from a signed char it would be -1
    // and look like the end-of-file value.
    while (done < n && !traits_type::eq_int_type(overflow(traits_type::to_int_type(s[done])), traits_type::eof()))
      ++done;
    return done;
  }
  pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override {
    if (!(which & std::ios::out)) return pos_type(off_type(-1));
    off_type base = dir == std::ios::beg ? 0 : dir == std::ios::cur ? off_type(pos_) : off_type(data_.size());
    off_type target = base + off;
    if (target < 0 || target > off_type(data_.size())) return pos_type(off_type(-1));
    pos_ = static_cast<std::size_t>(target);
    return pos_type(target);
  }
  pos_type seekpos(pos_type pos, std::ios::openmode which) override { return seekoff(off_type(pos), std::ios::beg, which); }

 private:
  std::string data_;
  std::size_t limit_;
  std::size_t pos_ = 0;
};

}  // namespace

TEST(KeyValueArchive, LoadsEveryKindFromAnIndependentFile) {
  EXPECT_EQ(LoadValues(Fixture("values_utf8.bin")), Expected());
}

TEST(KeyValueArchive, WritesTheSameBytesAsTheIndependentFile) {
  GlobalLocale grouping;  // a user's locale must not reach the numbers
  const std::string fixture = Fixture("values_utf8.bin");
  Values v = Expected();
  EXPECT_EQ(SaveValues(v), fixture);
  // Load then save gives the file back, extra items included, and saving again loses nothing.
  Values loaded = LoadValues(fixture);
  EXPECT_EQ(SaveValues(loaded), fixture);
  std::ostringstream twice;
  // The same object is saved twice: writing the extras must leave the map filled, or the second
  // file would lack them.
  for (int i = 0; i < 2; ++i) {
    twice.str("");
    auto root = KeyValueArchive::OpenRootForSave(twice, L"SysParam", 65001);
    ASSERT_TRUE(loaded.Exchange(root));
  }
  EXPECT_EQ(twice.str(), fixture);
  EXPECT_EQ(loaded.extras, Expected().extras);
}

TEST(KeyValueArchive, AnsiCodePageNamesTextsAndBinaryBlocks) {
  // Code page 0 stands for the process's ANSI page, here 936, so the Chinese names and texts in
  // this fixture take two bytes a character.
  AnsiGuard ansi(936);
  struct Ansi {
    int32_t major = 0;
    std::wstring name = L"keep";
    uint8_t block[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    uint8_t byte = 0;
    uint32_t classId = 0;
    std::wstring className;
    std::map<std::wstring, std::wstring> extras;
    bool Exchange(KeyValueArchive& root) {
      root.ExchangeInt(MakeArchiveItemInt(L"MajorVersion", major));
      ExchangeWide(root, MakeArchiveItemString(L"名字", name));
      root.ExchangeBlock(MakeArchiveItemBlock(L"block8", block));
      root.ExchangeByte(MakeArchiveItemBool(L"byte", byte));
      {
        auto list = KeyValueArchive::OpenChild(root, L"cardclass", 0);
        auto first = KeyValueArchive::OpenChild(list, L"0", 0);
        first.ExchangeUInt(MakeArchiveItemInt(L"classid", classId));
        ExchangeWide(first, MakeArchiveItemString(L"cc_name", className));
      }
      return ExchangeExtras(root, extras);
    }
  };
  const std::string fixture = Fixture("values_ansi.bin");
  Ansi loaded;
  {
    std::istringstream in(fixture);
    auto root = KeyValueArchive::OpenRootForLoad(in, L"CardClass", 0);
    ASSERT_TRUE(root.IsOpen());
    loaded.Exchange(root);
  }
  EXPECT_EQ(loaded.major, 1);
  EXPECT_EQ(loaded.name, L"未知号码");
  // A block is binary: its bytes come back whole even though it begins with a zero byte.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded.block), 8), std::string("\0\1\2\0\0\5\6\7", 8));
  EXPECT_EQ(loaded.byte, 7);
  EXPECT_EQ(loaded.classId, 3u);
  EXPECT_EQ(loaded.className, L"家人");
  EXPECT_EQ(loaded.extras, (std::map<std::wstring, std::wstring>{{L"旧项", L"保留"}}));

  std::ostringstream out;
  {
    auto root = KeyValueArchive::OpenRootForSave(out, L"CardClass", 0);
    ASSERT_TRUE(loaded.Exchange(root));
  }
  EXPECT_EQ(out.str(), fixture);
}

TEST(KeyValueArchive, EmptyRootIsNameAndZeroLength) {
  const std::string fixture = Fixture("empty_root.bin");
  // The name's length, the eight letters of SysParam and a content length of zero: 16 bytes.
  EXPECT_EQ(fixture.size(), 4u + 8u + 4u);
  std::ostringstream out;
  {
    auto root = KeyValueArchive::OpenRootForSave(out, L"SysParam", 65001);
    EXPECT_TRUE(root.Close());
    EXPECT_TRUE(root.Close());  // closing twice does nothing
  }
  EXPECT_EQ(out.str(), fixture);
  Values v = LoadValues(fixture);
  Values blank = Blank();
  blank.extras.clear();  // an open root with nothing unknown in it
  EXPECT_EQ(v, blank);
}

TEST(KeyValueArchive, PayloadsAreReadAsTheirKinds) {
  // 1710000000 seconds are 9 March 2024, 16:00:00 in UTC. The clock is fixed because the items
  // feb30 and apr31 are expected to come back as the present time, with the first still counting
  // as read.
  FixedClock clock(1710000000, "UTC0");
  const DateTimeInfo now = Make(2024, 3, 9, 16, 0, 0, 7);
  std::istringstream in(Fixture("quirks.bin"));
  auto root = KeyValueArchive::OpenRootForLoad(in, L"SysParam", 65001);
  ASSERT_TRUE(root.IsOpen());

  std::string two = "x", lower, blank = "KEEP", lead;
  root.ExchangeAnsiString(MakeArchiveItemString(L"narrow_two", two));
  root.ExchangeAnsiString(MakeArchiveItemString(L"narrow_lower", lower));
  root.ExchangeAnsiString(MakeArchiveItemString(L"narrow_blank", blank));
  root.ExchangeAnsiString(MakeArchiveItemString(L"narrow_lead", lead));
  EXPECT_EQ(two, "0755");
  EXPECT_EQ(lower, "ABC");
  EXPECT_EQ(blank, "");
  EXPECT_EQ(lead, "12P34");

  DateTimeInfo feb30, apr31;
  EXPECT_TRUE(root.ExchangeDateTime(MakeArchiveItemDateTime(L"feb30", feb30)));
  root.ExchangeDateTime(MakeArchiveItemDateTime(L"apr31", apr31));
  EXPECT_EQ(feb30, now);
  EXPECT_EQ(apr31, now);

  int32_t dup = 0;
  root.ExchangeInt(MakeArchiveItemInt(L"dup", dup));
  EXPECT_EQ(dup, 1);  // the first of two items with one name

  // A number that does not parse keeps the field, and loading goes on.
  int32_t bad = 77, empty = 77, overflow = 77, spaces = 0, plus = 0;
  EXPECT_FALSE(root.ExchangeInt(MakeArchiveItemInt(L"int_bad", bad)));
  EXPECT_FALSE(root.ExchangeInt(MakeArchiveItemInt(L"int_empty", empty)));
  EXPECT_FALSE(root.ExchangeInt(MakeArchiveItemInt(L"int_overflow", overflow)));
  EXPECT_TRUE(root.ExchangeInt(MakeArchiveItemInt(L"int_spaces", spaces)));
  EXPECT_TRUE(root.ExchangeInt(MakeArchiveItemInt(L"int_plus", plus)));
  EXPECT_EQ(bad, 77);
  EXPECT_EQ(empty, 77);
  EXPECT_EQ(overflow, 77);
  EXPECT_EQ(spaces, 42);
  EXPECT_EQ(plus, 5);

  bool boolBad = true, boolTwo = false;
  EXPECT_FALSE(root.ExchangeBool(MakeArchiveItemBool(L"bool_bad", boolBad)));
  root.ExchangeBool(MakeArchiveItemBool(L"bool_two", boolTwo));
  EXPECT_TRUE(boolBad);
  EXPECT_TRUE(boolTwo);

  uint8_t wrap = 0, negative = 0;
  uint32_t uintNegative = 0;
  root.ExchangeByte(MakeArchiveItemBool(L"byte_wrap", wrap));
  root.ExchangeByte(MakeArchiveItemBool(L"byte_neg", negative));
  root.ExchangeUInt(MakeArchiveItemInt(L"uint_neg", uintNegative));
  EXPECT_EQ(wrap, 44);  // the low 8 bits of 300
  // 255 and 4294967295 are -1 cut to 8 and to 32 bits: unsigned fields wrap around and do not
  // refuse a negative number.
  EXPECT_EQ(negative, 255);
  EXPECT_EQ(uintNegative, 4294967295u);

  // Children are found by name in any order; a missing one leaves its fields alone.
  std::wstring after;
  root.LoadWideString(MakeArchiveItemString(L"after", after));
  EXPECT_EQ(after, L"still read");
  int32_t a = 0, b = 0, gone = 5;
  {
    auto missing = KeyValueArchive::OpenChild(root, L"nokids", 65001);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(missing.ExchangeInt(MakeArchiveItemInt(L"a", gone)));
    auto kids = KeyValueArchive::OpenChild(root, L"kids", 65001);
    ASSERT_TRUE(kids.IsOpen());
    kids.ExchangeInt(MakeArchiveItemInt(L"b", b));
    kids.ExchangeInt(MakeArchiveItemInt(L"a", a));
    EXPECT_FALSE(KeyValueArchive::OpenChild(root, L"kids", 65001).IsOpen());  // taken once
  }
  EXPECT_EQ(gone, 5);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);

  // Every item was consumed, the unparsable ones included: nothing is carried over twice.
  std::map<std::wstring, std::wstring> extras{{L"old", L"x"}};
  root.ReadExtraItems(extras);
  EXPECT_TRUE(extras.empty());
  EXPECT_FALSE(root.IsOpen());
}

TEST(KeyValueArchive, AnsiTextsEndAtTheirFirstZeroByte) {
  // With code page 0 the zero byte ends the text, leaving abc and 12. With UTF-8 it is a character
  // like the others: the text has 7 characters, and the number item does not parse.
  for (int codePage : {0, 65001}) {
    std::istringstream in(Fixture("zeros.bin"));
    auto root = KeyValueArchive::OpenRootForLoad(in, L"Z", codePage);
    std::wstring text;
    int32_t number = 0;
    root.LoadWideString(MakeArchiveItemString(L"text", text));
    bool parsed = root.ExchangeInt(MakeArchiveItemInt(L"number", number));
    if (codePage == 0) {
      EXPECT_EQ(text, L"abc");
      EXPECT_TRUE(parsed);
      EXPECT_EQ(number, 12);
    } else {
      EXPECT_EQ(text, std::wstring(L"abc\0def", 7));
      EXPECT_FALSE(parsed);
    }
  }
}

TEST(KeyValueArchive, AnotherRootNameLoadsNothing) {
  Values v = LoadValues(Fixture("wrong_root.bin"));
  EXPECT_EQ(v, Blank());
  Values upper = LoadValues(Fixture("values_utf8.bin"), L"SYSPARAM");  // names compare exactly
  EXPECT_EQ(upper, Blank());
  std::istringstream in(Fixture("values_utf8.bin"));
  EXPECT_FALSE(KeyValueArchive::OpenRootForLoad(in, L"Settings", 65001).IsOpen());
}

TEST(KeyValueArchive, TruncatedFileKeepsWhatCameBeforeTheCut) {
  const std::string fixture = Fixture("values_utf8.bin");
  const Values expected = Expected(), blank = Blank();
  const std::size_t blockEnd = fixture.find("when") - 4;  // the "when" item starts here
  // The clear array is a node: cut inside it, it still gives every item whole before the cut.
  const std::size_t clearTypeEnd[2] = {ItemEnd(fixture, "st_cleartype", 1), ItemEnd(fixture, "st_cleartype", 2)};
  const std::size_t clearEnd[2] = {ItemEnd(fixture, "st_nextclear", 1), ItemEnd(fixture, "st_nextclear", 2)};
  // A text the cut falls in keeps the characters wholly before the cut (three bytes each but the
  // ASCII ones).
  const std::size_t wideEnd = ItemEnd(fixture, "wide");
  // The text takes 16 bytes: four Chinese characters of three bytes and ".mp3" of four. wideStart
  // is the first cut at which the text's length is whole and the text itself still empty.
  const std::size_t wideStart = wideEnd - platform::codepage::ToNarrow(expected.wide, 65001).size();
  // Adds characters while they end at or before the cut. Seven bytes into the text, the first two
  // characters end at 3 and 6 and the third would end at 9, so two are kept.
  auto wideBefore = [&](std::size_t size) {
    std::wstring kept;
    for (std::size_t at = wideStart; kept.size() < expected.wide.size();) {
      const wchar_t c = expected.wide[kept.size()];
      at += c < 0x80 ? 1 : 3;
      if (at > size) break;
      kept += c;
    }
    return kept;
  };
  for (std::size_t size = 0; size <= fixture.size(); ++size) {
    bool damaged = false;
    Values v = LoadValues(fixture.substr(0, size), L"SysParam", 65001, &damaged);
    SCOPED_TRACE("cut at " + std::to_string(size));
    // A file of no bytes counts as nothing there, not as damaged; at full size nothing is cut.
    // Each length in between must be reported.
    EXPECT_EQ(damaged, size > 0 && size < fixture.size());
    // Each field is either what the file says or what it was; nothing in between.
    EXPECT_TRUE(v.major == expected.major || v.major == blank.major);
    EXPECT_TRUE(v.narrow == expected.narrow || v.narrow == blank.narrow);
    // At wideStart itself the expected text is empty, not the preset one: the item was found,
    // though none of its characters was.
    if (size >= wideStart && size < wideEnd)
      EXPECT_EQ(v.wide, wideBefore(size));
    else
      EXPECT_EQ(v.wide, size < wideStart ? blank.wide : expected.wide);
    EXPECT_TRUE(!std::memcmp(v.block, expected.block, 100) || !std::memcmp(v.block, blank.block, 100));
    EXPECT_TRUE(v.when == expected.when || v.when == blank.when);
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(v.clear[i].type == expected.clear[i].type || v.clear[i].type == blank.clear[i].type);
      EXPECT_TRUE(v.clear[i].index == expected.clear[i].index || v.clear[i].index == blank.clear[i].index);
      EXPECT_TRUE(v.clear[i].last == expected.clear[i].last || v.clear[i].last == blank.clear[i].last);
      EXPECT_TRUE(v.clear[i].next == expected.clear[i].next || v.clear[i].next == blank.clear[i].next);
      if (size >= clearTypeEnd[i]) {
        EXPECT_EQ(v.clear[i].type, expected.clear[i].type) << "entry " << i;
      }
      if (size >= clearEnd[i]) {
        EXPECT_EQ(v.clear[i], expected.clear[i]) << "entry " << i;
      }
    }
    if (size >= blockEnd) {
      EXPECT_EQ(v.major, 1);
      EXPECT_EQ(0, std::memcmp(v.block, expected.block, 100));
    }
    // The item "when" starts with 12 bytes: its name's length, the name and the payload's length.
    // Below 20 the payload has at most 7 bytes, which is too short for the date, so the field
    // stays as it was.
    if (size < blockEnd + 20) {
      EXPECT_EQ(v.when, blank.when);
    }
    // Allowed names are the preset entry, left when the root did not open, and the two in the
    // file. An item cut short, or one that a field asked for, must not turn up here.
    for (const auto& [name, value] : v.extras)
      EXPECT_TRUE(name == L"old" || expected.extras.count(name)) << "a cut item came back";
  }
}

// A text that the end of the file cut short takes what could be read, less a character the cut
// split, and is taken: it does not come back among the extra items. Read whole only, it is not taken.
TEST(KeyValueArchive, ATextCutByTheEndOfTheFileKeepsWhatCouldBeRead) {
  AnsiGuard gbk(936);
  // taken is the answer of the load call and text the field after it. An empty text differs from
  // "keep": with cut_at_payload.bin the item is taken though no character came, while with
  // cut_in_length.bin it is not taken and the field keeps its preset.
  const struct {
    const char* file;
    int codePage;
    bool inChild;
    bool wholeOnly;
    bool taken;
    std::wstring text;
  } cases[] = {
      {"cut_utf8.bin", 65001, false, false, true, L"问候"},
      {"cut_ansi.bin", 0, false, false, true, L"问候"},
      {"cut_ansi_zero.bin", 0, false, false, true, L"ab"},
      {"cut_at_payload.bin", 65001, false, false, true, L""},
      {"cut_in_child.bin", 65001, true, false, true, L"问候"},
      {"cut_utf8.bin", 65001, false, true, false, L"keep"},
      // Not even the text's length is there.
      {"cut_in_length.bin", 65001, false, false, false, L"keep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.wholeOnly ? " whole only" : ""));
    std::istringstream in(Fixture(c.file));
    auto root = KeyValueArchive::OpenRootForLoad(in, L"R", c.codePage);
    ASSERT_TRUE(root.IsOpen());
    EXPECT_TRUE(root.Damaged());
    int32_t a = 0;
    EXPECT_TRUE(root.ExchangeInt(MakeArchiveItemInt(L"a", a)));
    EXPECT_EQ(a, 1);
    auto check = [&c](KeyValueArchive& node) {
      ASSERT_TRUE(node.IsOpen());
      std::wstring text = L"keep";
      const ArchiveItem item = MakeArchiveItemString(L"t", text);
      EXPECT_EQ(c.wholeOnly ? node.LoadWholeWideString(item) : node.LoadWideString(item), c.taken);
      EXPECT_EQ(text, c.text);
      // Read after the text: neither a text that was taken nor one refused as incomplete may be
      // left over, since saving it would turn the cut text into a whole one.
      std::map<std::wstring, std::wstring> extras;
      node.ReadExtraItems(extras);
      EXPECT_EQ(extras.count(L"t"), 0u) << "a text that was cut came back whole";
    };
    if (c.inChild) {
      auto child = KeyValueArchive::OpenChild(root, L"c", c.codePage);
      check(child);
    } else {
      check(root);
    }
  }
  // A length past the end of its node in a file that is whole is no cut: the text is not read.
  std::istringstream in(Fixture("corrupt_payload.bin"));
  auto root = KeyValueArchive::OpenRootForLoad(in, L"R", 65001);
  auto child = KeyValueArchive::OpenChild(root, L"c", 65001);
  std::wstring text = L"keep";
  EXPECT_FALSE(child.LoadWideString(MakeArchiveItemString(L"y", text)));
  EXPECT_EQ(text, L"keep");
}

TEST(KeyValueArchive, LengthsPastTheEndOfTheirNodeAreSkipped) {
  {
    std::istringstream in(Fixture("corrupt_payload.bin"));
    auto root = KeyValueArchive::OpenRootForLoad(in, L"R", 65001);
    int32_t first = 0, last = 0, x = 0, y = -7, z = -7;
    root.ExchangeInt(MakeArchiveItemInt(L"first", first));
    {
      auto child = KeyValueArchive::OpenChild(root, L"c", 65001);
      ASSERT_TRUE(child.IsOpen());
      child.ExchangeInt(MakeArchiveItemInt(L"x", x));
      EXPECT_FALSE(child.ExchangeInt(MakeArchiveItemInt(L"y", y)));
      EXPECT_FALSE(child.ExchangeInt(MakeArchiveItemInt(L"z", z)));
      std::map<std::wstring, std::wstring> extras;
      child.ReadExtraItems(extras);
      EXPECT_TRUE(extras.empty());
    }
    root.ExchangeInt(MakeArchiveItemInt(L"last", last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, -7);
    EXPECT_EQ(z, -7);
    EXPECT_EQ(last, 2);  // the parent goes on after the child
  }
  // A child whose length runs past what holds it is where the file was cut: it still opens and
  // gives what it holds; nothing after it can be found.
  struct Case {
    const char* file;
    int a;
    bool childFound;
    int b;
  } cases[] = {
      {"child_past_parent.bin", 1, true, -7},  // the child claims more than its parent holds
      {"root_past_end.bin", 1, true, 2},       // cut inside the payload of "c"
      {"huge_name.bin", 1, false, -7},         // a name of almost 4 GiB
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::istringstream in(Fixture(c.file));
    auto root = KeyValueArchive::OpenRootForLoad(in, L"R", 65001);
    ASSERT_TRUE(root.IsOpen());
    EXPECT_TRUE(root.Damaged());
    int32_t a = -7, b = -7;
    root.ExchangeInt(MakeArchiveItemInt(L"a", a));
    root.ExchangeInt(MakeArchiveItemInt(L"b", b));
    EXPECT_EQ(KeyValueArchive::OpenChild(root, L"c", 65001).IsOpen(), c.childFound);
    std::wstring text = L"keep";
    // The same name asked for as a text: where the child opened, its item is already taken, and in
    // huge_name.bin there is none to find.
    EXPECT_FALSE(root.LoadWideString(MakeArchiveItemString(L"c", text)));
    EXPECT_EQ(text, L"keep");
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
  }
}

TEST(KeyValueArchive, DamagedTellsWhetherTheBytesWereReadWhole) {
  const std::string whole = Fixture("values_utf8.bin");
  // Of the cut cases, three bytes do not even hold the first length, and six hold it and two of
  // the name's eight letters.
  struct Case {
    const char* what;
    std::string bytes;
    bool damaged;
  } cases[] = {
      {"whole", whole, false},
      {"nothing at all", "", false},
      {"three bytes", whole.substr(0, 3), true},
      {"cut in the root's name", whole.substr(0, 6), true},
      {"bytes after the root", whole + "x", true},
      {"another root", Fixture("wrong_root.bin"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool damaged = !c.damaged;
    LoadValues(c.bytes, L"SysParam", 65001, &damaged);
    EXPECT_EQ(damaged, c.damaged);
  }
  // A child's damage shows once the child is opened.
  std::istringstream in(Fixture("corrupt_payload.bin"));
  auto root = KeyValueArchive::OpenRootForLoad(in, L"R", 65001);
  EXPECT_FALSE(root.Damaged());
  { auto child = KeyValueArchive::OpenChild(root, L"c", 65001); }
  EXPECT_TRUE(root.Damaged());
}

TEST(KeyValueArchive, ExtraItemsWhoseNamesAreNotTextKeepTheirBytesAndOrder) {
  AnsiGuard western(1252);
  const std::string file = Fixture("foreign_names.bin");
  for (int codePage : {0, 65001}) {
    SCOPED_TRACE(codePage);
    auto resave = [codePage](const std::string& bytes) {
      std::map<std::wstring, std::wstring> extras;
      std::istringstream in(bytes);
      auto root = KeyValueArchive::OpenRootForLoad(in, L"R", codePage);
      root.ReadExtraItems(extras);
      EXPECT_EQ(extras.size(), 4u);
      std::ostringstream out;
      auto saving = KeyValueArchive::OpenRootForSave(out, L"R", codePage);
      EXPECT_TRUE(saving.WriteExtraItems(extras));
      return out.str();
    };
    const std::string first = resave(file);
    EXPECT_EQ(resave(first), first) << "saved twice without an edit: the same file";
    // 0x81 and 0x90 cannot begin a UTF-8 character and code page 1252 assigns them none, so
    // neither reading gives a proper text for these names. Three zeros and the size make up the
    // name's four-byte length: 00 00 00 02 before the first.
    for (const std::string name : {"\x81x", "\x90y", "b"})
      EXPECT_NE(first.find(std::string("\0\0\0", 3) + static_cast<char>(name.size()) + name), std::string::npos)
          << "the name's bytes as read";
  }
}

TEST(KeyValueArchive, WriteErrorsFailTheSave) {
  const std::string fixture = Fixture("values_utf8.bin");
  // Tries a full device at each byte of the file. Wherever the room ends, the save must say so;
  // just the limit equal to the file's size succeeds.
  for (std::size_t limit = 0; limit <= fixture.size(); ++limit) {
    LimitedBuffer buffer(limit);
    std::ostream out(&buffer);
    bool ok;
    {
      Values v = Expected();
      auto root = KeyValueArchive::OpenRootForSave(out, L"SysParam", 65001);
      ok = v.Exchange(root);
      EXPECT_EQ(root.Good(), ok);
    }
    if (limit < fixture.size()) {
      EXPECT_FALSE(ok) << "room for " << limit << " bytes";
    } else {
      EXPECT_TRUE(ok);
      EXPECT_EQ(buffer.data(), fixture);
    }
  }
  // A full disk: the buffered bytes fail when they reach the device.
  std::ofstream full("/dev/full", std::ios::binary);
  if (full.is_open()) {
    auto root = KeyValueArchive::OpenRootForSave(full, L"SysParam", 65001);
    std::wstring text = L"some text";
    // Writes to this Linux device fail for lack of space. A short text can still wait in the
    // stream's buffer, so the result here is not checked; Close() must push the bytes out and
    // notice.
    root.SaveWideString(MakeArchiveItemString(L"x", text));
    EXPECT_FALSE(root.Close());
    EXPECT_FALSE(root.Good());
  }
}

TEST(KeyValueArchive, ChildLeftOpenIsClosedWhenItsParentWritesOn) {
  auto write = [](bool closeChild) {
    std::ostringstream out;
    auto root = KeyValueArchive::OpenRootForSave(out, L"R", 65001);
    int32_t one = 1, two = 2;
    auto child = KeyValueArchive::OpenChild(root, L"c", 65001);
    child.ExchangeInt(MakeArchiveItemInt(L"x", one));
    if (closeChild) child.Close();
    // With closeChild false the child object is still open when the root writes y. The root has to
    // finish the child first, and the child must then refuse the late item, or its bytes would
    // land among the root's.
    root.ExchangeInt(MakeArchiveItemInt(L"y", two));
    EXPECT_FALSE(child.ExchangeInt(MakeArchiveItemInt(L"late", two)));  // its node is finished
    EXPECT_TRUE(root.Close());
    return out.str();
  };
  // In the expected bytes below the child holds 4 + 1 + 4 + 1 = 10 bytes and takes 19 with its
  // name and lengths, y takes 10, so the root holds 29 (0x1d) and the file 38. The payload digits
  // are separate literals because "\11" would be read as one octal character.
  const std::string closed = write(true);
  EXPECT_EQ(write(false), closed);
  // R: [len 1]"R" [len] { [1]"c" [len 10] { [1]"x" [1]"1" } [1]"y" [1]"2" }
  EXPECT_EQ(closed, std::string("\0\0\0\1R\0\0\0\x1d"
                                "\0\0\0\1c\0\0\0\x0a\0\0\0\1x\0\0\0\1" "1"
                                "\0\0\0\1y\0\0\0\1" "2",
                                38));
}

TEST(KeyValueArchive, ItemsOfAnotherKindAreRefused) {
  std::ostringstream out;
  auto root = KeyValueArchive::OpenRootForSave(out, L"R", 65001);
  int32_t number = 5;
  std::string narrow = "1";
  // The item's kind is checked before a byte is written: an int for a bool, a narrow text for a
  // wide one, a text for a date.
  EXPECT_FALSE(root.ExchangeBool(MakeArchiveItemInt(L"n", number)));
  EXPECT_FALSE(root.SaveWideString(MakeArchiveItemString(L"s", narrow)));
  EXPECT_FALSE(root.ExchangeDateTime(MakeArchiveItemString(L"s", narrow)));
  EXPECT_TRUE(root.Close());
  EXPECT_EQ(out.str().size(), 4u + 1u + 4u);  // nothing but the header

  // An unsupported code page writes nothing and reports the failure.
  std::ostringstream other;
  auto bad = KeyValueArchive::OpenRootForSave(other, L"R", 12345);
  EXPECT_FALSE(bad.ExchangeInt(MakeArchiveItemInt(L"n", number)));
  EXPECT_FALSE(bad.Close());
  EXPECT_TRUE(other.str().empty());
}

TEST(KeyValueArchive, ManyItemsFoundInAnyOrderEachOnce) {
  // A node of thousands of items, asked for backwards, then what is left.
  std::ostringstream out;
  {
    auto root = KeyValueArchive::OpenRootForSave(out, L"R", 65001);
    for (int32_t i = 0; i < 3000; ++i) {
      int32_t value = i * 7;
      root.ExchangeInt(MakeArchiveItemInt(L"item" + std::to_wstring(i), value));
    }
    std::wstring chinese = L"值";
    root.SaveWideString(MakeArchiveItemString(L"名字", chinese));
    ASSERT_TRUE(root.Close());
  }
  std::istringstream in(out.str());
  auto root = KeyValueArchive::OpenRootForLoad(in, L"R", 65001);
  // Stops at 10, which leaves item0 to item9 for the extras: 10 entries, with item3 holding 3 * 7
  // = 21.
  for (int32_t i = 2999; i >= 10; --i) {
    int32_t value = -1;
    ASSERT_TRUE(root.ExchangeInt(MakeArchiveItemInt(L"item" + std::to_wstring(i), value))) << i;
    EXPECT_EQ(value, i * 7);
    EXPECT_FALSE(root.ExchangeInt(MakeArchiveItemInt(L"item" + std::to_wstring(i), value)));  // taken
  }
  std::wstring chinese;
  EXPECT_TRUE(root.LoadWideString(MakeArchiveItemString(L"名字", chinese)));
  EXPECT_EQ(chinese, L"值");
  std::map<std::wstring, std::wstring> rest;
  root.ReadExtraItems(rest);
  EXPECT_EQ(rest.size(), 10u);
  EXPECT_EQ(rest[L"item3"], L"21");
}

TEST(KeyValueArchive, RepeatedNamesGiveTheFirstItemOnceInAnyOrderOfAsking) {
  // Loaders ask in file order, where the next item is handed out without a table; a name asked
  // again, or an item whose name came before, must answer as the table does.
  struct Case {
    const wchar_t* node;
    std::vector<std::wstring> asked;
    std::vector<std::optional<int32_t>> answers;
    std::map<std::wstring, std::wstring> extras;
  };
  std::vector<std::wstring> longAsked;
  std::vector<std::optional<int32_t>> longAnswers;
  for (int32_t i = 0; i < 100; ++i) {
    longAsked.push_back(L"item" + std::to_wstring(i));
    longAnswers.push_back(i);
  }
  longAsked.push_back(L"item5");
  longAnswers.push_back(std::nullopt);
  // In "next" a and b give 1 and 3 whichever is asked first, and in the cases with repeats the
  // extras stay empty: a later item of a name already given is dropped, not handed on.
  const std::vector<Case> cases = {
      {L"twice", {L"a", L"a"}, {1, std::nullopt}, {}},
      {L"between", {L"a", L"b", L"a"}, {1, 2, std::nullopt}, {}},
      {L"next", {L"a", L"b"}, {1, 3}, {}},
      {L"next", {L"b", L"a", L"a"}, {3, 1, std::nullopt}, {}},
      {L"left", {L"a", L"b"}, {1, 2}, {{L"c", L"4"}}},
      {L"left", {L"a"}, {1}, {{L"b", L"2"}, {L"c", L"4"}}},
      {L"long", longAsked, longAnswers, {{L"tail", L"t"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    std::istringstream in(Fixture("repeated_names.bin"));
    auto root = KeyValueArchive::OpenRootForLoad(in, L"R", 65001);
    auto child = KeyValueArchive::OpenChild(root, c.node, 65001);
    ASSERT_TRUE(child.IsOpen());
    for (std::size_t i = 0; i < c.asked.size(); ++i) {
      int32_t value = -1;
      const bool found = child.ExchangeInt(MakeArchiveItemInt(c.asked[i], value));
      EXPECT_EQ(found ? std::optional<int32_t>(value) : std::nullopt, c.answers[i]) << i;
    }
    std::map<std::wstring, std::wstring> extras;
    child.ReadExtraItems(extras);
    EXPECT_EQ(extras, c.extras);
    EXPECT_FALSE(root.Damaged());
  }
}

// Among the payloads, the last needs its length, 7, because it holds a zero byte. "A" is a
// separate literal because it is a hex digit and would be read as part of "\xBF".
TEST(KeyValueArchive, Utf8TextsReadAsTheGeneralConversionReadsThem) {
  // Well-formed, malformed, overlong, surrogate, beyond U+10FFFF, byte-order mark, noncharacters.
  const std::vector<std::string> payloads = {
      "\xE4\xB8\xAD\xE6\x96\x87", "a\xC3\xA9z", "\xF0\x9F\x98\x80", "\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBB\xBF" "A",
      "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "\x80\x81", "x\xFFy", "\xC2",
      std::string("\xE4\xB8\xAD\0\xE6\x96\x87", 7)};
  // Builds one length and its bytes: "R" gives 00 00 00 01 52. Two in a row, name and payload,
  // make an item, so the test does not depend on the archive's own writing.
  auto element = [](const std::string& bytes) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(bytes.size() >> shift));
    return out + bytes;
  };
  std::string content;
  for (size_t i = 0; i < payloads.size(); ++i) content += element("p" + std::to_string(i)) + element(payloads[i]);
  std::string file = element("R");
  for (int shift = 24; shift >= 0; shift -= 8) file.push_back(static_cast<char>(content.size() >> shift));
  file += content;

  std::istringstream in(file);
  auto root = KeyValueArchive::OpenRootForLoad(in, L"R", 65001);
  for (size_t i = 0; i < payloads.size(); ++i) {
    std::wstring text;
    ASSERT_TRUE(root.LoadWideString(MakeArchiveItemString(L"p" + std::to_wstring(i), text)));
    // Compares with the general conversion, not with fixed texts: whatever malformed bytes turn
    // into, both ways must agree.
    EXPECT_EQ(text, StringToWString(payloads[i], 65001)) << i;
  }
}

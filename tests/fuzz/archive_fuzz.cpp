// The key/value archive from any bytes, as an old or damaged data file would give them: loading
// never reads past the bytes, and what was loaded, saved and loaded again is what was loaded
// (in UTF-8; in the ANSI code page the second save equals the first).
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "app/archive.h"
#include "fuzz/fuzz_support.h"

namespace {

struct Fields {
  int32_t number = 0;
  uint32_t unsignedNumber = 0;
  bool flag = false;
  uint8_t byte = 0;
  std::string ansi;
  std::wstring wide;
  uint8_t block[16] = {};
  // A valid date: what is read is validated, so a default that is not would never read back.
  DateTimeInfo when{2024, 2, 29, 23, 59, 58, 5};
  int32_t childNumber = 0;
  std::wstring childWide;
  std::map<std::wstring, std::wstring> extra;
  std::map<std::wstring, std::wstring> childExtra;

  bool operator==(const Fields& other) const {
    return number == other.number && unsignedNumber == other.unsignedNumber && flag == other.flag &&
           byte == other.byte && ansi == other.ansi && wide == other.wide &&
           std::memcmp(block, other.block, sizeof block) == 0 && std::memcmp(&when, &other.when, sizeof when) == 0 &&
           childNumber == other.childNumber && childWide == other.childWide && extra == other.extra &&
           childExtra == other.childExtra;
  }
};

void Exchange(KeyValueArchive& root, Fields& f, int codePage) {
  const bool saving = root.IsSaving();
  root.ExchangeInt(MakeArchiveItemInt(L"Number", f.number));
  root.ExchangeUInt(MakeArchiveItemInt(L"Unsigned", f.unsignedNumber));
  root.ExchangeBool(MakeArchiveItemBool(L"Flag", f.flag));
  root.ExchangeByte(MakeArchiveItemBool(L"Byte", f.byte));
  root.ExchangeAnsiString(MakeArchiveItemString(L"Ansi", f.ansi));
  if (saving)
    root.SaveWideString(MakeArchiveItemString(L"Wide", f.wide));
  else
    root.LoadWideString(MakeArchiveItemString(L"Wide", f.wide));
  root.ExchangeBlock(MakeArchiveItemBlock(L"Block", f.block));
  root.ExchangeDateTime(MakeArchiveItemDateTime(L"When", f.when));
  {
    KeyValueArchive child = KeyValueArchive::OpenChild(root, L"Child", codePage);
    child.ExchangeInt(MakeArchiveItemInt(L"Number", f.childNumber));
    if (saving) {
      child.SaveWideString(MakeArchiveItemString(L"Wide", f.childWide));
      child.WriteExtraItems(f.childExtra);
    } else {
      child.LoadWideString(MakeArchiveItemString(L"Wide", f.childWide));
      child.ReadExtraItems(f.childExtra);
    }
  }
  if (saving)
    root.WriteExtraItems(f.extra);
  else
    root.ReadExtraItems(f.extra);
}

Fields Load(const std::string& bytes, int codePage, bool* damaged = nullptr) {
  std::istringstream in(bytes);
  Fields fields;
  KeyValueArchive root = KeyValueArchive::OpenRootForLoad(in, L"Fuzz", codePage);
  Exchange(root, fields, codePage);
  if (damaged) *damaged = root.Damaged();
  root.Close();
  return fields;
}

std::string Save(Fields fields, int codePage) {
  std::ostringstream out;
  KeyValueArchive root = KeyValueArchive::OpenRootForSave(out, L"Fuzz", codePage);
  Exchange(root, fields, codePage);
  FUZZ_CHECK(root.Close());
  return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (int codePage : {65001, 0}) {
    const Fields loaded = Load(bytes, codePage);
    const std::string saved = Save(loaded, codePage);
    bool damaged = true;
    const Fields again = Load(saved, codePage, &damaged);
    FUZZ_CHECK(!damaged);  // what the program writes reads whole
    // In the ANSI code page a value's undefined bytes read as U+FFFD and are written as "?";
    // a name keeps its bytes, so nothing moves and the second save equals the first.
    if (codePage == 65001) FUZZ_CHECK(again == loaded);
    FUZZ_CHECK(Save(again, codePage) == saved);
  }
  return 0;
}

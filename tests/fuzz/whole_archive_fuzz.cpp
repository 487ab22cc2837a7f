// The check a restore runs on an archive file before it replaces a data file: any bytes are
// judged without reading past them; a whole archive is no longer whole with a byte cut off or
// added; and every archive the writer makes from the input's items is judged whole.
#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "app/archive.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (IsWholeArchive(bytes, "Fuzz")) {
    FUZZ_CHECK(!IsWholeArchive(bytes.substr(0, bytes.size() - 1), "Fuzz"));
    FUZZ_CHECK(!IsWholeArchive(bytes + '\0', "Fuzz"));
    FUZZ_CHECK(!IsWholeArchive(bytes, "Other"));
  }

  // Items made of the input: a name and a text each, some inside a child node.
  fuzz::Input input(data, size);
  std::map<std::wstring, std::wstring> items, childItems;
  while (!input.Empty()) {
    const std::string_view name = input.Piece(16);
    const std::string_view value = input.Piece();
    std::wstring wideName(name.begin(), name.end()), wideValue(value.begin(), value.end());
    if (wideName.empty()) wideName = L"n";
    (input.Byte() & 1 ? childItems : items)[wideName] = wideValue;
  }
  for (int codePage : {65001, 0}) {
    std::ostringstream out;
    KeyValueArchive root = KeyValueArchive::OpenRootForSave(out, L"Fuzz", codePage);
    {
      KeyValueArchive child = KeyValueArchive::OpenChild(root, L"Child", codePage);
      child.WriteExtraItems(childItems);
    }
    root.WriteExtraItems(items);
    const std::string saved = out.str();
    FUZZ_CHECK(IsWholeArchive(saved, "Fuzz"));
    FUZZ_CHECK(!IsWholeArchive(saved.substr(0, saved.size() - 1), "Fuzz"));
  }
  return 0;
}

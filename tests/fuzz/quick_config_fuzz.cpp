// The utility library's configuration files from any bytes: reading never fails on content but a
// header without its "]", no line longer than 1023 bytes is taken, an item that is written reads
// back, and the file written then reads back as everything held in memory. A file that was not
// read whole (a longer line ended the reading) is never written over.
#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "duvoz/config.h"
#include "fuzz/fuzz_support.h"

namespace {

std::map<std::string, duvoz::Config::Items> Everything(const duvoz::Config& config) {
  std::map<std::string, duvoz::Config::Items> out;
  std::vector<std::string> names;
  FUZZ_CHECK(config.getSectionList(names) == 0 || names.empty());
  for (const std::string& name : names) FUZZ_CHECK(config.getSection(name, out[name]) == 0);
  return out;
}

// Whether a line of the file (its carriage return before the line feed not counted) is longer than
// the reader takes.
bool HasLongLine(const std::string& text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    size_t length = end - start;
    if (!last && length > 0 && text[end - 1] == '\r') --length;
    if (length > 1023) return true;
    if (last) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::string section(input.Piece(16)), key(input.Piece(16)), value(input.Piece(32));
  const std::string path = (fuzz::Scratch() / "quick.conf").string();
  const std::string text(input.Rest());
  lindro::test::WriteFileBytes(path, text);

  duvoz::Config config(path);
  if (config.Init() != 0) return 0;
  const auto held = Everything(config);
  for (const auto& [name, items] : held) {
    FUZZ_CHECK(name.size() <= 1021);
    for (const auto& [itemKey, itemValue] : items) {
      FUZZ_CHECK(itemKey.size() + itemValue.size() < 1023);
      std::string read;
      FUZZ_CHECK(config.ReadItem(name, itemKey, "", read) == 0 && read == itemValue);
    }
  }

  errno = 0;
  if (config.WriteItem(section, key, value) != 0) {
    if (errno == EOVERFLOW) {
      // Not read whole: the change is held, the file left as it was.
      FUZZ_CHECK(HasLongLine(text));
      std::string read;
      FUZZ_CHECK(config.ReadItem(section, key, "", read) == 0 && read == value);
      FUZZ_CHECK(lindro::test::ReadFileBytes(path) == text);
      return 0;
    }
    FUZZ_CHECK(errno == EINVAL || errno == EFBIG);
    FUZZ_CHECK(Everything(config) == held);
    return 0;
  }
  FUZZ_CHECK(!HasLongLine(text));
  std::string read;
  FUZZ_CHECK(config.ReadItem(section, key, "", read) == 0 && read == value);
  duvoz::Config again(path);
  FUZZ_CHECK(again.Init() == 0);
  FUZZ_CHECK(again.ReadItem(section, key, "", read) == 0 && read == value);
  FUZZ_CHECK(Everything(again) == Everything(config));
  return 0;
}

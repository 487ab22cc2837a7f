// The utility library's configuration files from any bytes: reading never fails on content but a
// header without its "]", an item that is written reads back, and the file written then reads
// back as everything held in memory.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::string section(input.Piece(16)), key(input.Piece(16)), value(input.Piece(32));
  const std::string path = (fuzz::Scratch() / "quick.conf").string();
  lindro::test::WriteFileBytes(path, std::string(input.Rest()));

  duvoz::Config config(path);
  if (config.Init() != 0) return 0;
  const auto held = Everything(config);
  for (const auto& [name, items] : held)
    for (const auto& [itemKey, itemValue] : items) {
      std::string read;
      FUZZ_CHECK(config.ReadItem(name, itemKey, "", read) == 0 && read == itemValue);
    }

  if (config.WriteItem(section, key, value) != 0) {
    FUZZ_CHECK(Everything(config) == held);
    return 0;
  }
  std::string read;
  FUZZ_CHECK(config.ReadItem(section, key, "", read) == 0 && read == value);
  duvoz::Config again(path);
  FUZZ_CHECK(again.Init() == 0);
  FUZZ_CHECK(again.ReadItem(section, key, "", read) == 0 && read == value);
  FUZZ_CHECK(Everything(again) == Everything(config));
  return 0;
}

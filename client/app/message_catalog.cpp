#include "app/message_catalog.h"
#include "platform/paths/file_io.h"

#include <cstdint>

namespace {

constexpr uint32_t kMagic = 0x950412de;
constexpr uint32_t kSwappedMagic = 0xde120495;

class Reader {
 public:
  Reader(std::string_view bytes, bool swapped) : bytes_(bytes), swapped_(swapped) {}

  bool Word(size_t at, uint32_t& value) const {
    if (at > bytes_.size() || bytes_.size() - at < 4) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + at);
    value = swapped_ ? (uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3])
                     : (uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    return true;
  }

  // The text of a table's row: its length and offset, the bytes and their terminating zero.
  bool Text(size_t table, uint32_t row, std::string_view& text) const {
    uint32_t length = 0, offset = 0;
    if (!Word(table + size_t{row} * 8, length) || !Word(table + size_t{row} * 8 + 4, offset)) return false;
    if (offset > bytes_.size() || bytes_.size() - offset <= length || bytes_[offset + length] != '\0') return false;
    text = bytes_.substr(offset, length);
    return true;
  }

 private:
  std::string_view bytes_;
  bool swapped_;
};

}  // namespace

std::optional<MessageCatalog> MessageCatalog::Parse(std::string_view bytes) {
  uint32_t magic = 0;
  if (!Reader(bytes, false).Word(0, magic) || (magic != kMagic && magic != kSwappedMagic)) return std::nullopt;
  const Reader reader(bytes, magic == kSwappedMagic);
  uint32_t count = 0, originals = 0, translations = 0;
  if (!reader.Word(8, count) || !reader.Word(12, originals) || !reader.Word(16, translations)) return std::nullopt;
  // Two tables of eight bytes a row inside the file: a count past them is no catalog.
  if (count > bytes.size() / 16) return std::nullopt;
  MessageCatalog catalog;
  for (uint32_t row = 0; row < count; ++row) {
    std::string_view original, translation;
    if (!reader.Text(originals, row, original) || !reader.Text(translations, row, translation)) return std::nullopt;
    // A plural entry holds its forms one after another, each ended by a zero; the first is the key
    // and the singular. The empty id is the header.
    original = original.substr(0, original.find('\0'));
    translation = translation.substr(0, translation.find('\0'));
    if (!original.empty()) catalog.entries_.emplace(std::string(original), std::string(translation));
  }
  return catalog;
}

std::optional<MessageCatalog> MessageCatalog::Read(const std::filesystem::path& file) {
  std::string bytes;
  if (!platform::paths::ReadRegularFile(file, SIZE_MAX, bytes)) return std::nullopt;
  return Parse(bytes);
}

const std::string* MessageCatalog::Find(std::string_view key) const {
  const auto found = entries_.find(key);
  return found == entries_.end() ? nullptr : &found->second;
}

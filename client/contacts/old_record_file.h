#pragma once
// Files of older releases: a little-endian u32 count and u32 next id, then fixed records. Only the
// records present are read, whatever the count says. damaged, when given, tells whether the file
// is other than its head says (cut short, a record in part, or bytes after the last record); an
// empty file is not damaged.
#include <cstdint>
#include <cstring>
#include <functional>
#include <istream>

template <typename Header, typename Record>
bool ReadOldRecordFile(std::istream& in, Header& header, const std::function<void(const Record&)>& onRecord,
                       bool* damaged = nullptr) {
  if (damaged) *damaged = false;
  unsigned char head[8];
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (in.gcount() != static_cast<std::streamsize>(sizeof head)) {
    if (damaged) *damaged = in.gcount() > 0;
    return false;
  }
  auto u32 = [](const unsigned char* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  };
  header.count = u32(head);
  header.nextId = u32(head + 4);
  bool whole = true;
  for (uint32_t i = 0; i < header.count; ++i) {
    Record record;
    std::memset(&record, 0, sizeof record);
    in.read(reinterpret_cast<char*>(&record), sizeof record);
    if (in.gcount() != static_cast<std::streamsize>(sizeof record)) {
      whole = false;
      break;
    }
    onRecord(record);
  }
  if (damaged) *damaged = !whole || in.peek() != std::char_traits<char>::eof();
  return true;
}

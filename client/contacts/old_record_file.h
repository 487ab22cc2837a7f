#pragma once
// Files of older releases: a little-endian u32 count and u32 next id, then fixed records. Only the
// records present are read, whatever the count says.
#include <cstdint>
#include <cstring>
#include <functional>
#include <istream>

template <typename Header, typename Record>
bool ReadOldRecordFile(std::istream& in, Header& header, const std::function<void(const Record&)>& onRecord) {
  unsigned char head[8];
  in.read(reinterpret_cast<char*>(head), sizeof head);
  if (in.gcount() != static_cast<std::streamsize>(sizeof head)) return false;
  auto u32 = [](const unsigned char* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  };
  header.count = u32(head);
  header.nextId = u32(head + 4);
  for (uint32_t i = 0; i < header.count; ++i) {
    Record record;
    std::memset(&record, 0, sizeof record);
    in.read(reinterpret_cast<char*>(&record), sizeof record);
    if (in.gcount() != static_cast<std::streamsize>(sizeof record)) break;
    onRecord(record);
  }
  return true;
}

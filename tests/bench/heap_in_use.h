#pragma once
// What the heap holds for the program, counted by the allocator: bytes in use by small allocations
// and mapped for large ones.
#include <malloc.h>

#include <cstddef>

namespace lindro::test {

inline std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace lindro::test

// The call log's list of records in blocks: records keep their addresses as the list grows past
// its blocks, and it walks, indexes and empties as a sequence does.
#include "media/records/record_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct Record {
  uint32_t id = 0;
  char text[6] = {};
};

TEST(RecordBlocks, RecordsStayPutAndWalkInOrderAcrossBlocks) {
  RecordBlocks<Record, 3> list;
  EXPECT_TRUE(list.empty());
  std::vector<const Record*> addresses;
  for (uint32_t i = 1; i <= 10; ++i) {
    list.push_back(Record{i, {'n', static_cast<char>('0' + i % 10)}});
    addresses.push_back(&list.back());
  }
  ASSERT_EQ(list.size(), 10u);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(&list[i], addresses[i]) << i;  // never moved by a later push
    EXPECT_EQ(list[i].id, i + 1);
  }
  EXPECT_EQ(list.front().id, 1u);
  EXPECT_EQ(list.back().id, 10u);

  std::vector<uint32_t> forward, backward;
  for (const Record& record : list) forward.push_back(record.id);
  for (auto it = list.rbegin(); it != list.rend(); ++it) backward.push_back(it->id);
  EXPECT_EQ(forward, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(backward, (std::vector<uint32_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));

  // Random access as the loader numbers a tail of the list.
  auto tail = list.begin() + 4;
  EXPECT_EQ(list.end() - tail, 6);
  EXPECT_EQ(std::count_if(tail, list.end(), [](const Record& r) { return r.id % 2 == 0; }), 3);
  for (auto it = tail; it != list.end(); ++it) it->id += 100;
  EXPECT_EQ(list[3].id, 4u);
  EXPECT_EQ(list[4].id, 105u);
  EXPECT_EQ(tail[5].id, 110u);

  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.begin(), list.end());
  list.push_back(Record{7, {}});
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(list.front().id, 7u);
}

}  // namespace

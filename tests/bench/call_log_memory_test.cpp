// The call log of a generated data folder held in memory: its 60-byte entries take, counted by the
// allocator, at most 62.5 bytes each (their blocks' headers and the list of blocks included), so that
// 100,000 calls cost the program their own bytes and no more.
#include <gtest/gtest.h>

#include <string>

#include "app/data_store.h"
#include "app/signals.h"
#include "media/records/call_register_manager.h"
#include "support/test_support.h"
#include "tests/bench/heap_in_use.h"

namespace {

using lindro::test::HeapInUse;
using lindro::test::IsolatedFolders;

// A whole number of the list's blocks.
constexpr std::size_t kEntries = 40960;
constexpr double kMostBytesPerEntry = 62.5;

TEST(CallLogMemory, TheGeneratedFoldersEntriesTakeAtMost62AndAHalfBytesEach) {
  IsolatedFolders folders;
  std::string output;
  ASSERT_EQ(
      lindro::test::RunProcess({MAKE_DATA_FOLDER, "--cards", "0", "--entries", std::to_string(kEntries)}, &output), 0)
      << output;
  CallRegisterEvents events;
  DataStore store;
  CallRegisterManager log(events, store);
  log.RegisterWithStore();

  const std::size_t before = HeapInUse();
  ASSERT_TRUE(log.Load());
  const std::size_t after = HeapInUse();
  ASSERT_EQ(log.Entries().size(), kEntries);
  const double perEntry = static_cast<double>(after - before) / kEntries;
  RecordProperty("bytes_per_entry", std::to_string(perEntry));
  EXPECT_LE(perEntry, kMostBytesPerEntry);
}

}  // namespace

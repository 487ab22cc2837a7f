#pragma once
// A data folder of a user with years of data, written through the program's own stores into the
// data folder of now (LINDRO_DATA_DIR): cards in categories, a long call log, recordings (a few
// with real sound), SMS and a batch-dial task. The same sizes and seed give the same data.
#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

struct DataFolderSizes {
  std::size_t cards = 10000;
  std::size_t categories = 50;
  std::size_t callLogEntries = 100000;
  std::size_t recordings = 2000;
  std::size_t recordingsWithSound = 200;
  std::size_t sms = 5000;
  std::size_t batchTargets = 200;
  uint32_t seed = 1;
  // Settings for bench/soak.sh: the answering machine on, recordings kept from 1 s.
  bool soakSettings = false;
  // A folder as an older release left it: SMS parties as bare numbers, as the gateway and the
  // composer gave them (the first start gives them the cards' names), and none of the stamps by
  // which a start spares work done before. Otherwise parties are written as the program writes
  // them ("name(number);"), so that the first start has nothing to rewrite.
  bool olderRelease = false;
};

// What was written, for the caller to compare with what loads back.
struct DataFolderCounts {
  std::size_t cards = 0;
  std::size_t categories = 0;
  std::size_t callLogEntries = 0;
  std::size_t recordings = 0;
  std::size_t recordingsWithSound = 0;
  std::size_t sms = 0;
  std::size_t batchTargets = 0;
};

// Fills the program's stores (which must be empty: a fresh process over an empty folder) and
// saves them. Throws std::runtime_error when a store cannot be written.
DataFolderCounts MakeDataFolder(const DataFolderSizes& sizes);

}  // namespace bench

// make_data_folder: writes the data folder of a user with years of data into the folder that
// LINDRO_DATA_DIR names (which must be empty or missing), through the program's own stores.
//
//   LINDRO_DATA_DIR=/tmp/full build/bench/make_data_folder [--cards N] [--entries M] [--seed S]
//                                                          [--soak-settings] [--older-release]
//
// Defaults: 10,000 cards in 50 categories, 100,000 call-log entries over two years, 2,000
// recordings (200 with real sound), 5,000 SMS and a batch-dial task of 200 numbers, seed 1.
// --soak-settings adds the settings bench/soak.sh runs with (answering machine on). --older-release
// writes the folder an older release left (SMS parties as bare numbers, no stamps): its first start
// is the first start after an upgrade.
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "bench/data_folder.h"

namespace {

int Usage() {
  std::cerr << "usage: LINDRO_DATA_DIR=<empty folder> make_data_folder [--cards N] [--entries M] [--seed S] "
               "[--soak-settings] [--older-release]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bench::DataFolderSizes sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--soak-settings") {
      sizes.soakSettings = true;
      continue;
    }
    if (option == "--older-release") {
      sizes.olderRelease = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    char* end = nullptr;
    const unsigned long value = std::strtoul(argv[++i], &end, 10);
    if (!end || *end != '\0') return Usage();
    if (option == "--cards")
      sizes.cards = value;
    else if (option == "--entries")
      sizes.callLogEntries = value;
    else if (option == "--seed")
      sizes.seed = static_cast<uint32_t>(value);
    else
      return Usage();
  }
  const char* folder = std::getenv("LINDRO_DATA_DIR");
  if (!folder || !*folder) {
    std::cerr << "make_data_folder: LINDRO_DATA_DIR must name the folder to fill\n";
    return Usage();
  }
  std::error_code error;
  if (std::filesystem::exists(folder) && !std::filesystem::is_empty(folder, error)) {
    std::cerr << "make_data_folder: " << folder << " is not empty\n";
    return 2;
  }
#ifdef LINDRO_DIST_DIR_DEFAULT
  if (!std::getenv("LINDRO_APP_DIR")) setenv("LINDRO_APP_DIR", LINDRO_DIST_DIR_DEFAULT, 1);
#endif
  try {
    const bench::DataFolderCounts counts = bench::MakeDataFolder(sizes);
    std::cout << "cards " << counts.cards << "\ncategories " << counts.categories << "\ncall-log entries "
              << counts.callLogEntries << "\nrecordings " << counts.recordings << "\nrecordings with sound "
              << counts.recordingsWithSound << "\nsms " << counts.sms << "\nbatch-dial targets " << counts.batchTargets
              << "\n";
  } catch (const std::exception& e) {
    std::cerr << "make_data_folder: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

// make_sms_folder: writes a data folder for measuring the SMS intake into the folder that
// LINDRO_DATA_DIR names (which must be empty or missing): an SMS store of N incoming messages
// written straight into its files, and the settings of an account that signs in by itself.
//
//   LINDRO_DATA_DIR=/tmp/sms build/bench/make_sms_folder [--stored N] [--account NUMBER PASSWORD]
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#include "bench/sms_folder.h"
#include "platform/codepage/codepage.h"

namespace {

int Usage() {
  std::cerr << "usage: LINDRO_DATA_DIR=<empty folder> make_sms_folder [--stored N] [--account NUMBER PASSWORD]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  namespace cp = platform::codepage;
  bench::SmsFolderOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--stored" && i + 1 < argc) {
      char* end = nullptr;
      options.stored = std::strtoul(argv[++i], &end, 10);
      if (!end || *end != '\0') return Usage();
    } else if (option == "--account" && i + 2 < argc) {
      options.account = cp::ToWide(argv[++i], cp::kUtf8);
      options.password = cp::ToWide(argv[++i], cp::kUtf8);
    } else {
      return Usage();
    }
  }
  const char* folder = std::getenv("LINDRO_DATA_DIR");
  if (!folder || !*folder) {
    std::cerr << "make_sms_folder: LINDRO_DATA_DIR must name the folder to fill\n";
    return Usage();
  }
  std::error_code error;
  if (std::filesystem::exists(folder) && !std::filesystem::is_empty(folder, error)) {
    std::cerr << "make_sms_folder: " << folder << " is not empty\n";
    return 2;
  }
#ifdef LINDRO_DIST_DIR_DEFAULT
  if (!std::getenv("LINDRO_APP_DIR")) setenv("LINDRO_APP_DIR", LINDRO_DIST_DIR_DEFAULT, 1);
#endif
  try {
    bench::MakeSmsFolder(options);
    std::cout << "stored " << options.stored << "\n";
  } catch (const std::exception& e) {
    std::cerr << "make_sms_folder: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

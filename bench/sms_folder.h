#pragma once
// A data folder for measuring the SMS intake: an SMS store of any size written straight into its
// files (the index and one body file a message, as the program stores received messages), and the
// settings of an account that signs in by itself, so that the program opens the SMS gateway at its
// start.
#include <cstddef>
#include <filesystem>
#include <string>

namespace bench {

struct SmsFolderOptions {
  // Incoming messages already stored, every other one read.
  std::size_t stored = 0;
  // The account the program signs in with by itself; none when empty.
  std::wstring account;
  std::wstring password;
};

// Fills the data folder of now (LINDRO_DATA_DIR), which must hold no SMS store yet. The store's
// files are written without a flush each: hundreds of thousands of them take seconds, not the
// minutes the store's own safe writes would. Throws std::runtime_error when a file cannot be
// written.
void MakeSmsFolder(const SmsFolderOptions& options);

// The body file's text of the n-th stored message (from 0), as a gateway delivery gives it.
std::wstring StoredSmsText(std::size_t n);

}  // namespace bench

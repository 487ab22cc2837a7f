#pragma once
// What the harnesses share: taking an input apart, a check that says what failed, and folders of
// the process's own (the LINDRO_* variables point there, so no harness touches the user's data).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/test_support.h"

namespace fuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  std::abort();
}

#define FUZZ_CHECK(condition)                                       \
  do {                                                              \
    if (!(condition)) ::fuzz::Fail(#condition, __FILE__, __LINE__); \
  } while (0)

// Takes an input apart from its front; past the end every piece is empty or 0.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  bool Empty() const { return rest_.empty(); }
  size_t Size() const { return rest_.size(); }
  uint8_t Byte() {
    if (rest_.empty()) return 0;
    const auto value = static_cast<uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
  }
  uint16_t U16() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  // A piece whose length (at most max) is the next byte.
  std::string_view Piece(size_t max = 255) { return Take(std::min<size_t>(Byte(), max)); }
  std::string_view Take(size_t count) {
    const std::string_view piece = rest_.substr(0, std::min(count, rest_.size()));
    rest_.remove_prefix(piece.size());
    return piece;
  }
  // Up to the separator (dropped), or everything left.
  std::string_view Until(char separator) {
    const size_t at = rest_.find(separator);
    const std::string_view piece = rest_.substr(0, at);
    rest_.remove_prefix(at == std::string_view::npos ? rest_.size() : at + 1);
    return piece;
  }
  std::string_view Rest() { return Take(rest_.size()); }

 private:
  std::string_view rest_;
};

// A temporary folder with the program's data, runtime and documents folders for the whole run,
// made on first use and removed at exit.
inline const lindro::test::IsolatedFolders& Folders() {
  static const lindro::test::IsolatedFolders folders;
  return folders;
}

}  // namespace fuzz

namespace fuzz {

// A folder of its own for files a harness writes, inside Folders().
inline const std::filesystem::path& Scratch() {
  static const std::filesystem::path scratch = [] {
    std::filesystem::path path = Folders().data().parent_path() / "scratch";
    std::filesystem::create_directories(path);
    return path;
  }();
  return scratch;
}

}  // namespace fuzz

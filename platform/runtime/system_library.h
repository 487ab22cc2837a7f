#pragma once
// A system library that only part of the program's work needs, opened when that work first asks
// for it instead of being linked: a linked library costs its pages, its own dependencies and their
// start-up in every run, used or not. Once opened it stays for the life of the process, so that
// entry points taken from it stay valid.
#include <string>

namespace platform::runtime {

class SystemLibrary {
 public:
  // Opens the library by its soname, found as the dynamic linker finds linked libraries, or by
  // its path.
  explicit SystemLibrary(const char* file);

  bool IsOpen() const { return handle_ != nullptr; }
  // Why the library could not be opened, or the first entry point that was missing.
  const std::string& Error() const { return error_; }

  // Sets function to the entry point of that name; false when there is none.
  template <typename Function>
  bool Bind(const char* name, Function& function) {
    function = reinterpret_cast<Function>(Symbol(name));
    return function != nullptr;
  }

 private:
  void* Symbol(const char* name);

  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace platform::runtime

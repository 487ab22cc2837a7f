/*
 * Opens a shared library with its symbols resolved at once, so an incomplete one fails here and
 * not at a later call, and looks up entry points in it.
 */
#include "platform/runtime/system_library.h"

#include <dlfcn.h>

namespace platform::runtime {

SystemLibrary::SystemLibrary(const char* file) : handle_(::dlopen(file, RTLD_NOW | RTLD_LOCAL)) {
  if (!handle_) {
    const char* error = ::dlerror();
    error_ = error ? error : file;
  }
}

void* SystemLibrary::Symbol(const char* name) {
  if (!handle_) return nullptr;
  void* symbol = ::dlsym(handle_, name);
  // Keeps the first missing name; later ones do not replace it.
  if (!symbol && error_.empty()) error_ = std::string("missing ") + name;
  return symbol;
}

}  // namespace platform::runtime

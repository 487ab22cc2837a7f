/*
 * Binds the SMS-gateway library at run time: it loads the file, looks up four functions by name
 * and hands them out as typed pointers, all or nothing.
 */
#include "sms/gateway_library.h"

#include <dlfcn.h>

#include "platform/paths/paths.h"

std::filesystem::path GatewayLibraryPath() { return platform::paths::AppDirectory() / "libSmgpDll.so"; }

std::optional<GatewayEntryPoints> LoadGatewayLibrary(const std::filesystem::path& file) {
  void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::nullopt;
  GatewayEntryPoints entries;
  entries.open = reinterpret_cast<decltype(entries.open)>(::dlsym(library, "SmgpOpen"));
  entries.submit = reinterpret_cast<decltype(entries.submit)>(::dlsym(library, "SmgpSubmit"));
  entries.receive = reinterpret_cast<decltype(entries.receive)>(::dlsym(library, "SmgpReceive"));
  entries.close = reinterpret_cast<decltype(entries.close)>(::dlsym(library, "SmgpClose"));
  // One missing name makes the whole load fail; the library is closed first, since the caller gets
  // no handle to close it with.
  if (!entries.open || !entries.submit || !entries.receive || !entries.close) {
    ::dlclose(library);
    return std::nullopt;
  }
  return entries;
}

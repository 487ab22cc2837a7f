/*
 * Turns a path into a Unix socket address, refusing what would not fit whole.
 */
#include "platform/runtime/unix_address.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace platform::runtime {

bool MakeUnixAddress(const std::filesystem::path& path, sockaddr_un& address, socklen_t& length) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The NUL needs a byte too: where sun_path has 108 bytes, as on Linux, 107 is the longest path.
  // On refusal `length` is left unset.
  if (text.empty() || text.size() >= sizeof address.sun_path || text.find('\0') != std::string::npos) return false;
  std::memcpy(address.sun_path, text.data(), text.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
  return true;
}

}  // namespace platform::runtime

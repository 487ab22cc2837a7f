#pragma once
// The address of a Unix socket file, for every socket of the program.
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>

namespace platform::runtime {

// Fills the address and its length (terminating NUL included). False when the path is empty or
// too long for a socket address: it is never cut.
bool MakeUnixAddress(const std::filesystem::path& path, sockaddr_un& address, socklen_t& length);

}  // namespace platform::runtime

#pragma once
#include <cstddef>
#include <sys/types.h>

namespace duvoz::detail {

// write() that reports a closed peer as EPIPE instead of raising SIGPIPE, which would end the
// host process. Sockets use MSG_NOSIGNAL; other descriptors hold SIGPIPE back for the call.
ssize_t WriteNoSignal(int fd, const void* data, std::size_t size);

}  // namespace duvoz::detail

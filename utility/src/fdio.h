#pragma once
#include <cstddef>
#include <sys/types.h>

namespace duvoz::detail {

// write() that reports a closed peer as EPIPE instead of raising SIGPIPE, which would end the
// host process. Sockets use MSG_NOSIGNAL; other descriptors hold SIGPIPE back for the call.
ssize_t WriteNoSignal(int fd, const void* data, std::size_t size);

// Whether fd turns readable (writable) within ms, as select would report it: a hang-up or an
// error counts as ready. 0 ms polls, a negative ms waits without limit. A wait interrupted by a
// signal goes on for the time left. poll() serves descriptors of any number.
bool WaitReady(int fd, bool forWrite, int ms);

}  // namespace duvoz::detail

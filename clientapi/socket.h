#pragma once
// The UDP socket to the server, as the session engine uses it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace netmoor {

class Socket {
 public:
  enum class Wait { Readable, Timeout, Interrupted };

  virtual ~Socket() = default;
  // Opens a socket for the server at host:port; false (logged) on failure.
  virtual bool open(const std::string& host, uint16_t port) = 0;
  virtual void close() = 0;
  // One datagram from the server into the buffer: its length, or nothing for an error or a
  // datagram from anyone else. A buffer below 16 bytes receives nothing and gives 0.
  virtual std::optional<std::size_t> receive(uint8_t* buffer, std::size_t size) = 0;
  // One datagram to the server; failures are not reported (the request is resent).
  virtual void send(const uint8_t* bytes, std::size_t count) = 0;
  // This machine's IPv4 address and the socket's local port, packed so that the 32-bit and 16-bit
  // big-endian writes put them on the wire byte-reversed, as the server expects.
  virtual uint32_t localAddress() = 0;
  virtual uint16_t localPort() = 0;

  // Waits until a datagram can be received, the time is up, or interrupt() was called (also
  // when no socket is open, so a closed socket still waits its time and wakes on interrupt).
  virtual Wait wait(int timeoutMs) = 0;
  // Wakes the current or the next wait.
  virtual void interrupt() = 0;
  virtual bool isOpen() const = 0;
};

}  // namespace netmoor

#pragma once
// The library's one UDP socket to the server (IPv4).
#include <memory>
#include <mutex>
#include <netinet/in.h>

#include "clientapi/logger.h"
#include "clientapi/socket.h"

namespace netmoor {

class USBSocket final : public Socket {
 public:
  explicit USBSocket(Logger& logger);
  ~USBSocket() override;
  USBSocket(const USBSocket&) = delete;
  USBSocket& operator=(const USBSocket&) = delete;

  bool open(const std::string& host, uint16_t port) override;
  void close() override;
  std::optional<std::size_t> receive(uint8_t* buffer, std::size_t size) override;
  void send(const uint8_t* bytes, std::size_t count) override;
  uint32_t localAddress() override;
  uint16_t localPort() override;
  Wait wait(int timeoutMs) override;
  void interrupt() override;
  bool isOpen() const override;

 private:
  // A descriptor stays open while a waiting thread still uses it, even after close().
  struct Descriptor {
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor();
    int fd;
  };
  std::shared_ptr<Descriptor> current() const;

  Logger& log_;
  mutable std::mutex mutex_;
  std::shared_ptr<Descriptor> socket_;
  std::string cachedHost_;
  bool haveAddress_ = false;
  in_addr serverAddress_{};
  uint16_t serverPort_ = 0;  // host order
  uint16_t localPort_ = 0;   // host order
  int wakeFd_ = -1;
};

// Resolves a dotted IPv4 text directly and anything else by a host-name look-up (first address).
bool ResolveIPv4(const std::string& host, in_addr* out);

}  // namespace netmoor

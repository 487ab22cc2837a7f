#pragma once
// Local command datagrams between processes of one user, in place of UDP on the loopback address:
// one Unix datagram socket per endpoint in the runtime folder, carrying the same bytes. The
// receiver accepts only datagrams whose sender (as the kernel reports it) runs as this user.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/runtime/unique_fd.h"

namespace platform::localsock {

// The endpoints keep the numbers of the ports they replace.
inline constexpr std::uint16_t kCommandPort = 6588;  // the running program's command listener
inline constexpr std::uint16_t kUpdaterPort = 7598;  // the updater's progress notices

// The socket file of an endpoint: "port-<number>" in the runtime folder for one that replaces a
// port, the name itself for one that replaces no port. Throw what RuntimeDirectory() throws.
std::filesystem::path EndpointPath(std::uint16_t port);
std::filesystem::path EndpointPath(std::string_view name);

// Sends one datagram to the endpoint without ever waiting. False (and `error` set) when nobody
// receives there, the receiver's queue is full, or the runtime folder is unusable.
bool SendDatagram(std::uint16_t port, std::string_view bytes, std::error_code* error = nullptr);
bool SendDatagram(std::string_view name, std::string_view bytes, std::error_code* error = nullptr);

class DatagramReceiver {
 public:
  // Binds the endpoint. A socket file nobody receives on (left by a process that died) is
  // replaced; one a live receiver holds makes this throw std::system_error (address in use).
  // Datagrams longer than `maxLength` are cut.
  explicit DatagramReceiver(std::uint16_t port, std::size_t maxLength = 65536);
  explicit DatagramReceiver(std::string_view name, std::size_t maxLength = 65536);
  // Closes the socket and removes its file.
  ~DatagramReceiver();
  DatagramReceiver(const DatagramReceiver&) = delete;
  DatagramReceiver& operator=(const DatagramReceiver&) = delete;

  // Waits for the next datagram from this user. nullopt after Interrupt() or Close(). Datagrams
  // from other users are dropped and counted.
  std::optional<std::string> Receive();
  // Any thread: makes the waiting (or the next) Receive return nullopt.
  void Interrupt();
  // Stops receiving: senders are refused from now on. Idempotent.
  void Close();

  std::uint64_t droppedCount() const { return dropped_.load(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::size_t maxLength_;
  runtime::UniqueFd socket_;
  runtime::UniqueFd interrupt_;  // an eventfd
  std::uint64_t boundInode_ = 0;
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<bool> closed_{false};
};

// A receiver on a thread of its own, handing each datagram to a handler on that thread (which
// typically posts it to a message window). The handler returns false to stop: the socket is then
// closed at once and the thread ends.
class ReceiverThread {
 public:
  using Handler = std::function<bool(std::string_view datagram)>;
  // Binds first (throws as DatagramReceiver does), then starts the thread.
  ReceiverThread(std::uint16_t port, Handler handler, std::size_t maxLength = 65536);
  ReceiverThread(std::string_view name, Handler handler, std::size_t maxLength = 65536);
  // Stops and joins.
  ~ReceiverThread();
  ReceiverThread(const ReceiverThread&) = delete;
  ReceiverThread& operator=(const ReceiverThread&) = delete;

  // Ends receiving and joins the thread. From the handler itself it only ends receiving.
  void Stop();
  bool running() const { return running_.load(); }
  std::uint64_t droppedCount() const { return receiver_.droppedCount(); }

 private:
  void Run();

  DatagramReceiver receiver_;
  Handler handler_;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

}  // namespace platform::localsock

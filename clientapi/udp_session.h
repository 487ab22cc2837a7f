#pragma once
// The session with the server over one UDP socket: requests tracked until acknowledged and resent
// while they are not, every server message acknowledged, fragments joined, duplicates handled
// once, requests that get no answer reported as time-outs, and a heartbeat while connected.
#include <atomic>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "clientapi/clock.h"
#include "clientapi/command_handler.h"
#include "clientapi/connect_hooks.h"
#include "clientapi/host_notifier.h"
#include "clientapi/listener.h"
#include "clientapi/logger.h"
#include "clientapi/packet.h"
#include "clientapi/socket.h"
#include "clientapi/worker_threads.h"

namespace netmoor {

namespace command {
inline constexpr uint16_t kAck = 1;
inline constexpr uint16_t kHello = 2;
inline constexpr uint16_t kConnect = 3;
inline constexpr uint16_t kLogin = 4;
inline constexpr uint16_t kLogout = 5;
inline constexpr uint16_t kHeartbeat = 6;
inline constexpr uint16_t kSmcSession = 7;
inline constexpr uint16_t kChangeInfo = 0x1004;
inline constexpr uint16_t kChangePassword = 0x1005;
inline constexpr uint16_t kGetInfo = 0x1006;
}  // namespace command

class UDPSession {
 public:
  // Timing, in the units the engine counts in.
  static constexpr int64_t kResendAfterSec = 3;
  static constexpr uint32_t kMaxAttempts = 4;
  static constexpr int64_t kPendingLifetimeSec = 4;
  static constexpr int64_t kPartialLifetimeSec = 10;
  static constexpr int64_t kHeartbeatMs = 15000;
  static constexpr int64_t kSweepMs = 1000;
  static constexpr int kWaitMs = 300;
  // A sequence is remembered as handled this long; the server resends for about 12 s.
  static constexpr int64_t kSeenLifetimeSec = 60;
  // Bounds of reassembly: bytes of one message and messages in progress at once.
  static constexpr std::size_t kMaxMessageBytes = 1 << 20;
  static constexpr std::size_t kMaxFragments = (kMaxMessageBytes + kMaxBodyPerDatagram - 1) / kMaxBodyPerDatagram;
  static constexpr std::size_t kMaxPartialMessages = 16;

  // `seed` feeds the random source of session ids and sequence bases.
  UDPSession(Logger& logger, Socket& socket, const Clock& clock, uint64_t seed);
  ~UDPSession();
  UDPSession(const UDPSession&) = delete;
  UDPSession& operator=(const UDPSession&) = delete;

  // Wiring, done before the first connection. None of these is owned by the session.
  void setListener(Listener* listener) { listener_ = listener; }
  void setCommandHandler(CommandHandler* handler) { handler_ = handler; }
  void setConnectHooks(ConnectHooks* hooks) { hooks_ = hooks; }
  void setHost(std::shared_ptr<HostNotifier> host);
  void setServer(const std::string& address, uint16_t port);

  // ---- requests ----
  // True when a request with this key is already in flight (nothing changes); otherwise notes it.
  bool notePending(uint32_t key);
  void clearPending(uint32_t key);
  // A request with the next sequence number; the caller writes its body and passes it to send().
  std::unique_ptr<UDPOutPacket> newRequest(uint16_t command);
  // Tracks the request's datagrams for resending (before they go out, so that a fast
  // acknowledgement always finds them) and sends them. A request the server answers is awaited
  // from then on: its reply is taken once, and a reply nothing awaits is dropped.
  void send(std::unique_ptr<UDPOutPacket> packet);
  void acknowledge(uint16_t sequence, uint16_t fragmentIndex);

  // ---- connection ----
  // One connection attempt; true when its request went out.
  bool connect(const std::wstring& version, uint16_t zone);
  void disconnect();
  // Start the connect thread (one per call) and the reconnect thread; false once stopped.
  bool startConnect(uint16_t zone);
  bool startConnectRetry();
  // Stops for good: releases any send to the host that waits, disconnects, and joins every
  // thread. Safe on any thread, the host's included, and more than once.
  void shutdown();

  // ---- session values ----
  uint32_t clientId() const;
  void setClientId(uint32_t id);
  uint32_t sessionId() const;
  bool loggedIn() const;
  void setLoggedIn(bool value);
  bool connected() const;
  uint32_t localAddress() const;
  uint16_t localPort() const;
  uint16_t zone() const;
  bool stopping() const { return stop_; }
  Logger& logger() { return log_; }
  const Clock& clock() const { return clock_; }
  std::shared_ptr<HostNotifier> host() const;

  // ---- receive path (the receive thread runs these; tests may drive them directly) ----
  // One pass: heartbeat when due, sweeps when due, one wait and at most one datagram.
  void receivePass();
  // A datagram received from the server.
  void processDatagram(const uint8_t* data, std::size_t size);
  // The once-a-second work: time-outs, then resends.
  void timeoutSweep();
  void resendSweep();
  // Makes the receive thread look at the clock again now.
  void wake();

  // ---- inspection ----
  std::size_t sentCount() const;
  std::size_t pendingCount() const;
  std::size_t partialCount() const;
  std::size_t partialBytes() const;
  // Requests of this command sent in this connection whose reply has not come yet.
  int awaitingCount(uint16_t command) const;
  bool receiveThreadRunning() const;

 private:
  struct Pending {
    uint32_t key;
    int64_t noted;
  };
  struct Partial {
    uint16_t sequence = 0;
    uint16_t count = 0;
    std::vector<std::vector<uint8_t>> slots;
    std::vector<bool> held;
    uint16_t heldCount = 0;
    std::size_t total = 0;
    int64_t deadline = 0;
  };
  // Log lines and host notifications gathered under the lock and delivered after it is released,
  // so that no window is ever waited on while the session lock is held.
  class Effects {
   public:
    void log(std::string text) { steps_.push_back({std::move(text), {}}); }
    void call(std::function<void()> step) { steps_.push_back({{}, std::move(step)}); }
    void deliver(Logger& logger);

   private:
    std::vector<std::pair<std::string, std::function<void()>>> steps_;
  };
  enum class Assembly { Dropped, Incomplete, Complete, AlreadyHandled };

  void sendLocked(std::unique_ptr<UDPOutPacket> packet);
  void acknowledgeLocked(uint16_t sequence, uint16_t fragmentIndex);
  void timeoutSweepLocked(int64_t now, Effects& effects);
  void purgePartialsLocked(int64_t now, Effects& effects);
  void forgetOldSequencesLocked(int64_t now);
  // Session filter, acknowledgements, reassembly and the duplicate check: true when the message
  // is complete and new, and so goes to its handler.
  bool admitLocked(UDPInPacket& packet, Effects& effects);
  // Whether a new message is one the session takes: a server message, or the reply to a request
  // of ours that awaits it. Replies are taken on the server's word only, so that one datagram
  // from the server's address cannot take the session over or rewrite the gateway's settings.
  bool awaitedLocked(const UDPInPacket& packet) const;
  Assembly reassembleLocked(UDPInPacket& packet, int64_t now, Effects& effects);
  void handleConnectReply(UDPInPacket& packet);
  void connectThread(uint16_t zone);
  void connectRetryThread();
  void receiveThread();
  bool startWorker(std::function<void()> body);
  bool ensureReceiveThread();
  void joinThreads();
  std::wstring installedVersion();

  Logger& log_;
  Socket& socket_;
  const Clock& clock_;
  Listener* listener_ = nullptr;
  CommandHandler* handler_ = nullptr;
  ConnectHooks* hooks_ = nullptr;

  mutable std::recursive_mutex mutex_;
  std::shared_ptr<HostNotifier> host_;
  std::string serverAddress_;
  uint16_t serverPort_ = 0;
  std::list<Pending> pending_;
  std::map<uint16_t, int> awaiting_;  // command -> requests sent and not answered
  std::list<std::unique_ptr<UDPOutPacket>> sent_;
  std::list<Partial> partials_;
  std::bitset<65536> seen_;
  std::deque<std::pair<uint16_t, int64_t>> seenOrder_;
  std::mt19937 random_;
  bool loggedIn_ = false;
  bool connected_ = false;
  uint32_t clientId_ = 0;
  uint16_t zone_ = 0;
  uint32_t sessionId_ = 0;
  uint32_t localAddress_ = 0;
  uint16_t localPort_ = 0;
  uint16_t sequence_ = 0;

  // Receive-thread state.
  int64_t lastHeartbeatMs_ = 0;
  int64_t lastSweepMs_ = 0;
  bool firstWait_ = true;

  std::atomic<bool> stop_{false};
  mutable std::mutex threadsMutex_;
  std::thread receiveThread_;
  WorkerThreads workers_{[this] { return stop_.load(); }};
};

}  // namespace netmoor

/*
 * Runs a request and reply protocol over datagrams. Connect threads open the socket, draw fresh
 * session numbers and start one receive thread, which then loops through receivePass for
 * heartbeats, sweeps and incoming messages. A request goes from newRequest through the caller's
 * body writes to send, and stays in sent_ until an acknowledgement or a sweep removes it. Incoming
 * datagrams pass admitLocked before a handler sees them. The session state is guarded by mutex_;
 * methods ending in Locked expect it held and put listener calls and log lines into Effects, which
 * their callers deliver after unlocking.
 */
#include "clientapi/udp_session.h"

#include <algorithm>
#include <cstdio>

#include "clientapi/server_commands.h"
#include "platform/codepage/codepage.h"

namespace netmoor {
namespace cp = platform::codepage;

namespace {

// The requests the server answers with a reply of the same command.
bool ExpectsReply(uint16_t command) {
  // Heartbeats and acknowledgements fall to the default, so send never counts them in awaiting_
  // and awaitedLocked lets their commands through unasked.
  switch (command) {
    case command::kConnect:
    case command::kLogin:
    case command::kLogout:
    case command::kSmcSession:
    case command::kChangeInfo:
    case command::kChangePassword:
    case command::kGetInfo:
    case command::kCancelSmc:
    case command::kSmcInfo:
    case command::kListSchedule:
    case command::kSendSchedule:
    case command::kCancelSchedule:
    case command::kModifySchedule:
      return true;
    default:
      return false;
  }
}

// The status the server puts first in a logout it sends unasked.
constexpr uint16_t kLogoutByServer = 2;

std::string Format(const char* format, int a, int b = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

}  // namespace

// A step without a callable is a log line. Steps run in the order they were gathered, and the
// caller must have released the session lock first, because a step may call into the listener.
void UDPSession::Effects::deliver(Logger& logger) {
  for (auto& [text, step] : steps_) {
    if (step)
      step();
    else
      logger.log("%s", text.c_str());
  }
  steps_.clear();
}

UDPSession::UDPSession(Logger& logger, Socket& socket, const Clock& clock, uint64_t seed)
    : log_(logger), socket_(socket), clock_(clock) {
  // A seed_seq keeps 32 bits of each element, so the 64-bit seed is passed as two halves to let
  // both count.
  std::seed_seq sequence{static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32)};
  random_.seed(sequence);
  lastHeartbeatMs_ = lastSweepMs_ = clock_.nowMs();
}

UDPSession::~UDPSession() { shutdown(); }

void UDPSession::setHost(std::shared_ptr<HostNotifier> host) {
  std::lock_guard lock(mutex_);
  host_ = std::move(host);
}

// Returns a copy of the shared pointer, so the notifier outlives a concurrent setHost while the
// caller uses it without the lock.
std::shared_ptr<HostNotifier> UDPSession::host() const {
  std::lock_guard lock(mutex_);
  return host_;
}

// Takes effect at the next connect, which copies both values; an open socket keeps its server.
void UDPSession::setServer(const std::string& address, uint16_t port) {
  std::lock_guard lock(mutex_);
  serverAddress_ = address;
  serverPort_ = port;
}

// ---- requests ----

bool UDPSession::notePending(uint32_t key) {
  std::lock_guard lock(mutex_);
  for (const auto& p : pending_)
    if (p.key == key) return true;
  // The time noted here starts the expiry clock: a key noted at second 100 is still in flight at
  // 104 and is expired by a sweep at 105.
  pending_.push_back({key, clock_.nowSeconds()});
  return false;
}

void UDPSession::clearPending(uint32_t key) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) { return p.key == key; });
  if (it != pending_.end()) pending_.erase(it);
}

// Stamps the current client and session ids into the packet, so a request built before a reconnect
// carries the old session. The 16-bit sequence wraps from 65535 to 0. The resend deadline counts
// from this call, not from send.
std::unique_ptr<UDPOutPacket> UDPSession::newRequest(uint16_t command) {
  std::lock_guard lock(mutex_);
  ++sequence_;
  auto packet = std::make_unique<UDPOutPacket>(clientId_, sessionId_, command, sequence_);
  packet->resendDeadline = clock_.nowSeconds() + kResendAfterSec;
  packet->attempts = 0;
  return packet;
}

void UDPSession::send(std::unique_ptr<UDPOutPacket> packet) {
  if (!packet) return;
  // Checked before awaiting_ is raised; otherwise a request that never left would make the session
  // accept a reply to it.
  if (packet->overflowed()) {
    log_.log("Request %d too long, not sent.", packet->command());
    return;
  }
  std::lock_guard lock(mutex_);
  // Counted once per request, however many datagrams it splits into, and under the same lock as
  // the sending, so the reply cannot be examined before it is awaited.
  if (ExpectsReply(packet->command())) ++awaiting_[packet->command()];
  sendLocked(std::move(packet));
}

void UDPSession::sendLocked(std::unique_ptr<UDPOutPacket> packet) {
  for (auto& datagram : packet->takeDatagrams()) {
    auto tracked = std::make_unique<UDPOutPacket>(std::move(datagram));
    // The packet itself stays in place when its unique_ptr moves into the list. The lock held by
    // the caller keeps an acknowledgement from erasing it before the socket has read it.
    const UDPOutPacket* raw = tracked.get();
    sent_.push_back(std::move(tracked));
    socket_.send(raw->data(), raw->size());
  }
}

void UDPSession::acknowledge(uint16_t sequence, uint16_t fragmentIndex) {
  std::lock_guard lock(mutex_);
  acknowledgeLocked(sequence, fragmentIndex);
}

// Acknowledgements are not put in sent_, so they are never resent by a sweep. A lost one is made
// good when the server repeats its message and the duplicate is acknowledged again.
void UDPSession::acknowledgeLocked(uint16_t sequence, uint16_t fragmentIndex) {
  auto ack = BuildAcknowledgement(clientId_, sessionId_, sequence, fragmentIndex);
  socket_.send(ack.data(), ack.size());
}

// ---- connection ----

std::wstring UDPSession::installedVersion() { return hooks_ ? hooks_->installedVersion() : std::wstring(); }

bool UDPSession::connect(const std::wstring& version, uint16_t zone) {
  if (stop_) {
    clearPending(command::kConnect);
    return false;
  }
  std::string address;
  uint16_t port;
  {
    std::lock_guard lock(mutex_);
    // The high part has 15 bits, so the top bit of the id stays clear: 0x1234 and 0xABCD give
    // 0x1234ABCD. The id is provisional and is replaced by the one in the connect reply.
    uint32_t high = random_() & 0x7FFF;
    uint32_t low = random_() & 0xFFFF;
    sessionId_ = (high << 16) | low;
    sequence_ = static_cast<uint16_t>(random_() & 0x7FFF);
    // Sequence numbers of the last connection mean nothing in the new one; a remembered number
    // would make a new server message look like a duplicate. pending_ is left alone because it
    // holds the note for this very attempt.
    seen_.reset();
    seenOrder_.clear();
    sent_.clear();
    partials_.clear();
    awaiting_.clear();
    address = serverAddress_;
    port = serverPort_;
  }
  if (!socket_.open(address, port)) {
    // A note left behind would turn away further connect attempts until a sweep expired it, and
    // before the first successful connect there is no receive thread to sweep.
    clearPending(command::kConnect);
    if (auto window = host()) window->send(WM_NET_EVENT, event::kConnection, 1);
    return false;
  }
  socket_.interrupt();  // the receive thread starts waiting on the new socket at once
  uint32_t localAddress = socket_.localAddress();
  uint16_t localPort = socket_.localPort();
  {
    std::lock_guard lock(mutex_);
    localAddress_ = localAddress;
    localPort_ = localPort;
    zone_ = zone;
  }
  // Must follow the drawing of the session id and sequence base above, since newRequest stamps
  // both into the packet. The server reads the fields in the order they are written.
  auto request = newRequest(command::kConnect);
  request->write32(localAddress);
  request->write16(localPort);
  request->writeString(std::wstring_view(version));
  request->write16(zone);
  send(std::move(request));
  // Tested again because shutdown may have begun while the socket was being opened.
  if (hooks_ && !stop_) hooks_->startWebJobs(version, zone);
  return true;
}

void UDPSession::disconnect() {
  socket_.close();
  Effects effects;
  {
    std::lock_guard lock(mutex_);
    loggedIn_ = false;
    connected_ = false;
    sent_.clear();
    awaiting_.clear();
    // Only requests already past their lifetime are reported here; younger notes stay in pending_.
    timeoutSweepLocked(clock_.nowSeconds(), effects);
  }
  effects.log("Disconnected from server");
  effects.deliver(log_);
}

void UDPSession::connectThread(uint16_t zone) {
  log_.log("%s", cp::ToNarrow(installedVersion(), cp::kAnsi).c_str());
  // The note is the gate against two attempts at once. It is removed by the connect reply, by a
  // failure inside connect, or by the time-out sweep.
  if (notePending(command::kConnect)) return;
  if (connect(installedVersion(), zone) && ensureReceiveThread()) log_.log("Listener thread created.");
}

void UDPSession::connectRetryThread() {
  if (notePending(command::kConnect)) return;
  // Comes after the note, so that a refused second retry does not tear down the attempt under way.
  // The fresh note is too young for the sweep inside disconnect to expire.
  disconnect();
  log_.log("Connect retry...");
  // A first connection that failed before its request went out left no receive thread.
  if (connect(installedVersion(), zone()) && ensureReceiveThread()) log_.log("Listener thread created.");
}

bool UDPSession::startConnect(uint16_t zone) {
  // The result tells only whether the thread was started; how the connection fares is reported
  // later through the listener or the host.
  return startWorker([this, zone] { connectThread(zone); });
}

bool UDPSession::startConnectRetry() {
  return startWorker([this] { connectRetryThread(); });
}

bool UDPSession::startWorker(std::function<void()> body) { return workers_.start(std::move(body)); }

bool UDPSession::ensureReceiveThread() {
  std::lock_guard lock(threadsMutex_);
  // Testing and starting under one lock keeps two connect threads from each creating a receiver.
  // shutdown sets stop_ before joinThreads takes this lock, so a receiver is either refused here
  // or found and joined there.
  if (stop_ || receiveThread_.joinable()) return false;
  // Set before the thread exists, because afterwards these fields are used by the receive thread
  // without a lock.
  lastHeartbeatMs_ = lastSweepMs_ = clock_.nowMs();
  firstWait_ = true;
  receiveThread_ = std::thread([this] { receiveThread(); });
  return true;
}

bool UDPSession::receiveThreadRunning() const {
  std::lock_guard lock(threadsMutex_);
  return receiveThread_.joinable();
}

void UDPSession::receiveThread() {
  while (!stop_) receivePass();
}

void UDPSession::shutdown() {
  // The exchange lets one caller do the release and disconnect, while every caller goes on to
  // join. stop_ has to be set first, so that woken threads see it and leave their loops.
  bool first = !stop_.exchange(true);
  if (first) {
    // A thread of ours may be waiting for the host thread that is now unloading us.
    if (auto window = host()) window->releaseSends();
    socket_.interrupt();
    disconnect();
  }
  joinThreads();
  // A connect thread that had passed its stop test may have opened the socket after the disconnect
  // above, so it is closed again once the threads are joined.
  socket_.close();
}

void UDPSession::joinThreads() {
  std::thread receive;
  {
    // The thread is moved out under the lock but joined without it, since a connect thread still
    // running may need this lock in ensureReceiveThread.
    std::lock_guard lock(threadsMutex_);
    receive = std::move(receiveThread_);
  }
  // Connect threads end by themselves; a thread that stops the session is joined by a later shutdown.
  workers_.adopt(std::move(receive));
  workers_.join();
}

// ---- session values ----

uint32_t UDPSession::clientId() const {
  std::lock_guard lock(mutex_);
  return clientId_;
}

void UDPSession::setClientId(uint32_t id) {
  std::lock_guard lock(mutex_);
  clientId_ = id;
}

uint32_t UDPSession::sessionId() const {
  std::lock_guard lock(mutex_);
  return sessionId_;
}

bool UDPSession::loggedIn() const {
  std::lock_guard lock(mutex_);
  return loggedIn_;
}

void UDPSession::setLoggedIn(bool value) {
  std::lock_guard lock(mutex_);
  loggedIn_ = value;
}

bool UDPSession::connected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}

uint32_t UDPSession::localAddress() const {
  std::lock_guard lock(mutex_);
  return localAddress_;
}

uint16_t UDPSession::localPort() const {
  std::lock_guard lock(mutex_);
  return localPort_;
}

uint16_t UDPSession::zone() const {
  std::lock_guard lock(mutex_);
  return zone_;
}

std::size_t UDPSession::sentCount() const {
  std::lock_guard lock(mutex_);
  return sent_.size();
}

std::size_t UDPSession::pendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

std::size_t UDPSession::partialCount() const {
  std::lock_guard lock(mutex_);
  return partials_.size();
}

int UDPSession::awaitingCount(uint16_t command) const {
  std::lock_guard lock(mutex_);
  // Uses find so that asking does not create an entry; awaitedLocked takes the mere presence of a
  // command as a reply being due.
  auto it = awaiting_.find(command);
  return it == awaiting_.end() ? 0 : it->second;
}

std::size_t UDPSession::partialBytes() const {
  std::lock_guard lock(mutex_);
  std::size_t total = 0;
  for (const auto& p : partials_) total += p.total;
  return total;
}

// ---- receive path ----

void UDPSession::wake() { socket_.interrupt(); }

void UDPSession::receivePass() {
  int64_t now = clock_.nowMs();
  // While unconnected the timer is not moved on, so after a wait of over 15 seconds the first pass
  // that finds the session connected sends a heartbeat at once.
  if (now - lastHeartbeatMs_ >= kHeartbeatMs && connected()) {
    lastHeartbeatMs_ = now;
    send(newRequest(command::kHeartbeat));
  }
  if (now - lastSweepMs_ >= kSweepMs) {
    lastSweepMs_ = now;
    // Time-outs go first so that an expired request leaves sent_ before the resend sweep could
    // send it once more.
    timeoutSweep();
    resendSweep();
  }
  // A wait of at most 300 ms bounds how late the timed work runs: with quiet passes at 0, 300,
  // 600, 900 and 1200 ms, a sweep due at 1000 happens at 1200.
  int timeout = firstWait_ ? 1 : kWaitMs;
  firstWait_ = false;
  if (socket_.wait(timeout) != Socket::Wait::Readable) return;
  uint8_t buffer[kMaxDatagram];
  if (auto size = socket_.receive(buffer, sizeof buffer)) processDatagram(buffer, *size);
}

void UDPSession::processDatagram(const uint8_t* data, std::size_t size) {
  if (size < kHeaderSize) {
    log_.log("recv too small packet ");
    return;
  }
  UDPInPacket packet(data, size);
  Effects effects;
  bool handle;
  {
    std::lock_guard lock(mutex_);
    // Admission changes shared state and needs the lock; the handlers below run without it.
    handle = admitLocked(packet, effects);
  }
  effects.deliver(log_);
  if (!handle) return;
  if (packet.command == command::kConnect)
    handleConnectReply(packet);
  else if (packet.command != command::kHeartbeat && handler_)
    handler_->handle(packet);
  // Sent after handling, so the acknowledgement of a connect reply already carries the ids that
  // handleConnectReply adopted.
  acknowledge(packet.sequence, packet.fragmentIndex);
}

bool UDPSession::admitLocked(UDPInPacket& packet, Effects& effects) {
  const int64_t now = clock_.nowSeconds();
  if (packet.command == command::kAck) {
    if (packet.sessionId != sessionId_) return false;
    // Both numbers must match, so a split request stays tracked for just the fragments still
    // unacknowledged. The pending note and awaiting_ are untouched: an acknowledgement is not the
    // reply.
    auto it = std::find_if(sent_.begin(), sent_.end(), [&](const auto& p) {
      return p->sequence() == packet.sequence && p->fragmentIndex() == packet.fragmentIndex;
    });
    if (it != sent_.end()) sent_.erase(it);
    return false;
  }
  // Only the connect reply may carry another session id: it brings the server's.
  if (packet.command != command::kConnect && packet.sessionId != sessionId_) return false;

  forgetOldSequencesLocked(now);
  // Tested before awaitedLocked, because a repeated reply is no longer awaited and would be
  // dropped without the acknowledgement the server is missing.
  bool duplicate = seen_.test(packet.sequence);
  // A reply nothing awaits is dropped unacknowledged, and its sequence stays free for the real one.
  if (!duplicate && !awaitedLocked(packet)) {
    effects.log(Format("Unexpected reply %d dropped.", packet.command));
    return false;
  }
  if (packet.fragmentCount > 1) {
    switch (reassembleLocked(packet, now, effects)) {
      case Assembly::Dropped:
        return false;
      case Assembly::Incomplete:
        acknowledgeLocked(packet.sequence, packet.fragmentIndex);
        return false;
      case Assembly::AlreadyHandled:
        duplicate = true;
        break;
      case Assembly::Complete:
        break;
    }
  }
  if (duplicate) {
    // Handled before; its acknowledgement may have been lost, so it is acknowledged again.
    effects.log(Format("seq %d is ignored", packet.sequence));
    acknowledgeLocked(packet.sequence, packet.fragmentIndex);
    return false;
  }
  // Marked only when the message is whole; marking at the first fragment would make the rest look
  // like duplicates.
  seen_.set(packet.sequence);
  seenOrder_.emplace_back(packet.sequence, now);
  auto awaited = awaiting_.find(packet.command);
  // With two requests of one command out, the first reply leaves 1, the second removes the entry,
  // and a third new one is dropped.
  if (awaited != awaiting_.end() && --awaited->second == 0) awaiting_.erase(awaited);
  return true;
}

bool UDPSession::awaitedLocked(const UDPInPacket& packet) const {
  if (!ExpectsReply(packet.command) || awaiting_.count(packet.command)) return true;
  // The server ends a session by itself with a logout of its own: one unsplit datagram.
  if (packet.command == command::kLogout && packet.fragmentCount <= 1 && packet.length() >= kHeaderSize + 2)
    return GetU16(packet.data() + kHeaderSize) == kLogoutByServer;
  return false;
}

void UDPSession::forgetOldSequencesLocked(int64_t now) {
  // Entries are appended as messages arrive, so the front is the oldest and the loop can stop at
  // the first young one. A sequence handled at second 100 is remembered through 160 and free again
  // at 161, which allows for 16-bit numbers coming round.
  while (!seenOrder_.empty() && now - seenOrder_.front().second > kSeenLifetimeSec) {
    seen_.reset(seenOrder_.front().first);
    seenOrder_.pop_front();
  }
}

UDPSession::Assembly UDPSession::reassembleLocked(UDPInPacket& packet, int64_t now, Effects& effects) {
  const uint16_t count = packet.fragmentCount;
  const uint16_t index = packet.fragmentIndex;
  // Keeps the index inside slots and held, which are sized by count.
  if (index >= count) return Assembly::Dropped;
  auto it = std::find_if(partials_.begin(), partials_.end(),
                         [&](const Partial& p) { return p.sequence == packet.sequence; });
  if (it == partials_.end()) {
    // A fragment of a message already handled: only its acknowledgement was lost.
    if (seen_.test(packet.sequence)) return Assembly::AlreadyHandled;
    // A refused fragment is not acknowledged, so the server may offer it again when there is room.
    if (count > kMaxFragments || partials_.size() >= kMaxPartialMessages) return Assembly::Dropped;
    Partial fresh;
    fresh.sequence = packet.sequence;
    fresh.count = count;
    fresh.slots.resize(count);
    fresh.held.assign(count, false);
    fresh.deadline = now + kPartialLifetimeSec;
    partials_.push_back(std::move(fresh));
    it = std::prev(partials_.end());
    effects.log("new packet actived");
  } else if (it->count != count) {
    return Assembly::Dropped;
  }
  // A repeated fragment is neither stored nor allowed to extend the deadline, yet the caller still
  // acknowledges it.
  if (!it->held[index]) {
    const std::size_t bodySize = packet.length() - kHeaderSize;
    // With 1048000 bytes held, a body of 600 would make 1048600, over the limit of 1048576, and is
    // dropped; what is already held stays until its deadline.
    if (it->total + bodySize > kMaxMessageBytes) return Assembly::Dropped;
    it->slots[index].assign(packet.data() + kHeaderSize, packet.data() + packet.length());
    it->held[index] = true;
    ++it->heldCount;
    it->total += bodySize;
    it->deadline = now + kPartialLifetimeSec;
  }
  if (it->heldCount < count) return Assembly::Incomplete;

  std::vector<uint8_t> joined;
  joined.reserve(it->total);
  // Slots are joined by index, so fragments arriving as 2, 0, 1 still give the body in the order
  // 0, 1, 2.
  for (auto& slot : it->slots) joined.insert(joined.end(), slot.begin(), slot.end());
  partials_.erase(it);
  packet.adoptBody(std::move(joined));
  effects.log("Packed");
  return Assembly::Complete;
}

void UDPSession::purgePartialsLocked(int64_t now, Effects& effects) {
  for (auto it = partials_.begin(); it != partials_.end();) {
    if (now > it->deadline) {
      it = partials_.erase(it);
      effects.log("erase packet");
    } else {
      ++it;
    }
  }
}

void UDPSession::handleConnectReply(UDPInPacket& packet) {
  // The reads advance through the body, so the status must be taken first; the two fields after it
  // are read and discarded.
  uint16_t status = packet.read16();
  packet.read32();
  packet.read16();
  {
    std::lock_guard lock(mutex_);
    // The server's ids are adopted whatever the status. From here on, datagrams with the
    // provisional session id are turned away unless they are connect replies.
    clientId_ = packet.clientId;
    sessionId_ = packet.sessionId;
    connected_ = status == 0;
  }
  // Removes the note before the listener is told, so a later sweep does not report a time-out for
  // an answered attempt.
  clearPending(command::kConnect);
  if (listener_) listener_->onConnect(status == 0 ? 0 : 1);
}

// ---- sweeps ----

void UDPSession::timeoutSweep() {
  Effects effects;
  {
    std::lock_guard lock(mutex_);
    timeoutSweepLocked(clock_.nowSeconds(), effects);
  }
  effects.deliver(log_);
}

void UDPSession::timeoutSweepLocked(int64_t now, Effects& effects) {
  // Stale partial messages go whether or not a request times out.
  purgePartialsLocked(now, effects);
  forgetOldSequencesLocked(now);
  Listener* listener = listener_;
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (!(now > it->noted + kPendingLifetimeSec)) {
      ++it;
      continue;
    }
    const uint32_t key = it->key;
    // The expired request is no longer resent (all of its fragments).
    auto first = std::find_if(sent_.begin(), sent_.end(), [&](const auto& p) { return p->command() == key; });
    if (first != sent_.end()) {
      // Copied out because remove_if destroys the packet that first points to. Only this one
      // request goes, with all its fragments; a later one of the same command stays tracked.
      const uint16_t sequence = (*first)->sequence();
      sent_.remove_if([&](const auto& p) { return p->command() == key && p->sequence() == sequence; });
    }
    // Code 9 tells the listener of a time-out. awaiting_ is not lowered, so a reply that comes
    // late is still accepted. Keys without a case expire silently.
    switch (key) {
      case command::kConnect:
        if (listener) effects.call([listener] { listener->onConnect(9); });
        effects.log("Connect fail.(time out)");
        break;
      case command::kLogin:
        if (listener) effects.call([listener] { listener->onLogin(9); });
        effects.log("Login request timeout");
        break;
      case command::kChangeInfo:
        if (listener) effects.call([listener] { listener->onChangeInfo(9); });
        effects.log("Change info request timeout");
        break;
      case command::kChangePassword:
        if (listener) effects.call([listener] { listener->onChangePassword(9); });
        effects.log("Change password request timeout");
        break;
      case command::kGetInfo:
        if (listener) effects.call([listener] { listener->onUserInfoFailed(); });
        effects.log("Get info request timeout");
        break;
      default:
        break;
    }
    it = pending_.erase(it);
  }
}

void UDPSession::resendSweep() {
  Effects effects;
  {
    std::lock_guard lock(mutex_);
    const int64_t now = clock_.nowSeconds();
    Listener* listener = listener_;
    // Stops at the first packet not yet due. A resent packet goes to the back with a deadline 3
    // seconds ahead, so the loop ends.
    while (!sent_.empty() && sent_.front()->resendDeadline <= now) {
      std::unique_ptr<UDPOutPacket> packet = std::move(sent_.front());
      sent_.pop_front();
      ++packet->attempts;
      effects.log(Format("** cmd:%d attempts:%d", packet->command(), static_cast<int>(packet->attempts)));
      // A packet created at second 0 is resent at 3, 6 and 9 and given up at 12, when attempts
      // reaches 4: four transmissions in all.
      if (packet->attempts < kMaxAttempts) {
        packet->resendDeadline = now + kResendAfterSec;
        const UDPOutPacket* raw = packet.get();
        sent_.push_back(std::move(packet));
        socket_.send(raw->data(), raw->size());
        continue;
      }
      const uint16_t givenUp = packet->command();
      // An unacknowledged heartbeat or connect request means the server is out of reach. Other
      // commands are dropped here without a call to the listener.
      if (givenUp == command::kHeartbeat || givenUp == command::kConnect) {
        if (listener) effects.call([listener] { listener->onConnect(1); });
        if (givenUp == command::kHeartbeat) effects.log("Heartbit lost.");
        // The flags fall before the queued listener call runs, so a listener that asks finds the
        // session down, and receivePass sends no more heartbeats.
        loggedIn_ = false;
        connected_ = false;
      }
    }
  }
  effects.deliver(log_);
}

}  // namespace netmoor

#pragma once
// Socket helpers shared by the two ends of a conversation.
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/runtime/unique_fd.h"
#include "platform/runtime/unix_address.h"

namespace platform::ddelite::io {

// The uid the peer of a connected socket ran as when it connected (or listened); nullopt when the
// system cannot tell.
std::optional<uid_t> PeerUid(int fd);

enum class ReceiveStatus { kPacket, kWouldBlock, kClosed };
// Receives one packet without waiting. A broken or oversized packet counts as closed: the
// conversation cannot go on after it.
ReceiveStatus ReceivePacket(int fd, std::vector<char>& buffer, std::string_view& packet);

// Sends one packet without waiting. False when it cannot go now (the peer is gone or not reading).
bool SendPacketNow(int fd, std::string_view packet);
// Sends one packet, waiting for room until the deadline. False when it cannot be sent.
bool SendPacket(int fd, std::string_view packet, std::chrono::steady_clock::time_point deadline);

// A connection to a service, of our own user, with the hello for the topic sent; the answer is
// still to come. Invalid with `error` set when it cannot be made (as Conversation::Connect says).
runtime::UniqueFd ConnectAndGreet(std::string_view service, std::string_view topic, std::error_code& error);

// Milliseconds left until a deadline, for poll(): never negative, rounded up.
int MillisLeft(std::chrono::steady_clock::time_point deadline);

}  // namespace platform::ddelite::io

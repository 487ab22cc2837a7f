/*
 * Turns a device change into a one-word datagram and back. Announce sends the word to the endpoint
 * that Listener receives on, and Listener's callback runs each datagram through ChangeOf. Only an
 * exact match of either word reaches the handler.
 */
#include "platform/devnotice/devnotice.h"

#include <utility>

namespace platform::devnotice {

namespace {

constexpr std::string_view kAdded = "add";
constexpr std::string_view kRemoved = "remove";
// Longer datagrams are cut to this and so never read as a change.
constexpr std::size_t kMaxDatagram = 16;

}  // namespace

bool Announce(Change change) {
  return localsock::SendDatagram(kEndpoint, change == Change::kAdded ? kAdded : kRemoved);
}

std::optional<Change> ChangeOf(std::string_view datagram) {
  if (datagram == kAdded) return Change::kAdded;
  if (datagram == kRemoved) return Change::kRemoved;
  return std::nullopt;
}

Listener::Listener(std::function<void(Change)> heard)
    : receiver_(
          kEndpoint,
          [heard = std::move(heard)](std::string_view datagram) {
            // Anything unrecognised is dropped, and the callback still returns true.
            if (const std::optional<Change> change = ChangeOf(datagram)) heard(*change);
            return true;
          },
          kMaxDatagram) {}

}  // namespace platform::devnotice

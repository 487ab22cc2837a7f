/*
 * Turns names and dotted text into IPv4 addresses and back. An address is held as one number in
 * host byte order and is swapped only around system calls. Lookups by name go through ResolveIPv4,
 * while the text constructor uses ParseDotted and never queries a name server.
 */
#include "duvoz/socketaddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "resolve.h"

namespace duvoz {

namespace detail {

// Pass an empty vector: results are appended, and the return value tests the whole vector. True
// therefore guarantees that front() exists, which callers rely on.
bool ResolveIPv4(const std::string& name, std::vector<std::uint32_t>& addresses) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // One socket type, or every address comes once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (name.empty() || ::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  for (addrinfo* entry = found; entry; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || !entry->ai_addr) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    addresses.push_back(ntohl(in->sin_addr.s_addr));
  }
  ::freeaddrinfo(found);
  return !addresses.empty();
}

// inet_aton, unlike inet_addr, tells 255.255.255.255 (the broadcast address) from a failure.
bool ParseDotted(const std::string& text, std::uint32_t& address) {
  in_addr parsed{};
  if (::inet_aton(text.c_str(), &parsed) == 0) return false;
  address = ntohl(parsed.s_addr);
  return true;
}

}  // namespace detail

// Empty text, "*" and text that doesn't parse all end as address 0, so the caller can't tell them
// apart afterwards.
SocketAddress::SocketAddress(const std::string& text) : address_(0) {
  if (text.empty() || text == "*") return;
  if (!detail::ParseDotted(text, address_)) address_ = 0;
}

std::string SocketAddress::getHostAddress() const {
  in_addr in{};
  in.s_addr = htonl(address_);
  char text[INET_ADDRSTRLEN] = {};
  return ::inet_ntop(AF_INET, &in, text, sizeof text) ? text : "";
}

// NI_NAMEREQD makes an address without a name fail, giving an empty string instead of the dotted
// text.
std::string SocketAddress::getHostName() const {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_addr.s_addr = htonl(address_);
  char host[NI_MAXHOST] = {};
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&in), sizeof in, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) != 0)
    return "";
  return host;
}

SocketAddress SocketAddress::getByName(const std::string& name) {
  std::vector<std::uint32_t> addresses;
  return detail::ResolveIPv4(name, addresses) ? SocketAddress(addresses.front()) : SocketAddress();
}

// Appends to addresses but returns only the number found by this call.
std::size_t SocketAddress::getAllByName(const std::string& name, std::vector<SocketAddress>& addresses) {
  std::vector<std::uint32_t> found;
  if (!detail::ResolveIPv4(name, found)) return 0;
  for (std::uint32_t address : found) addresses.emplace_back(address);
  return found.size();
}

}  // namespace duvoz

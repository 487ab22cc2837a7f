#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "duvoz/export.h"

namespace duvoz {

// An IPv4 address as a number in host byte order: the first byte of the dotted form is the
// most significant one. 0 stands for any address.
class QUICK_API SocketAddress {
 public:
  SocketAddress() : address_(0) {}
  explicit SocketAddress(std::uint32_t address) : address_(address) {}
  // Dotted text as the classic parser reads it (fewer than four parts, decimal, octal or
  // hexadecimal). The empty text, "*" and text that doesn't parse give 0. No name lookup.
  SocketAddress(const std::string& text);

  std::uint32_t getAddress() const { return address_; }
  std::string getHostAddress() const;
  std::string toString() const { return getHostAddress(); }
  // The name a reverse lookup finds, or the empty text.
  std::string getHostName() const;
  // 224.0.0.0/4.
  bool isMulticastAddress() const { return (address_ >> 28) == 0xE; }

  // The first address a forward lookup of name gives (dotted text works too), or 0.
  static SocketAddress getByName(const std::string& name);
  // Appends every address of the lookup, in its order; returns how many were appended.
  static std::size_t getAllByName(const std::string& name, std::vector<SocketAddress>& addresses);
  // The loopback address; the machine's name is not looked up.
  static SocketAddress getLocalHost() { return SocketAddress(0x7F000001u); }

  friend bool operator==(const SocketAddress& a, const SocketAddress& b) { return a.address_ == b.address_; }

 private:
  std::uint32_t address_;
};

}  // namespace duvoz

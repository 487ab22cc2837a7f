#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace duvoz::detail {

// Forward lookup of an IPv4 name (dotted text too), addresses in host byte order in the order
// the lookup gives them. False when the name doesn't resolve.
bool ResolveIPv4(const std::string& name, std::vector<std::uint32_t>& addresses);

// Dotted text as inet_aton reads it; false when it doesn't parse.
bool ParseDotted(const std::string& text, std::uint32_t& address);

}  // namespace duvoz::detail

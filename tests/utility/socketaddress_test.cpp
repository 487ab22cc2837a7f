#include "duvoz/socketaddress.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using duvoz::SocketAddress;

TEST(SocketAddressTest, TextIsReadAsTheClassicParserReadsIt) {
  struct Case {
    const char* text;
    std::uint32_t address;
  } cases[] = {
      {"", 0},
      {"*", 0},
      {"junk", 0},
      {"1.2.3.4.5", 0},
      {"10.0.0.1", 0x0A000001u},
      {"192.168.224.1", 0xC0A8E001u},
      {"10.1", 0x0A000001u},          // fewer parts: the last fills the rest
      {"0x7f.1", 0x7F000001u},        // hexadecimal
      {"010.0.0.1", 0x08000001u},     // octal
      {"0.0.0.0", 0},
      {"255.255.255.255", 0xFFFFFFFFu},  // the broadcast address, not "any"
  };
  // In "10.1" the 10 fills the top byte and the 1 the lower 24 bits, giving 0x0A000001.
  for (const Case& c : cases) EXPECT_EQ(SocketAddress(c.text).getAddress(), c.address) << c.text;

  SocketAddress address("10.0.0.1");
  EXPECT_EQ(address.getAddress() >> 24, 10u);
  EXPECT_EQ(address.getHostAddress(), "10.0.0.1");
  EXPECT_EQ(address.toString(), "10.0.0.1");
  EXPECT_EQ(SocketAddress("10.1").getHostAddress(), "10.0.0.1");
  SocketAddress copy = address;
  EXPECT_EQ(copy.getAddress(), 0x0A000001u);
  copy = SocketAddress();
  EXPECT_EQ(copy.getAddress(), 0u);
}

TEST(SocketAddressTest, Multicast) {
  EXPECT_TRUE(SocketAddress("224.0.0.1").isMulticastAddress());
  EXPECT_TRUE(SocketAddress("239.255.255.250").isMulticastAddress());
  // Multicast is a first part from 224 to 239; here 224 stands third, which a test of the wrong
  // byte would accept.
  EXPECT_FALSE(SocketAddress("192.168.224.1").isMulticastAddress());
  EXPECT_FALSE(SocketAddress("240.0.0.1").isMulticastAddress());
  EXPECT_FALSE(SocketAddress("223.255.255.255").isMulticastAddress());
}

TEST(SocketAddressTest, Lookups) {
  EXPECT_EQ(SocketAddress::getLocalHost().getHostAddress(), "127.0.0.1");
  EXPECT_EQ(SocketAddress::getByName("127.0.0.1").getAddress(), 0x7F000001u);
  EXPECT_EQ(SocketAddress::getByName("localhost").getAddress(), 0x7F000001u);
  EXPECT_EQ(SocketAddress::getByName("10.1").getAddress(), 0x0A000001u);
  EXPECT_EQ(SocketAddress::getByName("").getAddress(), 0u);
  // A failed lookup doesn't raise here.
  EXPECT_EQ(SocketAddress::getByName("no..such.invalid").getAddress(), 0u);

  // The entry already present shows that getAllByName appends: it returns 1, the number added,
  // while the list grows to 2.
  std::vector<SocketAddress> addresses{SocketAddress("1.2.3.4")};
  EXPECT_EQ(SocketAddress::getAllByName("127.0.0.1", addresses), 1u);
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_EQ(addresses[0].getHostAddress(), "1.2.3.4");
  EXPECT_EQ(addresses[1].getHostAddress(), "127.0.0.1");
  EXPECT_EQ(SocketAddress::getAllByName("no..such.invalid", addresses), 0u);
  EXPECT_EQ(addresses.size(), 2u);

  // The hosts file names the loopback address.
  EXPECT_FALSE(SocketAddress::getLocalHost().getHostName().empty());
}

}  // namespace

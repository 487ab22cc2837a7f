/*
 * Pins down the wire format from both sides. Outgoing packets are filled, split into datagrams and
 * compared as hex with what a python script builds from a JSON description of the same requests.
 * Incoming ones are read from hand-written bytes or from datagrams the writer just made, with
 * attention to short, clipped and oversized data. Numbers travel high byte first, strings follow a
 * 16-bit count, and a body that does not fit one datagram is spread over several that repeat the
 * header.
 */
#include "clientapi/packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "platform/codepage/codepage.h"
#include "support/test_support.h"

using namespace netmoor;
namespace cp = platform::codepage;

namespace {

// Two digits for each byte, so sizes of hex strings in the tests are twice the datagram's.
std::string Hex(const uint8_t* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

std::string Hex(const std::string& s) { return Hex(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// The reference datagrams of each request, built by python3's struct from the documented layout.
std::vector<std::vector<std::string>> Reference(const std::string& json) {
  std::string out;
  int rc = lindro::test::RunProcess(
      {lindro::test::Python3(), (lindro::test::SourceDir() / "tests/netmoor/wire_reference.py").string()}, &out, json);
  EXPECT_EQ(rc, 0);
  std::vector<std::vector<std::string>> result;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> datagrams;
    std::string word;
    while (words >> word) datagrams.push_back(word);
    result.push_back(datagrams);
  }
  return result;
}

// Takes the packet by value, so takeDatagrams works on a copy.
std::vector<std::string> Datagrams(UDPOutPacket packet) {
  std::vector<std::string> out;
  for (auto& d : packet.takeDatagrams()) out.push_back(Hex(d.data(), d.size()));
  return out;
}

// Has to be declared before the page is changed, since it remembers the page in force when it is
// created.
struct AnsiGuard {
  unsigned old = cp::AnsiCodePage();
  ~AnsiGuard() { cp::SetAnsiCodePage(old); }
};

}  // namespace

TEST(Packet, RequestsMatchTheReferenceLayout) {
  AnsiGuard guard;
  cp::SetAnsiCodePage(cp::kGbk);

  // The constructor takes client, session, command, sequence, while the JSON below names the
  // sequence before the command: 0x1234 is its seq 4660.
  UDPOutPacket bare(0x01020304, 0xA0B0C0D0, 5, 0x1234);

  UDPOutPacket fields(7, 0x11223344, 0x1004, 0xFFFE);
  fields.writeByte(0xAB);
  fields.write16(0xBEEF);
  fields.write32(0xDEADBEEF);
  fields.write64(0x0102030405060708ULL);
  fields.writeString(std::string_view(""));
  fields.writeString(std::wstring_view(L"\u4e2d\u6587 ok"));  // two GBK characters of two bytes each

  // 1002 bytes of body and the 22 of the header make 1024, the largest datagram, so this still
  // goes out whole.
  std::string body1002(1002, 'x');
  UDPOutPacket exact(1, 2, 0x100A, 3);
  exact.write(reinterpret_cast<const uint8_t*>(body1002.data()), body1002.size());

  std::string body1003(1003, 'y');
  // One byte too many for a single datagram. The different last byte shows that it is the one
  // carried over, in a second datagram of 22 + 1 = 23 bytes.
  body1003[1002] = 'z';
  UDPOutPacket split(1, 2, 0x100A, 4);
  split.write(reinterpret_cast<const uint8_t*>(body1003.data()), body1003.size());

  // A long string whose count and bytes straddle fragment boundaries.
  std::string long_text(2500, 'q');
  UDPOutPacket straddle(9, 9, 0x1007, 5);
  // With 1001 bytes before it, the string's two-byte count is itself cut: its first byte ends
  // fragment 0 and its second begins fragment 1. The body is 1001 + 2 + 2500 + 4 = 3507 bytes,
  // which at 1002 each takes four datagrams.
  straddle.write(reinterpret_cast<const uint8_t*>(body1002.data()), 1001);
  straddle.writeString(std::string_view(long_text));
  straddle.write32(77);

  // The entries are matched by position with ref[0] to ref[5] below, so a new one belongs at the
  // end. JSON has no hexadecimal, hence the decimal numbers.
  auto ref = Reference(R"([
    {"client": 16909060, "session": 2695938256, "seq": 4660, "command": 5},
    {"client": 7, "session": 287454020, "seq": 65534, "command": 4100,
     "body": [["byte", 171], ["u16", 48879], ["u32", 3735928559], ["u64", 72623859790382856],
              ["str", ""], ["text", "\u4e2d\u6587 ok", "gbk"]]},
    {"client": 1, "session": 2, "seq": 3, "command": 4106, "body": [["raw", ")" +
                       Hex(body1002) + R"("]]},
    {"client": 1, "session": 2, "seq": 4, "command": 4106, "body": [["raw", ")" +
                       Hex(body1003) + R"("]]},
    {"client": 9, "session": 9, "seq": 5, "command": 4103,
     "body": [["raw", ")" +
                       Hex(body1002.substr(0, 1001)) + R"("], ["str", ")" + Hex(long_text) +
                       R"("], ["u32", 77]]},
    {"ack": true, "client": 5, "session": 6, "seq": 65535, "index": 2}
  ])");
  ASSERT_EQ(ref.size(), 6u);

  auto bareOut = Datagrams(bare);
  EXPECT_EQ(bareOut, ref[0]);
  EXPECT_EQ(bareOut[0].size(), 2 * kHeaderSize);  // a request without body is 22 bytes

  EXPECT_EQ(Datagrams(fields), ref[1]);

  auto exactOut = Datagrams(exact);
  ASSERT_EQ(exactOut.size(), 1u);
  EXPECT_EQ(exactOut[0].size(), 2 * kMaxDatagram);
  EXPECT_EQ(exactOut, ref[2]);

  auto splitOut = Datagrams(split);
  ASSERT_EQ(splitOut.size(), 2u);
  EXPECT_EQ(splitOut[0].size(), 2 * 1024u);
  EXPECT_EQ(splitOut[1].size(), 2 * 23u);
  EXPECT_EQ(splitOut, ref[3]);

  auto straddleOut = Datagrams(straddle);
  EXPECT_EQ(straddleOut.size(), 4u);
  EXPECT_EQ(straddleOut, ref[4]);

  auto ack = BuildAcknowledgement(5, 6, 65535, 2);
  EXPECT_EQ(std::vector<std::string>{Hex(ack.data(), ack.size())}, ref[5]);
}

TEST(Packet, SplitDatagramsCarryCountIndexAndSharedHeader) {
  std::string body(1003, 'b');
  UDPOutPacket p(0x10, 0x20, 0x100A, 0x30);
  // The deadline is not part of the header; it is set on the packet before the split and must be
  // found on each datagram taken from it.
  p.resendDeadline = 99;
  p.write(reinterpret_cast<const uint8_t*>(body.data()), body.size());
  EXPECT_TRUE(p.isSplit());
  EXPECT_EQ(p.datagramCount(), 2u);
  auto parts = p.takeDatagrams();
  ASSERT_EQ(parts.size(), 2u);
  for (uint16_t i = 0; i < 2; ++i) {
    UDPInPacket in(parts[i].data(), parts[i].size());
    EXPECT_EQ(in.protocolVersion, 2);
    EXPECT_EQ(in.clientId, 0x10u);
    EXPECT_EQ(in.sessionId, 0x20u);
    EXPECT_EQ(in.sequence, 0x30);
    EXPECT_EQ(in.command, 0x100A);
    EXPECT_EQ(in.fragmentCount, 2);
    EXPECT_EQ(in.fragmentIndex, i);
    EXPECT_EQ(in.reserved, 0u);
    EXPECT_EQ(parts[i].fragmentIndex(), i);
    EXPECT_EQ(parts[i].sequence(), 0x30);
    EXPECT_EQ(parts[i].command(), 0x100A);
    EXPECT_EQ(parts[i].resendDeadline, 99);
  }
}

TEST(Packet, ReadingPastTheEndGivesZerosAndEmptyTexts) {
  // Header, then 0x0102 and a lone byte 0x03.
  std::vector<uint8_t> d = {0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 3, 0, 4, 0, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3};
  UDPInPacket in(d.data(), d.size());
  EXPECT_EQ(in.sequence, 3);
  EXPECT_EQ(in.command, 4);
  // A read that does not fit takes nothing, so a smaller one can still use the bytes: of the three
  // left, read16 takes two, the next read16 fails, and readByte gets the last.
  EXPECT_EQ(in.read32(), 0u);  // only 3 bytes left: zero, cursor kept
  EXPECT_EQ(in.read64(), 0u);
  EXPECT_EQ(in.read16(), 0x0102);
  EXPECT_EQ(in.read16(), 0);
  EXPECT_EQ(in.readByte(), 3);
  EXPECT_EQ(in.readByte(), 0);
  EXPECT_EQ(in.readString(), "");
  // Filled beforehand, so the check shows that the reader writes an empty string even when there
  // is nothing to read.
  char field[8] = "garbage";
  in.readString(field, sizeof field);
  EXPECT_STREQ(field, "");
  EXPECT_EQ(in.remaining(), 0u);

  // An empty body (its storage may be no storage at all) reads the same way.
  in.adoptBody({});
  std::memcpy(field, "garbage", sizeof field);
  in.readString(field, sizeof field);
  EXPECT_STREQ(field, "");
  EXPECT_EQ(in.readString(), "");
  EXPECT_EQ(in.remaining(), 0u);
}

TEST(Packet, CountedStringsIntoTextsAndFixedFields) {
  // The two readers differ when the count is larger than what is left: the text reader gives the
  // bytes there are, the fixed-field reader stores an empty string and stops just after the count.
  struct Case {
    std::vector<uint8_t> body;
    std::size_t field;
    const char* text;         // what the text reader gives
    const char* fixed;        // what the fixed-field reader stores
    std::size_t fixedCursor;  // cursor after the fixed-field read
  } cases[] = {
      {{0, 3, 'a', 'b', 'c'}, 8, "abc", "abc", 5},
      {{0, 5, 'a', 'b', 'c', 'd', 'e'}, 3, "abcde", "ab", 7},  // cut to field - 1, whole string skipped
      {{0, 9, 'a', 'b'}, 8, "ab", "", 2},                      // count beyond the bytes left
      {{0, 0}, 4, "", "", 2},
      {{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x11}, 4, "", "", 2},  // too long, text clipped
  };
  for (const auto& c : cases) {
    InPacket a(c.body.data(), c.body.size());
    std::string text = a.readString();
    // The count 0x1234 is 4660 with only 7 bytes behind it, so the text is clipped to 7. They are
    // not readable characters, so only the length is compared.
    if (c.body[0] == 0x12)
      EXPECT_EQ(text.size(), c.body.size() - 2);
    else
      EXPECT_EQ(text, c.text);
    InPacket b(c.body.data(), c.body.size());
    // Filled with X, so a missing terminator would show. For the five letters in a field of three,
    // "ab" is stored and the cursor still moves on by 2 + 5 = 7.
    std::vector<char> field(c.field, 'X');
    b.readString(field.data(), field.size());
    EXPECT_STREQ(field.data(), c.fixed);
    EXPECT_EQ(b.position(), c.fixedCursor);
  }
}

TEST(Packet, Reads64BitHighHalfFirstAndAnyProtocolVersion) {
  std::vector<uint8_t> d(kHeaderSize, 0);
  d[1] = 7;  // version 7 is read all the same
  for (uint8_t b : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}) d.push_back(b);
  UDPInPacket in(d.data(), d.size());
  EXPECT_EQ(in.protocolVersion, 7);
  EXPECT_EQ(in.position(), kHeaderSize);
  // The first four bytes, 01 02 03 04, are the upper half of the number.
  EXPECT_EQ(in.read64(), 0x0102030405060708ULL);
}

TEST(Packet, WideTextsUseTheAnsiCodePageWithReplacements) {
  AnsiGuard guard;
  cp::SetAnsiCodePage(cp::kWestern);
  UDPOutPacket p(0, 0, 7, 1);
  // U+00E9 becomes the single byte E9, and the character that 1252 lacks becomes a question mark
  // instead of ending the text.
  p.writeString(std::wstring_view(L"caf\u00e9 \u4e2d"));  // the Chinese character is not in 1252
  auto parts = p.takeDatagrams();
  UDPInPacket in(parts[0].data(), parts[0].size());
  EXPECT_EQ(in.readString(), std::string("caf\xe9 ?"));
}

TEST(Packet, StringsAreCutTo65535Bytes) {
  std::string big(70000, 's');
  UDPOutPacket p(0, 0, 7, 1);
  // The count has 16 bits, so 65535 is the most it can state; the last 4465 of the 70000 bytes are
  // dropped.
  p.writeString(std::string_view(big));
  std::vector<uint8_t> body;
  // Joins the fragments again by leaving out each one's header. Skipping that would scatter header
  // bytes through the string.
  for (auto& d : p.takeDatagrams()) body.insert(body.end(), d.data() + kHeaderSize, d.data() + d.size());
  ASSERT_EQ(body.size(), 2u + 65535u);
  InPacket in(body.data(), body.size());
  EXPECT_EQ(in.readString().size(), 65535u);
}

TEST(Packet, BaseWriteAppendsOnlyWhatFits) {
  OutPacket out;
  std::vector<uint8_t> bytes(1000, 1);
  out.write(bytes.data(), bytes.size());
  // All or nothing: 1000 + 25 would be one byte over 1024, so none of the 25 is stored, while the
  // 24 below fill the packet exactly.
  out.write(bytes.data(), 25);  // 24 bytes of room: nothing written
  EXPECT_EQ(out.size(), 1000u);
  out.write(bytes.data(), 24);
  EXPECT_EQ(out.size(), 1024u);
}

// The server-client library's packet decoding from any datagram: the header fields are the bytes
// where they belong, a read never goes past the datagram, fields read whole and written again give
// the bytes they came from, and every text of a decoded record ends inside its field.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "clientapi/packet.h"
#include "clientapi/records.h"
#include "clientapi/server_commands.h"
#include "fuzz/fuzz_support.h"

using namespace netmoor;

namespace {

template <size_t N>
void CheckText(const char (&field)[N]) {
  FUZZ_CHECK(std::memchr(field, '\0', N) != nullptr);
}

void CheckRecords(const uint8_t* body, size_t size) {
  {
    InPacket in(body, size);
    const UserInfoRecord info = ReadUserInfo(in, 7);
    FUZZ_CHECK(info.clientId == 7 && in.position() <= size);
    CheckText(info.text1);
    CheckText(info.birthday);
    CheckText(info.occupation);
    CheckText(info.text2);
    CheckText(info.text3);
    CheckText(info.text4);
    CheckText(info.text5);
    CheckText(info.text6);
    CheckText(info.text7);
    CheckText(info.country);
    CheckText(info.province);
    CheckText(info.city);
    CheckText(info.text8);
    CheckText(info.text9);
    CheckText(info.text10);
    CheckText(info.text11);
  }
  {
    InPacket in(body, size);
    const SmcInfoRecord smc = ReadSmcInfo(in);
    FUZZ_CHECK(in.position() <= size);
    CheckText(smc.services);
  }
  {
    InPacket in(body, size);
    const ServerMessageRecord message = ReadServerMessage(in);
    FUZZ_CHECK(in.position() <= size);
    CheckText(message.text);
  }
  {
    InPacket in(body, size);
    const std::vector<schedule_sms_t> list = ReadScheduleList(in);
    FUZZ_CHECK(in.position() <= size);
    for (const schedule_sms_t& record : list) CheckText(record.text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input input(data, size);
  const std::string_view ops = input.Piece(64);
  const std::string_view rest = input.Rest();
  std::vector<uint8_t> datagram(rest.begin(), rest.end());
  if (datagram.size() < kHeaderSize) {
    CheckRecords(datagram.data(), datagram.size());
    return 0;
  }
  UDPInPacket in(datagram.data(), datagram.size());
  FUZZ_CHECK(in.protocolVersion == GetU16(&datagram[kOffVersion]) && in.clientId == GetU32(&datagram[kOffClientId]) &&
             in.sessionId == GetU32(&datagram[kOffSessionId]) && in.sequence == GetU16(&datagram[kOffSequence]) &&
             in.command == GetU16(&datagram[kOffCommand]) && in.fragmentCount == GetU16(&datagram[kOffFragmentCount]) &&
             in.fragmentIndex == GetU16(&datagram[kOffFragmentIndex]) &&
             in.reserved == GetU32(&datagram[kOffReserved]));
  FUZZ_CHECK(in.position() == kHeaderSize);
  CheckRecords(datagram.data() + kHeaderSize, datagram.size() - kHeaderSize);

  // The body read field by field as the ops say, and written again.
  UDPOutPacket out(in.clientId, in.sessionId, in.command, in.sequence);
  bool whole = true;
  for (char op : ops) {
    const size_t before = in.position();
    const size_t left = in.remaining();
    switch (static_cast<unsigned char>(op) % 6) {
      case 0: {
        const uint8_t v = in.readByte();
        whole &= left >= 1;
        out.writeByte(v);
        break;
      }
      case 1: {
        const uint16_t v = in.read16();
        whole &= left >= 2;
        out.write16(v);
        break;
      }
      case 2: {
        const uint32_t v = in.read32();
        whole &= left >= 4;
        out.write32(v);
        break;
      }
      case 3: {
        const uint64_t v = in.read64();
        whole &= left >= 8;
        out.write64(v);
        break;
      }
      case 4: {
        const std::string v = in.readString();
        whole &= left >= 2 && left - 2 >= GetU16(&datagram[before]);
        out.writeString(std::string_view(v));
        break;
      }
      case 5: {
        char field[9];
        std::memset(field, 'x', sizeof field);
        in.readString(field, sizeof field);
        FUZZ_CHECK(std::memchr(field, '\0', sizeof field) != nullptr);
        const size_t length = std::strlen(field);
        if (in.position() > before + 2) FUZZ_CHECK(std::memcmp(field, &datagram[before + 2], length) == 0);
        whole = false;  // cut to the field: not written again
        break;
      }
    }
    FUZZ_CHECK(in.position() <= in.length() && in.position() >= before);
    if (!whole) break;
  }
  if (whole) {
    std::vector<uint8_t> body;
    for (UDPOutPacket& part : out.takeDatagrams())
      body.insert(body.end(), part.data() + kHeaderSize, part.data() + part.size());
    FUZZ_CHECK(body.size() == in.position() - kHeaderSize);
    FUZZ_CHECK(std::equal(body.begin(), body.end(), datagram.begin() + kHeaderSize));
  }
  return 0;
}

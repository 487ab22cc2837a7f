// The DDE-style service packets from any bytes, as another process may send them: a packet that
// parses lies wholly inside the bytes given, and building it again from its fields gives it back.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/ddelite/wire.h"

namespace wire = platform::ddelite::wire;

namespace {

void CheckInside(std::string_view part, std::string_view packet) {
  FUZZ_CHECK(part.empty() ||
             (part.data() >= packet.data() && part.data() + part.size() <= packet.data() + packet.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view packet(reinterpret_cast<const char*>(data), size);
  const auto kind = wire::KindOf(packet);
  if (auto hello = wire::ParseHello(packet)) {
    FUZZ_CHECK(kind == wire::Kind::kHello);
    CheckInside(hello->service, packet);
    CheckInside(hello->topic, packet);
    FUZZ_CHECK(wire::Hello(hello->service, hello->topic) == packet);
  }
  if (auto transaction = wire::ParseTransaction(packet)) {
    FUZZ_CHECK(kind == wire::Kind::kTransaction);
    CheckInside(transaction->item, packet);
    CheckInside(transaction->data, packet);
    FUZZ_CHECK(wire::TransactionPacket(transaction->type, transaction->id, transaction->item, transaction->format,
                                       transaction->data) == packet);
  }
  if (auto reply = wire::ParseReply(packet)) {
    FUZZ_CHECK(kind == wire::Kind::kReply);
    CheckInside(reply->data, packet);
    const std::string again = wire::ReplyPacket(reply->id, reply->acknowledged, reply->data);
    const auto reparsed = wire::ParseReply(again);
    FUZZ_CHECK(reparsed && reparsed->id == reply->id && reparsed->acknowledged == reply->acknowledged &&
               reparsed->data == reply->data);
  }
  return 0;
}

#pragma once
// The handlers of the server's replies and messages, chosen by command number.
#include "clientapi/packet.h"

namespace netmoor {

class CommandHandler {
 public:
  virtual ~CommandHandler() = default;
  // A complete message (reassembled when it came in fragments), cursor on its body. Called on the
  // receive thread with no lock held; the session acknowledges the message afterwards.
  virtual void handle(UDPInPacket& message) = 0;
};

}  // namespace netmoor

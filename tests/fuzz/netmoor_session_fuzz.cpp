// The server-client library's receive path from any sequence of datagrams, as the network may
// deliver them to a connected session: acknowledgement, duplicates, reassembly of fragments and
// the handlers of every server message. Reassembly stays within its bounds, and time-outs and
// resends run between datagrams as the input says.
#include <cstdint>
#include <memory>
#include <vector>

#include "clientapi/server_commands.h"
#include "clientapi/shared_files.h"
#include "clientapi/udp_session.h"
#include "clientapi/usb_listener.h"
#include "fuzz/fuzz_support.h"
#include "netmoor/fake_host.h"
#include "netmoor/session_fakes.h"

using namespace netmoor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto folder = [] {
    const auto path = fuzz::Scratch() / "netmoor";
    std::filesystem::create_directories(path);
    return path;
  }();
  Logger logger;
  FakeClock clock;
  FakeSocket socket;
  socket.waitCapMs = 1;
  SharedFiles files;
  files.setLocations(folder, folder / "FuncCfg.ini");
  FakeHooks hooks;
  auto host = std::make_shared<FakeHost>();
  UDPSession session(logger, socket, clock, 42);
  USBListener listener(session, files);
  ServerCommands commands(session, listener, files);
  session.setListener(&listener);
  session.setCommandHandler(&commands);
  session.setConnectHooks(&hooks);
  session.setHost(host);
  session.setServer("127.0.0.1", 2345);

  // Connected as the server would answer.
  FUZZ_CHECK(!session.notePending(command::kConnect));
  FUZZ_CHECK(session.connect(L"Corvel 1", 21));
  const auto request = socket.sentWith(command::kConnect).back();
  auto feed = [&session](const std::vector<uint8_t>& datagram) {
    session.processDatagram(datagram.data(), datagram.size());
  };
  feed(ServerDatagram(0, request.sessionId, request.sequence, command::kAck));
  feed(ServerDatagram(777, 0x12345678, 100, command::kConnect, 1, 0, {0, 0, 0, 0, 0, 1, 0, 2}));
  FUZZ_CHECK(session.connected());

  fuzz::Input input(data, size);
  while (!input.Empty()) {
    const uint8_t flags = input.Byte();
    const std::string_view bytes = input.Take(input.U16() % (kMaxDatagram + 64));
    std::vector<uint8_t> datagram(bytes.begin(), bytes.end());
    // Most datagrams carry this session's ids, which the input could not know.
    if ((flags & 1) && datagram.size() >= kHeaderSize) {
      PutU32(datagram.data() + kOffClientId, session.clientId());
      PutU32(datagram.data() + kOffSessionId, session.sessionId());
    }
    session.processDatagram(datagram.data(), datagram.size());
    FUZZ_CHECK(session.partialCount() <= UDPSession::kMaxPartialMessages);
    FUZZ_CHECK(session.partialBytes() <= UDPSession::kMaxPartialMessages * UDPSession::kMaxMessageBytes);
    if (flags & 2) {
      clock.advanceSeconds(1 + (flags >> 4));
      session.timeoutSweep();
      session.resendSweep();
    }
  }
  session.shutdown();
  return 0;
}

/*
 * Receives commands on a listener thread and turns them into work for the GUI thread.
 * ReceiverThread calls OnDatagram, which decodes the bytes with ReadLocalCommand and then posts a
 * message, arms a timer or, for a device event, puts it in queue_ under queueMutex_ and arms the
 * injected-event timer. DrainInjectedEvents empties that queue and passes the events to the
 * target. The constructor registers the handlers before Start can create the thread, and the
 * destructor stops the thread before it removes them. SendUpdaterNotice works the other way,
 * sending progress out.
 */
#include "mainwnd/local_command_listener.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "app/common_helpers.h"
#include "app/phone_text.h"
#include "app/text.h"
#include "platform/localsock/localsock.h"

namespace mw = platform::msgwin;
namespace drv = Logic::Phone::Driver;

namespace {

template <typename T>
T ReadLittleEndian(const unsigned char* bytes) {
  // Built up in the unsigned type so that the top bit is plain data until the final cast. The
  // bytes D2 04 00 00 give 0x04D2, which is 1234.
  std::make_unsigned_t<T> value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i);
  return static_cast<T>(value);
}

std::string TextAt(const unsigned char* buffer, std::size_t offset) {
  const char* text = reinterpret_cast<const char*>(buffer) + offset;
  // The length is bounded by what is left of the buffer: from offset 8 at most 120 bytes are read,
  // even when the sender put no zero byte there.
  return std::string(text, ::strnlen(text, kLocalCommandBytes - offset));
}

}  // namespace

LocalCommand ReadLocalCommand(std::string_view datagram) {
  unsigned char buffer[kLocalCommandBytes] = {};
  std::memcpy(buffer, datagram.data(), std::min(datagram.size(), sizeof buffer));
  LocalCommand command;
  command.command = ReadLittleEndian<int32_t>(buffer);
  command.first = ReadLittleEndian<int16_t>(buffer + 4);
  command.second = ReadLittleEndian<int16_t>(buffer + 6);
  // This text starts on the same bytes as `second`. Both readings are filled in, and the command
  // decides which one is used.
  command.text6 = TextAt(buffer, 6);
  command.text8 = TextAt(buffer, 8);
  return command;
}

int32_t LocalCommandOf(std::string_view datagram) { return ReadLocalCommand(datagram.substr(0, 4)).command; }

drv::Event MakeInjectedEvent(const LocalCommand& command, const std::tm& received) {
  drv::Event event;
  event.code = command.first;
  // The one value of the datagram fills the state, the flag and the key alike; a value of 0 gives
  // a false flag.
  event.stateValue = command.second;
  event.flag = command.second != 0;
  event.key.SetCode(command.second);
  if (event.code == drv::EventIncomingNumber) AssignUpperAnsi(event.number, AnsiToWide(command.text8));
  // std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 becomes 2024
  // and 1.
  event.dateTime = {received.tm_year + 1900, received.tm_mon + 1, received.tm_mday,
                    received.tm_hour,        received.tm_min,     received.tm_sec};
  return event;
}

LocalCommandListener::LocalCommandListener(MainMessageWindow& window, Targets targets)
    : window_(window), windowId_(window.id()), targets_(std::move(targets)) {
  window_.RegisterMessage(kBringToFrontMessage, [this](mw::WParam, std::unique_ptr<MessagePayload>) {
    if (targets_.bringToFront) targets_.bringToFront();
  });
  window_.RegisterTimer(kInjectedEventTimer, [this] { DrainInjectedEvents(); });
}

LocalCommandListener::~LocalCommandListener() {
  // The thread goes first, because its handler uses this object's queue and posts to the window.
  Stop();
  window_.RegisterTimer(kInjectedEventTimer, nullptr);
  window_.RegisterMessage(kBringToFrontMessage, nullptr);
}

bool LocalCommandListener::Start() {
  // A thread object still held counts as started, even after a command made OnDatagram return
  // false. Stop must drop it before Start can make a new one.
  if (thread_) return true;
  try {
    thread_ = std::make_unique<platform::localsock::ReceiverThread>(
        platform::localsock::kCommandPort, [this](std::string_view datagram) { return OnDatagram(datagram); },
        kLocalCommandBytes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Corvel: local commands are not received: %s\n", e.what());
    return false;
  }
  return true;
}

void LocalCommandListener::Stop() { thread_.reset(); }

bool LocalCommandListener::running() const { return thread_ && thread_->running(); }

// The listener's thread: only posts, queues and arms timers.
bool LocalCommandListener::OnDatagram(std::string_view datagram) {
  const LocalCommand command = ReadLocalCommand(datagram);
  // The result tells the receiver whether to go on: false after a shutdown or stop command, true
  // otherwise, including for unknown commands and refused numbers.
  switch (command.command) {
    case kLocalCommandBringToFront:
      mw::Post(windowId_, kBringToFrontMessage, 0, 0);
      return true;
    case kLocalCommandShutdown:
      mw::SetTimer(windowId_, kShutdownTimer, 1);
      return false;
    case kLocalCommandUpdateDownload:
      mw::Post(windowId_, kNetProgressMessage, static_cast<mw::WParam>(kNetProgressStartDownload), 0);
      return true;
    case kLocalCommandRemoteRequest:
      MainMessageWindow::PostTo(windowId_, WM_REMOTE_REQUEST, static_cast<mw::WParam>(static_cast<intptr_t>(command.first)),
                                std::make_unique<RemoteRequestText>(AnsiToWide(command.text6)));
      return true;
    case kLocalCommandStopListener:
      return false;
    case kLocalCommandDeviceEvent: {
      if (command.first == drv::EventIncomingNumber &&
          RefuseOutsideNumber(AnsiToWide(command.text8), "of a caller given by a local command"))
        return true;
      const std::time_t now = targets_.clock ? targets_.clock() : std::time(nullptr);
      std::tm local{};
      ::localtime_r(&now, &local);
      {
        // The event is queued before the timer is armed, so the timer set for it cannot fire ahead
        // of it.
        std::lock_guard lock(queueMutex_);
        queue_.push_back(MakeInjectedEvent(command, local));
      }
      mw::SetTimer(windowId_, kInjectedEventTimer, 1);
      return true;
    }
    default:
      return true;
  }
}

void LocalCommandListener::DrainInjectedEvents() {
  // Killed before the queue is emptied: an event that arrives meanwhile arms the timer again, and
  // a later kill could cancel that.
  window_.KillTimer(kInjectedEventTimer);
  for (;;) {
    drv::Event event;
    {
      // The lock covers only the removal, so the listener's thread can queue more while the target
      // handles an event.
      std::lock_guard lock(queueMutex_);
      if (queue_.empty()) return;
      event = std::move(queue_.front());
      queue_.pop_front();
    }
    if (targets_.postDeviceEvent) targets_.postDeviceEvent(event);
  }
}

void SendUpdaterNotice(int32_t code, int32_t value) {
  static int32_t kept[2] = {};
  kept[0] = code;
  kept[1] = value;
  if (code != 4 && code != 5) return;
  // Two little-endian 32-bit values: code 5 with value 258 is sent as 05 00 00 00 02 01 00 00.
  unsigned char bytes[8];
  for (int i = 0; i < 2; ++i)
    for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<unsigned char>(static_cast<uint32_t>(kept[i]) >> (8 * b));
  SendLocalDatagram(bytes, sizeof bytes, platform::localsock::kUpdaterPort);
}

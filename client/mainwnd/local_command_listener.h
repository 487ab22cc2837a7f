#pragma once
// Local commands: short datagrams that programs of the same user send to the running program (a
// second instance asking it to come forward, the updater, tools that inject device events). One
// listener thread receives them; everything it causes runs on the GUI thread, through posted
// messages and the main dialog's shutdown and injected-event timers.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "clientapi/netmoor.h"
#include "logic/driver/event.h"
#include "shell/main_message_window.h"

namespace platform::localsock {
class ReceiverThread;
}

inline constexpr int32_t kLocalCommandBringToFront = 1234;
inline constexpr int32_t kLocalCommandShutdown = 2234;
inline constexpr int32_t kLocalCommandUpdateDownload = 3234;
inline constexpr int32_t kLocalCommandRemoteRequest = 5234;
inline constexpr int32_t kLocalCommandStopListener = 6234;
inline constexpr int32_t kLocalCommandDeviceEvent = 8887;

// A command datagram is read into this many bytes, zeroed first: shorter ones read as if the rest
// were zero, longer ones are cut.
inline constexpr std::size_t kLocalCommandBytes = 128;

// The main dialog's messages and timers that the listener uses.
inline constexpr platform::msgwin::MessageId kBringToFrontMessage = 0x0400;
inline constexpr platform::msgwin::MessageId WM_REMOTE_REQUEST = 0x911;
inline constexpr platform::msgwin::MessageId kNetProgressMessage = NETMOOR_WM_NET_PROGRESS;
inline constexpr std::uintptr_t kShutdownTimer = 21;
inline constexpr std::uintptr_t kInjectedEventTimer = 22;
// WM_NET_PROGRESS code that starts the update download.
inline constexpr int32_t kNetProgressStartDownload = 37;

// The fields of a command datagram; little-endian.
struct LocalCommand {
  int32_t command = 0;   // offset 0
  int16_t first = 0;     // offset 4: 5234 the request kind, 8887 the device-event code
  int16_t second = 0;    // offset 6: 8887 the device-event value
  std::string text6;     // offset 6 up to a zero byte or the end of the buffer (5234)
  std::string text8;     // offset 8 likewise (8887 with code 14: the caller's number)
};
LocalCommand ReadLocalCommand(std::string_view datagram);

// The command of a datagram: its first four bytes, little-endian, missing bytes read as zero.
int32_t LocalCommandOf(std::string_view datagram);

// The device event of a device-event command (8887), dated with the local time `received`.
Logic::Phone::Driver::Event MakeInjectedEvent(const LocalCommand& command, const std::tm& received);

// WM_REMOTE_REQUEST's text (wide, from the ANSI code page); owned by the handler.
class RemoteRequestText final : public MessagePayload {
 public:
  explicit RemoteRequestText(std::wstring text) : text(std::move(text)) {}
  std::wstring text;
};

class LocalCommandListener {
 public:
  struct Targets {
    // GUI thread: the window comes forward.
    std::function<void()> bringToFront;
    // GUI thread: an injected event goes to the device-event hub.
    std::function<void(const Logic::Phone::Driver::Event&)> postDeviceEvent;
    // The local time of a datagram; empty: the system's.
    std::function<std::time_t()> clock;
  };

  // Registers the bring-to-front message and the injected-event timer with the dialog's message window.
  LocalCommandListener(MainMessageWindow& window, Targets targets);
  // Stops and joins the thread; events still queued are dropped.
  ~LocalCommandListener();
  LocalCommandListener(const LocalCommandListener&) = delete;
  LocalCommandListener& operator=(const LocalCommandListener&) = delete;

  // Binds the command endpoint and starts the thread. When it cannot be bound this is reported
  // once and false returned: the program runs without local commands.
  bool Start();
  // Ends receiving and joins the thread.
  void Stop();
  bool running() const;

  // The injected-event timer: hands every queued event to the hub, in order.
  void DrainInjectedEvents();

 private:
  bool OnDatagram(std::string_view datagram);

  MainMessageWindow& window_;
  platform::msgwin::WindowId windowId_;
  Targets targets_;
  std::mutex queueMutex_;
  std::deque<Logic::Phone::Driver::Event> queue_;
  std::unique_ptr<platform::localsock::ReceiverThread> thread_;
};

// The updater's notice: every WM_NET_PROGRESS (code, value) is kept; codes 4 (total size) and 5
// (bytes so far) send the kept pair as 8 bytes to the updater's endpoint. GUI thread.
void SendUpdaterNotice(int32_t code, int32_t value);

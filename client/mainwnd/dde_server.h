#pragma once
// The program's DDE service "Lindro", topic "Server": other programs (the integration library
// above all) drive the phone with commands and subscribe to its events. Served on the GUI loop.
//
// Events never hold up the GUI thread: one sender thread opens the conversations back to the
// subscribers' services and sends each its events in order, each with the 5-second time-out, while
// the others go on. A subscription ends when its conversation does; the sender ends the
// conversation of a subscriber that falls 256 events behind (the integration library then
// subscribes again at its next command).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ddelite/ddelite.h"

struct CallRegisterEvents;
class CallRegisterManager;
class QObject;
class QSocketNotifier;

namespace Logic {
class IPhoneLogic;
namespace Phone::Driver {
struct Event;
}
}  // namespace Logic

// A command's text is read up to this many bytes.
inline constexpr std::size_t kMaxDdeCommandText = 1023;

struct DdeCommand {
  std::wstring name;
  std::vector<std::wstring> arguments;
  // The arguments' bytes as they came: a path or a service name is used as it stands.
  std::vector<std::string> bytes{};

  // The bytes of argument i (narrowed again when the command was made in wide text).
  std::string Bytes(std::size_t i) const;
  bool operator==(const DdeCommand& other) const { return name == other.name && arguments == other.arguments; }
};

// The command's text, bytes in the ANSI code page: "[name(arg,"quoted, arg")]" and its plainer
// forms. Nullopt when it cannot be read.
std::optional<DdeCommand> ParseDdeCommand(std::string_view text);

// An event's bytes for subscribers: "[name]" or "[name("a","b")]" in the ANSI code page. A
// double quote inside an argument becomes an apostrophe, which keeps the event readable.
std::string FormatDdeEvent(const std::wstring& name, const std::vector<std::wstring>& arguments);

// What the server needs of the main dialog.
class IDdeServerHost {
 public:
  // The phone logic; null before it exists and after it ended.
  virtual Logic::IPhoneLogic* PhoneLogic() = 0;
  // Dials a number read from a dial card (upper-case, ANSI code page).
  virtual void DialNumber(const std::string& number) = 0;

 protected:
  ~IDdeServerHost() = default;
};

class DdeServer {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // A dial that comes before the device was first active is kept this long after the start.
  static constexpr std::chrono::seconds kEarlyDialWait{20};
  // Services subscribed at once; a subscribe over it is not processed.
  static constexpr std::size_t kMaxSubscribers = 32;

  // The clock measures the early-dial wait; empty: the steady clock. The start of the wait is now.
  explicit DdeServer(IDdeServerHost& host, Clock clock = {});
  ~DdeServer();
  DdeServer(const DdeServer&) = delete;
  DdeServer& operator=(const DdeServer&) = delete;

  // Registers the service and serves it on the GUI loop. False (the program runs without the
  // service) when it cannot be registered.
  bool Start();
  // Ends the service and every subscription; joins the sender threads.
  void Stop();
  bool running() const { return server_ != nullptr; }

  // A phone event: sent to every subscriber, in the set's order. "onUsbConnected" also lets a
  // kept early dial go out.
  void OnPhoneEvent(const std::wstring& name, const std::vector<std::wstring>& arguments);
  void NotifySubscribers(const std::wstring& name, const std::vector<std::wstring>& arguments);

  // One command as a transaction runs it: its reply ("" when the name is unknown).
  std::wstring RunCommand(const DdeCommand& command);
  // A transaction's answer.
  platform::ddelite::Reply OnTransaction(const platform::ddelite::Transaction& transaction);

  std::size_t subscriberCount() const { return subscribers_.size(); }
  // Whether a dial waits for the device.
  bool earlyDialWaiting() const { return earlyDial_.has_value(); }

 private:
  using Handler = std::function<std::wstring(const DdeCommand&)>;

  std::wstring Subscribe(const DdeCommand& command);
  std::wstring Dial(const DdeCommand& command);
  std::wstring LogicCommand(bool (Logic::IPhoneLogic::*command)());
  void DeviceBecameActive();
  void SubscriberGone(std::uint64_t id);

  IDdeServerHost& host_;
  Clock clock_;
  std::chrono::steady_clock::time_point start_;
  std::map<std::wstring, Handler> commands_;
  std::unique_ptr<platform::ddelite::Server> server_;
  std::unique_ptr<QObject> context_;  // queued calls onto the GUI thread end with it
  // The context as sender threads reach it: null once the server stops.
  struct Lifeline {
    std::mutex mutex;
    QObject* context = nullptr;
  };
  std::shared_ptr<Lifeline> lifeline_ = std::make_shared<Lifeline>();
  QSocketNotifier* notifier_ = nullptr;

  // The subscribers' services by their targets.
  std::unique_ptr<platform::ddelite::Broadcaster> events_;
  std::map<platform::ddelite::Broadcaster::TargetId, std::string> subscribers_;

  bool deviceWasActive_ = false;
  std::optional<std::string> earlyDial_;
};

// The main window's slot on the device-event hub: 15 (the far end hung up) sends "onBusy"; 17 (a
// call record the adapter uploads) adds it to the call log with the adapter's date and time and
// sends "onPhoneRecordStop" with its number and kind; 18 (the upload ended) refreshes the status
// texts. True when the event was handled.
struct DriverEventTargets {
  std::function<void(const std::wstring& name, const std::vector<std::wstring>& arguments)> notify;
  CallRegisterManager* callLog = nullptr;
  CallRegisterEvents* callLogEvents = nullptr;
  std::function<void()> refreshStatusTexts;
};
bool HandleDriverEvent(const Logic::Phone::Driver::Event& event, const DriverEventTargets& targets);

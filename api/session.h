#pragma once
// The library's state and commands, one Session per process (ProcessSession()), behind the exports.
//
// A command reaches the program over a conversation with its service; the events come back on the
// library's own service, "LindroObserver.<pid>", which the program connects back to after a
// subscribe. A conversation with a program that has ended is dropped at the next command and a new
// one opened, renewing the subscription when an observer is registered. The program also ends the
// conversation back to a subscriber that falls too far behind (one paused for a while): the next
// command subscribes again.
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "api/launcher.h"
#include "api/observer_registry.h"
#include "platform/ddelite/ddelite.h"

namespace lindro::api {

struct SessionOptions {
  std::string observerService;  // empty: the name for this process
  std::chrono::milliseconds commandTimeout{5000};
  std::chrono::milliseconds programStartWait{20000};
};

class Session {
 public:
  using Callback = ObserverRegistry::Callback;

  explicit Session(SessionOptions options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The exports; results as the public header lists them. Any thread.
  int Startup();
  int Dial(std::string_view name, std::string_view number);  // 8-bit, in the ANSI code page
  int HookOff();
  int HangUp();
  int AddObserver(Callback observer);
  int RemoveObserver(Callback observer);

  // At the end of the process: removes the service's socket file, waiting for nothing.
  void AtExit();

  // The name of the library's own service while it is registered; the name it will try first
  // otherwise.
  const std::string& observerService() const { return service_ ? serviceName_ : options_.observerService; }

 private:
  // All below run under commandMutex_.
  int Command(std::string_view text);
  int writeDialFile(const std::string& text);
  int HandDialFile(const std::string& path);
  int StartProgramAndConnect();
  int ddeInit();
  int ddeConnect();
  int ddeExecute(std::string_view bytes);
  void ddeUninit();
  int Subscribe();
  // Whether the program ended the subscription: its conversation back to the service opened and
  // ended since the subscribe.
  bool SubscriptionEnded();
  void DropConversation();
  void CollectChildren();
  platform::ddelite::Reply ddeCallback(const platform::ddelite::Transaction& transaction);

  SessionOptions options_;
  std::mutex commandMutex_;
  ObserverRegistry observers_;  // before service_: the service thread delivers to it
  // The conversations opened to the service since the last subscribe (the program's, connecting
  // back), as the service thread tells them; before service_ too.
  struct ConnectBacks {
    std::mutex mutex;
    std::set<platform::ddelite::ConversationId> open;
    bool any = false;
  };
  ConnectBacks connectBacks_;
  std::unique_ptr<platform::ddelite::ServerThread> service_;
  std::string serviceName_;
  std::unique_ptr<platform::ddelite::Conversation> conversation_;
  std::error_code connectError_;
  bool subscribed_ = false;
  std::vector<Child> children_;  // programs started here, collected once they end

  std::mutex exitMutex_;
  std::filesystem::path servicePath_;
};

// The process's session: made on first use, never destroyed (its threads may outlive static
// destruction); its service file is removed when the process ends.
Session& ProcessSession();

}  // namespace lindro::api

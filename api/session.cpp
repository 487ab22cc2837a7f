#include "api/session.h"

#include <unistd.h>

#include "api/command_parser.h"
#include "api/dial_file.h"
#include "api/lindro_api.h"
#include "platform/paths/file_io.h"
#include "platform/runtime/runtime_dir.h"

namespace fs = std::filesystem;
namespace dde = platform::ddelite;

namespace lindro::api {

Session::Session(SessionOptions options) : options_(std::move(options)) {
  if (options_.observerService.empty()) options_.observerService = dde::ObserverServiceName(::getpid());
}

Session::~Session() {
  std::lock_guard lock(commandMutex_);
  ddeUninit();
}

int Session::Startup() {
  std::lock_guard lock(commandMutex_);
  return writeDialFile(StartCardText());
}

int Session::Dial(std::string_view name, std::string_view number) {
  std::optional<std::string> card = DialCardText(name, number);
  if (!card) return LINDRO_FAILED;
  std::lock_guard lock(commandMutex_);
  return writeDialFile(*card);
}

int Session::HookOff() { return Command("[hookoff()]"); }
int Session::HangUp() { return Command("[hangup()]"); }

int Session::Command(std::string_view text) {
  std::lock_guard lock(commandMutex_);
  if (int rc = writeDialFile(StartCardText())) return rc;
  if (int rc = ddeConnect()) return rc;
  return ddeExecute(text);
}

int Session::AddObserver(Callback observer) {
  if (!observer) return LINDRO_FAILED;
  std::lock_guard lock(commandMutex_);
  if (int rc = writeDialFile(StartCardText())) return rc;
  if (int rc = ddeConnect()) return rc;
  // In place before the subscribe goes out: the program may send its first event before it has
  // answered the subscribe. A failed subscribe leaves the observer there was.
  const Callback previous = observers_.Get();
  observers_.Set(observer);
  // One subscription per conversation: a second would make the program send every event twice.
  if (!subscribed_) {
    if (int rc = Subscribe()) {
      observers_.Set(previous);
      return rc;
    }
  }
  return LINDRO_OK;
}

int Session::RemoveObserver(Callback observer) {
  if (!observers_.Remove(observer)) return LINDRO_FAILED;
  std::lock_guard lock(commandMutex_);
  ddeUninit();
  return LINDRO_OK;
}

void Session::AtExit() {
  std::lock_guard lock(exitMutex_);
  if (!servicePath_.empty()) ::unlink(servicePath_.c_str());
  servicePath_.clear();
}

// ---------------------------------------------------------------------------------------------

int Session::writeDialFile(const std::string& text) {
  try {
    platform::runtime::TempDirectory();
  } catch (const std::exception&) {
    return LINDRO_FAILED;
  }
  platform::runtime::TempFile file;
  try {
    // A fresh name in the private folder, made exclusively: never someone else's file or link.
    file = platform::runtime::CreateTempFile("lindro-", ".vcf");
  } catch (const std::exception&) {
    return LINDRO_NO_DIAL_FILE;
  }
  std::string path = file.path.string();
  struct Remove {
    const std::string& path;
    ~Remove() { ::unlink(path.c_str()); }
  } removeWhenAnswered{path};

  if (!platform::paths::WriteAll(file.fd.get(), text)) return LINDRO_FAILED;
  if (::close(file.fd.Release()) != 0) return LINDRO_FAILED;
  // The path travels between double quotes, which it therefore must not hold.
  if (path.find('"') != std::string::npos) return LINDRO_NO_DIAL_FILE;
  return HandDialFile(path);
}

int Session::HandDialFile(const std::string& path) {
  int rc = ddeConnect();
  if (rc == LINDRO_NO_DDE) return rc;
  if (rc != LINDRO_OK) {
    if (connectError_ == std::errc::timed_out) return LINDRO_PROGRAM_TIMEOUT;  // there, but hung
    bool nobodyServes = connectError_ == std::errc::no_such_file_or_directory ||
                        connectError_ == std::errc::connection_refused;
    if (!nobodyServes) return LINDRO_FAILED;
    if ((rc = StartProgramAndConnect())) return rc;
  }
  dde::Result result = conversation_->Execute("[dial(\"" + path + "\")]", options_.commandTimeout);
  switch (result.status) {
    case dde::Status::kAcknowledged:
      return LINDRO_OK;
    case dde::Status::kTimedOut:
      return LINDRO_PROGRAM_TIMEOUT;
    case dde::Status::kDisconnected:
      DropConversation();
      return LINDRO_PROGRAM_FAILED;
    case dde::Status::kNotProcessed:
      break;
  }
  return LINDRO_PROGRAM_FAILED;
}

int Session::StartProgramAndConnect() {
  std::unique_ptr<dde::ServiceWatch> watch;
  try {
    // Watching before the start, so that the service cannot appear unseen.
    watch = std::make_unique<dde::ServiceWatch>(dde::kProgramService);
  } catch (const std::exception&) {
    return LINDRO_FAILED;
  }
  Child child;
  if (int error = StartProgram(ProgramPath(), child)) return StartFailureCode(error);
  auto deadline = std::chrono::steady_clock::now() + options_.programStartWait;
  int result = LINDRO_OK;
  for (;;) {
    int rc = ddeConnect();
    if (rc == LINDRO_OK || rc == LINDRO_NO_DDE) {
      result = rc;
      break;
    }
    int childFd = child.pid > 0 ? child.pidfd.get() : -1;
    dde::ServiceWatch::Event event = watch->Wait(deadline, childFd);
    if (event == dde::ServiceWatch::Event::kTimedOut) {
      result = LINDRO_PROGRAM_TIMEOUT;
      break;
    }
    if (event == dde::ServiceWatch::Event::kOtherReady) {
      bool failed = false;
      CollectIfEnded(child, &failed);
      // A program that ended well may have handed over to one already starting: wait for that.
      if (failed) {
        result = LINDRO_PROGRAM_FAILED;
        break;
      }
    }
  }
  if (child.pid > 0) children_.push_back(std::move(child));
  return result;
}

void Session::CollectChildren() {
  std::erase_if(children_, [](Child& child) { return CollectIfEnded(child); });
}

int Session::ddeInit() {
  if (service_) return LINDRO_OK;
  dde::ServerCallbacks callbacks;
  callbacks.acceptConnect = [](std::string_view topic) { return dde::SameName(topic, dde::kProgramTopic); };
  callbacks.transaction = [this](const dde::Transaction& transaction) { return ddeCallback(transaction); };
  callbacks.connected = [this](dde::ConversationId id) {
    std::lock_guard lock(connectBacks_.mutex);
    connectBacks_.open.insert(id);
    connectBacks_.any = true;
  };
  callbacks.disconnected = [this](dde::ConversationId id) {
    std::lock_guard lock(connectBacks_.mutex);
    connectBacks_.open.erase(id);
  };
  // The name is held when both builds of the library are loaded into one process: the second
  // takes a name of its own, which its subscribe tells the program.
  for (int attempt = 0; attempt < 10 && !service_; ++attempt) {
    std::string name = options_.observerService + (attempt ? "-" + std::to_string(attempt) : "");
    try {
      service_ = std::make_unique<dde::ServerThread>(name, callbacks);
      serviceName_ = name;
    } catch (const std::system_error& e) {
      if (e.code() != std::errc::address_in_use) return LINDRO_NO_DDE;
    } catch (const std::exception&) {
      return LINDRO_NO_DDE;
    }
  }
  if (!service_) return LINDRO_NO_DDE;
  std::lock_guard lock(exitMutex_);
  servicePath_ = service_->path();
  return LINDRO_OK;
}

int Session::ddeConnect() {
  CollectChildren();
  if (conversation_ && !conversation_->IsConnected()) DropConversation();
  if (conversation_) {
    if (observers_.HasObserver() && SubscriptionEnded()) Subscribe();
    return LINDRO_OK;
  }
  if (int rc = ddeInit()) return rc;
  conversation_ = dde::Conversation::Connect(dde::kProgramService, dde::kProgramTopic, connectError_,
                                             options_.commandTimeout);
  if (!conversation_) return LINDRO_FAILED;
  subscribed_ = false;
  // A program reached anew has not heard of us: renew the subscription.
  if (observers_.HasObserver()) Subscribe();
  return LINDRO_OK;
}

int Session::ddeExecute(std::string_view bytes) {
  if (!conversation_) return LINDRO_FAILED;
  dde::Result result = conversation_->Execute(bytes, options_.commandTimeout);
  if (result.status == dde::Status::kDisconnected) DropConversation();
  return result.ok() ? LINDRO_OK : LINDRO_FAILED;
}

int Session::Subscribe() {
  {
    // The program answers a subscribe by connecting back: what opened before is another's.
    std::lock_guard lock(connectBacks_.mutex);
    connectBacks_.open.clear();
    connectBacks_.any = false;
  }
  int rc = ddeExecute("[subscribe(\"" + serviceName_ + "\")]");
  if (rc == LINDRO_OK) subscribed_ = true;
  return rc;
}

bool Session::SubscriptionEnded() {
  if (!subscribed_ || !service_) return false;
  // A conversation the program has ended by now is told before the answer.
  service_->CatchUp();
  std::lock_guard lock(connectBacks_.mutex);
  return connectBacks_.any && connectBacks_.open.empty();
}

void Session::DropConversation() {
  conversation_.reset();
  subscribed_ = false;
}

void Session::ddeUninit() {
  DropConversation();
  service_.reset();
  std::lock_guard lock(exitMutex_);
  servicePath_.clear();
}

dde::Reply Session::ddeCallback(const dde::Transaction& transaction) {
  auto parts = parseDdeCommand(transaction.data.substr(0, kMaxEventText));
  if (!parts) return dde::Reply::NotProcessed();
  return observers_.Deliver(std::move(*parts)) ? dde::Reply::Ack() : dde::Reply::NotProcessed();
}

Session& ProcessSession() {
  static Session* session = new Session();
  static struct AtExit {
    ~AtExit() { session->AtExit(); }
  } atExit;
  return *session;
}

}  // namespace lindro::api

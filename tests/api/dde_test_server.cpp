// A stand-in for the program's DDE service "Lindro", topic "Server", for the integration library's
// tests. It reads commands in the program's grammar and answers them as the program does:
//   subscribe(service)  connects back to the service and keeps the conversation; "ok"
//   unsubscribe, open   "ok"
//   dial(path)          reads the vCard; "[OK]" when it has a TEL;x;y:number line, else "ok"
//   hookoff             sends [onHookOff] to every subscriber; "ok"
//   hangup, answer      "ok"
// and two commands of its own:
//   raise(name, args...) sends the event [name("arg",...)] to every subscriber; "ok"
//   freeze               stops answering anything, as a hung program would
//   drop                 ends every subscriber's conversation, as the program ends one that fell
//                        too far behind; "ok"
//   greet(name)          from now on sends the event [name] to a new subscriber as soon as it is
//                        connected, before the subscribe is answered; "ok"
// An execute is acknowledged when the answer is not empty.
//
// It reports what happens as datagrams to the Unix socket named by LINDRO_TEST_SERVER_LOG:
//   ready <pid>
//   exec <text>
//   dial <path> <mode, octal> <content, hex>
//   subscribed <service> | subscribe-failed <service>
//   raised <name> <acknowledged>/<subscribers>
//   greeted <name> <acknowledged>
//   dropped <subscribers>
// and runs until it is killed.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ddelite/ddelite.h"

namespace dde = platform::ddelite;

namespace {

void Report(const std::string& line) {
  const char* log = std::getenv("LINDRO_TEST_SERVER_LOG");
  if (!log || !*log) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, log, sizeof address.sun_path - 1);
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ::sendto(fd, line.data(), line.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::close(fd);
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char pair[3];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", c);
    out += pair;
  }
  return out;
}

// The program's command grammar: "[name(arg,"quoted, arg")]"; a quote without its closing quote
// fails, and the argument list must stop at ")".
std::optional<std::vector<std::string>> ParseCommand(std::string text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (text.empty()) return std::nullopt;
  std::size_t open = text.find('(');
  if (open == std::string::npos || open == 0) return std::vector<std::string>{text};
  std::vector<std::string> parts{text.substr(0, open)};
  std::size_t at = open + 1;
  while (at < text.size()) {
    if (text[at] == '"' && at + 1 < text.size() && text[at + 1] != '"') {
      std::size_t close = text.find('"', at + 1);
      if (close == std::string::npos) return std::nullopt;
      parts.push_back(text.substr(at + 1, close - at - 1));
      at = close + 1;
    } else {
      std::size_t end = text.find_first_of(",)", at);
      if (end == std::string::npos) end = text.size();
      if (end > at) parts.push_back(text.substr(at, end - at));
      at = end;
    }
    if (at < text.size() && text[at] == ',') {
      ++at;
      continue;
    }
    break;
  }
  if (at < text.size() && text[at] == ')') return parts;
  return std::nullopt;
}

// Whether the card has a line TEL;x;y:number with a number.
bool HasTelLine(const std::string& card) {
  std::istringstream lines(card);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("TEL;", 0) != 0) continue;
    std::size_t second = line.find(';', 4), colon = line.find(':', 4);
    if (second != std::string::npos && colon != std::string::npos && second < colon && colon + 1 < line.size())
      return true;
  }
  return false;
}

std::vector<std::unique_ptr<dde::Conversation>> subscribers;
std::string greeting;  // the event a new subscriber hears first

void Notify(const std::string& name, const std::vector<std::string>& arguments) {
  std::string text = "[" + name;
  if (!arguments.empty()) {
    text += "(";
    for (std::size_t i = 0; i < arguments.size(); ++i) text += (i ? ",\"" : "\"") + arguments[i] + "\"";
    text += ")";
  }
  text += "]";
  int acknowledged = 0;
  for (auto& subscriber : subscribers)
    if (subscriber->Execute(text).ok()) ++acknowledged;
  Report("raised " + name + " " + std::to_string(acknowledged) + "/" + std::to_string(subscribers.size()));
}

std::string Answer(const std::vector<std::string>& parts) {
  const std::string& name = parts[0];
  if (name == "subscribe") {
    if (parts.size() < 2) return "";
    std::error_code error;
    auto conversation = dde::Conversation::Connect(parts[1], "Server", error);
    Report((conversation ? "subscribed " : "subscribe-failed ") + parts[1]);
    if (conversation && !greeting.empty())
      Report("greeted " + greeting + " " + (conversation->Execute("[" + greeting + "]").ok() ? "1" : "0"));
    if (conversation) subscribers.push_back(std::move(conversation));
    return "ok";
  }
  if (name == "unsubscribe" || name == "open" || name == "hangup" || name == "answer") return "ok";
  if (name == "hookoff") {
    Notify("onHookOff", {});
    return "ok";
  }
  if (name == "dial") {
    if (parts.size() < 2) return "";
    std::ifstream in(parts[1], std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    struct stat st {};
    ::stat(parts[1].c_str(), &st);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
    Report("dial " + parts[1] + " " + mode + " " + Hex(content.str()));
    return HasTelLine(content.str()) ? "[OK]" : "ok";
  }
  if (name == "greet" && parts.size() >= 2) {
    greeting = parts[1];
    return "ok";
  }
  if (name == "drop") {
    Report("dropped " + std::to_string(subscribers.size()));
    subscribers.clear();
    return "ok";
  }
  if (name == "freeze")
    for (;;) ::pause();
  if (name == "raise" && parts.size() >= 2) {
    Notify(parts[1], std::vector<std::string>(parts.begin() + 2, parts.end()));
    return "ok";
  }
  return "";
}

}  // namespace

int main() {
  dde::ServerCallbacks callbacks;
  callbacks.acceptConnect = [](std::string_view topic) { return dde::SameName(topic, dde::kProgramTopic); };
  callbacks.transaction = [](const dde::Transaction& transaction) {
    std::string text(transaction.data.substr(0, 1023));
    if (transaction.type == dde::TransactionType::kExecute) Report("exec " + text);
    auto parts = ParseCommand(text);
    std::string reply = parts ? Answer(*parts) : "";
    return reply.empty() ? dde::Reply::NotProcessed() : dde::Reply::Ack(reply);
  };
  std::unique_ptr<dde::Server> server;
  try {
    server = std::make_unique<dde::Server>(dde::kProgramService, callbacks);
  } catch (const std::exception& e) {
    Report(std::string("failed ") + e.what());
    return 1;
  }
  Report("ready " + std::to_string(::getpid()));
  for (;;) {
    pollfd in{server->fd(), POLLIN, 0};
    if (::poll(&in, 1, -1) > 0) server->Dispatch();
  }
}

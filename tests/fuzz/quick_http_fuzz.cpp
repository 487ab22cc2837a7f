// The utility library's HTTP client against a server on the loopback address that answers with
// any bytes: the response's content is the tail of what was sent, header names are lower case,
// and every header and cookie reads. Query texts from any bytes: decoding what was encoded gives
// it back, and pairs written out read back as the same pairs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "fuzz/fuzz_support.h"
#include "http/request.h"

namespace {

// Answers every connection with the current answer, then closes it.
class Server {
 public:
  Server() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    FUZZ_CHECK(::listen(listener_, 4) == 0);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    std::thread([this] { Serve(); }).detach();
  }
  int port() const { return port_; }
  void SetAnswer(std::string answer) {
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
  }

 private:
  void Serve() {
    for (;;) {
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      // The request ends with its blank line (a GET has no body).
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::read(connection, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      std::string answer;
      {
        std::lock_guard lock(mutex_);
        answer = answer_;
      }
      for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = ::send(connection, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      ::close(connection);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string answer_;
};

void CheckQuery(const std::string& text) {
  FUZZ_CHECK(http::UrlParams::decode(http::UrlParams::encode(text)) == text);
  const http::UrlParams params = http::UrlParams::parseString(text);
  const http::UrlParams again = http::UrlParams::parseString(params.str());
  FUZZ_CHECK(again.pairs() == params.pairs());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Server server;
  const std::string answer(reinterpret_cast<const char*>(data), size);
  CheckQuery(answer);

  server.SetAnswer(answer);
  http::Request request("fuzz");
  request.setTimeout(5000);
  const http::Response response =
      request.request(http::Request::GET, "http://127.0.0.1:" + std::to_string(server.port()) + "/", http::UrlParams());
  const std::string& content = response.getContent();
  FUZZ_CHECK(content.size() <= answer.size() &&
             answer.compare(answer.size() - content.size(), content.size(), content) == 0);
  if (response.getStatus() == -1) return 0;
  for (const char* name : {"content-type", "set-cookie", "location", "content-length"}) {
    response.getHeader(name);
    response.getHeaders(name);
  }
  response.getCookies();
  return 0;
}

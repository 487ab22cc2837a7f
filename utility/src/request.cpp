/*
 * A small HTTP/1.0 client that sends one GET or POST per connection, directly or through a
 * forwarding or tunnelling proxy. Request::request checks the texts, connects, composes the whole
 * request as one string, sends it and reads until the peer closes; parse then splits the bytes
 * into status, headers and content. Asking for the connection to be closed is what makes the end
 * of the stream the end of the response. Failures along the way come back as a Response with
 * status -1 and a message. Connection keeps its socket non-blocking and puts a time-out on each
 * wait, so a slow but steady transfer may take longer than that in total.
 */
#include "http/request.h"

#include <cerrno>
#include <sstream>
#include <sys/socket.h>

#include "duvoz/exception.h"
#include "duvoz/socket.h"
#include "duvoz/strings.h"
#include "fdio.h"
#include "resolve.h"

namespace http {
namespace {

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

std::string TrimLine(const std::string& text) {
  const char* blanks = "\r\n\t ";
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  // At least one other character exists here, so the search from the end succeeds too.
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The offset just after the blank line that ends a header block, or npos.
std::size_t HeaderBlockEnd(const std::string& text) {
  const std::size_t crlf = text.find("\r\n\r\n");
  const std::size_t lf = text.find("\n\n");
  if (crlf == std::string::npos && lf == std::string::npos) return std::string::npos;
  // The earlier of the two endings wins, as the other may be part of the body. In "A: b\r\n\r\nxy"
  // the match is at 4, so the result is 8, where the body starts.
  if (lf == std::string::npos || (crlf != std::string::npos && crlf < lf)) return crlf + 4;
  return lf + 2;
}

// One TCP connection with a time-out on every wait and a limit on what it receives.
class Connection {
 public:
  Connection(int timeoutMs, std::size_t limit) : timeoutMs_(timeoutMs), limit_(limit) {}
  ~Connection() { socket_.close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Turns the socket's exceptions into a plain false, which request reports as a failed
  // connection.
  bool create() {
    try {
      socket_.create(true);
      socket_.setNonBlock(true);
      return true;
    } catch (const duvoz::Exception&) {
      socket_.close();
      return false;
    }
  }

  bool open(std::uint32_t address, int port) {
    if (!socket_.isValid() || port <= 0 || port > 65535) return false;
    try {
      socket_.connect(duvoz::SocketAddress(address), port);
      // A non-blocking connect finishes in the background. The socket becomes writable when it has
      // succeeded or failed, and checkConnected tells the two apart.
      return socket_.canWrite(timeoutMs_) && socket_.checkConnected() == 0;
    } catch (const duvoz::Exception&) {
      return false;
    }
  }

  bool sendAll(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // One call may take only part of the data, so done moves on by what was accepted.
      // MSG_NOSIGNAL turns a connection closed by the peer into an error instead of a SIGPIPE that
      // could end the process.
      const ssize_t n = ::send(socket_.getHandle(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The send buffer is full: wait for room, then try the same bytes again.
        if (!socket_.canWrite(timeoutMs_)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  // Appends until the peer closes: 0, or the error number of the failure.
  int receiveAll(std::string& text) {
    for (;;) {
      const int n = receiveSome(text);
      // Negating gives 0 for a closed connection and a positive error number for a failure.
      if (n <= 0) return -n;
    }
  }

  // Appends until text holds a whole header block or the peer closes: 0 or an error number.
  int receiveHeaderBlock(std::string& text, bool& closed) {
    closed = false;
    // Text may end up holding bytes past the header block, because a chunk doesn't stop at the
    // blank line. The caller has to keep them.
    while (HeaderBlockEnd(text) == std::string::npos) {
      const int n = receiveSome(text);
      if (n < 0) return -n;
      if (n == 0) {
        closed = true;
        break;
      }
    }
    return 0;
  }

 private:
  // The bytes received (appended to text), 0 when the peer closed, or -errno.
  int receiveSome(std::string& text) {
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::recv(socket_.getHandle(), chunk, sizeof chunk, 0);
      if (n > 0) {
        // The limit covers all that text holds, headers included. A chunk that would exceed it
        // isn't appended.
        if (text.size() + static_cast<std::size_t>(n) > limit_) return -EFBIG;
        text.append(chunk, static_cast<std::size_t>(n));
        return static_cast<int>(n);
      }
      if (n == 0) return 0;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -errno;
      // Waits only after recv found nothing, so data that has already arrived is taken without a
      // wait.
      if (!socket_.canRead(timeoutMs_)) return -ETIMEDOUT;
    }
  }

  duvoz::Socket socket_;
  int timeoutMs_;
  std::size_t limit_;
};

Response ReadError(int error) { return Response(-1, "error reading data: " + std::to_string(error)); }

}  // namespace

// For DIRECT, request reads neither the host nor the port of the proxy.
const Proxy Proxy::DirectConnect(Proxy::DIRECT, std::string(), 0);

Proxy::Proxy(Method method, const std::string& host, int port, const std::string& user, const std::string& password)
    : method_(method), host_(host), port_(port), user_(user), password_(password) {}
Proxy::Proxy(const Proxy& other) = default;
Proxy& Proxy::operator=(const Proxy& other) = default;
Proxy::~Proxy() = default;

// A status of -1 marks the absence of a usable reply, as in the failures request returns.
Response::Response() : status_(-1) {}
Response::Response(int status, const std::string& statusText) : status_(status), statusText_(statusText) {}
Response::Response(const Response& other) = default;
Response::Response(Response&& other) noexcept = default;
Response& Response::operator=(const Response& other) = default;
Response& Response::operator=(Response&& other) noexcept = default;
Response::~Response() = default;

void Response::addHeader(const std::string& name, const std::string& value) { headers_.emplace(name, value); }

std::string Response::getHeader(const std::string& name) const {
  // lower_bound gives the first entry not less than the name, so the key must still be compared:
  // it may belong to a different header.
  auto found = headers_.lower_bound(duvoz::strtolower(name));
  return found != headers_.end() && found->first == duvoz::strtolower(name) ? found->second : std::string();
}

std::vector<std::string> Response::getHeaders(const std::string& name) const {
  std::vector<std::string> values;
  auto range = headers_.equal_range(name);
  for (auto entry = range.first; entry != range.second; ++entry) values.push_back(entry->second);
  return values;
}

// Only the part before the first semicolon counts: "a=1; Path=/" yields the pair a and 1, without
// the attributes. If a name occurs twice, emplace keeps the first value.
std::map<std::string, std::string> Response::getCookies() const {
  std::map<std::string, std::string> cookies;
  for (const std::string& header : getHeaders("set-cookie")) {
    const std::string pair = header.substr(0, header.find(';'));
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos) continue;
    cookies.emplace(UrlParams::decode(pair.substr(0, equals)), UrlParams::decode(pair.substr(equals + 1)));
  }
  return cookies;
}

Request::Request(const std::string& userAgent, const Proxy& proxy)
    : userAgent_(userAgent), proxy_(proxy), timeoutMs_(DEFAULT_TIMEOUT_MS), maxResponse_(DEFAULT_MAX_RESPONSE) {}
Request::Request(const Request& other) = default;
Request& Request::operator=(const Request& other) = default;
Request::~Request() = default;

Response Request::request(Method method, const std::string& url, const UrlParams& params) const {
  return request(method, url, params, Cookies());
}

Response Request::request(const std::string& url, const UrlParams& params) const {
  return request(GET, url, params, Cookies());
}

Response Request::request(const std::string& url, const UrlParams& params, const Cookies& cookies) const {
  return request(GET, url, params, cookies);
}

Response Request::request(Method method, const std::string& url, const UrlParams& params,
                          const Cookies& cookies) const {
  const Url address(url);
  if (address.protocol() != "http") return Response(-1, "only http is supported");
  const bool viaProxy = proxy_.method() != Proxy::DIRECT;
  // A line break would let the text end the request line or a header early and add its own.
  if (HasLineBreak(url) || HasLineBreak(userAgent_) || (viaProxy && HasLineBreak(proxy_.host())))
    return Response(-1, "invalid request text");

  Connection connection(timeoutMs_, maxResponse_);
  const bool created = connection.create();
  const std::string& endpoint = viaProxy ? proxy_.host() : address.host();
  const int endpointPort = viaProxy ? proxy_.port() : address.port();
  std::vector<std::uint32_t> addresses;
  if (!duvoz::detail::ResolveIPv4(endpoint, addresses)) return Response(-1, "unnable to resolve " + endpoint);
  // Only the first resolved address is tried. A socket that couldn't be created is reported here,
  // after the name lookup, with the same message as a failed connect.
  if (!created || !connection.open(addresses.front(), endpointPort)) return Response(-1, "failed to connect " + endpoint);

  std::string target = address.path();
  // A GET carries its parameters in the request line, while a POST sends the same encoded string
  // as its body.
  if (method == GET && !params.empty()) target += "?" + params.str();
  const std::string port = std::to_string(address.port());

  std::string text = method != GET ? "POST " : "GET ";
  std::string hostValue;
  if (proxy_.method() == Proxy::FORWARD) {
    // A forwarding proxy needs the absolute URL to know where to go. Directly or inside a tunnel
    // the path is enough, as the connection already leads to the server.
    text += "http://" + address.host() + ":" + port + target + " HTTP/1.0\r\n";
    hostValue = proxy_.host();
  } else {
    text += target + " HTTP/1.0\r\n";
    hostValue = address.host();
  }
  text += "Host: " + hostValue + "\r\n";
  text += "User-Agent: " + userAgent_ + "\r\n";
  text += "Connection: close\r\n";
  if (!cookies.empty()) {
    text += "Cookie: ";
    for (const auto& cookie : cookies) text += UrlParams::encode(cookie.first) + "=" + UrlParams::encode(cookie.second) + "; ";
    text += "\r\n";
  }
  if (method == POST) {
    const std::string body = params.str();
    // The length counts the bytes of the encoded body. The blank line has to come between the
    // headers and the body.
    text += "Content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  } else {
    text += "\r\n";
  }

  std::string received;
  if (proxy_.method() == Proxy::TUNNEL) {
    // The request goes through the tunnel only once the proxy has opened it.
    if (!connection.sendAll("CONNECT " + address.host() + ":" + port + " HTTP/1.0\r\n\r\n"))
      return Response(-1, "failed to write request");
    bool closed = false;
    if (int error = connection.receiveHeaderBlock(received, closed)) return ReadError(error);
    // Only the proxy's status line is parsed. An unreadable one gives -1 and so counts as a
    // refusal below.
    const int status = parse(received.substr(0, received.find('\n'))).getStatus();
    if (status < 200 || status > 299) {
      // The proxy refused: its own reply becomes the result. The rest is read only if the peer
      // hasn't closed yet.
      if (!closed) {
        if (int error = connection.receiveAll(received)) return ReadError(error);
      }
      return parse(received);
    }
    // Removes the proxy's header block but keeps bytes after it, which already belong to the
    // server's reply. They stay in received, and receiveAll appends to them.
    received.erase(0, HeaderBlockEnd(received));
  }

  if (!connection.sendAll(text)) return Response(-1, "failed to write request");
  if (int error = connection.receiveAll(received)) return ReadError(error);
  return parse(received);
}

Response Request::parse(const std::string& text) {
  // The status line alone: a line without a reason phrase must not take the next line's words.
  const std::size_t lineEnd = text.find('\n');
  // Without a line break lineEnd is npos and the whole text is taken as the status line.
  std::istringstream statusLine(text.substr(0, lineEnd));
  std::string protocol, word;
  int status = 0;
  if (!(statusLine >> protocol >> status)) return Response(-1, std::string());
  // Reads a single word, so "404 Not Found" leaves "Not" as the status text. Without a reason
  // phrase the word stays empty.
  statusLine >> word;
  Response response(status, word);
  // Outside this range only the status and its word are returned: a 404 has neither headers nor
  // content in the result.
  if (status < 200 || status > 400 || lineEnd == std::string::npos) return response;

  std::size_t position = lineEnd + 1;
  while (position < text.size()) {
    const std::size_t end = text.find('\n', position);
    // Trimming also removes the carriage return, so lines ending in "\r\n" and in "\n" are treated
    // alike and a blank line becomes empty.
    const std::string line = TrimLine(text.substr(position, end == std::string::npos ? std::string::npos : end - position));
    position = end == std::string::npos ? text.size() : end + 1;
    const std::size_t colon = line.find(':');
    // The first line that is blank or has no colon ends the headers. position is already past it,
    // so the content starts on the next line and that line itself is dropped. If the text ends
    // before such a line, no content is set.
    if (line.empty() || colon == std::string::npos) {
      response.setContent(text.substr(position));
      break;
    }
    // Splitting at the first colon keeps later ones in the value, as in a Location header with a
    // full URL. Names are stored in lower case, which getHeader relies on.
    response.addHeader(duvoz::strtolower(line.substr(0, colon)), TrimLine(line.substr(colon + 1)));
  }
  return response;
}

}  // namespace http

#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "duvoz/export.h"
#include "http/url.h"

namespace http {

// How a request reaches its server.
class QUICK_API Proxy {
 public:
  enum Method {
    DIRECT = 0,   // to the URL's server
    FORWARD = 1,  // to the proxy, with the absolute address in the request line
    TUNNEL = 2    // to the proxy, through a CONNECT tunnel
  };

  // user and password are kept with the proxy; no request sends them.
  Proxy(Method method, const std::string& host, int port, const std::string& user = std::string(),
        const std::string& password = std::string());
  Proxy(const Proxy& other);
  Proxy& operator=(const Proxy& other);
  ~Proxy();

  Method method() const { return method_; }
  const std::string& host() const { return host_; }
  int port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }

  static const Proxy DirectConnect;

 private:
  Method method_;
  std::string host_;
  int port_;
  std::string user_;
  std::string password_;
};

// What a request brought back. Failures have status -1 and their message as status text.
class QUICK_API Response {
 public:
  // Header names in lower case; lines with one name keep their arrival order.
  using Headers = std::multimap<std::string, std::string>;

  Response();
  Response(int status, const std::string& statusText);
  Response(const Response& other);
  Response(Response&& other) noexcept;
  Response& operator=(const Response& other);
  Response& operator=(Response&& other) noexcept;
  ~Response();

  int getStatus() const { return status_; }
  // The first word of the reason phrase, or the failure message.
  std::string getStatusString() const { return statusText_; }
  const std::string& getContent() const { return content_; }
  // The first header of that name, whatever its case; the empty text when there is none.
  std::string getHeader(const std::string& name) const;
  // Every header of that name exactly (give it in lower case), in arrival order.
  std::vector<std::string> getHeaders(const std::string& name) const;
  std::vector<std::string> getAllHeaders(const std::string& name) const { return getHeaders(name); }
  // Name and value of each Set-Cookie header, decoded; the first value of a name wins.
  std::map<std::string, std::string> getCookies() const;

 private:
  friend class Request;
  void addHeader(const std::string& name, const std::string& value);
  void setContent(const std::string& content) { content_ = content; }

  int status_;
  Headers headers_;
  std::string statusText_;
  std::string content_;
};

// A blocking HTTP/1.0 client: one GET or POST over a new connection, read until the server
// closes. Plain http only. Every outcome comes back as a Response; nothing is thrown.
class QUICK_API Request {
 public:
  enum Method { GET = 0, POST = 1 };
  using Cookies = std::map<std::string, std::string>;

  enum : int { DEFAULT_TIMEOUT_MS = 30000 };
  enum : std::size_t { DEFAULT_MAX_RESPONSE = 64u << 20 };

  Request(const std::string& userAgent, const Proxy& proxy = Proxy::DirectConnect);
  Request(const Request& other);
  Request& operator=(const Request& other);
  ~Request();

  // A GET sends the parameters as the query (after any query the URL already has); a POST
  // sends them as the body.
  Response request(Method method, const std::string& url, const UrlParams& params, const Cookies& cookies) const;
  Response request(Method method, const std::string& url, const UrlParams& params) const;
  Response request(const std::string& url, const UrlParams& params) const;
  Response request(const std::string& url, const UrlParams& params, const Cookies& cookies) const;

  // How long connecting, sending and each wait for data may take ("error reading data: 110"
  // when a wait for data runs out), and how big a response may grow ("error reading data: 27"
  // beyond it).
  void setTimeout(int ms) { timeoutMs_ = ms; }
  int getTimeout() const { return timeoutMs_; }
  void setMaxResponseSize(std::size_t bytes) { maxResponse_ = bytes; }
  std::size_t getMaxResponseSize() const { return maxResponse_; }

 private:
  static Response parse(const std::string& text);

  std::string userAgent_;
  Proxy proxy_;
  int timeoutMs_;
  std::size_t maxResponse_;
};

}  // namespace http

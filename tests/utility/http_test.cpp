/*
 * Tests the HTTP client end to end over loopback sockets, with helper processes as its peers.
 * Child runs such a process and reads its output by lines; the Python peer's first line is its
 * port number, and a port of 0 means it did not start. Capture hands the peer canned replies and
 * reads back the raw requests, both as hex text so that line breaks survive the line-based
 * exchange. The fixture's tests talk to one http.server shared by the suite, partly through a
 * tinyproxy process started for the purpose.
 */
#include "http/request.h"

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace {

using http::Proxy;
using http::Request;
using http::Response;
using http::UrlParams;

// A process with pipes on its standard input and output (and error, merged into output).
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    int in[2], out[2];
    // Close-on-exec keeps the pipe ends out of other spawned programs. If another Child inherited
    // this input's write end, closing ours would no longer signal the end of input. The dup2
    // copies on 0, 1 and 2 do not carry the flag, so the child keeps those.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    // These pointers refer into argv's strings, which outlive the spawn call; the null entry ends
    // the array as posix_spawnp requires.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The pid is unspecified after a failed spawn, so -1 is put back to keep the destructor from
    // signalling an unrelated process.
    if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    // The child has its own copies of its pipe ends by now, so the parent's are closed. An out[1]
    // left open here would keep readLine waiting after the child has exited.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = ::fdopen(out[0], "r");
  }
  // Closes the input, then signals and reaps the child, so that no zombie remains. The output goes
  // last: while the child is still shutting down, its writes do not hit a broken pipe.
  ~Child() {
    closeInput();
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
    if (output_) std::fclose(output_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // One line of output without its line end; false at the end of the output.
  bool readLine(std::string& line) {
    line.clear();
    // Starting from EOF makes a missing stream return false. An empty line ends with c equal to
    // '\n' and returns true, and a last line without a line end returns true because it holds
    // text; the call after it returns false.
    int c = EOF;
    while (output_ && (c = std::fgetc(output_)) != EOF && c != '\n') line += static_cast<char>(c);
    return c != EOF || !line.empty();
  }
  std::string readLine() {
    std::string line;
    readLine(line);
    return line;
  }
  void closeInput() {
    if (input_ >= 0) ::close(input_);
    // -1 marks the pipe as closed, so the destructor's call does nothing after an earlier one and
    // cannot close a reused descriptor.
    input_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  FILE* output_ = nullptr;
};

std::string PeerScript() { return (lindro::test::SourceDir() / "tests/utility/http_peer.py").string(); }

std::string FromHex(const std::string& hex) {
  std::string bytes;
  // Takes two digits at a time, so "0d0a" becomes the bytes 13 and 10. The bound i + 1 leaves out
  // a last digit without a partner.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string ToHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  // The unsigned type keeps both indexes within 0 to 15: byte 0xE9 gives 14 and 9, hence "e9". A
  // negative char would index before the table.
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// A python3 listener that records the requests it gets and answers each with a fixed response.
class Capture {
 public:
  // child_ is initialised before this body runs, so the peer is already started when its port line
  // is read. If it printed nothing, atoi of the empty line gives 0, which tests can check for.
  explicit Capture(const std::vector<std::string>& responses) : child_(Arguments(responses)) {
    port_ = std::atoi(child_.readLine().c_str());
  }
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Waits until the peer prints a line. Requests come back in the order received, so a test must
  // take each one to stay in step; once the peer's output has ended, the result is an empty
  // string.
  std::string nextRequest() { return FromHex(child_.readLine()); }

 private:
  static std::vector<std::string> Arguments(const std::vector<std::string>& responses) {
    std::vector<std::string> argv{lindro::test::Python3(), PeerScript(), "capture"};
    // Hex lets a reply hold line breaks and still travel as one argument; an empty reply becomes
    // an empty argument.
    for (const std::string& response : responses) argv.push_back(ToHex(response));
    return argv;
  }
  Child child_;
  int port_ = 0;
};

// A loopback port where nobody listens.
int ClosedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port asks bind to pick a free one, and getsockname reads back which it was. The
  // socket never listens, so connecting to the returned port is refused.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

const char* kAgent = "Lindro-Test/1.0";
const std::string kOk = "HTTP/1.0 200 OK\r\n\r\nok";

TEST(HttpRequestTest, TheRequestTextIsExact) {
  struct Case {
    int method;
    const char* path;
    std::vector<std::pair<std::string, std::string>> params;
    Request::Cookies cookies;
    std::string expected;
  };
  // Spells out the value of kAgent, so the two must change together.
  const std::string tail = "User-Agent: Lindro-Test/1.0\r\nConnection: close\r\n";
  // The Host line carries no port, although the address requested names one.
  const std::string host = "Host: 127.0.0.1\r\n";
  // Expected texts fix order and punctuation byte for byte. GET parameters are joined with "?"
  // even when the path already has one, and an empty path becomes "/". Content-length counts the
  // encoded body: "a%20b=x%26y&c=" is 14 bytes. The Cookie line keeps a "; " after its last pair.
  std::vector<Case> cases = {
      {Request::GET, "/p", {{"a", "1"}}, {}, "GET /p?a=1 HTTP/1.0\r\n" + host + tail + "\r\n"},
      {Request::GET, "/p", {}, {}, "GET /p HTTP/1.0\r\n" + host + tail + "\r\n"},
      {Request::GET, "/p?x=1", {{"a", "1"}}, {}, "GET /p?x=1?a=1 HTTP/1.0\r\n" + host + tail + "\r\n"},
      {Request::GET, "", {}, {}, "GET / HTTP/1.0\r\n" + host + tail + "\r\n"},
      {Request::POST, "/p", {{"a", "1"}}, {}, "POST /p HTTP/1.0\r\n" + host + tail + "Content-length: 3\r\n\r\na=1"},
      {Request::POST, "/p?q", {{"a b", "x&y"}, {"c", ""}}, {},
       "POST /p?q HTTP/1.0\r\n" + host + tail + "Content-length: 14\r\n\r\na%20b=x%26y&c="},
      {Request::POST, "/p", {}, {}, "POST /p HTTP/1.0\r\n" + host + tail + "Content-length: 0\r\n\r\n"},
      {Request::GET, "/p", {}, {{"a b", "1"}, {"c", "2"}},
       "GET /p HTTP/1.0\r\n" + host + tail + "Cookie: a%20b=1; c=2; \r\n\r\n"},
      {Request::POST, "/p", {{"a", "1"}}, {{"s", "\xE9"}},
       "POST /p HTTP/1.0\r\n" + host + tail + "Cookie: s=%e9; \r\nContent-length: 3\r\n\r\na=1"},
      // Neither GET nor POST: "POST " without a body, and the parameters go nowhere.
      {5, "/p", {{"a", "1"}}, {}, "POST /p HTTP/1.0\r\n" + host + tail + "\r\n"},
  };
  // Supplies one reply for each case, as every case makes one request.
  Capture capture(std::vector<std::string>(cases.size(), kOk));
  ASSERT_GT(capture.port(), 0);
  const Request request(kAgent);
  for (const Case& c : cases) {
    UrlParams params;
    for (const auto& pair : c.params) params.add(pair.first, pair.second);
    Response response =
        request.request(static_cast<Request::Method>(c.method), capture.base() + c.path, params, c.cookies);
    // Read before the next case starts, so each recorded request is compared with the case that
    // caused it.
    EXPECT_EQ(capture.nextRequest(), c.expected) << c.path;
    EXPECT_EQ(response.getStatus(), 200);
    EXPECT_EQ(response.getContent(), "ok");
  }
}

TEST(HttpRequestTest, ProxiesShapeTheRequest) {
  Capture capture({kOk, kOk});
  UrlParams params;
  params.add("a", "1");
  // The address's own host is never looked up: only the proxy is.
  const Request forward(kAgent, Proxy(Proxy::FORWARD, "127.0.0.1", capture.port(), "user", "secret"));
  Response response = forward.request("http://example.invalid:8080/p", params);
  // A forward proxy gets the full address in the request line, port 8080 included, while the Host
  // line names the proxy's host.
  EXPECT_EQ(capture.nextRequest(),
            "GET http://example.invalid:8080/p?a=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n"
            "User-Agent: Lindro-Test/1.0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(response.getContent(), "ok");

  const Request tunnel(kAgent, Proxy(Proxy::TUNNEL, "127.0.0.1", capture.port()));
  response = tunnel.request("http://example.invalid/p", UrlParams());
  // The tunnel is asked for first, with the default port 80 filled in. Only then does the real
  // request follow, with a bare path and the target's own host, as on a direct connection.
  EXPECT_EQ(capture.nextRequest(), "CONNECT example.invalid:80 HTTP/1.0\r\n\r\n");
  EXPECT_EQ(capture.nextRequest(),
            "GET /p HTTP/1.0\r\nHost: example.invalid\r\nUser-Agent: Lindro-Test/1.0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(response.getStatus(), 200);
  EXPECT_EQ(response.getContent(), "ok");
}

TEST(HttpRequestTest, LineBreaksInTheRequestAreRefusedBeforeAnythingIsSent) {
  // The refused requests need no replies. They also must leave no record: the first request read
  // back at the end is the encoded one, which shows that none of the others reached the peer.
  Capture capture({kOk});
  const Request request(kAgent);
  for (const std::string& suffix : {std::string("/p\r\nX-Injected: 1"), std::string("/p\nX: 1"), std::string("/p\r")}) {
    Response refused = request.request(capture.base() + suffix, UrlParams());
    EXPECT_EQ(refused.getStatus(), -1);
    EXPECT_EQ(refused.getStatusString(), "invalid request text");
  }
  // The agent and the proxy's host end up in the request text as well, so they are held to the
  // same rule as the address.
  EXPECT_EQ(Request("agent\r\nX: 1").request(capture.base() + "/p", UrlParams()).getStatusString(),
            "invalid request text");
  EXPECT_EQ(Request(kAgent, Proxy(Proxy::FORWARD, "127.0.0.1\n", capture.port()))
                .request(capture.base() + "/p", UrlParams())
                .getStatusString(),
            "invalid request text");
  // Encoded parameters and cookies carry line breaks safely.
  UrlParams params;
  params.add("k", "a\r\nb");
  request.request(Request::GET, capture.base() + "/p", params, {{"c\n", "\r"}});
  EXPECT_EQ(capture.nextRequest(),
            "GET /p?k=a%0d%0ab HTTP/1.0\r\nHost: 127.0.0.1\r\nUser-Agent: Lindro-Test/1.0\r\n"
            "Connection: close\r\nCookie: c%0a=%0d; \r\n\r\n");
}

TEST(HttpResponseTest, ParsesStatusHeadersAndContent) {
  // Replies are served in this order and each next() below consumes one, so a new reply needs its
  // checks at the same position.
  std::vector<std::string> replies = {
      "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\nbody",
      "HTTP/1.0 301 Moved Permanently\r\nLocation: /x\r\n\r\ngone",
      "HTTP/1.0 401 Unauthorized\r\nA: b\r\n\r\nsecret",
      "HTTP/1.0 400 Bad Request\r\nA: b\r\n\r\nc",
      "HTTP/1.1 200 OK\r\nContent-Type:\t text/html \r\nX-Two: 1\r\nx-two:2\r\nno colon here\r\nrest\r\nof body",
      "",
      "HTTP/1.0 200\r\nA: b\r\n\r\nx",
      "HTTP/1.0 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nSet-Cookie: junk\r\nSet-Cookie: a=3\r\n"
      "Set-Cookie: %41+b=%3d\r\n\r\n",
      "garbage\r\n\r\n",
      "HTTP/1.0 200 OK\r\nA: b\r\n",
      "HTTP/1.0 200 OK\n\nlf only",
  };
  Capture capture(replies);
  const Request request(kAgent);
  // Also takes the recorded request off the peer's output, which keeps the exchange in step even
  // though its text does not matter here.
  auto next = [&] {
    Response response = request.request(capture.base() + "/", UrlParams());
    capture.nextRequest();
    return response;
  };

  Response notFound = next();
  EXPECT_EQ(notFound.getStatus(), 404);
  // The status string is only the first word of the reason phrase, so "Not Found" is reported as
  // "Not".
  EXPECT_EQ(notFound.getStatusString(), "Not");
  // A 404 reply loses its headers and content, and so does the 401 below, while 301 and 400 keep
  // both. Callers can rely only on the status and its string for the first two.
  EXPECT_EQ(notFound.getHeader("content-type"), "");
  EXPECT_EQ(notFound.getContent(), "");

  Response moved = next();
  EXPECT_EQ(moved.getStatus(), 301);
  EXPECT_EQ(moved.getStatusString(), "Moved");
  EXPECT_EQ(moved.getHeader("Location"), "/x");
  EXPECT_EQ(moved.getContent(), "gone");

  Response unauthorized = next();
  EXPECT_EQ(unauthorized.getStatus(), 401);
  EXPECT_EQ(unauthorized.getHeader("a"), "");
  EXPECT_EQ(unauthorized.getContent(), "");

  Response bad = next();
  EXPECT_EQ(bad.getStatus(), 400);
  EXPECT_EQ(bad.getHeader("a"), "b");
  EXPECT_EQ(bad.getContent(), "c");

  Response ok = next();
  EXPECT_EQ(ok.getStatus(), 200);
  EXPECT_EQ(ok.getStatusString(), "OK");
  // getHeader ignores case and the value is trimmed of the tab and spaces around it. getHeaders
  // returns lists under lower-case names, so asking it for "Content-Type" finds nothing.
  EXPECT_EQ(ok.getHeader("CONTENT-type"), "text/html");
  EXPECT_TRUE(ok.getHeaders("Content-Type").empty());
  EXPECT_EQ(ok.getHeaders("content-type"), std::vector<std::string>{"text/html"});
  // X-Two and x-two fall under one name, with their values in order of arrival.
  EXPECT_EQ(ok.getAllHeaders("x-two"), (std::vector<std::string>{"1", "2"}));
  // The line without a colon ends the headers just as a blank line would, and is itself dropped;
  // the content starts after it.
  EXPECT_EQ(ok.getContent(), "rest\r\nof body");

  Response empty = next();
  // A connection closed without a single byte gives status -1 with an empty string, unlike the
  // failures further down, which carry a message.
  EXPECT_EQ(empty.getStatus(), -1);
  EXPECT_EQ(empty.getStatusString(), "");

  // No reason phrase: the next line stays a header.
  Response bare = next();
  EXPECT_EQ(bare.getStatus(), 200);
  EXPECT_EQ(bare.getStatusString(), "");
  EXPECT_EQ(bare.getHeader("a"), "b");
  EXPECT_EQ(bare.getContent(), "x");

  Response cookies = next();
  // The first value of a repeated name wins, so a stays "1" and not "3". Attributes after ";" and
  // the entry without "=" are dropped. Names and values are decoded: "%41+b=%3d" becomes "A b"
  // with the value "=".
  EXPECT_EQ(cookies.getCookies(), (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}, {"A b", "="}}));

  Response garbage = next();
  EXPECT_EQ(garbage.getStatus(), -1);
  EXPECT_EQ(garbage.getStatusString(), "");

  Response unended = next();
  // Headers that arrived before the connection ended are kept even though no blank line closed
  // them.
  EXPECT_EQ(unended.getHeader("a"), "b");
  EXPECT_EQ(unended.getContent(), "");

  Response lf = next();
  // Line ends of a bare "\n" are accepted as well as "\r\n".
  EXPECT_EQ(lf.getContent(), "lf only");

  Response built(302, "Found");
  EXPECT_EQ(built.getStatus(), 302);
  EXPECT_EQ(built.getStatusString(), "Found");
  EXPECT_TRUE(built.getContent().empty());
  EXPECT_EQ(Response().getStatus(), -1);
  Response copy = ok;
  Response movedTo = std::move(copy);
  EXPECT_EQ(movedTo.getHeader("content-type"), "text/html");
}

TEST(HttpRequestTest, FailuresComeBackAsResponses) {
  const Request request(kAgent);
  // No failure throws: each one comes back as status -1 with its message in the status string. The
  // scheme must be present and in lower case, and port 70000, which lies above the 16-bit limit of
  // 65535, is reported like a refused connection.
  struct Case {
    std::string url;
    std::string message;
  } cases[] = {
      {"https://127.0.0.1/", "only http is supported"},
      {"HTTP://127.0.0.1/", "only http is supported"},
      {"127.0.0.1/p", "only http is supported"},
      {"http://no..such.invalid/", "unnable to resolve no..such.invalid"},
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", "failed to connect 127.0.0.1"},
      {"http://127.0.0.1:70000/", "failed to connect 127.0.0.1"},
  };
  for (const Case& c : cases) {
    Response response = request.request(c.url, UrlParams());
    EXPECT_EQ(response.getStatus(), -1) << c.url;
    EXPECT_EQ(response.getStatusString(), c.message) << c.url;
  }
  // With a forward proxy it is the proxy's host that gets resolved, so the message names it and
  // not the host in the address.
  EXPECT_EQ(Request(kAgent, Proxy(Proxy::FORWARD, "no..such.invalid", 3128))
                .request("http://127.0.0.1/", UrlParams())
                .getStatusString(),
            "unnable to resolve no..such.invalid");
}

// python3's http.server on loopback, shared by the tests below.
class HttpServerTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. Reading the port line also waits for the server,
  // since readLine blocks until the line arrives.
  static void SetUpTestSuite() {
    server_ = new Child({lindro::test::Python3(), PeerScript(), "serve"});
    port_ = std::atoi(server_->readLine().c_str());
  }
  static void TearDownTestSuite() {
    // Deleting the Child stops the server process and reaps it.
    delete server_;
    server_ = nullptr;
  }
  // Checked before each test, because a failed assertion in SetUp keeps that test's body from
  // running against port 0.
  void SetUp() override { ASSERT_GT(port_, 0) << "http.server did not start"; }
  static std::string Address(const std::string& path) { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  static Child* server_;
  static int port_;
};
Child* HttpServerTest::server_ = nullptr;
int HttpServerTest::port_ = 0;

TEST_F(HttpServerTest, GetPostCookiesAndRedirects) {
  const Request request(kAgent);
  Response hello = request.request(Address("/hello"), UrlParams());
  EXPECT_EQ(hello.getStatus(), 200);
  EXPECT_EQ(hello.getStatusString(), "OK");
  EXPECT_EQ(hello.getContent(), "hello from http.server\n");
  EXPECT_EQ(hello.getHeader("Content-Type"), "text/plain");
  // "hello from http.server" has 22 characters and the line end makes 23.
  EXPECT_EQ(hello.getHeader("content-length"), "23");
  EXPECT_EQ(hello.getHeader("Server").rfind("BaseHTTP", 0), 0u) << hello.getHeader("Server");

  Response missing = request.request(Address("/missing"), UrlParams());
  EXPECT_EQ(missing.getStatus(), 404);
  EXPECT_EQ(missing.getStatusString(), "Not");
  EXPECT_TRUE(missing.getContent().empty());

  UrlParams params;
  params.add("a", "1");
  params.add("b", "x y");
  Response posted = request.request(Request::POST, Address("/echo"), params, {{"s", "1"}});
  EXPECT_EQ(posted.getStatus(), 200);
  // rfind with position 0 is a prefix test, so whatever the server adds after the cookie is
  // ignored; the whole reply is printed on failure.
  EXPECT_EQ(posted.getContent().rfind("posted:a=1&b=x%20y;cookie:s=1;", 0), 0u) << posted.getContent();

  Response cookies = request.request(Address("/cookies"), UrlParams());
  EXPECT_EQ(cookies.getCookies(), (std::map<std::string, std::string>{{"a b", "1"}, {"c", "x=y"}}));

  Response moved = request.request(Address("/moved"), UrlParams());
  EXPECT_EQ(moved.getStatus(), 301);
  EXPECT_EQ(moved.getHeader("location"), "/hello");
  EXPECT_EQ(moved.getContent(), "gone");

  // A body far bigger than one receive.
  Response big = request.request(Address("/big/3000000"), UrlParams());
  EXPECT_EQ(big.getStatus(), 200);
  EXPECT_EQ(big.getContent(), std::string(3000000, 'z'));
}

TEST_F(HttpServerTest, TimeOutAndSizeLimit) {
  Request request(kAgent);
  EXPECT_EQ(request.getTimeout(), Request::DEFAULT_TIMEOUT_MS);
  request.setTimeout(200);
  Response hung = request.request(Address("/hang"), UrlParams());
  EXPECT_EQ(hung.getStatus(), -1);
  // A time-out and an oversized response share the same text up to the number, so the number is
  // what tells them apart.
  EXPECT_EQ(hung.getStatusString(), "error reading data: 110");

  // The pages that answer have a wait's deadline: a busy machine may serve them slowly.
  request.setTimeout(lindro::test::kEventDeadlineMs);
  request.setMaxResponseSize(1000);
  // 500 bytes pass under the limit of 1000. The 5000-byte page becomes a failure with status -1
  // instead of a shortened body.
  EXPECT_EQ(request.request(Address("/big/500"), UrlParams()).getContent().size(), 500u);
  Response big = request.request(Address("/big/5000"), UrlParams());
  EXPECT_EQ(big.getStatus(), -1);
  EXPECT_EQ(big.getStatusString(), "error reading data: 27");
}

// tinyproxy with a configuration of its own, on a free loopback port.
class Tinyproxy {
 public:
  // Returns early with port_ still 0 when the program is absent, which installed() reports.
  // ConnectPort names the one port the proxy may open tunnels to, so the refusal test depends on
  // connectPort being the server's port.
  Tinyproxy(const lindro::test::TempDir& folder, int connectPort) {
    if (::access("/usr/bin/tinyproxy", X_OK) != 0) return;
    port_ = ClosedPort();
    const auto config = folder / "tinyproxy.conf";
    lindro::test::WriteFileBytes(config, "Port " + std::to_string(port_) +
                                             "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 10\n"
                                             "LogLevel Info\nConnectPort " +
                                             std::to_string(connectPort) + "\n");
    // -d keeps tinyproxy in the foreground, so the process that Child signals and reaps is the
    // proxy itself. It is created only here because its configuration file has to exist first.
    child_ = std::make_unique<Child>(std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", config.string()});
    // It says when it accepts connections; the end of its output means it gave up.
    std::string line;
    // started_ is tested first, so reading stops at the ready line; another read could block while
    // the proxy sits idle. If the output ends first, started_ stays false and log_ holds the lines
    // that explain why.
    while (!started_ && child_->readLine(line)) {
      log_ += line + "\n";
      started_ = line.find("Accepting connections") != std::string::npos;
    }
  }
  bool installed() const { return port_ != 0; }
  bool started() const { return started_; }
  int port() const { return port_; }
  const std::string& log() const { return log_; }

 private:
  int port_ = 0;
  bool started_ = false;
  std::string log_;
  std::unique_ptr<Child> child_;
};

TEST_F(HttpServerTest, ForwardAndTunnelThroughTinyproxy) {
  lindro::test::TempDir folder;
  // Declared after the folder, so it is destroyed first and the proxy has ended before the
  // folder's destructor runs.
  Tinyproxy proxy(folder, port_);
  // A missing program skips the test, while one that is installed but does not start fails it with
  // its log.
  if (!proxy.installed()) GTEST_SKIP() << "tinyproxy is not installed (scripts/install-deps adds it)";
  ASSERT_TRUE(proxy.started()) << proxy.log();

  const Request forward(kAgent, Proxy(Proxy::FORWARD, "127.0.0.1", proxy.port()));
  Response forwarded = forward.request(Address("/hello"), UrlParams());
  EXPECT_EQ(forwarded.getStatus(), 200);
  EXPECT_EQ(forwarded.getContent(), "hello from http.server\n");
  // In forward mode the proxy handles the response itself and adds a Via header. The tunnel below
  // passes bytes through untouched, so there the header has to be absent.
  EXPECT_NE(forwarded.getHeader("via").find("tinyproxy"), std::string::npos) << forwarded.getHeader("via");

  const Request tunnel(kAgent, Proxy(Proxy::TUNNEL, "127.0.0.1", proxy.port()));
  Response tunnelled = tunnel.request(Address("/hello"), UrlParams());
  EXPECT_EQ(tunnelled.getStatus(), 200);
  EXPECT_EQ(tunnelled.getContent(), "hello from http.server\n");
  EXPECT_EQ(tunnelled.getHeader("via"), "");
  UrlParams params;
  params.add("k", "v");
  EXPECT_EQ(tunnel.request(Request::POST, Address("/echo"), params).getContent().rfind("posted:k=v;", 0), 0u);

  // A port the proxy won't open a tunnel to: the proxy's own answer comes back.
  Response refused = tunnel.request("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/hello", UrlParams());
  EXPECT_EQ(refused.getStatus(), 403);
  EXPECT_EQ(refused.getStatusString(), "Access");
  EXPECT_TRUE(refused.getContent().empty());
}

}  // namespace

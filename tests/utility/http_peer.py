"""Loopback HTTP peers for the HTTP client's tests.

capture RESPONSE_HEX...  accepts one connection per response; prints each request it reads as a
                         hex line ("CONNECT" requests are answered as a proxy would, and the
                         request that follows on the same connection is printed too), then sends
                         the response and closes.
serve                    an http.server on loopback with a few fixed pages.
Both print their port first, and end when their standard input closes.
"""
import http.server
import socket
import sys
import threading


def read_request(conn, pending):
    data = pending
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return data, b""
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(rest) < length:
        chunk = conn.recv(4096)
        if not chunk:
            break
        rest += chunk
    return head + b"\r\n\r\n" + rest[:length], rest[length:]


def capture(responses):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    for response in responses:
        conn, _ = listener.accept()
        request, pending = read_request(conn, b"")
        print(request.hex(), flush=True)
        if request.startswith(b"CONNECT "):
            conn.sendall(b"HTTP/1.0 200 Connection established\r\n\r\n")
            request, pending = read_request(conn, pending)
            print(request.hex(), flush=True)
        conn.sendall(bytes.fromhex(response))
        conn.close()
    sys.stdin.read()


class Pages(http.server.BaseHTTPRequestHandler):
    release = threading.Event()

    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith("/hello"):
            self.reply(200, b"hello from http.server\n", [("Content-Type", "text/plain")])
        elif self.path == "/cookies":
            self.reply(200, b"", [("Set-Cookie", "a%20b=1; path=/"), ("Set-Cookie", "c=x%3dy"),
                                  ("Set-Cookie", "a%20b=ignored")])
        elif self.path == "/moved":
            self.reply(301, b"gone", [("Location", "/hello")])
        elif self.path.startswith("/big/"):
            self.reply(200, b"z" * int(self.path[5:]))
        elif self.path == "/hang":
            self.send_response(200)
            self.end_headers()
            self.wfile.flush()
            Pages.release.wait()
        else:
            self.send_error(404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", 0))
        body = self.rfile.read(length)
        self.reply(200, b"posted:" + body + b";cookie:" + (self.headers.get("Cookie") or "").encode())


def serve():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Pages)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    Pages.release.set()
    server.shutdown()


if __name__ == "__main__":
    if sys.argv[1] == "capture":
        capture(sys.argv[2:])
    else:
        serve()

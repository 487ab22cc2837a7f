#!/usr/bin/env python3
"""A contact-data server on a loopback TCP port for tests of the contact download: each connection
sends one 733-byte request (command 261 at offset 8, the file name in code page 936 at offset 118,
every other byte zero), which the server checks byte by byte, and gets a 733-byte reply (the size
at offset 4, command 261 at offset 8, the status at offset 11, the rest zero), then the file.

Start: contact_server.py --root FOLDER. It prints "PORT <n>" and then reads control commands, one
per line on stdin, answering each with one line (or, for "requests", lines ending with "END"):

  mode <name> <how>    how the file <name> of the folder is served: ok (the default), refuse
                       (status 7, nothing follows), short (the first 300 bytes of the reply, then
                       the connection ends), cut (the whole reply, half of the file, then the end),
                       silent (the request is read and nothing is ever sent)
  requests             R <name> per well-formed request, BAD <reason> per other one, then END
  quit
"""
import argparse
import os
import socket
import struct
import sys
import threading

SIZE = 733
COMMAND = 261
NAME_AT = 118


class State:
    def __init__(self, root):
        self.root = root
        self.lock = threading.Lock()
        self.modes = {}
        self.requests = []
        self.quit = threading.Event()

    def record(self, line):
        with self.lock:
            self.requests.append(line)


def check_request(data):
    """The file name of a well-formed request, or raises ValueError with the reason."""
    if len(data) != SIZE:
        raise ValueError("length %d" % len(data))
    if data[0:8] != bytes(8) or data[10:NAME_AT] != bytes(NAME_AT - 10):
        raise ValueError("non-zero header bytes")
    (command,) = struct.unpack_from("<H", data, 8)
    if command != COMMAND:
        raise ValueError("command %d" % command)
    field = data[NAME_AT:]
    end = field.find(b"\0")
    if end <= 0:
        raise ValueError("no terminated name")
    if field[end:] != bytes(len(field) - end):
        raise ValueError("bytes after the name")
    return field[:end].decode("gbk")


def reply(size, status):
    packet = bytearray(SIZE)
    struct.pack_into("<IHBB", packet, 4, size, COMMAND, 0, status)
    return bytes(packet)


def receive(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            break
        data += chunk
    return data


def serve(conn, state):
    with conn:
        try:
            name = check_request(receive(conn, SIZE))
        except (ValueError, UnicodeDecodeError) as error:
            state.record("BAD %s" % error)
            return
        state.record("R " + name)
        with state.lock:
            how = state.modes.get(name, "ok")
        path = os.path.join(state.root, name)
        content = open(path, "rb").read() if os.path.isfile(path) else None
        if how == "silent":
            conn.settimeout(60)
            try:
                conn.recv(1)  # until the client gives up
            except OSError:
                pass
            return
        if content is None or how == "refuse":
            conn.sendall(reply(0, 7))
            return
        if how == "short":
            conn.sendall(reply(len(content), 0)[:300])
            return
        conn.sendall(reply(len(content), 0))
        conn.sendall(content[:len(content) // 2] if how == "cut" else content)


def accept(listener, state):
    while not state.quit.is_set():
        try:
            conn, _ = listener.accept()
        except OSError:
            return
        threading.Thread(target=serve, args=(conn, state), daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    options = parser.parse_args()
    state = State(options.root)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    threading.Thread(target=accept, args=(listener, state), daemon=True).start()
    print("PORT %d" % listener.getsockname()[1], flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "quit":
            break
        if words[0] == "mode" and len(words) == 3:
            with state.lock:
                state.modes[words[1]] = words[2]
            answer = ["OK"]
        elif words[0] == "requests":
            with state.lock:
                answer = list(state.requests) + ["END"]
        else:
            answer = ["ERROR unknown command " + words[0]]
        print("\n".join(answer), flush=True)
    state.quit.set()
    listener.close()


if __name__ == "__main__":
    main()

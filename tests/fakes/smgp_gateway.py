#!/usr/bin/env python3
"""A hostile SMS gateway on a loopback port, for tests of libSmgpDll.so: it speaks the library's
frame protocol (SmgpDll.h, packed with struct), welcomes every client that says hello, and then
sends what the control commands ask for, asked for or not.

Start: smgp_gateway.py. It prints "PORT <n>" and then reads control commands, one per line on
stdin, answering each with one line:

  answers <first> <count> <result> <status> <text>
                            queue answers for the sequences first .. first+count-1, unasked
  deliver <first> <count>   queue delivered records whose text is "record <n>", n from first on
  flushed <stall_ms>        DONE once everything queued is written, STALLED when the client took
                            nothing for <stall_ms> milliseconds
  submit <timeout_ms>       SUBMIT <sequence> <receiver> <text> for the next submit received,
                            else TIMEOUT
  answer <sequence> <result> <status> <text>
                            queue one answer
  quit
Texts are single words ("-" for an empty text).
"""
import collections
import select
import socket
import struct
import sys
import threading
import time

HELLO, WELCOME, SUBMIT, ANSWER, DELIVER = 0x01, 0x81, 0x02, 0x82, 0x03
RECORD_SIZE = 282


def frame(body):
    return struct.pack("<I", len(body)) + body


def string(data):
    return struct.pack("<H", len(data)) + data


def answer(sequence, result, status, text):
    return frame(struct.pack("<BIii", ANSWER, sequence, result, status) + string(text))


def record(text):
    data = bytearray(RECORD_SIZE)
    struct.pack_into("<i", data, 11, 15)
    data[15:15 + 11] = b"13800138000"
    struct.pack_into("<ii", data, 37, 0, len(text))
    data[45:45 + len(text)] = text
    data[267:267 + 14] = b"20240303090507"
    return frame(bytes([DELIVER]) + bytes(data))


def word(text):
    return b"" if text == "-" else text.encode()


class Gateway:
    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.lock = threading.Condition()
        self.client = None
        self.outgoing = collections.deque()
        self.last_progress = time.monotonic()
        self.submits = collections.deque()

    def serve(self):
        while True:
            client, _ = self.listener.accept()
            threading.Thread(target=self.talk, args=(client,), daemon=True).start()

    def talk(self, client):
        buffer = b""
        welcomed = False
        while True:
            try:
                data = client.recv(65536)
            except OSError:
                return
            if not data:
                return
            buffer += data
            while len(buffer) >= 4:
                (length,) = struct.unpack_from("<I", buffer)
                if len(buffer) < 4 + length:
                    break
                body, buffer = buffer[4:4 + length], buffer[4 + length:]
                if body[0] == HELLO and not welcomed:
                    welcomed = True
                    # The client is taken before it is welcomed: once welcomed it may be sent to.
                    with self.lock:
                        self.client = client
                        self.outgoing.clear()
                        self.lock.notify_all()
                    threading.Thread(target=self.write, args=(client,), daemon=True).start()
                    client.sendall(frame(struct.pack("<Bi", WELCOME, 0)))
                elif body[0] == SUBMIT:
                    sequence, _ = struct.unpack_from("<Ii", body, 1)
                    at = 9
                    fields = []
                    for _ in range(3):
                        (size,) = struct.unpack_from("<H", body, at)
                        fields.append(body[at + 2:at + 2 + size])
                        at += 2 + size
                    with self.lock:
                        self.submits.append((sequence, fields[1], fields[2]))
                        self.lock.notify_all()

    def write(self, client):
        while True:
            with self.lock:
                while self.client is client and not self.outgoing:
                    self.lock.wait()
                if self.client is not client:
                    return
                chunk = self.outgoing[0]
            select.select([], [client], [], 0.05)
            try:
                # Without blocking, so that a client that takes nothing is seen as stalled.
                sent = client.send(chunk, socket.MSG_DONTWAIT)
            except BlockingIOError:
                continue
            except OSError:
                return
            with self.lock:
                if sent:
                    self.last_progress = time.monotonic()
                if sent == len(chunk):
                    self.outgoing.popleft()
                else:
                    self.outgoing[0] = chunk[sent:]
                self.lock.notify_all()

    def queue(self, data):
        # In pieces of about 64 KiB, so that a stalled client is seen as soon as it stalls.
        with self.lock:
            if self.client is None:
                return False
            self.last_progress = time.monotonic()
            for at in range(0, len(data), 65536):
                self.outgoing.append(data[at:at + 65536])
            self.lock.notify_all()
        return True

    def control(self, words):
        name, args = words[0], words[1:]
        if name == "answers":
            first, count, result, status = (int(a) for a in args[:4])
            text = word(args[4])
            data = b"".join(answer(first + i, result, status, text) for i in range(count))
            return "OK" if self.queue(data) else "ERROR no client"
        if name == "answer":
            return "OK" if self.queue(answer(int(args[0]), int(args[1]), int(args[2]), word(args[3]))) else "ERROR no client"
        if name == "deliver":
            first, count = int(args[0]), int(args[1])
            data = b"".join(record(b"record %d" % (first + i)) for i in range(count))
            return "OK" if self.queue(data) else "ERROR no client"
        if name == "flushed":
            stall = int(args[0]) / 1000.0
            with self.lock:
                while True:
                    if not self.outgoing:
                        return "DONE"
                    idle = time.monotonic() - self.last_progress
                    if idle >= stall:
                        return "STALLED"
                    self.lock.wait(stall - idle)
        if name == "submit":
            deadline = time.monotonic() + int(args[0]) / 1000.0
            with self.lock:
                while not self.submits:
                    left = deadline - time.monotonic()
                    if left <= 0:
                        return "TIMEOUT"
                    self.lock.wait(left)
                sequence, receiver, text = self.submits.popleft()
            return "SUBMIT %d %s %s" % (sequence, receiver.decode(errors="replace") or "-",
                                        text.decode(errors="replace") or "-")
        return "ERROR unknown command " + name


def main():
    gateway = Gateway()
    threading.Thread(target=gateway.serve, daemon=True).start()
    print("PORT %d" % gateway.listener.getsockname()[1], flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "quit":
            break
        print(gateway.control(words), flush=True)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A fake of the vendor's UDP server, on a loopback port, for tests of the server-client library.

It speaks the documented datagram format (22-byte big-endian header, acknowledgements, fragments
of at most 1024 bytes), acknowledges and reassembles what it receives, handles each request once,
answers the connect, login, logout and heartbeat requests, and logs every datagram it receives.

Start: fake_server.py [--log FILE]. It prints "PORT <n>" and then reads control commands, one per
line on stdin, answering each with one line (or, for "log", lines ending with "END"):

  wait <cmd> <count> <timeout_ms>   OK once <count> datagrams of <cmd> were received, else TIMEOUT
  count <cmd>                       COUNT <n> (datagrams of <cmd> received; -1 = all)
  log                               D <hex> <source port> per received datagram, then END
  sent                              D <hex> per datagram the server sent, then END
  drop_acks <cmd> <n>               do not acknowledge the next <n> datagrams of <cmd> (-1: all, 0: stop)
  hold <cmd> | release <cmd>        keep replies to <cmd> back until released
  delay <cmd> <ms>                  send replies to <cmd> after <ms> milliseconds
  split <cmd> <n> [i,j,...]         send replies to <cmd> in <n> fragments, in the given order
  account <number> <password> [new] add an account (new = 1: first login of the account)
  status <cmd> <n>                  answer <cmd> (3 connect, 4 login, 5 logout) with status <n>
  reply <cmd> <hex>                 answer requests <cmd> with this body (same command number)
  push <cmd> <hex>                  send a server message to the last client
  replay <cmd>                      send the last reply to <cmd> again, unchanged
  client_id <n>                     the client id the next connect assigns
  quit
"""
import argparse
import random
import socket
import struct
import sys
import threading
import time

HEADER = struct.Struct(">HIIHHHHI")
MAX_BODY = 1024 - HEADER.size
ACK = 1
CONNECT, LOGIN, LOGOUT, HEARTBEAT = 3, 4, 5, 6


class Reader:
    def __init__(self, body):
        self.body, self.at = body, 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.body):
            return 0
        (value,) = struct.unpack_from(fmt, self.body, self.at)
        self.at += size
        return value

    def u64(self):
        high, low = self.take(">I"), self.take(">I")
        return (high << 32) | low

    def string(self):
        count = self.take(">H")
        text = self.body[self.at:self.at + count]
        self.at += len(text)
        return text


class Client:
    def __init__(self, address):
        self.address = address
        self.client_id = 0
        self.session_id = 0
        self.sequence = random.randint(1, 0x7000)
        self.handled = set()      # (session id, sequence) of requests handled
        self.partials = {}        # (session id, sequence) -> {index: body}


class Server:
    def __init__(self, log_path):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.log_file = open(log_path, "a") if log_path else None
        self.lock = threading.Condition()
        self.received = []        # raw datagrams
        self.sources = []         # the port each came from
        self.sent = []
        self.clients = {}
        self.last_client = None
        self.drop_acks = {}       # command -> remaining (-1 = all)
        self.held = {}            # command -> list of pending sends, or None when not holding
        self.delays = {}
        self.splits = {}          # command -> (count, order)
        self.status = {}
        self.replies = {}
        self.last_reply = {}
        self.accounts = {10001: (b"secret", 0)}
        self.next_client_id = 1001

    # ---- sending ----

    def datagrams(self, client, command, body, split=None):
        client.sequence = (client.sequence + 1) & 0xFFFF
        if split:
            count, order = split
            size = max(1, -(-len(body) // count))
            pieces = [body[i * size:(i + 1) * size] for i in range(count)]
        else:
            pieces = [body[i:i + MAX_BODY] for i in range(0, len(body), MAX_BODY)] or [b""]
            order = None
        count = len(pieces)
        grams = [HEADER.pack(2, client.client_id, client.session_id, client.sequence, command, count, i, 0) + p
                 for i, p in enumerate(pieces)]
        if order:
            grams = [grams[i] for i in order]
        return grams

    def transmit(self, client, grams):
        for g in grams:
            self.sock.sendto(g, client.address)
            with self.lock:
                self.sent.append(g)

    def reply(self, client, command, body):
        grams = self.datagrams(client, command, body, self.splits.get(command))
        self.last_reply[command] = (client, grams)
        if self.held.get(command) is not None:
            self.held[command].append((client, grams))
        elif self.delays.get(command):
            threading.Timer(self.delays[command] / 1000.0, self.transmit, (client, grams)).start()
        else:
            self.transmit(client, grams)

    def acknowledge(self, client, session_id, sequence, command, index):
        rule = self.drop_acks.get(command, 0)
        if rule:
            if rule > 0:
                self.drop_acks[command] = rule - 1
            return
        self.transmit(client, [HEADER.pack(2, client.client_id, session_id, sequence, ACK, 1, index, 0)])

    # ---- receiving ----

    def run(self):
        while True:
            data, address = self.sock.recvfrom(65535)
            with self.lock:
                self.received.append(data)
                self.sources.append(address[1])
                if self.log_file:
                    self.log_file.write("%.3f %s\n" % (time.time(), data.hex()))
                    self.log_file.flush()
                self.lock.notify_all()
                self.receive(data, address)

    def receive(self, data, address):
        if len(data) < HEADER.size:
            return
        _, _, session_id, sequence, command, count, index, _ = HEADER.unpack_from(data)
        client = self.clients.setdefault(address, Client(address))
        self.last_client = client
        if command == ACK:
            return
        body = data[HEADER.size:]
        key = (session_id, sequence)
        if count > 1:
            if index >= count:
                return
            parts = client.partials.setdefault(key, {})
            parts[index] = body
            self.acknowledge(client, session_id, sequence, command, index)
            if len(parts) < count:
                return
            body = b"".join(parts[i] for i in range(count))
            del client.partials[key]
        else:
            self.acknowledge(client, session_id, sequence, command, index)
        if key in client.handled:
            return
        client.handled.add(key)
        self.handle(client, command, Reader(body))

    def handle(self, client, command, body):
        if command == CONNECT:
            body.take(">I"), body.take(">H"), body.string(), body.take(">H")
            client.client_id = self.next_client_id
            client.session_id = random.randint(1, 0xFFFFFFFF)
            self.reply(client, CONNECT, struct.pack(">HIH", self.status.get(CONNECT, 0), 0, 0))
        elif command == LOGIN:
            account, password = body.u64(), body.string()
            known = self.accounts.get(account)
            status = self.status.get(LOGIN)
            if status is None:
                status = 0 if known and known[0] == password else 1
            if status == 0:
                self.reply(client, LOGIN, struct.pack(">HIB", 0, client.client_id, known[1] if known else 0))
            else:
                self.reply(client, LOGIN, struct.pack(">H", status))
        elif command == LOGOUT:
            self.reply(client, LOGOUT, struct.pack(">H", self.status.get(LOGOUT, 0)))
        elif command == HEARTBEAT:
            pass
        elif command in self.replies:
            self.reply(client, command, self.replies[command])

    # ---- control ----

    def count(self, command):
        return sum(1 for d in self.received
                   if command == -1 or (len(d) >= HEADER.size and struct.unpack_from(">H", d, 12)[0] == command))

    def control(self, words):
        name, args = words[0], words[1:]
        num = lambda s: int(s, 0)
        if name == "wait":
            command, count, timeout = num(args[0]), num(args[1]), num(args[2]) / 1000.0
            with self.lock:
                ok = self.lock.wait_for(lambda: self.count(command) >= count, timeout)
            return ["OK" if ok else "TIMEOUT"]
        with self.lock:
            if name == "count":
                return ["COUNT %d" % self.count(num(args[0]))]
            if name == "log":
                return ["D %s %d" % (d.hex(), port) for d, port in zip(self.received, self.sources)] + ["END"]
            if name == "sent":
                return ["D " + d.hex() for d in self.sent] + ["END"]
            if name == "drop_acks":
                self.drop_acks[num(args[0])] = num(args[1])
            elif name == "hold":
                self.held[num(args[0])] = []
            elif name == "release":
                for client, grams in self.held.pop(num(args[0]), None) or []:
                    self.transmit(client, grams)
            elif name == "delay":
                self.delays[num(args[0])] = num(args[1])
            elif name == "split":
                order = [int(i) for i in args[2].split(",")] if len(args) > 2 else list(range(num(args[1])))
                self.splits[num(args[0])] = (num(args[1]), order)
            elif name == "account":
                self.accounts[num(args[0])] = (args[1].encode(), num(args[2]) if len(args) > 2 else 0)
            elif name == "status":
                self.status[num(args[0])] = num(args[1])
            elif name == "reply":
                self.replies[num(args[0])] = bytes.fromhex(args[1] if len(args) > 1 else "")
            elif name == "push":
                if not self.last_client:
                    return ["ERROR no client"]
                self.reply(self.last_client, num(args[0]), bytes.fromhex(args[1] if len(args) > 1 else ""))
            elif name == "replay":
                client, grams = self.last_reply[num(args[0])]
                self.transmit(client, grams)
            elif name == "client_id":
                self.next_client_id = num(args[0])
            else:
                return ["ERROR unknown command " + name]
        return ["OK"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log")
    options = parser.parse_args()
    server = Server(options.log)
    threading.Thread(target=server.run, daemon=True).start()
    print("PORT %d" % server.sock.getsockname()[1], flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "quit":
            break
        try:
            answer = server.control(words)
        except Exception as error:  # a bad control line must not kill the server
            answer = ["ERROR %s" % error]
        print("\n".join(answer), flush=True)


if __name__ == "__main__":
    main()

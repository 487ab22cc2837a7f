#!/usr/bin/env python3
"""A fake of the vendor's UDP server, on a loopback port, for tests of the server-client library.

It speaks the documented datagram format (22-byte big-endian header, acknowledgements, fragments
of at most 1024 bytes), acknowledges and reassembles what it receives, handles each request once,
logs every datagram it receives, and answers the requests with the replies of the protocol:
connect, login, logout, heartbeat, the SMS-centre session and its information and cancellation,
the account profile and password, and the scheduled SMS of the logged-in account (send, list,
modify, cancel). Where a status is the server's to choose, it answers 0 for success and 1 for
failure (a wrong password, an unknown scheduled SMS). Hex arguments take "-" for no bytes.

Start: fake_server.py [--log FILE] [--port N] [--account NUMBER PASSWORD]... [--smc ADDRESS PORT
KEY ZONE TYPE] (the last three as the control commands below). It prints "PORT <n>" and then reads control commands, one per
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
  status <cmd> <n>                  answer <cmd> with status <n> (the rest of the reply as the
                                    command has it for that status)
  reply <cmd> <hex>                 answer requests <cmd> with this body (same command number)
  push <cmd> <hex>                  send a server message to the last client
  forge <cmd> <client id> <session id> <hex>
                                    send the last client a datagram with these header ids
  replay <cmd>                      send the last reply to <cmd> again, unchanged
  client_id <n>                     the client id the next connect assigns
  smc <address> <port> <key> <zone> <type>
                                    what the SMS-centre session reply (7) carries
  smcinfo <left1> <left2> <granted1> <granted2> <services hex>
                                    what the SMS-centre information reply (0x1008) carries
  password <account>                PASSWORD <hex> (the account's password now)
  message <id> <kind> <a> <b> <c> <n0,..,n15> <d> <e> <f> <text hex>
                                    push a server message (0x2001) to the last client
  msglist <id,id,...|->             push the server's message list (0x2007) to the last client
  held                              HELD <id,...> (ids of the client's last 0x2007 request)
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
CONNECT, LOGIN, LOGOUT, HEARTBEAT, SMC_SESSION = 3, 4, 5, 6, 7
CHANGE_INFO, CHANGE_PASSWORD, GET_INFO, CANCEL_SMC, SMC_INFO = 0x1004, 0x1005, 0x1006, 0x1007, 0x1008
LIST_SCHEDULE, SEND_SCHEDULE, CANCEL_SCHEDULE, MODIFY_SCHEDULE = 0x1009, 0x100A, 0x100B, 0x100C
SERVER_MESSAGE, MESSAGE_LIST = 0x2001, 0x2007
PROFILE_FIELDS = 16


def string(data):
    return struct.pack(">H", len(data)) + data


def u64(value):
    return struct.pack(">II", value >> 32, value & 0xFFFFFFFF)


def hex_bytes(word):
    """Bytes from hex; "-" stands for none."""
    return b"" if word == "-" else bytes.fromhex(word)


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
        self.account = None       # the account logged in
        self.held = []            # ids of the last 0x2007 request


class Server:
    def __init__(self, log_path, port=0):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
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
        self.profiles = {}        # account -> ([16 texts], gender)
        self.schedules = {}       # account -> [scheduled SMS as dicts]
        self.next_schedule_id = 5001
        self.smc = (b"127.0.0.1", 7890, b"KEY-1234", 21, 1)
        self.smc_info = (40, 5, 100, 10, b"Services\n1|News\n2|Weather")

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
        if command in self.replies and command != CONNECT:
            self.reply(client, command, self.replies[command])
            return
        status = self.status.get(command)
        if command == CONNECT:
            body.take(">I"), body.take(">H"), body.string(), body.take(">H")
            client.client_id = self.next_client_id
            client.session_id = random.randint(1, 0xFFFFFFFF)
            self.reply(client, CONNECT, struct.pack(">HIH", status or 0, 0, 0))
        elif command == LOGIN:
            account, password = body.u64(), body.string()
            known = self.accounts.get(account)
            if status is None:
                status = 0 if known and known[0] == password else 1
            if status == 0:
                client.account = account
                self.reply(client, LOGIN, struct.pack(">HIB", 0, client.client_id, known[1] if known else 0))
                if known and known[1]:
                    self.accounts[account] = (known[0], 0)  # only the first login is new
            else:
                self.reply(client, LOGIN, struct.pack(">H", status))
        elif command == LOGOUT:
            client.account = None
            self.reply(client, LOGOUT, struct.pack(">H", status or 0))
        elif command == HEARTBEAT:
            pass
        elif command == SMC_SESSION:
            if status:
                self.reply(client, SMC_SESSION, struct.pack(">H", status))
            else:
                address, port, key, zone, kind = self.smc
                self.reply(client, SMC_SESSION, struct.pack(">H", 0) + string(address) + struct.pack(">H", port) +
                           string(key) + struct.pack(">HIIB", zone, 0, 0, kind))
        elif command == CHANGE_INFO:
            texts = [body.string() for _ in range(PROFILE_FIELDS)]
            gender = body.take(">B")
            if not status:
                self.profiles[client.account] = (texts, gender)
            self.reply(client, CHANGE_INFO, struct.pack(">H", status or 0))
        elif command == CHANGE_PASSWORD:
            old, new = body.string(), body.string()
            known = self.accounts.get(client.account)
            if status is None:
                status = 0 if known and known[0] == old else 1
            if status == 0 and known:
                self.accounts[client.account] = (new, known[1])
            self.reply(client, CHANGE_PASSWORD, struct.pack(">H", status))
        elif command == GET_INFO:
            if status:
                self.reply(client, GET_INFO, struct.pack(">H", status))
            else:
                texts, gender = self.profiles.get(client.account, ([b""] * PROFILE_FIELDS, 2))
                self.reply(client, GET_INFO, struct.pack(">H", 0) + b"".join(string(t) for t in texts) +
                           struct.pack(">B", gender))
        elif command == CANCEL_SMC:
            body.string()
            self.reply(client, CANCEL_SMC, struct.pack(">H", status or 0))
        elif command == SMC_INFO:
            body.take(">I")
            left1, left2, granted1, granted2, services = self.smc_info
            self.reply(client, SMC_INFO, struct.pack(">HI", status or 0, left1) + string(services) +
                       struct.pack(">III", left2, granted1, granted2))
        elif command == LIST_SCHEDULE:
            if status:
                self.reply(client, LIST_SCHEDULE, struct.pack(">H", status))
            else:
                items = self.schedules.get(client.account, [])
                self.reply(client, LIST_SCHEDULE, struct.pack(">HH", 0, len(items)) +
                           b"".join(self.pack_schedule(item) for item in items))
        elif command in (SEND_SCHEDULE, MODIFY_SCHEDULE):
            server_id = body.take(">I") if command == MODIFY_SCHEDULE else None
            item = self.read_schedule(body)
            items = self.schedules.setdefault(client.account, [])
            if command == SEND_SCHEDULE:
                if not status:
                    item["id"] = self.add_schedule(client.account, item)
                self.reply(client, SEND_SCHEDULE, struct.pack(">HI", status or 0, item.get("id", 0)) +
                           u64(item["receiver"]) + struct.pack(">I", item["local"]))
            else:
                found = [i for i, old in enumerate(items) if old["id"] == server_id]
                if status is None:
                    status = 0 if found else 1
                if status == 0 and found:
                    item["id"] = server_id
                    item["sender"] = client.account or 0
                    items[found[0]] = item
                self.reply(client, MODIFY_SCHEDULE, struct.pack(">HI", status, server_id))
        elif command == CANCEL_SCHEDULE:
            server_id, local = body.take(">I"), body.take(">I")
            items = self.schedules.get(client.account, [])
            kept = [item for item in items if item["id"] != server_id]
            if status is None:
                status = 0 if len(kept) < len(items) else 1
            if status == 0:
                self.schedules[client.account] = kept
            self.reply(client, CANCEL_SCHEDULE, struct.pack(">HI", status, server_id))
        elif command == MESSAGE_LIST:
            count = body.take(">H")
            client.held = [body.take(">I") for _ in range(count)]

    # ---- scheduled SMS ----

    def read_schedule(self, body):
        return {"receiver": body.u64(), "flag": body.take(">B"), "send": body.take(">I"), "value": body.take(">H"),
                "count": body.take(">H"), "local": body.take(">I"), "text": body.string()}

    def add_schedule(self, account, item):
        item["id"] = self.next_schedule_id
        item["sender"] = account or 0
        self.next_schedule_id += 1
        self.schedules.setdefault(account, []).append(item)
        return item["id"]

    @staticmethod
    def pack_schedule(item):
        # The time listed is the send time.
        return (struct.pack(">I", item["id"]) + u64(item["sender"]) + u64(item["receiver"]) +
                struct.pack(">BIHHII", item["flag"], item["send"], item["value"], item["count"], item["send"],
                            item["local"]) + string(item["text"]))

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
            elif name == "forge":
                if not self.last_client:
                    return ["ERROR no client"]
                client = self.last_client
                client.sequence = (client.sequence + 1) & 0xFFFF
                self.transmit(client, [HEADER.pack(2, num(args[1]), num(args[2]), client.sequence, num(args[0]), 1, 0, 0) +
                                       hex_bytes(args[3] if len(args) > 3 else "-")])
            elif name == "replay":
                client, grams = self.last_reply[num(args[0])]
                self.transmit(client, grams)
            elif name == "client_id":
                self.next_client_id = num(args[0])
            elif name == "smc":
                self.smc = (args[0].encode(), num(args[1]), args[2].encode(), num(args[3]), num(args[4]))
            elif name == "smcinfo":
                self.smc_info = tuple(num(a) for a in args[:4]) + (hex_bytes(args[4] if len(args) > 4 else "-"),)
            elif name == "password":
                return ["PASSWORD " + self.accounts[num(args[0])][0].hex()]
            elif name == "message":
                if not self.last_client:
                    return ["ERROR no client"]
                numbers = [num(n) for n in args[5].split(",")]
                body = (struct.pack(">IBIIH", num(args[0]), num(args[1]), num(args[2]), num(args[3]), num(args[4])) +
                        struct.pack(">16I", *numbers) + struct.pack(">BBI", num(args[6]), num(args[7]), num(args[8])) +
                        string(hex_bytes(args[9] if len(args) > 9 else "-")))
                self.reply(self.last_client, SERVER_MESSAGE, body)
            elif name == "msglist":
                if not self.last_client:
                    return ["ERROR no client"]
                ids = [] if args[0] == "-" else [num(i) for i in args[0].split(",")]
                self.reply(self.last_client, MESSAGE_LIST,
                           struct.pack(">HH", 0, len(ids)) + b"".join(struct.pack(">I", i) for i in ids))
            elif name == "held":
                client = self.last_client
                return ["HELD " + ",".join(str(i) for i in (client.held if client else []))]
            else:
                return ["ERROR unknown command " + name]
        return ["OK"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log")
    parser.add_argument("--port", type=int, default=0, help="the loopback port (default: any free one)")
    parser.add_argument("--account", nargs=2, action="append", default=[], metavar=("NUMBER", "PASSWORD"),
                        help="an account that can log in, as the control command has it")
    parser.add_argument("--smc", nargs=5, metavar=("ADDRESS", "PORT", "KEY", "ZONE", "TYPE"),
                        help="what the SMS-centre session reply carries (the SMS gateway to use)")
    options = parser.parse_args()
    server = Server(options.log, options.port)
    for number, password in options.account:
        server.control(["account", number, password])
    if options.smc:
        server.control(["smc"] + options.smc)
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

#!/usr/bin/env python3
"""Scripted Quake 2 clients that take slots on a server, hold them, then leave.

    hold_slot.py <port> <seconds> <slots>

Each asks for a challenge, connects (protocol 34) and then keeps its connection alive with
sequenced no-op packets, so that the server counts it among its players. Once all are in it
prints "held"; after <seconds> each sends "disconnect", and it prints the time they left
(seconds since the epoch) on a line "left <t>". (A deathmatch server takes no fewer than two
slots: it makes a maxclients of 1 into 8.)
"""
import socket
import struct
import sys
import time

OOB = b"\xff\xff\xff\xff"
CLC_NOP, CLC_STRINGCMD = 1, 4
QPORT = 4242


def ask(sock, text):
    sock.send(OOB + text)
    reply, _ = sock.recvfrom(4096)
    return reply[4:].decode("latin-1")


class Holder:
    def __init__(self, port, name, qport):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.settimeout(2)
        self.sock.connect(("127.0.0.1", port))
        self.qport = qport
        self.sequence = 1
        challenge = ask(self.sock, b"getchallenge\n").split()[1]
        reply = ask(self.sock, b'connect 34 %d %s "\\name\\%s\\rate\\25000"\n'
                    % (qport, challenge.encode(), name.encode()))
        if not reply.startswith("client_connect"):
            sys.exit("not let in: " + reply)

    def send(self, payload):
        self.sock.send(struct.pack("<IIH", self.sequence, 0, self.qport) + payload)
        self.sequence += 1


def main():
    port, hold, slots = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
    holders = [Holder(port, "holder%d" % i, QPORT + i) for i in range(slots)]
    print("held", flush=True)
    end = time.time() + hold
    while time.time() < end:
        for holder in holders:
            holder.send(bytes([CLC_NOP]))
        time.sleep(0.5)
    for holder in holders:
        holder.send(bytes([CLC_STRINGCMD]) + b"disconnect\0")
    print("left %.3f" % time.time(), flush=True)


if __name__ == "__main__":
    main()

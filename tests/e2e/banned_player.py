#!/usr/bin/env python3
"""A scripted Quake 2 player from another address of this computer, who comes back when kicked.

    banned_player.py <port> <name> <address> <seconds before coming back>

It connects from <address> (protocol 34), prints "in" once the server let it in, and keeps its
connection alive with sequenced no-op packets. After <seconds> it connects again, as a banned
player would, and prints "back <t>" (seconds since the epoch), or "refused <reason>" where the
server turned it away; it then goes on sending until it is ended.
"""
import socket
import struct
import sys
import time

OOB = b"\xff\xff\xff\xff"
CLC_NOP = 1
QPORT = 4343


def reply(sock, first):
    """The next out-of-band reply that starts with `first`: a kicked client's connection may
    still bring sequenced packets, which are skipped."""
    while True:
        data = sock.recvfrom(65536)[0]
        if data.startswith(OOB):
            text = data[4:].decode("latin-1")
            if text.startswith(first) or text.startswith("print"):
                return text


def connect(sock, name):
    sock.send(OOB + b"getchallenge\n")
    challenge = reply(sock, "challenge").split()[1]
    sock.send(OOB + b'connect 34 %d %s "\\name\\%s\\rate\\25000"\n'
              % (QPORT, challenge.encode(), name.encode()))
    return reply(sock, "client_connect").strip()


def hold(sock, until):
    sequence = 1
    while time.time() < until:
        try:
            sock.send(struct.pack("<IIH", sequence, 0, QPORT) + bytes([CLC_NOP]))
        except OSError:
            pass
        sequence += 1
        time.sleep(0.3)


def main():
    port, name, address, back = int(sys.argv[1]), sys.argv[2], sys.argv[3], float(sys.argv[4])
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.settimeout(2)
    sock.bind((address, 0))
    sock.connect(("127.0.0.1", port))
    reply = connect(sock, name)
    if not reply.startswith("client_connect"):
        sys.exit("not let in: " + reply)
    print("in", flush=True)
    hold(sock, time.time() + back)
    reply = connect(sock, name)
    if reply.startswith("client_connect"):
        print("back %.3f" % time.time(), flush=True)
    else:
        print("refused " + reply, flush=True)
    hold(sock, time.time() + 3600)


if __name__ == "__main__":
    main()

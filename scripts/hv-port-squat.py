#!/usr/bin/env python3
"""A local user's listener on a path's port, for scripts/hv-local-user.sh.

usage: hv-port-squat.py PORT SECONDS HOLD_SECONDS

Prints "trying", binds PORT on every address as soon as it is free (tries
for 60 s), prints "bound PID", then for SECONDS takes every connection, answers the first
packet it reads with that very packet, the sender's name SYSB turned into
SYSA (a recorded introduction), and closes each connection HOLD_SECONDS after
it came. At the end it prints what it read: "read BYTES bytes, CONNS
connections, classes C1 C2 ..." (the class code of each message, in order;
"multi" for a message of more than one packet).
"""
import os
import select
import socket
import sys
import time


def class_code(data):
    value = 0
    for n, b in enumerate(data[:5]):
        value |= (b & 0x7F) << (7 * n)
        if not b & 0x80:
            return value
    return -1


def main():
    port, seconds, hold = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    # As daemons bind: past the TIME_WAIT of the connections the agent had.
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    deadline = time.monotonic() + 60
    print("trying", flush=True)
    while True:
        try:
            listener.bind(("0.0.0.0", port))
            break
        except OSError:
            if time.monotonic() > deadline:
                print("not bound", flush=True)
                return 1
            time.sleep(0.01)
    listener.listen(8)
    print("bound", os.getpid(), flush=True)
    conns = {}  # socket -> [came, buffer, answered]
    total, count, classes = 0, 0, []
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        ready, _, _ = select.select([listener] + list(conns), [], [], 0.05)
        for s in ready:
            if s is listener:
                c, _ = listener.accept()
                conns[c] = [time.monotonic(), b"", False]
                count += 1
                continue
            data = s.recv(65536)
            if not data:
                s.close()
                del conns[s]
                continue
            total += len(data)
            state = conns[s]
            state[1] += data
            while len(state[1]) >= 8:
                length = state[1][0] | (state[1][1] << 8)
                if length < 8 or len(state[1]) < length:
                    break
                packet, state[1] = state[1][:length], state[1][length:]
                number, packets = packet[4] | (packet[5] << 8), packet[6] | (packet[7] << 8)
                if packets > 1:
                    classes.append("multi")
                elif number == 1:
                    classes.append(str(class_code(packet[8:])))
                if not state[2]:
                    state[2] = True
                    s.sendall(packet.replace(b"SYSB", b"SYSA"))
        for s, state in list(conns.items()):
            if time.monotonic() - state[0] >= hold:
                s.close()
                del conns[s]
    print("read %d bytes, %d connections, classes %s" % (total, count, " ".join(classes)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The measuring half of bench/update_port_wait.sh: runs inside a loopback-only network
namespace with DISPLAY naming a private Xvfb display. Starts a copy of the program, made
16 MiB larger at its end so that a peer that stops reading stalls its serving for good,
in a fresh home on 127.0.0.2, and holds its update port (TCP 3978) with two clients:

  silent      connects from 127.0.0.3 and says nothing
  non-reading connects from 127.0.0.4, asks with "UPDATE!" and reads nothing (a small
              receive buffer, so the copy's sends stall at once)

each connecting again at once whenever the copy ends or refuses it. Meanwhile a real peer
at 127.0.0.5 asks as the update wizard does: a connection attempt at each one-second tick
while none is open, "UPDATE!" as soon as it is made, the header expected before the next
tick, else the attempt is dropped. Each round times how long that peer waits from its
first attempt until the header comes, and until the whole program has come; a round that
gets nothing within --limit seconds reads "none".

Prints one figure per line, "name value", for bench/update_port_wait.sh to put side by side.
"""
import os
import shutil
import socket
import sys
import threading
import time

import probe_support
from probe_support import OWN, figure, fresh_home, probe_arguments

SILENT = "127.0.0.3"
NON_READING = "127.0.0.4"
ASKER = "127.0.0.5"
PORT = 3978
PADDING = 16 << 20


class Copy(probe_support.Copy):
    """Started at once, from a copy of the program in its home."""

    def __init__(self, program, log):
        home = fresh_home("varlo-update-port-")
        os.makedirs(f"{home}/program")
        # The program file it serves is its own: a copy with zeros at its end still runs.
        copied = f"{home}/program/varlo"
        shutil.copy2(program, copied)
        with open(copied, "ab") as f:
            f.truncate(os.path.getsize(copied) + PADDING)
        self.size = os.path.getsize(copied)
        super().__init__(copied, log, home)
        self.start()


def connect_from(address, timeout, receive_buffer=None):
    """A socket from address connected to the copy's update port; None when refused or late."""
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if receive_buffer:
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
    sock.bind((address, 0))
    sock.settimeout(timeout)
    try:
        sock.connect((OWN, PORT))
    except OSError:
        sock.close()
        return None
    return sock


def established(sock):
    """Whether the connection still stands (TCP_INFO's first byte is the state)."""
    try:
        return sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 1)[0] == 1
    except OSError:
        return False


def hog(address, asks, stop, counts):
    """Holds the port from address until stop is set, connecting again at once when ended."""
    while not stop.is_set():
        sock = connect_from(address, 1.0, receive_buffer=4096 if asks else None)
        if sock is None:
            time.sleep(0.01)
            continue
        counts[address] = counts.get(address, 0) + 1
        try:
            if asks:
                sock.sendall(b"UPDATE!")
            # Reads nothing; the connection's state tells when the copy has ended it.
            while not stop.is_set() and established(sock):
                time.sleep(0.02)
        finally:
            sock.close()


def ask_like_the_wizard(size, limit):
    """Seconds until the header and until the whole program; None where it did not come."""
    begun = time.monotonic()
    while time.monotonic() - begun < limit:
        tick = time.monotonic()
        sock = connect_from(ASKER, 1.0)
        if sock is not None:
            received = b""
            try:
                sock.sendall(b"UPDATE!")
                while b"%END%" not in received and time.monotonic() < tick + 1.0:
                    sock.settimeout(max(0.01, tick + 1.0 - time.monotonic()))
                    try:
                        chunk = sock.recv(65536)
                    except socket.timeout:
                        break
                    if not chunk:
                        break
                    received += chunk
                if received.startswith(b"%BEGIN%FILELEN!") and b"%END%" in received:
                    header = time.monotonic() - begun
                    total = len(received) - received.index(b"%END%") - 5
                    sock.settimeout(30)
                    while True:
                        try:
                            chunk = sock.recv(1 << 20)
                        except OSError:
                            break
                        if not chunk:
                            break
                        total += len(chunk)
                    whole = time.monotonic() - begun if total == size else None
                    return header, whole
            except OSError:
                pass
            finally:
                sock.close()
        left = tick + 1.0 - time.monotonic()
        if left > 0:
            time.sleep(left)
    return None, None


def shown(seconds):
    return "none" if seconds is None else f"{seconds:.2f}"


def main():
    parser = probe_arguments()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--limit", type=float, default=40.0, help="seconds a round waits at most")
    args = parser.parse_args()
    with open(args.log, "ab") as log:
        copy = Copy(args.program, log)
        stop = threading.Event()
        hogs = []
        try:
            begun = time.monotonic()
            while connect_from(ASKER, 0.5) is None:
                if time.monotonic() - begun > 60:
                    figure("started", 0)
                    return 1
                time.sleep(0.2)
            time.sleep(1)
            figure("started", 1)
            counts = {}
            for address, asks in ((SILENT, False), (NON_READING, True)):
                thread = threading.Thread(target=hog, args=(address, asks, stop, counts), daemon=True)
                thread.start()
                hogs.append(thread)
            time.sleep(2)  # both hold on when the peer comes
            headers, wholes = [], []
            for round_number in range(args.rounds):
                header, whole = ask_like_the_wizard(copy.size, args.limit)
                figure(f"round{round_number + 1}_header_s", shown(header))
                figure(f"round{round_number + 1}_whole_s", shown(whole))
                headers.append(header)
                wholes.append(whole)
                time.sleep(0.5)
            served = [h for h in headers if h is not None]
            figure("rounds_served", f"{len(served)}/{args.rounds}")
            figure("longest_wait_for_header_s", shown(max(served)) if len(served) == len(headers) else f">{args.limit:.0f}")
            figure("silent_connections", counts.get(SILENT, 0))
            figure("non_reading_connections", counts.get(NON_READING, 0))
        finally:
            stop.set()
            for thread in hogs:
                thread.join(5)
            copy.end()
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Unread messages against kill -9 at random moments, on the real program and socket.

Starts the program again and again in one home of its own. A peer socket answers its
presence probe and sends it messages at random moments; each run ends at a random
moment, by kill -9 or (in a share of the runs) in order by SIGTERM. Nobody reads the
messages, so every message the program took in (each one is in its history file) must
be waiting in the peer's "Incoming" file after every run, once. Prints one line per
run and the totals: messages taken in, kept, lost, kept twice.

Run it inside a loopback-only network namespace, as the tests run:
  unshare -n sh -c 'ip link set lo up && python3 bench/unread_kill.py build-tests/bin/varlo 50'
"""
import argparse
import os
import random
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

PORT = 3878
SEPARATOR = "~!@~"


def scramble(key, text):
    """The wire scrambler of the message text, keyed with the recipient's address."""
    hash_ = 0
    s1 = s2 = 0
    for ch in key.encode("cp1252"):
        hash_ ^= ((ch << s1) ^ (ch << s2)) & 0xFFFFFFFF
        s1 = (s1 + 3) % 24
        s2 = (s2 + 7) % 19
    state = 0x3C6EF35F ^ hash_
    out = []
    for ch in text.encode("cp1252"):
        if 32 <= ch <= 126:
            state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
            k = ((state >> 8) * 96) >> 24
            ch = (ch - 32 + k) % 95 + 32
        out.append(ch)
    return bytes(out).decode("cp1252")


def text_fields(data, pos, count):
    """count length-prefixed text fields from pos; None when the data ends inside."""
    fields = []
    for _ in range(count):
        if pos + 2 > len(data):
            return None, pos
        (length,) = struct.unpack_from("<H", data, pos)
        if pos + 2 + length > len(data):
            return None, pos
        fields.append(data[pos + 2:pos + 2 + length])
        pos += 2 + length
    return fields, pos


def read_file(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def unread_sessions(path):
    """The session ids of the records of an "Incoming" file, in order."""
    data, pos, sessions = read_file(path), 0, []
    while pos < len(data):
        fields, pos = text_fields(data, pos, 7)
        if fields is None:
            break
        sessions.append(fields[6].decode("cp1252"))
    return sessions


def received_count(path):
    """How many received messages a history file holds (after its 10-byte marker)."""
    data, pos, count = read_file(path), 10, 0
    while pos + 2 <= len(data):
        (flag,) = struct.unpack_from("<h", data, pos)
        fields, end = text_fields(data, pos + 2, 2)
        if fields is None or end + 8 > len(data):
            break
        pos = end + 8
        count += flag != 0
    return count


def program_home(prefix, own, peer):
    """A fresh home for one copy: settings naming its own address and its one peer, an
    empty data folder. Returns the home, the copy's environment and its data folder."""
    home = tempfile.mkdtemp(prefix=prefix)
    for sub in ("config/Orvane", "data/Orvane/Varlo", "run"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    os.chmod(os.path.join(home, "run"), 0o700)
    with open(os.path.join(home, "config/Orvane/Varlo.ini"), "w") as f:
        f.write(f"[Me]\nLastKnownLocalIP={own}\nLastKnownIPCount=1\n"
                f"[Connections]\nMAXBroadcastAddresses=0\nAddress0={peer}\n")
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data",
               XDG_RUNTIME_DIR=f"{home}/run", QT_QPA_PLATFORM="offscreen", QTWEBENGINE_DISABLE_SANDBOX="1")
    return home, env, f"{home}/data/Orvane/Varlo"


def await_datagram(sock, prefix, deadline):
    while time.monotonic() < deadline:
        sock.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            data, _ = sock.recvfrom(65536)
        except socket.timeout:
            break
        if data.startswith(prefix):
            return True
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    parser.add_argument("runs", type=int, nargs="?", default=50)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--own", default="127.0.0.70")
    parser.add_argument("--peer", default="127.0.0.71")
    parser.add_argument("--longest", type=float, default=3.0, help="latest end of a run, seconds after its probe")
    parser.add_argument("--in-order", type=float, default=0.3, help="share of runs ended by SIGTERM")
    args = parser.parse_args()
    rng = random.Random(args.seed)

    home, env, data = program_home("varlo-unread-kill-", args.own, args.peer)
    unread_path = f"{data}/Incoming/{args.peer}"
    history_path = f"{data}/History/{args.peer}"

    peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    peer.bind((args.peer, PORT))
    alive = f"ALIVE!{args.peer}{SEPARATOR}Tester{SEPARATOR}people{SEPARATOR}1.0.1032{SEPARATOR}0".encode()

    runs_with_loss = killed = lost_before = 0
    for run in range(1, args.runs + 1):
        program = subprocess.Popen([args.program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not await_datagram(peer, b"ALIVE?", time.monotonic() + 60):
            program.kill()
            sys.exit(f"run {run}: the program sent no presence probe")
        peer.sendto(alive, (args.own, PORT))
        probed = time.monotonic()
        end = rng.uniform(0, args.longest)
        for j, at in enumerate(sorted(rng.uniform(0, end) for _ in range(rng.randint(0, 3)))):
            time.sleep(max(0.0, probed + at - time.monotonic()))
            session = f"R{run}M{j}"
            text = scramble(args.own, f"unread {run}.{j}")
            datagram = f"MESSG!{args.peer}{SEPARATOR}{text}{SEPARATOR}{session}{SEPARATOR}{args.own}"
            peer.sendto(datagram.encode("cp1252"), (args.own, PORT))
        time.sleep(max(0.0, probed + end - time.monotonic()))
        in_order = rng.random() < args.in_order
        program.send_signal(signal.SIGTERM if in_order else signal.SIGKILL)
        killed += not in_order
        program.wait(timeout=60)

        taken = received_count(history_path)
        sessions = unread_sessions(unread_path)
        kept, twice = len(set(sessions)), len(sessions) - len(set(sessions))
        lost = taken - kept
        runs_with_loss += lost > lost_before
        lost_before = lost
        print(f"run {run:3d}: {'SIGTERM' if in_order else 'kill -9'} after {end:4.2f} s; "
              f"taken in {taken:3d}, waiting {kept:3d}, lost {lost:3d}, kept twice {twice:3d}", flush=True)

    print(f"\n{args.runs} runs ({killed} ended by kill -9): messages taken in {taken}, still waiting {kept}, "
          f"lost {taken - kept}, kept twice {twice}; runs that lost messages: {runs_with_loss}")
    shutil.rmtree(home)


if __name__ == "__main__":
    main()

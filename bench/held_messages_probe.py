#!/usr/bin/python3
"""The measuring half of bench/held_messages.sh: runs inside a loopback-only network
namespace with DISPLAY naming a private Xvfb display with a window manager; starts the
program in fresh homes on 127.0.0.2 with a contact, Bob, played by a socket on 127.0.0.3
that does what every copy does with the datagrams that concern it (a probe is answered
and followed by a request for held messages; messages are taken). Killed, Bob reads and
sends nothing; started again he probes and asks.

  handover  COUNT messages held for Bob; Bob asks for them and the program is killed
            (SIGKILL) DELAY seconds later; then it is started again in the same home and
            Bob asks again: how many reached Bob before the kill, how many stayed on disk,
            how many the next start delivered, how many reached him twice, how many were
            lost; and what stayed on disk at the end.
  vanish    a message window to Bob; SPELLS times, Bob is killed without a goodbye and
            the user types MESSAGES messages in the window (xdotool), then Bob starts
            again: how many reached him, how many twice, how many were lost. Between the
            spells, with Bob there, as many messages more: none may reach him twice.

Prints one figure per line, "name value", for held_messages.sh to put side by side.
"""
import os
import signal
import struct
import subprocess
import time

import probe_support
from probe_support import SEP, figure, fresh_home, presence, probe_arguments, unscramble

BOB = "127.0.0.3"


class Bob(probe_support.PeerSocket):
    """The contact, on a socket of its own."""

    def __init__(self):
        super().__init__(BOB)
        self.killed = False
        self.received = []  # texts of the messages that reached him, in order
        self.heard = {}

    def request(self):
        self.send(b"OFFMG?" + BOB.encode() + SEP)

    def start(self):
        """As a copy's start: a probe, then (its start-up over) a request."""
        self.killed = False
        self.send(presence("ALIVE?", BOB, "Bob"))
        self.request()

    def handle(self, data):
        if self.killed:
            return
        command, fields = data[:6], data[6:].split(SEP)
        self.heard[command] = self.heard.get(command, 0) + 1
        if command == b"ALIVE?":
            self.send(presence("ALIVE!", BOB, "Bob"))
            self.request()
        elif command == b"MESSG!" and len(fields) >= 4:
            key = fields[3].decode("cp1252") or BOB
            self.received.append(unscramble(key, fields[1].decode("cp1252")))


class Pump(probe_support.Pump):
    def __init__(self, bob):
        super().__init__([bob])
        self.bob = bob

    def quiet(self, seconds, longest):
        """Runs until no message reached Bob for seconds, or longest passed."""
        end = time.monotonic() + longest
        count, since = len(self.bob.received), time.monotonic()
        while time.monotonic() < end and time.monotonic() - since < seconds:
            self.run(0.1)
            if len(self.bob.received) != count:
                count, since = len(self.bob.received), time.monotonic()


def store_tool():
    """bench_held_store of the build the script was given (it writes as every build does)."""
    return os.environ["VARLO_HELD_STORE"]


def held_on_disk(copy):
    result = subprocess.run([store_tool(), "list", copy.data, BOB], capture_output=True, text=True)
    return [line for line in result.stdout.splitlines() if line]


def records_on_disk(copy):
    """Whole records in Bob's "Outgoing" file, counted by their length fields."""
    try:
        with open(os.path.join(copy.data, "Outgoing", BOB), "rb") as f:
            data = f.read()
    except OSError:
        return 0
    pos = records = 0
    while True:
        for _ in range(7):
            if pos + 2 > len(data):
                return records
            (length,) = struct.unpack_from("<H", data, pos)
            pos += 2 + length
        if pos > len(data):
            return records
        records += 1


def start_and_meet(copy, bob, pump, timeout=60):
    """Starts the program; true once it probed Bob (its start's probe) and Bob answered."""
    copy.start()
    return pump.run(timeout, lambda: bob.heard.get(b"ALIVE?"))


# ---- handover

def handover(program, log, count, delay):
    label = f"kill_{delay:g}s"
    home = fresh_home("varlo-held-", address=BOB)
    copy = probe_support.Copy(program, log, home)
    os.makedirs(copy.data, exist_ok=True)
    texts = [f"held {i}" for i in range(1, count + 1)]
    subprocess.run([store_tool(), "write", copy.data, BOB, str(count), "held"], check=True)
    bob = Bob()
    pump = Pump(bob)
    try:
        if not start_and_meet(copy, bob, pump):
            figure(f"{label}_no_start", 1)
            return
        # Bob answered the start's probe and asked (his request went with the answer):
        # the hand-over begins.
        pump.run(delay)
        copy.process.send_signal(signal.SIGKILL)
        copy.process.wait()
        pump.run(0.3)
        before = list(bob.received)
        on_disk = records_on_disk(copy)

        bob.heard.clear()
        if not start_and_meet(copy, bob, pump):
            figure(f"{label}_no_restart", 1)
            return
        pump.quiet(6, 60)
        after = bob.received[len(before):]
        copy.stop(20)
        both = before + after
        figure(f"{label}_reached_before_kill", len(before))
        figure(f"{label}_on_disk_after_kill", on_disk)
        figure(f"{label}_delivered_by_next_start", len(after))
        figure(f"{label}_twice", len(both) - len(set(both)))
        figure(f"{label}_lost", len(set(texts) - set(both)))
        figure(f"{label}_on_disk_at_end", records_on_disk(copy))
    finally:
        bob.close()
        copy.end()


# ---- vanish

def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20).stdout


def type_message(window, text):
    xdotool("windowactivate", "--sync", window)
    xdotool("type", "--delay", "0", text)
    xdotool("key", "Return")


def open_bobs_window(bob, pump):
    """Bob writes: the window opens on arrival (ShowMsgOnRecv), and the user answers in
    it. The window's id, or None when none opened within 30 s."""
    bob.send(probe_support.message(BOB, "hello", "B0B1"))
    window = None
    end = time.monotonic() + 30
    while window is None and time.monotonic() < end:
        pump.run(0.5)
        found = xdotool("search", "--name", "^Bob - Message$").split()
        window = found[0] if found else None
    if window is not None:
        pump.run(2)
    return window


def vanish(program, log, spells, messages):
    home = fresh_home("varlo-vanish-", me="ShowMsgOnRecv=True\n", address=BOB)
    copy = probe_support.Copy(program, log, home)
    bob = Bob()
    pump = Pump(bob)
    try:
        if not start_and_meet(copy, bob, pump):
            figure("vanish_no_start", 1)
            return
        pump.run(7)  # the start-up completes
        window = open_bobs_window(bob, pump)
        if window is None:
            figure("vanish_no_window", 1)
            return
        alive_typed, gone_typed = [], []
        for spell in range(1, spells + 1):
            for i in range(1, messages + 1):
                text = f"there {spell}.{i}"
                type_message(window, text)
                alive_typed.append(text)
                pump.run(0.4)
            pump.run(3)
            bob.killed = True
            for i in range(1, messages + 1):
                text = f"gone {spell}.{i}"
                type_message(window, text)
                gone_typed.append(text)
                pump.run(0.4)
            pump.run(10)  # longer than the wait for a sign
            bob.start()
            pump.quiet(5, 30)
        received = bob.received
        figure("vanish_typed_while_there", len(alive_typed))
        figure("vanish_reached_while_there", len(set(alive_typed) & set(received)))
        figure("vanish_typed_while_gone", len(gone_typed))
        figure("vanish_reached_after_return", len(set(gone_typed) & set(received)))
        figure("vanish_lost", len(set(alive_typed + gone_typed) - set(received)))
        figure("vanish_twice", sum(received.count(t) > 1 for t in set(alive_typed + gone_typed)))
        figure("vanish_on_disk_at_end", records_on_disk(copy))
    finally:
        bob.close()
        copy.end()


def main():
    parser = probe_arguments(description=__doc__)
    parser.add_argument("--count", type=int, default=40)
    parser.add_argument("--delays", default="0.1,0.5,1,1.5,2.5,6")
    parser.add_argument("--spells", type=int, default=3)
    parser.add_argument("--messages", type=int, default=6)
    args = parser.parse_args()
    with open(args.log, "a") as log:
        for delay in [float(d) for d in args.delays.split(",") if d]:
            handover(args.program, log, args.count, delay)
        vanish(args.program, log, args.spells, args.messages)


if __name__ == "__main__":
    main()

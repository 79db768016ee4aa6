#!/usr/bin/python3
"""The measuring half of bench/long_names.sh: runs inside a loopback-only network
namespace with DISPLAY naming a private Xvfb display; starts the program in a fresh home
on 127.0.0.2 with its contact list shown, and lets strangers (127.3.x.y) announce
themselves with very long names:

  memory     proportional memory (PSS) of the program and its child processes before
             the names and once the copy answers probes at once again afterwards
  dying      one stranger says "DYING!" and probes from 127.0.0.9 follow, one after the
             other, for a few seconds: the longest any of them waited for its answer
             (the copy deaf while it redraws), for a few strangers one after another
  file       the contact list file the orderly exit writes, in bytes, and the same
             scaled to 200 such contacts
  restart    a second start on that file: seconds until a probe is answered, memory

Prints one figure per line, "name value", for bench/long_names.sh to put side by side.
"""
import os
import statistics
import subprocess
import sys
import time

import probe_support
from probe_support import (OWN, PORT, PROBER, drain, figure, fresh_home, nth_address, presence,
                           probe_arguments, udp)

DYING_ROUNDS = 5
DEAF_WINDOW_S = 8.0


def discard_pending(sock):
    """Drops answers that came after their probe had given up waiting."""
    while True:
        try:
            sock.recv(70000)
        except BlockingIOError:
            return


def probe_time(prober, timeout):
    """Seconds from an "ALIVE?" until its "ALIVE!"; None when none came within timeout."""
    discard_pending(prober)
    return probe_support.probe_time(prober, timeout, "prober")


def longest_wait(prober, seconds):
    """Probes one after the other for seconds: the longest any waited for its answer."""
    begun, worst = time.monotonic(), 0.0
    while time.monotonic() - begun < seconds:
        took = probe_time(prober, 60)
        worst = max(worst, 60.0 if took is None else took)
        time.sleep(0.02)
    return worst


def settle(prober, limit=300):
    """Waits until a probe is answered at once: the copy has handled what it was sent."""
    begun = time.monotonic()
    while time.monotonic() - begun < limit:
        took = probe_time(prober, 5)
        if took is not None and took < 0.05:
            return time.monotonic() - begun
    return None


class Copy(probe_support.Copy):
    """Started at once: in a fresh home with the contact list shown, or in home again."""

    def __init__(self, program, log, home=None):
        super().__init__(program, log, home or fresh_home(
            "varlo-long-names-", sections="[Settings]\nVisible=True\nWindowState=0\n\n"))
        self.start()


def started(copy, prober):
    """Seconds until the copy answers a probe; None when it never does."""
    begun = time.monotonic()
    while time.monotonic() - begun < 120:
        if probe_time(prober, 0.5) is not None:
            return time.monotonic() - begun
    return None


def announce(strangers, length):
    """Each stranger probes the copy with a long name of its own and waits for the
    answer before the next one speaks, so that each is heard. The strangers that were
    heard (answered)."""
    socks = []
    for i in range(strangers):
        address = nth_address(i, 3)
        name = "x" * (length - 6) + "%06d" % i
        s = udp(address)
        probe = presence("ALIVE?", address, name)
        for _ in range(3):
            s.sendto(probe, (OWN, PORT))
            if drain(s, time.monotonic() + 2, lambda data, _: data.startswith(b"ALIVE!")):
                socks.append(s)
                break
    return socks


def main():
    parser = probe_arguments()
    parser.add_argument("--strangers", type=int, default=499)
    parser.add_argument("--length", type=int, default=60000)
    args = parser.parse_args()
    with open(args.log, "ab") as log:
        prober = udp(PROBER)
        heard = 0
        copy = Copy(args.program, log)
        try:
            if started(copy, prober) is None:
                figure("started", 0)
                return 1
            time.sleep(6)  # the start-up completes
            settle(prober)
            figure("memory_before_mib", f"{copy.pss_mib():.0f}")
            begun = time.monotonic()
            socks = announce(args.strangers, args.length)
            heard = len(socks)
            figure("strangers_heard", heard)
            figure("names_heard_s", f"{time.monotonic() - begun:.2f}")
            time.sleep(1)  # the delayed list refresh has run
            settle(prober)
            figure("memory_after_mib", f"{copy.pss_mib():.0f}")

            delays = []
            for k in range(DYING_ROUNDS):
                dying = socks[k * (len(socks) // DYING_ROUNDS)]
                dying.sendto(f"DYING!{dying.getsockname()[0]}~!@~host".encode(), (OWN, PORT))
                delays.append(longest_wait(prober, DEAF_WINDOW_S))
            figure("longest_probe_wait_after_dying_median_s", f"{statistics.median(delays):.2f}")
            figure("longest_probe_wait_after_dying_max_s", f"{max(delays):.2f}")
            for s in socks:
                s.close()
        finally:
            copy.stop(120)
        size = os.path.getsize(f"{copy.data}/userlist.dat") if os.path.exists(f"{copy.data}/userlist.dat") else 0
        figure("list_file_bytes", size)
        figure("list_file_bytes_per_200", int(size * 200 / max(1, heard)))

        again = Copy(args.program, log, copy.home)
        try:
            took = started(again, prober)
            figure("restart_probe_answered_s", "never" if took is None else f"{took:.2f}")
            time.sleep(6)
            settle(prober)
            figure("restart_memory_mib", f"{again.pss_mib():.0f}")
        finally:
            again.stop(120)
        subprocess.run(["rm", "-rf", copy.home])
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The measuring half of bench/unread_flood.sh: runs inside a loopback-only network
namespace with DISPLAY naming a private Xvfb display; starts the program in a fresh home
on 127.0.0.2 whose one contact is the prober, 127.0.0.3, and floods it from a stranger's
address, 127.0.0.9, with messages that nobody reads: COUNT "MESSG!" datagrams of SIZE
bytes, evenly over SECONDS (default 6,000 x 60,000 bytes in 30 s).

All along, the prober sends a presence probe ("ALIVE?") every 0.6 s, and the time until
each answer ("ALIVE!") is kept; every
0.5 s the proportional memory (PSS: shared pages counted once) of the program and its
child processes and the sizes of the stranger's "Incoming" and "History" files are read.
Phases: the flood, 10 s after it, the orderly end (SIGTERM: how long it takes), and a
start again in the same home, watched for 30 s (the first probe answered, and the
longest wait of a probe after it).

Prints one figure per line, "name value", for bench/unread_flood.sh to put side by side.
"""
import bisect
import os
import select
import shutil
import socket
import time

import probe_support
from probe_support import OWN, PORT, figure, fresh_home, presence, probe_arguments, scramble, udp

PROBER = "127.0.0.3"
STRANGER = "127.0.0.9"
# Sparser than the half second a presence message keeps the start-up waiting, so the
# probes themselves never hold a start open.
PROBE_EVERY_S = 0.6
SAMPLE_S = 0.5


def udp_drops():
    """The namespace's count of datagrams dropped for a full receive buffer."""
    with open("/proc/net/snmp") as f:
        rows = [line.split() for line in f if line.startswith("Udp:")]
    return int(rows[1][rows[0].index("RcvbufErrors")])


class Copy(probe_support.Copy):
    """A home whose one contact is the prober; started (again) with start()."""

    def __init__(self, program, log):
        super().__init__(program, log, fresh_home("varlo-unread-flood-", address=PROBER,
                                                  me="ShowNotifierOnRecv=False\nMyPlayMessage=False\n"))

    def file_mib(self, folder):
        try:
            return os.path.getsize(f"{self.data}/{folder}/{STRANGER}") / (1 << 20)
        except OSError:
            return 0.0


class Watch:
    """Probes and samples while something else goes on (step() is called often)."""

    def __init__(self, copy, prober, measure=None):
        """measure: what memory is sampled, in MiB (default the copy's PSS)."""
        self.copy, self.prober = copy, prober
        self.measure = measure or copy.pss_mib
        self.probes = []   # when each probe was sent
        self.answers = []  # when each answer came
        self.memory = []   # (when, MiB)
        self.next_probe = self.next_sample = 0.0

    def step(self, until):
        """Reads answers until the monotonic time until, probing and sampling as due."""
        while True:
            now = time.monotonic()
            if now >= self.next_probe:
                self.send(presence("ALIVE?", PROBER, "Prober"))
                self.probes.append(now)
                self.next_probe = now + PROBE_EVERY_S
            if now >= self.next_sample:
                self.memory.append((now, self.measure()))
                self.next_sample = now + SAMPLE_S
            left = min(until, self.next_probe, self.next_sample) - time.monotonic()
            if left > 0:
                select.select([self.prober], [], [], left)
            while True:
                try:
                    data = self.prober.recv(70000)
                except (BlockingIOError, ConnectionRefusedError):
                    break
                if data.startswith(b"ALIVE!"):
                    self.answers.append(time.monotonic())
                elif data.startswith(b"ALIVE?"):
                    # The copy's own probe: answered, so it sees its contact present.
                    self.send(presence("ALIVE!", PROBER, "Prober"))
            if time.monotonic() >= until:
                return

    def send(self, datagram):
        try:
            self.prober.sendto(datagram, (OWN, PORT))
        except (BlockingIOError, ConnectionRefusedError):
            pass  # not listening (yet): the probe waits like any other

    def longest_wait(self, since, till):
        """The longest a probe sent in [since, till) waited until an answer came (a probe
        the copy never saw waits for the next answer all the same)."""
        longest = 0.0
        for sent in self.probes:
            if since <= sent < till:
                answer = bisect.bisect_left(self.answers, sent)
                came = self.answers[answer] if answer < len(self.answers) else time.monotonic()
                longest = max(longest, came - sent)
        return longest

    def peak_memory(self, since, till):
        return max((mib for when, mib in self.memory if since <= when <= till), default=0.0)


def watch_restart(copy, prober, seconds, private=False):
    """Starts the copy again in its home and watches it for seconds while the prober
    probes: when the first probe is answered, the longest wait of a probe after it, and
    the peak memory (PSS, or with private the private memory)."""
    copy.start()
    restart = Watch(copy, prober, copy.private_mib if private else None)
    watched = copy.started + seconds
    restart.step(watched)
    first = restart.answers[0] if restart.answers else None
    figure("restart_first_probe_answered_s", f"{first - copy.started:.2f}" if first else "never")
    if first:
        figure("restart_probe_longest_wait_after_first_s", f"{restart.longest_wait(first, watched):.2f}")
    figure(f"restart_{'private' if private else 'pss'}_peak_mib", f"{restart.peak_memory(copy.started, watched):.0f}")


def main():
    parser = probe_arguments(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=6000)
    parser.add_argument("--size", type=int, default=60000)
    parser.add_argument("--seconds", type=float, default=30.0)
    args = parser.parse_args()

    log = open(args.log, "w")
    prober, stranger = udp(PROBER, socket.SO_SNDBUF), udp(STRANGER, socket.SO_SNDBUF)
    copy = Copy(args.program, log)
    copy.start()
    watch = Watch(copy, prober)
    # Started, its contact present, and the start-up complete (at most 5.5 s).
    watch.step(time.monotonic() + 8)
    before = copy.pss_mib()
    figure("pss_before_flood_mib", f"{before:.0f}")

    # One scrambled text serves every message: only the session id differs.
    header = len(f"MESSG!{STRANGER}~!@~~!@~F{args.count}~!@~{OWN}")
    body = scramble(OWN, "".join(chr(33 + i % 90) for i in range(args.size - header)))
    dropped = udp_drops()
    flood_start = time.monotonic()
    for i in range(args.count):
        due = flood_start + args.seconds * i / args.count
        watch.step(due)
        datagram = f"MESSG!{STRANGER}~!@~{body}~!@~F{i}~!@~{OWN}".encode("cp1252")
        while True:
            try:
                stranger.sendto(datagram, (OWN, PORT))
                break
            except BlockingIOError:
                select.select([], [stranger], [], 0.01)
            except ConnectionRefusedError:
                break
    flood_end = time.monotonic()
    watch.step(flood_end + 10)
    after_end = time.monotonic()
    figure("flood_seconds", f"{flood_end - flood_start:.1f}")
    figure("datagrams_dropped_by_kernel", udp_drops() - dropped)
    figure("pss_peak_growth_during_flood_mib", f"{watch.peak_memory(flood_start, flood_end) - before:.0f}")
    figure("pss_growth_10s_after_mib", f"{watch.memory[-1][1] - before:.0f}")
    figure("probe_longest_wait_during_flood_s", f"{watch.longest_wait(flood_start, flood_end):.2f}")
    figure("probe_longest_wait_after_flood_s", f"{watch.longest_wait(flood_end, after_end):.2f}")
    figure("incoming_file_mib", f"{copy.file_mib('Incoming'):.1f}")
    figure("history_file_mib", f"{copy.file_mib('History'):.1f}")

    figure("exit_seconds", f"{copy.stop(120):.1f}")
    figure("incoming_file_at_exit_mib", f"{copy.file_mib('Incoming'):.1f}")

    watch_restart(copy, prober, 30)
    figure("incoming_file_after_restart_mib", f"{copy.file_mib('Incoming'):.1f}")
    copy.stop(120)
    log.close()
    shutil.rmtree(copy.home, ignore_errors=True)


if __name__ == "__main__":
    main()

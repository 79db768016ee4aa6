#!/usr/bin/python3
"""The measuring half of bench/window_flood.sh: runs inside a loopback-only network namespace
with DISPLAY naming a private Xvfb display; starts the program in a fresh home on 127.0.0.2
with messages shown on arrival in the "Default" design, lets a contact (the flooder) open a
message window with a first message, and then floods that window: COUNT messages of SIZE
characters, evenly over SECONDS; every EMOTE_EVERY-th message also names two emoticons the
copy lacks, which the flooder serves when asked, so that pictures keep arriving while the
window fills.

All along, a second contact sends a presence probe ("ALIVE?") every 0.5 s and the time
until each answer ("ALIVE!") is kept; every 0.5 s the proportional memory (PSS: shared
pages counted once) of the program and its child processes (the browser engine's) is read.
Phases: the flood, then SETTLE seconds after it.

Prints one figure per line, "name value", for bench/window_flood.sh to put side by side.
"""
import os
import select
import subprocess
import sys
import time

import probe_support
from probe_support import (OWN, PORT, SEP, figure, files_answer, fresh_home, message, piece_answer, presence,
                           probe_arguments, proc_fields, udp, unscramble)

FLOODER = "127.0.24.1"
PROBER = "127.0.24.2"
PROBE_EVERY_S = 0.5
SAMPLE_S = 0.5
SESSION = "window-flood-bench"


def own_pss_mib(copy):
    try:
        return proc_fields(f"/proc/{copy.process.pid}/smaps_rollup", ("Pss",))["Pss"] / 1024
    except OSError:
        return 0.0


def folder_mib(path):
    total = 0
    for root, _, files in os.walk(path):
        for name in files:
            try:
                total += os.lstat(os.path.join(root, name)).st_blocks * 512
            except OSError:
                pass
    return total / (1 << 20)


def gif(size, fill):
    return (b"GIF89a" + bytes([fill]) * size)[:size]


PICTURE = gif(600, 7)


class Copy(probe_support.Copy):
    def __init__(self, program, log):
        super().__init__(program, log, fresh_home(
            "varlo-window-flood-", address=PROBER,
            me="ShowMsgOnRecv=True\nMessageDesign=Default\nShowNotifierOnRecv=False\nMyPlayMessage=False\n"))

    def history_mib(self):
        try:
            return os.path.getsize(f"{self.data}/History/{FLOODER}") / (1 << 20)
        except OSError:
            return 0.0


class Flooder:
    """The contact whose window is open: sends the flood and serves the pictures it is
    asked for, counting the pictures served to their end."""

    def __init__(self):
        self.sock = udp(FLOODER, buffer=probe_support.socket.SO_SNDBUF)
        self.heard = {}
        self.asked = set()
        self.served = set()

    def send(self, datagram):
        try:
            self.sock.sendto(datagram, (OWN, PORT))
            return True
        except BlockingIOError:
            return False

    def read(self):
        while True:
            try:
                data, _ = self.sock.recvfrom(70000)
            except BlockingIOError:
                return
            command, fields = data[:6], data[6:].split(SEP)
            self.heard[command] = self.heard.get(command, 0) + 1
            if command == b"FILES?" and len(fields) > 1:
                name = unscramble(FLOODER, fields[1].decode("cp1252"))
                self.asked.add(name)
                self.send(files_answer(name, PICTURE))
            elif command == b"FLCNK?" and len(fields) > 3:
                name = unscramble(FLOODER, fields[1].decode("cp1252"))
                position = int(fields[2] or b"0")
                if not 1 <= position <= len(PICTURE):
                    self.served.add(name)
                self.send(piece_answer(name, PICTURE, position, fields[3]))


class Watch:
    """Probes, samples and serves while the flood goes on (step() is called often)."""

    def __init__(self, copy, flooder, prober):
        self.copy, self.flooder, self.prober = copy, flooder, prober
        # pss: (when, the program and the engine's processes below it, the engine's alone)
        self.probes, self.answers, self.pss = [], [], []
        self.next_probe = self.next_sample = 0.0

    def step(self, until):
        while True:
            now = time.monotonic()
            if now >= self.next_probe:
                try:
                    self.prober.sendto(presence("ALIVE?", PROBER, "Prober"), (OWN, PORT))
                except BlockingIOError:
                    pass
                self.probes.append(now)
                self.next_probe = now + PROBE_EVERY_S
            if now >= self.next_sample:
                total = self.copy.pss_mib()
                self.pss.append((now, total, total - own_pss_mib(self.copy)))
                self.next_sample = now + SAMPLE_S
            left = min(until, self.next_probe, self.next_sample) - time.monotonic()
            if left > 0:
                select.select([self.prober, self.flooder.sock], [], [], left)
            self.flooder.read()
            while True:
                try:
                    data, _ = self.prober.recvfrom(70000)
                except BlockingIOError:
                    break
                if data.startswith(b"ALIVE!"):
                    self.answers.append(time.monotonic())
            if time.monotonic() >= until:
                return

    def longest_wait(self, start, end):
        """The longest time a probe sent between start and end waited for its answer (an
        answer belongs to the earliest probe before it not yet answered); a probe never
        answered waits until now."""
        finish = time.monotonic()
        answers = iter(self.answers)
        answer = next(answers, None)
        longest = 0.0
        for sent in self.probes:
            while answer is not None and answer < sent:
                answer = next(answers, None)
            took = (answer if answer is not None else finish) - sent
            answer = next(answers, None) if answer is not None else None
            if start <= sent <= end:
                longest = max(longest, took)
        return longest

    def peak_pss(self, start, end, engine=False):
        """The highest sample between start and end: of the program with the engine's
        processes, or of the engine's processes alone."""
        return max((sample[2 if engine else 1] for sample in self.pss if start <= sample[0] <= end), default=0.0)


def flood_text(k, size, emote_every):
    head = f"flood {k:05d} "
    if emote_every and k % emote_every == 0:
        head += "{wf%05da} {wf%05db} " % (k, k)
    body = ("lorem ipsum dolor sit amet " * (size // 27 + 1))
    return (head + body)[:max(size, len(head))]


def main():
    parser = probe_arguments()
    parser.add_argument("--count", type=int, default=3000)
    parser.add_argument("--size", type=int, default=2000)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--emote-every", type=int, default=10)
    parser.add_argument("--settle", type=float, default=30)
    args = parser.parse_args()
    with open(args.log, "ab") as log:
        copy = Copy(args.program, log)
        copy.start()
        flooder = Flooder()
        prober = udp(PROBER)
        watch = Watch(copy, flooder, prober)
        try:
            # Both become contacts: each announces itself until asked for held messages.
            begun = time.monotonic()
            while time.monotonic() - begun < 60 and not flooder.heard.get(b"OFFMG?"):
                flooder.send(presence("ALIVE?", FLOODER, "Flo"))
                prober.sendto(presence("ALIVE?", PROBER, "Prober"), (OWN, PORT))
                watch.step(time.monotonic() + 1)
            figure("contact", int(bool(flooder.heard.get(b"OFFMG?"))))
            flooder.send(message(FLOODER, "hello, here comes a lot", SESSION))
            watch.step(time.monotonic() + 10)
            windows = subprocess.run(["xdotool", "search", "--name", "^Flo - Message$"], capture_output=True,
                                     text=True).stdout.split()
            figure("window_open", int(bool(windows)))
            before_pss = watch.peak_pss(time.monotonic() - 2, time.monotonic())
            before_engine = watch.peak_pss(time.monotonic() - 2, time.monotonic(), engine=True)
            before_data = folder_mib(copy.data)
            before_cpu = copy.cpu_seconds()
            before_own = own_pss_mib(copy)
            figure("pss_window_open_mib", f"{before_pss:.0f}")

            start = time.monotonic()
            sent = 0
            for k in range(args.count):
                due = start + args.seconds * k / args.count
                if due > time.monotonic():
                    watch.step(due)
                while not flooder.send(message(FLOODER, flood_text(k, args.size, args.emote_every), SESSION)):
                    watch.step(time.monotonic() + 0.01)
                sent += 1
            flood_end = time.monotonic()
            watch.step(flood_end + args.settle)
            end = time.monotonic()

            figure("messages_sent", sent)
            figure("flood_s", f"{flood_end - start:.1f}")
            figure("pss_peak_growth_mib", f"{watch.peak_pss(start, end) - before_pss:.0f}")
            figure("pss_end_growth_mib", f"{watch.peak_pss(end - 2, end) - before_pss:.0f}")
            # The program's own process apart from the browser engine's processes below it.
            figure("pss_end_growth_program_itself_mib", f"{own_pss_mib(copy) - before_own:.0f}")
            # The browser engine's processes alone (the program's children).
            figure("pss_engine_window_open_mib", f"{before_engine:.0f}")
            figure("pss_engine_peak_growth_mib", f"{watch.peak_pss(start, end, engine=True) - before_engine:.0f}")
            figure("pss_engine_end_growth_mib", f"{watch.peak_pss(end - 2, end, engine=True) - before_engine:.0f}")
            figure("probe_longest_wait_flood_s", f"{watch.longest_wait(start, flood_end):.2f}")
            figure("probe_longest_wait_after_s", f"{watch.longest_wait(flood_end, end - 2):.2f}")
            figure("cpu_s", f"{copy.cpu_seconds() - before_cpu:.1f}")
            figure("emoticons_asked", len(flooder.asked))
            figure("emoticons_served", len(flooder.served))
            figure("history_mib", f"{copy.history_mib():.1f}")
            figure("data_folder_growth_mib", f"{folder_mib(copy.data) - before_data:.1f}")
            figure("still_running", int(copy.alive()))
        finally:
            copy.end()
            flooder.sock.close()
            prober.close()


if __name__ == "__main__":
    sys.exit(main())

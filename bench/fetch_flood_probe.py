#!/usr/bin/python3
"""The measuring half of bench/fetch_flood.sh: runs inside a loopback-only network namespace
with DISPLAY naming a private Xvfb display; starts the program in fresh homes on 127.0.0.2
and measures what the pictures and emoticons that peers name cost it (see fetch_flood.sh).

Prints one figure per line, "name value", for fetch_flood.sh to put side by side.
"""
import os
import selectors
import subprocess
import sys
import time

import probe_support
from probe_support import (OWN, PORT, PROBER, SEP, figure, files_answer, fresh_home, message, nth_address,
                           piece_answer, presence, probe_arguments, proc_fields, scramble, udp,
                           unscramble)

SERVE_SECONDS = 10
LARGE_SECONDS = 60
FLOOD_SECONDS = 10
MIB = 1024 * 1024


def gif(size, fill):
    return (b"GIF89a" + bytes([fill]) * size)[:size]


class Copy(probe_support.Copy):
    def __init__(self, program, log, extra_me=""):
        super().__init__(program, log, fresh_home("varlo-fetch-", me=extra_me))
        self.start()

    def written_bytes(self):
        """Bytes the program itself has written to storage."""
        try:
            return proc_fields(f"/proc/{self.process.pid}/io", ("write_bytes",))["write_bytes"]
        except OSError:
            return 0

    def folder_bytes(self, folder):
        total = 0
        for root, _, names in os.walk(os.path.join(self.data, folder)):
            for name in names:
                try:
                    total += os.path.getsize(os.path.join(root, name))
                except OSError:
                    pass
        return total


class Peer(probe_support.PeerSocket):
    """A peer on a socket of its own: it serves the pictures it is asked for (while
    serving), counts the requests, and remembers the other commands it hears."""

    def __init__(self, address, name, content_for=None):
        super().__init__(address)
        self.name = name
        self.content_for = content_for  # name -> bytes, or None for nothing
        self.serving = content_for is not None
        self.requests = 0
        self.asked = set()
        self.heard = {}
        self.ended = set()  # names whose last piece request has been answered

    def announce(self, command, picture="people"):
        self.send(presence(command, self.address, self.name, picture))

    def message(self, text, session):
        self.send(message(self.address, text, session))

    def handle(self, data):
        command, fields = data[:6], data[6:].split(SEP)
        self.heard[command] = self.heard.get(command, 0) + 1
        if command == b"FILES?" and len(fields) > 1:
            self.requests += 1
            name = unscramble(self.address, fields[1].decode("cp1252"))
            self.asked.add(name)
            if self.serving:
                self.send(files_answer(name, self.content_for(name)))
        elif command == b"FLCNK?" and len(fields) > 3 and self.serving:
            name = unscramble(self.address, fields[1].decode("cp1252"))
            content = self.content_for(name)
            position = int(fields[2] or b"0")
            if not 1 <= position <= len(content):
                self.ended.add(name)  # answered "EOF"
            self.send(piece_answer(name, content, position, fields[3]))


Pump = probe_support.Pump


def started_copy(program, log, extra_me=""):
    copy = Copy(program, log, extra_me)
    prober = Peer(PROBER, "Prober")
    pump = Pump([prober])
    begun = time.monotonic()
    while time.monotonic() - begun < 60 and not prober.heard.get(b"ALIVE!"):
        prober.announce("ALIVE?")
        pump.run(0.5, lambda: prober.heard.get(b"ALIVE!"))
    pump.run(6)  # the start-up completes
    prober.close()
    return copy


def contact(peer, pump):
    """peer announces itself and becomes a contact (the copy asks it for held messages)."""
    peer.announce("ALIVE?")
    return pump.run(10, lambda: peer.heard.get(b"OFFMG?"))


def emoticon_message():
    return " ".join("{z%05d}" % i for i in range(100))


# ---- a message naming 100 emoticons

def emoticons(program, log, seconds, label, serve_seconds):
    """The message from a sender that serves what it is asked for during serve_seconds
    (from the first request on), then falls silent; figures named label_..."""
    copy = started_copy(program, log, "ShowMsgOnRecv=True\nMessageDesign=Default\n")
    small = gif(400, 1)
    sender = Peer("127.0.20.1", "Sam", lambda name: small)
    other = Peer("127.0.20.2", "Quinn")
    prober = Peer("127.0.20.3", "Probe")
    try:
        shipped = copy.folder_bytes("Emotes")
        pump = Pump([sender, other, prober])
        figure(f"{label}_started", int(contact(sender, pump) and contact(other, pump)))
        # A window of the other contact's, for the user to type into.
        other.message("hello", "fetch-bench-other")
        pump.run(8)
        sender.serving = serve_seconds > 0
        sender.message(emoticon_message(), "fetch-bench-" + label)
        sent = time.monotonic()
        if not pump.run(60, lambda: sender.requests > 0):
            figure(f"{label}_first_request_s", ">60")
            return
        figure(f"{label}_first_request_s", f"{time.monotonic() - sent:.1f}")
        pump.run(serve_seconds)
        sender.serving = False
        served_requests, served_names = sender.requests, len(sender.asked)

        # The sender falls silent: a probe from a third contact, and a message the user
        # types to the other contact.
        probed = time.monotonic()
        prober.announce("ALIVE?")
        windows = subprocess.run(["xdotool", "search", "--name", "^Quinn - Message$"], capture_output=True,
                                 text=True).stdout.split()
        typed = None
        if windows:
            subprocess.run(["xdotool", "windowactivate", "--sync", windows[0]], capture_output=True, timeout=10)
            subprocess.run(["xdotool", "type", "--delay", "0", "reply"], capture_output=True, timeout=10)
            subprocess.run(["xdotool", "key", "Return"], capture_output=True, timeout=10)
            typed = time.monotonic()
        probe_answer = typed_sent = None
        end = sent + seconds
        while time.monotonic() < end and (probe_answer is None or (typed and typed_sent is None)):
            pump.run(0.05)
            if probe_answer is None and prober.heard.get(b"OFFMG?"):
                probe_answer = time.monotonic() - probed
            if typed and typed_sent is None and other.heard.get(b"MESSG!"):
                typed_sent = time.monotonic() - typed
        pump.run(max(0, end - time.monotonic()))
        figure(f"{label}_requests_while_serving", served_requests)
        figure(f"{label}_names_asked_while_serving", served_names)
        figure(f"{label}_requests_after_silent", sender.requests - served_requests)
        figure(f"{label}_requests_in_all", sender.requests)
        figure(f"{label}_names_asked", len(sender.asked))
        figure(f"{label}_probe_answer_s", f"{probe_answer:.2f}" if probe_answer is not None else f">{seconds}")
        figure(f"{label}_typed_message_sent_s",
               f"{typed_sent:.2f}" if typed_sent is not None else ("no-window" if not typed else f">{seconds}"))
        figure(f"{label}_bytes_in_emotes", copy.folder_bytes("Emotes") - shipped)
        figure(f"{label}_still_running", int(copy.alive()))
    finally:
        copy.end()
        for peer in (sender, other, prober):
            peer.close()


# ---- the same message with emoticons of 1 MiB and a sender that always serves

def large(program, log):
    copy = started_copy(program, log, "ShowMsgOnRecv=True\nMessageDesign=Default\n")
    big = gif(MIB, 2)
    sender = Peer("127.0.20.5", "Lara", lambda name: big)
    try:
        shipped = copy.folder_bytes("Emotes")
        pump = Pump([sender])
        figure("large_started", int(contact(sender, pump)))
        written, cpu = copy.written_bytes(), copy.cpu_seconds()
        sender.message(emoticon_message(), "fetch-bench-large")
        pump.run(LARGE_SECONDS)
        figure("large_requests", sender.requests)
        figure("large_names_asked", len(sender.asked))
        figure("large_mib_written", f"{(copy.written_bytes() - written) / MIB:.0f}")
        figure("large_cpu_s", f"{copy.cpu_seconds() - cpu:.1f}")
        figure("large_mib_in_emotes", f"{(copy.folder_bytes('Emotes') - shipped) / MIB:.1f}")
    finally:
        copy.end()
        sender.close()


# ---- pictures named one after the other by an address never heard before

def pictures(copy, count):
    before = copy.folder_bytes("Images")
    picture = gif(MIB, 3)
    stranger = Peer("127.0.21.1", "Pat", lambda name: picture)
    pump = Pump([stranger])
    start = time.monotonic()
    arrived = 0
    for i in range(count):
        name = "p%04d.gif" % i
        stranger.announce("ALIVE!", name)
        if pump.run(10, lambda: "images\\" + name in stranger.ended):
            arrived += 1
    pump.run(2)
    figure("pictures_named", count)
    figure("pictures_fetched", arrived)
    figure("pictures_s", f"{time.monotonic() - start:.0f}")
    figure("pictures_mib_in_images", f"{(copy.folder_bytes('Images') - before) / MIB:.1f}")
    stranger.close()


# ---- requests for the helper file from many forged contacts

def answers(copy, requesters):
    socks = []
    selector = selectors.DefaultSelector()
    for k in range(requesters):
        address = nth_address(k)
        sock = udp(address)
        socks.append((address, sock))
        selector.register(sock, selectors.EVENT_READ)
        sock.sendto(presence("ALIVE!", address, "Peer"), (OWN, PORT))
    time.sleep(2)
    for key, _ in selector.select(0):
        while True:
            try:
                key.fileobj.recvfrom(70000)
            except BlockingIOError:
                break
    requests = [(sock, f"SYSDL?{address}~!@~{scramble(OWN, 'VarloIdleCheck.dll')}".encode("cp1252"))
                for address, sock in socks]
    answered = 0
    sent = 0
    start = time.monotonic()
    while time.monotonic() - start < FLOOD_SECONDS:
        for sock, request in requests:
            try:
                sock.sendto(request, (OWN, PORT))
                sent += 1
            except BlockingIOError:
                pass
        for key, _ in selector.select(0):
            while True:
                try:
                    data, _ = key.fileobj.recvfrom(70000)
                except BlockingIOError:
                    break
                if data.startswith(b"SYSDL!"):
                    answered += len(data)
    figure("answers_requesters", requesters)
    figure("answers_requests_sent", sent)
    figure("answers_kib_per_s", f"{answered / 1024 / FLOOD_SECONDS:.0f}")
    for _, sock in socks:
        sock.close()


def main():
    parser = probe_arguments()
    parser.add_argument("--seconds", type=int, default=120)
    parser.add_argument("--pictures", type=int, default=500)
    parser.add_argument("--requesters", type=int, default=1000)
    args = parser.parse_args()
    with open(args.log, "ab") as log:
        large(args.program, log)
        emoticons(args.program, log, args.seconds, "emoticons", SERVE_SECONDS)
        emoticons(args.program, log, args.seconds, "silent", 0)
        copy = started_copy(args.program, log)
        try:
            pictures(copy, args.pictures)
            answers(copy, args.requesters)
            figure("pictures_answers_still_running", int(copy.alive()))
        finally:
            copy.end()


if __name__ == "__main__":
    sys.exit(main())

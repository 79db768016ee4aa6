#!/usr/bin/python3
"""The measuring half of bench/received_files.sh: runs inside a loopback-only network
namespace with DISPLAY naming a private Xvfb display with a window manager; starts the
program in fresh homes on 127.0.0.2 and measures what it keeps of the files peers send
(see received_files.sh).

Prints one figure per line, "name value", for received_files.sh to put side by side.
"""
import os
import selectors
import sys
import time

import probe_support
from fetch_flood_probe import MIB, Copy, Peer, Pump, contact, gif, started_copy
from probe_support import (OWN, PORT, PROBER, SEP, figure, xdotool, files_answer, fresh_home, nth_address, piece_answer,
                           presence, probe_arguments, probe_time, proc_fields, udp, unscramble)

SHOWN = "ShowMsgOnRecv=True\nMessageDesign=Default\n"


# ---- two contacts send files of one name

def same_name(program, log):
    copy = started_copy(program, log, SHOWN)
    contents = {"Ana": b"Ana's report, line one\n" * 300, "Cid": b"Cid's quarterly numbers\n" * 200}
    peers = [Peer("127.0.22.1", "Ana", lambda name: contents["Ana"]),
             Peer("127.0.22.2", "Cid", lambda name: contents["Cid"])]
    try:
        pump = Pump(peers)
        figure("same_name_started", int(all(contact(peer, pump) for peer in peers)))
        for peer in peers:
            peer.message(f"file:!report.txt~!@~{len(contents[peer.name])}", "bench-offer-" + peer.name)
        pump.run(8)  # the windows open
        clicked = sum(probe_support.click_offer_button(f"{peer.name} - Message", -42)
                      and pump.run(5, lambda p=peer: "Sent files\\report.txt" in p.ended) for peer in peers)
        pump.run(5)
        folder = os.path.join(copy.data, "Received files")
        names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        kept = set()
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                kept.add(f.read())
        figure("same_name_fetched_to_the_end", clicked)
        figure("same_name_files", len(names))
        figure("same_name_files_kept_whole", sum(content in kept for content in contents.values()))
    finally:
        copy.end()
        for peer in peers:
            peer.close()


# ---- one address floods a shown window with new emoticon codes, each served at size bytes

def emoticon_flood(program, log, seconds, label, size):
    copy = started_copy(program, log, SHOWN)
    served = gif(size, 4)
    sender = Peer("127.0.22.5", "Fay", lambda name: served)
    prober = udp(PROBER)
    try:
        shipped = copy.folder_bytes("Emotes")
        pump = Pump([sender])
        figure(f"{label}_started", int(contact(sender, pump)))
        start = time.monotonic()
        for m in range(50):
            codes = " ".join("{f%02d%02d}" % (m, i) for i in range(20))
            sender.message(codes, "bench-emoticons")
            pump.run(0.2)
        longest = 0.0
        unanswered = 0
        while time.monotonic() - start < seconds:
            pump.run(0.5)
            waited = probe_time(prober, 2)
            if waited is None:
                unanswered += 1
            else:
                longest = max(longest, waited)
        figure(f"{label}_requests", sender.requests)
        figure(f"{label}_mib_in_emotes", f"{(copy.folder_bytes('Emotes') - shipped) / MIB:.1f}")
        figure(f"{label}_longest_probe_s", f"{longest:.2f}")
        figure(f"{label}_probes_unanswered", unanswered)
        figure(f"{label}_still_running", int(copy.alive()))
    finally:
        copy.end()
        sender.close()
        prober.close()


# ---- a contact's picture and emoticon of the sizes users pick

def listed_picture(copy, address):
    """The picture name the contact list file gives address ("" when it lists none)."""
    try:
        with open(os.path.join(copy.data, "userlist.dat"), "rb") as f:
            lines = f.read().decode("cp1252").split("\r\n")
    except OSError:
        return ""
    return lines[lines.index(address) + 1] if address in lines else ""


def sizes_users_pick(program, log):
    """A contact whose picture is a 200 KiB ".gif" writes to a shown window naming an
    emoticon of 1 MiB: whether each arrives whole, and whether the contact list keeps
    the contact with its picture at the end."""
    copy = started_copy(program, log, SHOWN)
    picture, emoticon = gif(200 * 1024, 6), gif(MIB, 7)
    served = {"images\\cora.gif": picture, "emotes\\corawave.gif": emoticon}
    cora = Peer("127.0.22.7", "Cora", lambda name: served.get(name, b""))
    try:
        pump = Pump([cora])
        cora.announce("ALIVE?", "cora.gif")
        pump.run(10, lambda: cora.heard.get(b"OFFMG?"))
        path = os.path.join(copy.data, "Images", "cora.gif")
        pump.run(30, lambda: os.path.isfile(path) and open(path, "rb").read() == picture)
        figure("contact_picture_200kib_fetched", int(os.path.isfile(path) and open(path, "rb").read() == picture))
        cora.message("hello {corawave}", "bench-sizes")
        path = os.path.join(copy.data, "Emotes", "corawave.gif")
        pump.run(30, lambda: os.path.isfile(path) and open(path, "rb").read() == emoticon)
        figure("contact_emoticon_1mib_fetched", int(os.path.isfile(path) and open(path, "rb").read() == emoticon))
        copy.stop(20)
        figure("contact_picture_listed", int(listed_picture(copy, cora.address) == "cora.gif"))
    finally:
        copy.end()
        cora.close()


# ---- strangers, each in a shown window of its own, name emoticons

def emoticon_strangers(program, log, label, count, size):
    """count addresses each write to a shown window naming 20 new emoticons served at size
    bytes: the growth of "Emotes"; then the program starts again and a newcomer's message
    names one more: whether it arrives (the room giving way to it)."""
    copy = started_copy(program, log, SHOWN)
    served = gif(size, 8)
    strangers = [Peer(nth_address(k, 6), "Stranger", lambda name: served) for k in range(count)]
    newcomer = Peer("127.0.22.8", "Nell", lambda name: served)
    try:
        shipped = copy.folder_bytes("Emotes")
        pump = Pump(strangers + [newcomer])
        for k, stranger in enumerate(strangers):
            stranger.announce("ALIVE?")
            pump.run(0.2)
            stranger.message(" ".join("{s%03dx%02d}" % (k, i) for i in range(20)), f"bench-strangers-{k}")
        pump.run(60)
        figure(f"{label}_requests", sum(stranger.requests for stranger in strangers))
        figure(f"{label}_mib_in_emotes", f"{(copy.folder_bytes('Emotes') - shipped) / MIB:.1f}")
        copy.stop(20)
        copy.start()
        time.sleep(8)
        newcomer.announce("ALIVE?")
        pump.run(10, lambda: newcomer.heard.get(b"OFFMG?"))
        newcomer.message("hi {nellwave}", "bench-newcomer")
        path = os.path.join(copy.data, "Emotes", "nellwave.gif")
        pump.run(30, lambda: os.path.isfile(path) and os.path.getsize(path) == size)
        figure(f"{label}_newcomer_after_restart", int(os.path.isfile(path) and os.path.getsize(path) == size))
        figure(f"{label}_mib_in_emotes_after", f"{(copy.folder_bytes('Emotes') - shipped) / MIB:.1f}")
        figure(f"{label}_still_running", int(copy.alive()))
    finally:
        copy.end()
        for peer in strangers + [newcomer]:
            peer.close()


# ---- many addresses announce pictures

class Announcers:
    """count addresses of 127.network.x.y, each announcing a picture of its own of size
    bytes and serving it (in pieces or whole) when asked."""

    def __init__(self, count, network, size):
        self.picture = gif(size, 5)
        self.selector = selectors.DefaultSelector()
        self.socks = []
        self.served = 0
        for k in range(count):
            address = nth_address(k, network)
            sock = udp(address)
            self.socks.append(sock)
            self.selector.register(sock, selectors.EVENT_READ, address)

    def announce(self):
        for sock in self.socks:
            address = sock.getsockname()[0]
            name = "pic-" + address.replace(".", "-") + ".gif"
            try:
                sock.sendto(presence("ALIVE!", address, "Poster", name), (OWN, PORT))
            except BlockingIOError:
                pass

    def serve(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            for key, _ in self.selector.select(0.05):
                while True:
                    try:
                        data, _ = key.fileobj.recvfrom(70000)
                    except BlockingIOError:
                        break
                    self.answer(key.fileobj, key.data, data)

    def answer(self, sock, address, data):
        command, fields = data[:6], data[6:].split(SEP)
        try:
            if command == b"FILES?" and len(fields) > 1:
                sock.sendto(files_answer(unscramble(address, fields[1].decode("cp1252")), self.picture), (OWN, PORT))
            elif command == b"FLCNK?" and len(fields) > 3:
                name = unscramble(address, fields[1].decode("cp1252"))
                position = int(fields[2] or b"0")
                if position == len(self.picture) + 1:
                    self.served += 1
                sock.sendto(piece_answer(name, self.picture, position, fields[3]), (OWN, PORT))
        except (BlockingIOError, ValueError):
            pass

    def close(self):
        for sock in self.socks:
            sock.close()


def pictures(program, log, label, count, size, seconds):
    """count addresses announce pictures of size bytes; then the program starts again and
    as many new addresses do the same: the growth of "Images" after each, and whether a
    newcomer's picture of that size still arrives after each (the room giving way)."""
    copy = started_copy(program, log)
    try:
        before = copy.folder_bytes("Images")
        for wave, network in (("first", 2), ("after_restart", 3)):
            if wave == "after_restart":
                copy.stop(20)
                copy.start()
                time.sleep(8)
            announcers = Announcers(count, network, size)
            announcers.announce()
            announcers.serve(seconds)
            figure(f"{label}_{wave}_served_whole", announcers.served)
            figure(f"{label}_{wave}_mib_in_images", f"{(copy.folder_bytes('Images') - before) / MIB:.1f}")
            announcers.close()
            newcomer = Announcers(1, network + 2, size)
            newcomer.announce()
            path = os.path.join(copy.data, "Images", "pic-" + nth_address(0, network + 2).replace(".", "-") + ".gif")
            end = time.monotonic() + 30
            while time.monotonic() < end and not (os.path.isfile(path) and os.path.getsize(path) == size):
                newcomer.serve(0.5)
            figure(f"{label}_{wave}_newcomer_picture", int(os.path.isfile(path) and os.path.getsize(path) == size))
            newcomer.close()
        figure(f"{label}_still_running", int(copy.alive()))
    finally:
        copy.end()


# ---- a contact's picture, fetched before the user wrote to it, and then a flood

def open_window(title, seconds=30):
    """The id of the window of that title once it is there; None when none came."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = xdotool("search", "--name", f"^{title}$").split()
        if found:
            return found[0]
        time.sleep(0.5)
    return None


def contact_then_flood(program, log, strangers):
    """Bob announces himself with a picture of 300 KiB, which is fetched; he writes, the
    user answers him in the window that opens and closes it (Escape); then strangers
    each announce a picture of 1 MiB and serve it: whether Bob's picture is still in
    "Images", and what the strangers' pictures take."""
    copy = started_copy(program, log, SHOWN)
    picture = gif(300 * 1024, 9)
    bob = Peer("127.0.22.9", "Bob", lambda name: picture if name == "images\\bob.gif" else b"")
    path = os.path.join(copy.data, "Images", "bob.gif")
    kept = lambda: os.path.isfile(path) and open(path, "rb").read() == picture
    try:
        pump = Pump([bob])
        bob.announce("ALIVE?", "bob.gif")
        pump.run(10, lambda: bob.heard.get(b"OFFMG?"))
        figure("contact_picture_fetched", int(pump.run(30, kept)))
        bob.message("hello", "bench-bob")
        window = open_window("Bob - Message")
        written = False
        if window:
            pump.run(2)
            xdotool("windowactivate", "--sync", window)
            xdotool("type", "--delay", "0", "hello bob")
            xdotool("key", "Return")
            written = pump.run(10, lambda: bob.heard.get(b"MESSG!"))
            xdotool("windowactivate", "--sync", window)
            xdotool("key", "Escape")
            pump.run(3)
        figure("contact_written_to", int(written))
        figure("contact_window_closed", int(window is not None and not xdotool("search", "--name", "^Bob - Message$")))
        before = copy.folder_bytes("Images")
        announcers = Announcers(strangers, 24, MIB)
        announcers.announce()
        announcers.serve(max(60, strangers))
        pump.run(1)
        figure("flood_strangers", strangers)
        figure("flood_served_whole", announcers.served)
        figure("flood_mib_in_images", f"{(copy.folder_bytes('Images') - before) / MIB:.1f}")
        announcers.close()
        figure("contact_picture_kept_after_flood", int(kept()))
        figure("contact_still_running", int(copy.alive()))
    finally:
        copy.end()
        bob.close()


# ---- a record of fetched pictures far larger than the room, made by hand

def vm_fields(pid):
    """The peak and the current resident memory of pid, in MiB."""
    fields = proc_fields(f"/proc/{pid}/status", ("VmHWM", "VmRSS"))
    return fields["VmHWM"] / 1024, fields["VmRSS"] / 1024


class Prober(Peer):
    """A stranger that sends presence requests and notes when the answers come."""

    def __init__(self):
        super().__init__(PROBER, "Prober")
        self.answered = 0

    def handle(self, data):
        if data.startswith(b"ALIVE!"):
            self.answered += 1


def large_record(program, log, mib):
    """Images/.fetched of mib MiB (lines naming files that are not there) is in place at
    the start; then a contact announces a picture, whose fetch opens the record: the
    longest wait of a probe sent every 0.1 s meanwhile, whether the picture arrives, the
    program's peak memory and the record's size afterwards."""
    home = fresh_home("varlo-record-")
    images = os.path.join(home, "data", "Orvane", "Varlo", "Images")
    os.makedirs(images)
    record = os.path.join(images, ".fetched")
    with open(record, "wb") as f:
        f.write(b"varlo fetched files 1\n")
        written, k = 0, 0
        while written < mib * MIB:
            block = b"".join(b"gone%08d.gif\t10.%d.%d.%d\t1048576\t1765843200123456789\t%d\t%d\t1\n"
                             % (k + i, (k + i) // 62500 % 250 + 1, (k + i) // 250 % 250, (k + i) % 250 + 1,
                                1000 + k + i, k + i) for i in range(10000))
            f.write(block)
            written += len(block)
            k += 10000
    copy = probe_support.Copy(program, log, home)
    copy.start()
    picture = gif(200 * 1024, 10)
    pat = Peer("127.0.22.10", "Pat", lambda name: picture if name == "images\\pat.gif" else b"")
    prober = Prober()
    path = os.path.join(copy.data, "Images", "pat.gif")
    try:
        pump = Pump([pat, prober])
        begun = time.monotonic()
        while time.monotonic() - begun < 60 and not prober.answered:
            prober.announce("ALIVE?")
            pump.run(0.5, lambda: prober.answered)
        pump.run(6)  # the start-up completes
        figure("large_record_mib", f"{os.path.getsize(record) / MIB:.0f}")
        pat.announce("ALIVE?", "pat.gif")
        longest, unanswered = 0.0, 0
        arrived = lambda: os.path.isfile(path) and os.path.getsize(path) == len(picture)
        end = time.monotonic() + 90
        while time.monotonic() < end and not arrived():
            answered = prober.answered
            sent = time.monotonic()
            prober.announce("ALIVE?")
            if pump.run(60, lambda: prober.answered > answered):
                longest = max(longest, time.monotonic() - sent)
            else:
                unanswered += 1
            pump.run(max(0.0, 0.1 - (time.monotonic() - sent)))
        figure("large_record_picture_arrived", int(arrived()))
        figure("large_record_longest_probe_s", f"{longest:.2f}")
        figure("large_record_probes_unanswered", unanswered)
        peak, now = vm_fields(copy.process.pid)
        figure("large_record_peak_rss_mib", f"{peak:.0f}")
        figure("large_record_rss_mib_after", f"{now:.0f}")
        figure("large_record_kib_after", f"{os.path.getsize(record) / 1024:.1f}" if os.path.exists(record) else "gone")
        figure("large_record_still_running", int(copy.alive()))
    finally:
        copy.end()
        pat.close()
        prober.close()


CASES = ("same_name", "sizes", "emoticons", "emoticon_strangers", "pictures", "contact_then_flood", "large_record")


def main():
    parser = probe_arguments()
    parser.add_argument("--seconds", type=int, default=120)
    parser.add_argument("--announcers", type=int, default=250)
    parser.add_argument("--strangers", type=int, default=60)
    parser.add_argument("--record-mib", type=int, default=106)
    parser.add_argument("--cases", default=",".join(CASES))
    args = parser.parse_args()
    cases = args.cases.split(",")
    with open(args.log, "ab") as log:
        if "same_name" in cases:
            same_name(args.program, log)
        if "sizes" in cases:
            sizes_users_pick(args.program, log)
        if "emoticons" in cases:
            emoticon_flood(args.program, log, args.seconds, "emoticons_1mib", MIB)
            # Emoticons of a size an emoticon may have, more than one sender's room holds.
            emoticon_flood(args.program, log, args.seconds, "emoticons_30kib", 30 * 1024)
        if "emoticon_strangers" in cases:
            # Many senders, each within its own room, more than their share together: of
            # 1 MiB, and of a size within the room of earlier builds.
            emoticon_strangers(args.program, log, "emoticon_strangers_1mib", 20, MIB)
            emoticon_strangers(args.program, log, "emoticon_strangers_30kib", 20, 30 * 1024)
        if "pictures" in cases:
            pictures(args.program, log, "pictures_1mib", args.announcers, MIB, 60)
            # Pictures of an avatar's size, more of them than the room holds.
            pictures(args.program, log, "pictures_60kib", 600, 60 * 1024, 90)
        if "contact_then_flood" in cases:
            contact_then_flood(args.program, log, args.strangers)
        if "large_record" in cases:
            large_record(args.program, log, args.record_mib)


if __name__ == "__main__":
    sys.exit(main())

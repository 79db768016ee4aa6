#!/usr/bin/python3
"""The measuring half of bench/unread_many.sh (the flood): runs inside a loopback-only
network namespace with DISPLAY naming a private Xvfb display. Starts the program in a
fresh home on 127.0.0.2, lets its one contact, 127.0.0.3, answer its probe, and ends it in
order, so the contact is in the list the next start reads; then starts it again and floods
it from SENDERS new addresses (127.1.x.y) with COUNT messages of SIZE bytes each, evenly
over SECONDS (default 250 x 40 x 60,000 bytes in 45 s); every tenth of those addresses
announces itself ("ALIVE!") before its first message. Nobody reads the messages.

All along, the contact probes ("ALIVE?") every 0.6 s and the time until each answer is
kept; every 0.5 s the proportional memory (PSS) of the program and its child processes is
read. Ten seconds after the flood the contact sends one message of its own, and a second
later its "Incoming" file tells whether it was kept. Then the orderly end, and a start
again in the same home, watched for 20 s.

Prints one figure per line, "name value", for bench/unread_many.sh to put side by side.
"""
import os
import select
import shutil
import socket
import struct
import time

from probe_support import OWN, PORT, figure, fresh_home, message, nth_address, presence, probe_arguments, scramble, udp
import probe_support
from unread_flood_probe import Watch, udp_drops, watch_restart

CONTACT = "127.0.0.3"


def folder_mib(path):
    """Bytes of every file under path, in MiB."""
    total = 0
    for root, _, files in os.walk(path):
        for name in files:
            try:
                total += os.path.getsize(os.path.join(root, name))
            except OSError:
                pass
    return total / (1 << 20)


def session_ids(path):
    """The session ids of the whole records of an "Incoming" file, in order."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        return []
    pos, found = 0, []
    while True:
        fields = []
        for _ in range(7):
            if pos + 2 > len(data):
                return found
            (length,) = struct.unpack_from("<H", data, pos)
            if pos + 2 + length > len(data):
                return found
            fields.append(data[pos + 2:pos + 2 + length])
            pos += 2 + length
        found.append(fields[6].decode("cp1252"))


class Copy(probe_support.Copy):
    def __init__(self, program, log):
        super().__init__(program, log, fresh_home("varlo-unread-many-", address=CONTACT,
                                                  me="ShowNotifierOnRecv=False\nMyPlayMessage=False\n"))

    def mib(self, folder=""):
        return folder_mib(os.path.join(self.data, folder))


def main():
    parser = probe_arguments(description=__doc__.split("\n\n")[0])
    parser.add_argument("--senders", type=int, default=250)
    parser.add_argument("--count", type=int, default=40, help="messages from each sender")
    parser.add_argument("--size", type=int, default=60000)
    parser.add_argument("--seconds", type=float, default=45.0)
    args = parser.parse_args()

    log = open(args.log, "w")
    contact = udp(CONTACT, socket.SO_SNDBUF)
    copy = Copy(args.program, log)
    # A first run makes the contact known and keeps it in the list.
    copy.start()
    Watch(copy, contact).step(time.monotonic() + 8)
    copy.stop(60)

    copy.start()
    watch = Watch(copy, contact, copy.private_mib)
    watch.step(time.monotonic() + 8)
    before = copy.private_mib()
    before_data, before_incoming, before_history = copy.mib(), copy.mib("Incoming"), copy.mib("History")
    figure("pss_before_flood_mib", f"{copy.pss_mib():.0f}")
    figure("private_before_flood_mib", f"{before:.1f}")

    senders = [udp(nth_address(k), socket.SO_SNDBUF) for k in range(args.senders)]
    total = args.senders * args.count
    header = len(f"MESSG!{nth_address(0)}~!@~~!@~F{total}~!@~{OWN}")
    body = scramble(OWN, "".join(chr(33 + i % 90) for i in range(args.size - header)))
    dropped = udp_drops()
    flood_start = time.monotonic()
    for i in range(total):
        watch.step(flood_start + args.seconds * i / total)
        k = i % args.senders
        address = nth_address(k)
        datagrams = []
        if i < args.senders and k % 10 == 0:
            datagrams.append(presence("ALIVE!", address, f"flood{k}"))
        datagrams.append(f"MESSG!{address}~!@~{body}~!@~F{i}~!@~{OWN}".encode("cp1252"))
        for datagram in datagrams:
            while True:
                try:
                    senders[k].sendto(datagram, (OWN, PORT))
                    break
                except BlockingIOError:
                    select.select([], [senders[k]], [], 0.01)
                except ConnectionRefusedError:
                    break
    flood_end = time.monotonic()
    watch.step(flood_end + 10)
    after_end = time.monotonic()

    # The contact of before writes once the flood is over.
    contact.sendto(message(CONTACT, "after the flood", "AFTER"), (OWN, PORT))
    watch.step(time.monotonic() + 1.5)
    kept = "AFTER" in session_ids(os.path.join(copy.data, "Incoming", CONTACT))

    figure("flood_seconds", f"{flood_end - flood_start:.1f}")
    figure("flood_datagrams", total)
    figure("datagrams_dropped_by_kernel", udp_drops() - dropped)
    figure("data_folder_growth_mib", f"{copy.mib() - before_data:.1f}")
    figure("incoming_growth_mib", f"{copy.mib('Incoming') - before_incoming:.1f}")
    figure("history_growth_mib", f"{copy.mib('History') - before_history:.1f}")
    # Every flood message has a session id of its own; a message longer than a stored
    # field takes more than one record.
    records = [session_ids(os.path.join(copy.data, "Incoming", name))
               for name in os.listdir(os.path.join(copy.data, "Incoming"))]
    waiting = sum(len(set(sessions)) for sessions in records)
    figure("messages_waiting", waiting)
    figure("records_waiting", sum(len(sessions) for sessions in records))
    grown = watch.peak_memory(after_end - 1, after_end) - before
    figure("private_peak_growth_during_flood_mib", f"{watch.peak_memory(flood_start, flood_end) - before:.1f}")
    figure("private_growth_10s_after_mib", f"{grown:.1f}")
    figure("private_growth_per_waiting_message_kib", f"{grown * 1024 / max(waiting, 1):.2f}")
    figure("probe_longest_wait_during_flood_s", f"{watch.longest_wait(flood_start, flood_end):.2f}")
    figure("probe_longest_wait_after_flood_s", f"{watch.longest_wait(flood_end, after_end):.2f}")
    figure("contact_message_after_flood_kept", "yes" if kept else "no")

    figure("exit_seconds", f"{copy.stop(120):.1f}")
    watch_restart(copy, contact, 20, private=True)
    copy.stop(120)
    for s in senders:
        s.close()
    log.close()
    shutil.rmtree(copy.home, ignore_errors=True)


if __name__ == "__main__":
    main()

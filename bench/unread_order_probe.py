#!/usr/bin/python3
"""The measuring half of bench/unread_many.sh (the order after a restart): runs inside a
loopback-only network namespace with DISPLAY naming a private Xvfb display. Starts the
program in a fresh home on 127.0.0.2 whose one contact is 127.0.0.3; the contact sends
"older-1", "older-2" and "older-3", which nobody reads, and the program ends in order. Then
"show messages on arrival" is switched on, the program starts again, and as soon as it
answers a probe the contact sends "newer".

A waiting message leaves its sender's "Incoming" file when it is shown, so the order in
which the records leave that file is the order in which the messages were shown. Figures:
which was shown first ("older" or "newer"), the order of all four, and the seconds from
the start until "newer" was shown, and until the last older one was.

Prints one figure per line, "name value", for bench/unread_many.sh to put side by side.
"""
import os
import re
import socket
import time

from probe_support import OWN, PORT, figure, fresh_home, message, presence, probe_arguments, udp
import probe_support
from unread_many_probe import CONTACT, session_ids
from unread_flood_probe import Watch

OLDER = ["older-1", "older-2", "older-3"]
NEWER = "newer"
WATCH_S = 20


class Copy(probe_support.Copy):
    def __init__(self, program, log):
        super().__init__(program, log, fresh_home("varlo-unread-order-", address=CONTACT,
                                                  me="ShowNotifierOnRecv=False\nMyPlayMessage=False\n"))

    def show_on_arrival(self):
        path = f"{self.home}/config/Orvane/Varlo.ini"
        with open(path) as f:
            text = f.read()
        text = re.sub(r"(?im)^ShowMsgOnRecv=.*\n", "", text)
        text = re.sub(r"(?m)^\[Me\]\n", "[Me]\nShowMsgOnRecv=True\n", text, count=1)
        with open(path, "w") as f:
            f.write(text)


def main():
    parser = probe_arguments(description=__doc__.split("\n\n")[0])
    args = parser.parse_args()
    log = open(args.log, "w")
    contact = udp(CONTACT, socket.SO_SNDBUF)
    copy = Copy(args.program, log)
    unread = os.path.join(copy.data, "Incoming", CONTACT)

    copy.start()
    watch = Watch(copy, contact)
    watch.step(time.monotonic() + 8)
    for text in OLDER:
        contact.sendto(message(CONTACT, text, text), (OWN, PORT))
        watch.step(time.monotonic() + 0.3)
    copy.stop(60)
    figure("waiting_at_exit", len(session_ids(unread)))
    copy.show_on_arrival()

    copy.start()
    # The first answer: the program listens; the newer message follows at once.
    while time.monotonic() - copy.started < WATCH_S:
        if probe_support.probe_time(contact, 0.1, "contact") is not None:
            break
    history = os.path.join(copy.data, "History", CONTACT)
    history_before = os.path.getsize(history) if os.path.exists(history) else 0
    contact.sendto(presence("ALIVE!", CONTACT, "contact"), (OWN, PORT))
    contact.sendto(message(CONTACT, NEWER, NEWER), (OWN, PORT))
    sent = time.monotonic() - copy.started
    figure("newer_sent_after_start_s", f"{sent:.2f}")

    # Polls the file: each record that leaves it was shown then. The newer one is in the
    # file before it is in the history, so once the history has grown a newer one missing
    # from the file was shown.
    shown, when = [], {}
    while time.monotonic() - copy.started < WATCH_S and len(when) < len(OLDER) + 1:
        arrived = os.path.exists(history) and os.path.getsize(history) > history_before
        left = session_ids(unread)
        gone = [s for s in OLDER + ([NEWER] if arrived else []) if s not in left and s not in when]
        for s in gone:
            when[s] = time.monotonic() - copy.started
        if gone:
            shown.append("+".join(gone))
        answer_sock_drain(contact)
        time.sleep(0.01)
    first = shown[0] if shown else "nothing"
    figure("shown_first", "newer" if NEWER in first.split("+") and len(first.split("+")) == 1 else
           ("older" if first != "nothing" else "nothing"))
    figure("shown_order", ",".join(shown) if shown else "nothing")
    figure("newer_shown_after_start_s", f"{when[NEWER]:.2f}" if NEWER in when else "never")
    last_older = max((when[s] for s in OLDER if s in when), default=None)
    figure("older_all_shown_after_start_s", f"{last_older:.2f}" if last_older is not None else "never")
    copy.stop(60)
    log.close()
    copy.end()


def answer_sock_drain(sock):
    """Answers the program's probes, so the contact stays present, and drops the rest."""
    while True:
        try:
            data = sock.recv(70000)
        except (BlockingIOError, ConnectionRefusedError):
            return
        if data.startswith(b"ALIVE?"):
            sock.sendto(presence("ALIVE!", CONTACT, "contact"), (OWN, PORT))


if __name__ == "__main__":
    main()

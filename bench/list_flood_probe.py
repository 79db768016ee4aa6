#!/usr/bin/python3
"""The measuring half of bench/list_flood.sh: runs inside a loopback-only network namespace
with DISPLAY naming a private Xvfb display; starts the program in a fresh home on 127.0.0.2
with its contact list shown and lets very many addresses (127.3.x.y, each a socket of its
own for one datagram) announce themselves with "ALIVE?" at a steady rate, each second's
together (--burst: seconds per burst; 0 spaces them evenly), while a contact (127.0.0.9)
probes the copy, one probe after the other:

  flood      the longest a probe waited for its answer while the announcements came, and
             in the 20 s after them, with one more announcement at their start
  rename     then a real contact (127.0.0.3, "carol") appears, and the user renames it
             "Friend" in the contact list (a click, F2, the name, Return); the orderly exit
             writes the list file: how many contacts it holds, whether carol is among them
             with the name the user gave, and whether the first and the last of the
             announcing addresses are; before the exit the user writes to her in the
             window a double click on her row opens: seconds until she got it
  restart    a second start on that file, carol answering the copy's probes as herself:
             seconds until a probe is answered, the longest probe wait in the first 25 s,
             and carol's name in the list file after that run
  away       a fresh home whose list holds carol last seen 20 days ago, renamed "Friend"
             and in a group (the user's own contact), and no one else: after a run in
             which carol does not appear, and after a second one in which she does, as
             "carol": the name the list file holds for her

Prints one figure per line, "name value", for bench/list_flood.sh to put side by side.
"""
import datetime
import os
import select
import socket
import subprocess
import sys
import time

import probe_support
from probe_support import OWN, PORT, PROBER, figure, fresh_home, nth_address, presence, probe_arguments, udp, xdotool

CAROL = "127.0.0.3"
PROBE_GIVE_UP_S = 60.0
# The pause after each answer before the next probe: longer than the copy's delayed list
# refresh (500 ms), which every presence message (a probe too) puts off.
PROBE_PAUSE_S = 0.7
AFTER_S = 20.0
RESTART_WINDOW_S = 25.0
WINDOW_SETTINGS = "[Settings]\nVisible=True\nWindowState=0\n\n"


class Prober:
    """Probes the copy one probe after the other, a new one PROBE_PAUSE_S after each answer,
    and keeps the longest wait; carol's socket is read on the side and answers the copy's
    probes as carol."""

    def __init__(self):
        self.sock = udp(PROBER)
        self.carol = None
        self.sent_at = None
        self.next_probe = 0.0
        self.worst = 0.0
        self.answers = 0
        self.carol_message_at = None

    def reset(self):
        self.worst, self.answers = 0.0, 0

    def poll(self, timeout, give_up=PROBE_GIVE_UP_S):
        """Sends a probe when one is due, reads what came within timeout seconds; a probe
        unanswered for give_up seconds counts as lost, and the next one follows."""
        now = time.monotonic()
        if self.sent_at is None and now >= self.next_probe:
            self.sock.sendto(presence("ALIVE?", PROBER, "prober"), (OWN, PORT))
            self.sent_at = now
        socks = [self.sock] + ([self.carol] if self.carol else [])
        ready, _, _ = select.select(socks, [], [], timeout)
        for s in ready:
            while True:
                try:
                    data = s.recv(70000)
                except BlockingIOError:
                    break
                if s is self.sock and data.startswith(b"ALIVE!") and self.sent_at is not None:
                    self.answers += 1
                    self.worst = max(self.worst, time.monotonic() - self.sent_at)
                    self.sent_at, self.next_probe = None, time.monotonic() + PROBE_PAUSE_S
                elif s is self.carol and data.startswith(b"ALIVE?"):
                    self.carol.sendto(presence("ALIVE!", CAROL, "carol"), (OWN, PORT))
                elif s is self.carol and data.startswith(b"MESSG!") and self.carol_message_at is None:
                    self.carol_message_at = time.monotonic()
        if self.sent_at is not None:
            waited = time.monotonic() - self.sent_at
            self.worst = max(self.worst, waited)
            if waited > give_up:
                self.sent_at = None

    def run(self, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.poll(0.01)

    def settle(self, limit=120):
        """Waits until a probe is answered within 50 ms: the copy has handled what it was sent."""
        begun = time.monotonic()
        while time.monotonic() - begun < limit:
            self.reset()
            self.run(1.5)
            if self.answers and self.worst < 0.05:
                return True
        return False

    def until_answered(self, limit):
        """Seconds until the first answer; None when none came within limit."""
        begun = time.monotonic()
        self.reset()
        while time.monotonic() - begun < limit:
            self.poll(0.01, give_up=0.5)
            if self.answers:
                return time.monotonic() - begun
        return None


def announce(address, name):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        s.bind((address, 0))
        s.sendto(presence("ALIVE?", address, name), (OWN, PORT))
    finally:
        s.close()


def flood(prober, count, rate, burst):
    """count addresses announce themselves, rate a second: the announcements of each burst
    seconds leave together (burst 0: one after the other, evenly spaced)."""
    prober.reset()
    begun = time.monotonic()
    sent = 0
    while sent < count:
        elapsed = time.monotonic() - begun
        if burst > 0:
            elapsed = (int(elapsed / burst) + 1) * burst
        due = min(count, int(elapsed * rate) + 1)
        while sent < due:
            announce(nth_address(sent, 3), "x%05d" % sent)
            sent += 1
        prober.poll(0.001)
    return time.monotonic() - begun


def read_list(data):
    """The contact list file: {address: (name, local name)}, or {} when there is none."""
    path = f"{data}/userlist.dat"
    if not os.path.exists(path):
        return {}
    with open(path, "rb") as f:
        lines = f.read().decode("cp1252").split("\r\n")
    width = 7 if lines[0] == "version1.2" else 6
    contacts = {}
    count = int(lines[1].strip() or 0)
    for i in range(count):
        record = lines[2 + i * width: 2 + (i + 1) * width]
        if len(record) >= 5:
            contacts[record[0]] = (record[3], record[4])
    return contacts


def carol_name(contacts):
    if CAROL not in contacts:
        return "gone"
    name, local = contacts[CAROL]
    return local or name


class Copy(probe_support.Copy):
    def __init__(self, program, log, home=None):
        super().__init__(program, log, home or fresh_home("varlo-list-flood-", sections=WINDOW_SETTINGS))
        self.start()


def rename_first_row(name):
    """Renames the contact list's first row as the user does: closes the news a first
    start shows, clicks the row, F2, the name, Return. True when the main window was there."""
    for news in xdotool("search", "--onlyvisible", "--name", "^Update News").split():
        xdotool("windowactivate", "--sync", news, "key", "alt+c")
        time.sleep(0.5)
    windows = xdotool("search", "--onlyvisible", "--name", "^Varlo$").split()
    if not windows:
        return False
    xdotool("windowactivate", "--sync", windows[-1])
    time.sleep(0.5)
    xdotool("mousemove", "--window", windows[-1], "60", "62", "click", "1")
    time.sleep(0.5)
    xdotool("key", "F2")
    time.sleep(0.5)
    xdotool("type", "--delay", "50", name)
    time.sleep(0.3)
    xdotool("key", "Return")
    return True


def write_to_first_row(prober, text, limit=60):
    """The user opens the first row's window with a double click and sends text in it:
    seconds until the contact received it (None: not within limit, or no window)."""
    windows = xdotool("search", "--onlyvisible", "--name", "^Varlo$").split()
    if not windows:
        return None
    xdotool("windowactivate", "--sync", windows[-1])
    xdotool("mousemove", "--window", windows[-1], "60", "62", "click", "--repeat", "2", "1")
    window = None
    end = time.monotonic() + 10
    while window is None and time.monotonic() < end:
        prober.run(0.5)
        found = xdotool("search", "--onlyvisible", "--name", " - Message$").split()
        window = found[0] if found else None
    if window is None:
        return None
    prober.run(1)
    xdotool("windowactivate", "--sync", window)
    xdotool("type", "--delay", "0", text)
    prober.carol_message_at = None
    xdotool("key", "Return")
    typed = time.monotonic()
    while prober.carol_message_at is None and time.monotonic() - typed < limit:
        prober.poll(0.01)
    return None if prober.carol_message_at is None else prober.carol_message_at - typed


def flood_and_rename(args, log, prober):
    copy = Copy(args.program, log)
    try:
        if prober.until_answered(120) is None:
            figure("started", 0)
            return None
        time.sleep(6)  # the start-up completes
        prober.settle()
        took = flood(prober, args.count, args.rate, args.burst)
        figure("announcements_s", f"{took:.1f}")
        figure("longest_probe_wait_during_s", f"{prober.worst:.2f}")
        prober.reset()
        announce(nth_address(args.count, 3), "late")
        prober.run(AFTER_S)
        figure("longest_probe_wait_after_s", f"{prober.worst:.2f}")
        prober.settle()

        prober.carol = udp(CAROL)
        prober.carol.sendto(presence("ALIVE?", CAROL, "carol"), (OWN, PORT))
        prober.run(3)  # the list shows her, first in the text order
        prober.settle()
        figure("renamed_in_window", 1 if rename_first_row("Friend") else 0)
        prober.run(2)
        prober.settle()
        took = write_to_first_row(prober, "hello carol")
        figure("message_to_contact_reached_s", "never" if took is None else f"{took:.2f}")
    finally:
        figure("exit_s", f"{copy.stop(300):.1f}")
    with open(f"{copy.data}/owncontacts.dat", "rb") as f:
        figure("renamed_contact_is_own", 1 if CAROL.encode() in f.read() else 0)
    contacts = read_list(copy.data)
    figure("list_file_contacts", len(contacts))
    figure("list_file_name_after_flood", carol_name(contacts))
    figure("list_file_has_first_announced", 1 if nth_address(0, 3) in contacts else 0)
    figure("list_file_has_last_announced", 1 if nth_address(args.count, 3) in contacts else 0)
    return copy


def restart(args, log, prober, copy):
    again = Copy(args.program, log, copy.home)
    try:
        took = prober.until_answered(120)
        figure("restart_probe_answered_s", "never" if took is None else f"{took:.2f}")
        prober.reset()
        prober.run(max(0.0, RESTART_WINDOW_S - (time.monotonic() - again.started)))
        figure("restart_longest_probe_wait_first_25s_s", f"{prober.worst:.2f}")
        prober.settle()
    finally:
        again.stop(300)
    figure("list_file_name_after_restart", carol_name(read_list(copy.data)))


def away_two_weeks(args, log, prober):
    """Carol, renamed and grouped, last seen 20 days ago: her name through two runs."""
    home = fresh_home("varlo-list-away-", sections=WINDOW_SETTINGS)
    data = f"{home}/data/Orvane/Varlo"
    os.makedirs(data, exist_ok=True)
    day = (datetime.date.today() - datetime.timedelta(days=20)).strftime("%d-%m-%Y")
    with open(f"{data}/userlist.dat", "wb") as f:
        f.write(f"version1.2\r\n 1 \r\n{CAROL}\r\npeople\r\n1.0.1032\r\ncarol\r\nFriend\r\n{day}\r\n\r\n".encode())
    with open(f"{data}/groups.dat", "wb") as f:
        f.write(f"version1.1\r\n 1 \r\nTeam\r\ngroup\r\n 1 \r\n{CAROL}\r\n".encode())
    with open(f"{data}/owncontacts.dat", "wb") as f:
        f.write(f"version1.0\r\n{CAROL}\r\n".encode())
    for run, carol_appears in (("first", False), ("second", True)):
        copy = Copy(args.program, log, home)
        try:
            prober.until_answered(120)
            if carol_appears:
                prober.carol = udp(CAROL)
                prober.carol.sendto(presence("ALIVE?", CAROL, "carol"), (OWN, PORT))
            prober.run(7)
            prober.settle()
        finally:
            copy.stop(60)
            if prober.carol:
                prober.carol.close()
                prober.carol = None
        figure(f"away_two_weeks_name_after_{run}_run", carol_name(read_list(data)))
    subprocess.run(["rm", "-rf", home])


def main():
    parser = probe_arguments()
    parser.add_argument("--count", type=int, default=33000)
    parser.add_argument("--rate", type=int, default=600)
    parser.add_argument("--burst", type=float, default=1.0)
    args = parser.parse_args()
    with open(args.log, "ab") as log:
        prober = Prober()
        away_two_weeks(args, log, prober)
        copy = flood_and_rename(args, log, prober)
        if copy is None:
            return 1
        restart(args, log, prober, copy)
        if prober.carol:
            prober.carol.close()
            prober.carol = None
        subprocess.run(["rm", "-rf", copy.home])
    return 0


if __name__ == "__main__":
    sys.exit(main())

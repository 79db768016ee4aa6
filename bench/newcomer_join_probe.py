#!/usr/bin/python3
"""The measuring half of bench/newcomer_join.sh: runs inside a loopback-only network
namespace with DISPLAY naming a private Xvfb display; starts the program in a fresh home
on 127.0.0.2, messages shown on arrival, and plays two peers that speak only the datagrams
every copy speaks:

  title_before        the title of the window Ines's message opened (blanks as "_")
  title_after         its title once Nils has said himself that he joined, naming Ines
  reply_to_ines       1 when the reply the user typed into that window reached Ines
  reply_to_nils       1 when it reached Nils
  reply_s             seconds from Return until the reply reached the last peer it reached
  nils_own_window     1 when Nils's next message of the conversation opened a window of
                      its own (the conversation split in two)

Then two conversations as copies that follow the common form make them, each peer
behaving exactly so: an inviting copy queues its invitations ("MLTCT?") 50 ms apart, and
every invited copy answers at once with a join ("MLTCT!") naming the inviter to every
other member, this program's copy among them; nobody else tells anyone anything:

  six_at_once_reached   Paula writes to the user, then adds six contacts at once from
                        her picker: of the six, those the user's next reply reached
  start8_reached        Quentin starts a conversation of eight, the user's invitation
                        queued last (the six other members' joins, for a session unknown
                        here, come first): of the seven others, those the reply reached
  start8_late_reached   1 when Newt, whom Quentin adds 3 s later, got that reply too

Prints one figure per line, "name value", for bench/newcomer_join.sh to put side by side.
"""
import subprocess
import sys
import time

import probe_support
from probe_support import (OWN, PORT, PROBER, SEP, drain, figure, fresh_home, message, presence, probe_arguments,
                           probe_time, udp, unscramble)

SESSION = "2C4F1"  # as a copy that follows the common form makes it: up to 7 digits
INES, NILS = "127.0.0.20", "127.0.0.21"


class Peer:
    """A peer on a socket of its own; remembers the message texts that reach it."""

    def __init__(self, address, name):
        self.address, self.name = address, name
        self.sock = udp(address)
        self.texts = []

    def send(self, datagram):
        self.sock.sendto(datagram, (OWN, PORT))

    def read(self, seconds):
        def keep(data, _):
            if data.startswith(b"MESSG!"):
                fields = data[6:].split(SEP)
                if len(fields) >= 4:
                    self.texts.append(unscramble(fields[3].decode("cp1252"), fields[1].decode("cp1252")))
            return False
        drain(self.sock, time.monotonic() + seconds, keep)

    def met(self):
        """Says it is there, as a copy that starts does, and waits for the answer."""
        self.sock.sendto(presence("ALIVE?", self.address, self.name), (OWN, PORT))
        return drain(self.sock, time.monotonic() + 10, lambda data, _: data.startswith(b"ALIVE!"))


def xdotool(*arguments):
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True, timeout=20).stdout.split("\n")


def titles(pid):
    """Window id -> title of the program's windows that are message windows."""
    found = {}
    for window in xdotool("search", "--pid", str(pid), "--name", "."):
        if window.strip():
            name = xdotool("getwindowname", window)[0]
            if name.endswith(" - Message") or name.endswith(" - Conversation"):
                found[window] = name
    return found


def wait_for_title(pid, wanted, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for window, name in titles(pid).items():
            if wanted(name):
                return window, name
        time.sleep(0.2)
    return None, None


def shown(name):
    return name.replace(" ", "_") if name else "none"


def reply(window, text, peers, seconds=10):
    """Types text into window (xdotool) and returns the peers it reached within seconds."""
    xdotool("windowactivate", "--sync", window)
    xdotool("type", "--delay", "20", text)
    xdotool("key", "Return")
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        for peer in peers:
            peer.read(0.01)
        if all(text in peer.texts for peer in peers):
            break
    return [peer for peer in peers if text in peer.texts]


def common_form_invitations(session, inviter, members, invited):
    """What reaches the program when a copy that follows the common form invites `invited`
    (Peers, or None for the program's copy) into its conversation whose list is `members`
    (addresses, the program's own among them): its invitations leave its queue 50 ms
    apart; each invited copy answers at once with a join naming the inviter to every other
    member; the program's own share is the invitation itself."""
    for peer in invited:
        if peer is None:
            inviter.send(f"MLTCT?{session}~!@~{','.join(members)}".encode("cp1252"))
        else:
            peer.send(f"MLTCT!{session}~!@~{inviter.address}".encode("cp1252"))
        time.sleep(0.05)


def common_form(pid, prober):
    """The two conversations of copies that follow the common form (see the module's text)."""
    paula = Peer("127.0.0.30", "Paula")
    six = [Peer(f"127.0.0.{31 + i}", f"Six{i + 1}") for i in range(6)]
    quentin = Peer("127.0.0.40", "Quentin")
    seven = [Peer(f"127.0.0.{41 + i}", f"Mem{i + 1}") for i in range(6)]
    newt = Peer("127.0.0.47", "Newt")
    if not all(peer.met() for peer in [paula, quentin, newt] + six + seven):
        figure("common_form_met", 0)
        return

    members = [peer.address for peer in seven] + [OWN]
    common_form_invitations("4B8D3", quentin, members, seven + [None])
    probe_time(prober, 5)
    time.sleep(3)
    common_form_invitations("4B8D3", quentin, members, [newt])
    probe_time(prober, 5)
    window, _ = wait_for_title(pid, lambda name: "Quentin" in name and name.endswith(" - Conversation"), 10)
    if window:
        reached = reply(window, "reply to the eight", [quentin] + seven + [newt])
        figure("start8_reached", f"{len([peer for peer in reached if peer is not newt])}/7")
        figure("start8_late_reached", int(newt in reached))
    else:
        figure("start8_window", 0)

    # Whatever the program spent on joins above is back after this long.
    time.sleep(30)
    paula.send(message(paula.address, "hello from Paula", "3A7C2"))
    window, _ = wait_for_title(pid, lambda name: name == "Paula - Message", 30)
    if not window:
        figure("paula_window", 0)
        return
    common_form_invitations("3A7C2", paula, [OWN], six)
    probe_time(prober, 5)
    time.sleep(1)
    reached = reply(window, "reply to the seven", six)
    figure("six_at_once_reached", f"{len(reached)}/6")


def main():
    args = probe_arguments().parse_args()
    with open(args.log, "ab") as log:
        copy = probe_support.Copy(args.program, log,
                                  fresh_home("varlo-newcomer-", me="ShowMsgOnRecv=True\nMessageDesign=Default\n"))
        copy.start()
        prober = udp(PROBER)
        try:
            probe_support.wait_started(prober)
            ines, nils = Peer(INES, "Ines"), Peer(NILS, "Nils")
            figure("peers_met", int(ines.met() and nils.met()))

            ines.send(message(INES, "hello from Ines", SESSION))
            window, before = wait_for_title(copy.process.pid, lambda name: name.startswith("Ines"), 30)
            figure("title_before", shown(before))
            if not window:
                return

            # Ines invited Nils; Nils says himself that he joined, and nobody forwards it.
            nils.send(f"MLTCT!{SESSION}~!@~{INES}".encode("cp1252"))
            probe_time(prober, 5)
            time.sleep(1)
            figure("title_after", shown(titles(copy.process.pid).get(window)))

            xdotool("windowactivate", "--sync", window)
            xdotool("type", "--delay", "20", "reply to all")
            xdotool("key", "Return")
            typed = time.monotonic()
            arrived = {}
            while time.monotonic() - typed < 10 and len(arrived) < 2:
                for peer in (ines, nils):
                    peer.read(0.05)
                    if peer.name not in arrived and "reply to all" in peer.texts:
                        arrived[peer.name] = time.monotonic() - typed
            figure("reply_to_ines", int("Ines" in arrived))
            figure("reply_to_nils", int("Nils" in arrived))
            figure("reply_s", f"{max(arrived.values()):.2f}" if arrived else "-")

            nils.send(message(NILS, "Nils here", SESSION))
            own, _ = wait_for_title(copy.process.pid, lambda name: name == "Nils - Message", 5)
            figure("nils_own_window", int(own is not None))

            common_form(copy.process.pid, prober)
            figure("still_running", int(copy.alive()))
        finally:
            copy.end()


if __name__ == "__main__":
    sys.exit(main())

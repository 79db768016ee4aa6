#!/usr/bin/python3
"""The measuring half of bench/reachability.sh: runs inside a loopback-only network
namespace with DISPLAY naming a private Xvfb display with a window manager. Each scenario
starts the program in a fresh home on 127.0.0.2 with a contact, Bob, played by a socket
on 127.0.0.3 that does what every copy does with the datagrams that concern it: a probe
("ALIVE?") is answered ("ALIVE!") and followed by a request for held messages ("OFFMG?");
at his start he probes and asks; a message is taken. Bob writes first, so the program's
window to him opens, and the user types into it (xdotool), a message every two seconds.

  restart    Bob's program is killed, the user types 5 messages, and Bob starts again
             2 s after the last.
  stop       Bob is stopped (he reads nothing, as under SIGSTOP) for STOP seconds while
             the user types; then he goes on and takes what came meanwhile.
  back       Bob hears nothing for 8 s (the user types one message), then hears again
             without saying so, and the user types 8 more.
  lostprobe  the probe after a message never reaches Bob; 7 s later the user types a
             second one.
  invisible  Bob is invisible: he answers a probe only with his request, which leaves
             his send queue 6 s late (one waiting at a time).
  invisiblerestart
             Bob's program is killed (no goodbye: the program still shows him online)
             and started again invisible, as a copy that follows the common datagrams
             starts: it sends nothing at its start and answers a probe only with its
             request, 50 ms later (one waiting at a time). The user types one message;
             270 s later: how often it reached Bob, how many probes he got, and whether
             it left "Outgoing".
  hang       a conversation: Alice (127.0.0.4) invites the program and Bob, both plain
             sockets, as the common datagrams do; the user types into the
             conversation's window. Bob hangs (reads nothing) from just before a
             message until 8 s after it, a second message is typed 6.5 s after the
             first: how many invitations into the conversation ("MLTCT?") reached Bob
             from then on (each minimizes and flashes his open window), and what
             reached him.
  loss       (only when asked for) a tenth of the datagrams each way are lost while the
             user types 20 messages 6 s apart: how many the program held (Bob shown
             gone while he was there) and how many reached him more than 5 s late.

For each: messages typed, reached, reached twice, lost (neither reached nor stored) and
still stored at the end (the "Outgoing" file read by bench_held_store of the program's
build); for
stop, how many left while Bob was stopped and after how many seconds the program held
what the user typed (it shows Bob gone: "has gone offline" in the window, the line that
messages wait, and new messages held instead of sent; -1: never); for back, how many had
reached Bob 10 s after the last; for lostprobe, whether the second message was held (Bob
shown gone). Prints one figure per line, "name value", for reachability.sh to put side by
side.
"""
import random
import time

import probe_support
import held_messages_probe
from held_messages_probe import held_on_disk, type_message
from probe_support import SEP, figure, fresh_home, presence, unscramble

BOB = "127.0.0.3"
GAP = 2.0  # seconds between the messages the user types


class Bob(held_messages_probe.Bob):
    """The contact of the held-messages bench, who can also stop, go invisible, miss
    probes and lose datagrams."""

    def __init__(self):
        super().__init__()  # killed: he reads and sends nothing
        self.stopped = False  # he reads nothing until he goes on
        self.backlog = []
        self.invisible = False  # he answers a probe only with his request
        self.request_delay = 0.0
        self.request_due = None
        self.probes_lost = 0  # the next probes that never reach him
        self.probed = False  # the program probed him (its start did)
        self.loss = 0.0  # the share of datagrams lost each way
        self.random = random.Random(48)
        self.arrived = []  # (when, text) of every message that reached his socket
        self.probes = 0  # probes that reached him while he ran

    def go_invisible(self, delay):
        """As a copy going invisible tells a contact that lists it present."""
        self.invisible = True
        self.request_delay = delay
        self.send(b"DYING!" + BOB.encode() + SEP + b"bobhost")
        self.send(b"STTUS!" + BOB.encode() + SEP + b"4")

    def go_on(self):
        self.stopped = False
        backlog, self.backlog = self.backlog, []
        for data in backlog:
            self.take(data)

    @staticmethod
    def text_of(data):
        fields = data[6:].split(SEP)
        if len(fields) < 4:
            return None
        key = fields[3].decode("cp1252") or BOB
        return unscramble(key, fields[1].decode("cp1252"))

    def send(self, datagram):
        if self.loss and self.random.random() < self.loss:
            return
        super().send(datagram)

    def handle(self, data):
        if self.loss and self.random.random() < self.loss:
            return
        if data.startswith(b"MESSG!"):
            self.arrived.append((time.monotonic(), self.text_of(data)))
        if self.killed:
            return
        if self.stopped:
            self.backlog.append(data)
            return
        self.take(data)

    def take(self, data):
        if data.startswith(b"ALIVE?"):
            self.probed = True
            self.probes += 1
            if self.probes_lost > 0:
                self.probes_lost -= 1
            elif self.invisible:
                if self.request_due is None:
                    self.request_due = time.monotonic() + self.request_delay
            else:
                self.send(presence("ALIVE!", BOB, "Bob"))
                self.request()
        elif data.startswith(b"MESSG!"):
            text = self.text_of(data)
            if text is not None:
                self.received.append(text)

    def tick(self):
        if self.request_due is not None and time.monotonic() >= self.request_due:
            self.request_due = None
            if not self.killed:
                self.request()


class Ticking(probe_support.Pump):
    """Reads the peers' sockets while waiting, and lets each do what falls due (tick)."""

    def __init__(self, peers):
        super().__init__(peers)
        self.peers = peers

    def run(self, seconds, until=lambda: False):
        end = time.monotonic() + seconds
        while True:
            for peer in self.peers:
                peer.tick()
            if until():
                return True
            left = end - time.monotonic()
            if left <= 0:
                return False
            super().run(min(left, 0.05))


class Pump(Ticking):
    def __init__(self, bob):
        super().__init__([bob])
        self.bob = bob

    def quiet(self, seconds, longest):
        """Runs until nothing reached Bob for seconds, or longest passed."""
        end = time.monotonic() + longest
        count, since = len(self.bob.arrived), time.monotonic()
        while time.monotonic() < end and time.monotonic() - since < seconds:
            self.run(0.1)
            if len(self.bob.arrived) != count:
                count, since = len(self.bob.arrived), time.monotonic()


def session(program, log, prefix):
    """The program started and met, Bob's window open: (copy, bob, pump, window); window
    None when that failed (a figure says so)."""
    home = fresh_home(prefix, me="ShowMsgOnRecv=True\n", address=BOB)
    copy = probe_support.Copy(program, log, home)
    bob = Bob()
    pump = Pump(bob)
    copy.start()
    if not pump.run(60, lambda: bob.probed):
        figure(f"{prefix}no_start", 1)
        return copy, bob, pump, None
    pump.run(7)  # the start-up completes
    window = held_messages_probe.open_bobs_window(bob, pump)
    if window is None:
        figure(f"{prefix}no_window", 1)
    return copy, bob, pump, window


def with_bobs_window(prefix):
    """A scenario run with the program started and met and Bob's window open, both
    ended afterwards; skipped when that failed (a figure says so)."""
    def wrap(scenario):
        def run(program, log, *args):
            copy, bob, pump, window = session(program, log, prefix)
            try:
                if window is not None:
                    scenario(copy, bob, pump, window, *args)
            finally:
                bob.close()
                copy.end()
        return run
    return wrap


def typed_figures(name, typed, bob, copy):
    """Typed, reached, reached twice, lost (neither reached nor still stored) and still
    stored (held or unconfirmed in the "Outgoing" file)."""
    received = bob.received
    stored = held_on_disk(copy)
    figure(f"{name}_typed", len(typed))
    figure(f"{name}_reached", len(set(typed) & set(received)))
    figure(f"{name}_twice", sum(received.count(t) > 1 for t in set(typed)))
    figure(f"{name}_lost", len(set(typed) - set(received) - set(stored)))
    figure(f"{name}_stored_at_end", len(stored))


def write(window, pump, texts, typed):
    """The user types each text, GAP seconds apart; the moments it was typed."""
    moments = []
    for text in texts:
        type_message(window, text)
        typed.append(text)
        moments.append(time.monotonic())
        pump.run(GAP)
    return moments


def held_after(bob, texts, moments):
    """Seconds from the first moment until the first text that did not reach Bob's socket
    within 1.5 s of being typed (the program held it); -1 when none."""
    for text, moment in zip(texts, moments):
        if not any(t == text and when - moment <= 1.5 for when, t in bob.arrived):
            return round(moment - moments[0], 1)
    return -1


@with_bobs_window("varlo-reach-restart-")
def restart(copy, bob, pump, window):
    typed = []
    bob.killed = True
    write(window, pump, [f"restart {i}" for i in range(1, 6)], typed)
    bob.start()
    pump.quiet(6, 60)
    typed_figures("restart", typed, bob, copy)


@with_bobs_window("varlo-reach-stop-")
def stop(copy, bob, pump, window, seconds):
    typed = []
    bob.stopped = True
    stopped_at = time.monotonic()
    texts = [f"stop {i}" for i in range(1, int(seconds / GAP) + 1)]
    moments = write(window, pump, texts, typed)
    left = sum(1 for when, _ in bob.arrived if when >= stopped_at)
    bob.go_on()
    pump.quiet(6, 90)
    figure("stop_left_while_stopped", left)
    figure("stop_held_after_s", held_after(bob, texts, moments))
    typed_figures("stop", typed, bob, copy)


@with_bobs_window("varlo-reach-back-")
def back(copy, bob, pump, window):
    typed = []
    bob.killed = True
    write(window, pump, ["back 0"], typed)
    pump.run(8 - GAP)
    bob.killed = False  # he hears again, and says nothing of it
    write(window, pump, [f"back {i}" for i in range(1, 9)], typed)
    pump.run(10 - GAP)
    figure("back_reached_10s_after_last", len(set(typed) & set(bob.received)))
    pump.quiet(6, 60)
    typed_figures("back", typed, bob, copy)


@with_bobs_window("varlo-reach-lostprobe-")
def lostprobe(copy, bob, pump, window):
    typed = []
    bob.probes_lost = 1
    write(window, pump, ["lostprobe 1"], typed)
    pump.run(7 - GAP)
    moments = write(window, pump, ["lostprobe 2"], typed)
    figure("lostprobe_second_held", int(held_after(bob, ["lostprobe 2"], moments) >= 0))
    pump.run(40)  # past the program's next probe after a contact gone silent
    pump.quiet(6, 30)
    typed_figures("lostprobe", typed, bob, copy)


@with_bobs_window("varlo-reach-invisible-")
def invisible(copy, bob, pump, window):
    typed = []
    bob.go_invisible(6.0)
    pump.run(1)
    write(window, pump, ["invisible 1"], typed)
    pump.run(30)
    pump.quiet(8, 30)
    typed_figures("invisible", typed, bob, copy)


@with_bobs_window("varlo-reach-invisiblerestart-")
def invisiblerestart(copy, bob, pump, window):
    typed = []
    bob.killed = True
    pump.run(1)
    # Started again invisible: nothing at its start, a probe answered only by asking.
    bob.killed = False
    bob.invisible = True
    bob.request_delay = 0.05
    bob.probes = 0
    text = "invisiblerestart 1"
    write(window, pump, [text], typed)
    pump.run(270 - GAP)
    stored = held_on_disk(copy)
    figure("invisiblerestart_deliveries_270s", sum(1 for _, t in bob.arrived if t == text))
    figure("invisiblerestart_probes_270s", bob.probes)
    figure("invisiblerestart_left_outgoing", int(text not in stored))
    typed_figures("invisiblerestart", typed, bob, copy)


ALICE = "127.0.0.4"
HANG_SESSION = "3B1D7"  # as a copy that follows the common form makes it


class Member(probe_support.PeerSocket):
    """A member of the conversation as a copy that follows the common datagrams: a
    probe is answered at once and its request follows 50 ms later (one waiting at a
    time); every invitation and message that reaches it is kept. Hung, it reads nothing
    until it goes on, then takes what came meanwhile, in order."""

    def __init__(self, address, name):
        super().__init__(address)
        self.name = name
        self.hung = False
        self.backlog = []
        self.request_due = None
        self.invitations = []  # (when, datagram) of every "MLTCT?"
        self.texts = []

    def handle(self, data):
        if self.hung:
            self.backlog.append(data)
        else:
            self.take(data)

    def take(self, data):
        if data.startswith(b"ALIVE?"):
            self.send(presence("ALIVE!", self.address, self.name))
            if self.request_due is None:
                self.request_due = time.monotonic() + 0.05
        elif data.startswith(b"MLTCT?"):
            self.invitations.append((time.monotonic(), data))
        elif data.startswith(b"MESSG!"):
            fields = data[6:].split(SEP)
            if len(fields) >= 4:
                key = fields[3].decode("cp1252") or self.address
                self.texts.append(unscramble(key, fields[1].decode("cp1252")))

    def go_on(self):
        self.hung = False
        backlog, self.backlog = self.backlog, []
        for data in backlog:
            self.take(data)

    def tick(self):
        if self.request_due is not None and time.monotonic() >= self.request_due:
            self.request_due = None
            self.send(b"OFFMG?" + self.address.encode() + SEP)


def conversation_window(pump):
    """The id of the program's conversation window, or None when none opened in 30 s."""
    end = time.monotonic() + 30
    while time.monotonic() < end:
        pump.run(0.5)
        found = held_messages_probe.xdotool("search", "--name", " - Conversation$").split()
        if found:
            return found[0]
    return None


def hang(program, log):
    home = fresh_home("varlo-reach-hang-", me="ShowMsgOnRecv=True\n", address=BOB)
    copy = probe_support.Copy(program, log, home)
    alice, bob = Member(ALICE, "Alice"), Member(BOB, "Bob")
    pump = Ticking([alice, bob])
    try:
        copy.start()
        if not pump.run(60, lambda: bob.request_due is not None):  # the start's probe reached him
            figure("hang_no_start", 1)
            return
        pump.run(7)  # the start-up completes
        alice.send(presence("ALIVE?", ALICE, "Alice"))
        pump.run(1)
        alice.send(f"MLTCT?{HANG_SESSION}~!@~{probe_support.OWN},{BOB}".encode("cp1252"))
        window = conversation_window(pump)
        if window is None:
            figure("hang_no_window", 1)
            return
        pump.run(2)
        typed = []
        type_message(window, "hang 0")
        typed.append("hang 0")
        pump.run(3)
        bob.hung = True
        hung_at = time.monotonic()
        type_message(window, "hang 1")
        typed.append("hang 1")
        pump.run(6.5)
        type_message(window, "hang 2")
        typed.append("hang 2")
        pump.run(max(0.0, hung_at + 8 - time.monotonic()))
        bob.go_on()
        pump.run(20)
        figure("hang_invitations_to_member", sum(1 for when, _ in bob.invitations if when >= hung_at))
        figure("hang_typed", len(typed))
        figure("hang_reached", len(set(typed) & set(bob.texts)))
        figure("hang_twice", sum(bob.texts.count(t) > 1 for t in set(typed)))
        figure("hang_reached_alice", len(set(typed) & set(alice.texts)))
        figure("hang_stored_at_end", len(held_on_disk(copy)))
    finally:
        alice.close()
        bob.close()
        copy.end()


@with_bobs_window("varlo-reach-loss-")
def loss(copy, bob, pump, window, share):
    typed = []
    bob.loss = share
    texts = [f"loss {i}" for i in range(1, 21)]
    moments = []
    for text in texts:
        moments += write(window, pump, [text], typed)
        pump.run(6 - GAP)  # a pause longer than the wait for an answer
    bob.loss = 0.0
    pump.run(40)
    pump.quiet(6, 30)
    held = late = 0
    for text, moment in zip(texts, moments):
        if not any(t == text and when - moment <= 1.5 for when, t in bob.arrived):
            held += 1
        first = [when for when, t in bob.arrived if t == text]
        if first and first[0] - moment > 5:
            late += 1
    figure("loss_held", held)
    figure("loss_late_over_5s", late)
    typed_figures("loss", typed, bob, copy)


def main():
    parser = probe_support.probe_arguments(description=__doc__)
    parser.add_argument("--stop", type=float, default=60)
    parser.add_argument("--only", default="restart,stop,back,lostprobe,invisible,invisiblerestart,hang")
    args = parser.parse_args()
    scenarios = {
        "restart": lambda log: restart(args.program, log),
        "stop": lambda log: stop(args.program, log, args.stop),
        "back": lambda log: back(args.program, log),
        "lostprobe": lambda log: lostprobe(args.program, log),
        "invisible": lambda log: invisible(args.program, log),
        "invisiblerestart": lambda log: invisiblerestart(args.program, log),
        "hang": lambda log: hang(args.program, log),
        "loss": lambda log: loss(args.program, log, 0.1),
    }
    with open(args.log, "a") as log:
        for name in args.only.split(","):
            scenarios[name](log)


if __name__ == "__main__":
    main()

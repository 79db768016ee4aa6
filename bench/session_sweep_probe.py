#!/usr/bin/python3
"""The measuring half of bench/session_sweep.sh: runs inside a loopback-only network
namespace with DISPLAY naming a private Xvfb display.

What a sweep costs: starts the program in a fresh home on 127.0.0.2, lets a contact leave
it a message of a session (it waits unread), and has a stranger that never announced
itself sweep conversation session ids around that one with join notices ("MLTCT!") that
name no member, in bursts, a probe after each burst:

  handled_per_s     ids swept / seconds from the first join until the probe after the
                    last burst is answered: what the program handles while swept
  probe_ms_median   time from a probe to its answer, after each burst
  probe_ms_max
  probes_lost       probes not answered within 5 s
  windows           windows the sweep opened (X windows carrying the program's pid)
  memory_*_mib      proportional memory of the program and its children before and after

What a sweep finds: a second program, messages shown on arrival, gets messages from Bob
and Carol with short session ids (as a copy that follows the common form makes them),
which open their windows. First 60 addresses join Carol's window, one every half second,
with no sweep besides (newcomers of one conversation coming slowly). Then a stranger
sweeps --hit-ids ids around Bob's with joins that name Bob as the inviter, as fast as
the program reads them, and 60 other addresses each name the right id once along the
way (a sweep that hits); each announced itself first, as any address can, so that
replies go to it at once. Then a slow sweep for 30 s, once a burst has spent what a
sweep may take: 4 joins a second, every other one a new id, the others Bob's id from 60
new addresses. After each, the user types a reply (xdotool):

  slow_joins_taken    of the 60 slow joins into Carol's window, those the reply reached
  guesses_per_s       joins of the sweep sent per second, as fast as they are read
  hits_taken          of the 60 that named the right id during the sweep, those the
                      user's reply reached: they joined
  reply_to_a_hit      1 when the reply reached any of them
  slow_hits_taken     of the 60 that named the right id in the slow sweep, those the
                      reply reached
  joins_taken_per_s   the rate at which a sweep gets ids tried (each join taken tries
                      one): the fast sweep's rate times the share of its hits taken, or
                      the slow sweep's joins taken per second (its hits taken over the
                      share of hits among its joins), whichever is higher
  cover_7hex_days     days a sweep at that rate takes to try every id of at most 7
                      hexadecimal digits (0 to 28F5C28)
  cover_tod_days      days it takes to try the 86,400 ids a generator seeded with the
                      whole seconds of the time of day gives
  newcomer_joined     1 when, 30 s later with no sweep, a newcomer Carol invited joined
                      her window (its title names him and the reply reaches him)
  title_after         the title of Carol's window then (blanks as "_")

Prints one figure per line, "name value", for bench/session_sweep.sh to put side by side.
"""
import statistics
import sys
import time

import probe_support
from newcomer_join_probe import Peer, reply, shown, titles, wait_for_title
from probe_support import OWN, PORT, PROBER, figure, fresh_home, message, presence, probe_arguments, probe_time, udp
from stranger_probe import started_copy

SESSION = 0x1A2B3C
BOB_SESSION = 0x2C4F1
CAROL_SESSION = 0x3D7A2
ALL_SHORT_IDS = 0x28F5C28 + 1
TIME_OF_DAY_IDS = 86400
HITS = 60


def sweep(copy, ids, burst):
    prober = udp("127.0.0.8")
    contact = udp("127.0.0.20")
    contact.sendto(presence("ALIVE!", "127.0.0.20", "Stranger"), (OWN, PORT))
    time.sleep(0.5)
    contact.sendto(message("127.0.0.20", "a message that waits unread", f"{SESSION:X}"), (OWN, PORT))
    time.sleep(1)
    windows0, memory0 = copy.windows(), copy.pss_mib()
    stranger = udp("127.0.6.6")
    first = SESSION - ids // 2
    latencies, lost = [], 0
    start = time.monotonic()
    for base in range(first, first + ids, burst):
        for session in range(base, min(base + burst, first + ids)):
            stranger.sendto(f"MLTCT!{session:X}~!@~127.0.6.7".encode("cp1252"), (OWN, PORT))
        answered = probe_time(prober, 5)
        if answered is None:
            lost += 1
        else:
            latencies.append(answered * 1000)
    elapsed = time.monotonic() - start
    figure("ids", ids)
    figure("handled_per_s", f"{ids / elapsed:.0f}")
    figure("probe_ms_median", f"{statistics.median(latencies):.1f}" if latencies else "-")
    figure("probe_ms_max", f"{max(latencies):.1f}" if latencies else "-")
    figure("probes_lost", lost)
    figure("windows", copy.windows() - windows0)
    figure("memory_before_mib", f"{memory0:.0f}")
    figure("memory_after_mib", f"{copy.pss_mib():.0f}")


def join(peer, session, inviter):
    peer.send(f"MLTCT!{session:X}~!@~{inviter.address}".encode("cp1252"))


def contact_window(pid, peer, session):
    """The window a contact's message of the session opens; None when none opens."""
    peer.send(message(peer.address, f"hello from {peer.name}", f"{session:X}"))
    window, _ = wait_for_title(pid, lambda name: name == f"{peer.name} - Message", 30)
    return window


def finding(program, log, ids, burst):
    copy = probe_support.Copy(program, log, fresh_home("varlo-sweep-", me="ShowMsgOnRecv=True\n"))
    copy.start()
    prober = udp(PROBER)
    try:
        probe_support.wait_started(prober)
        pid = copy.process.pid
        bob, carol, nils = Peer("127.0.0.20", "Bob"), Peer("127.0.0.21", "Carol"), Peer("127.0.0.22", "Nils")
        # The strangers that join announce themselves first, which any address can: the
        # user's reply then goes to them at once.
        hits = [Peer(f"127.0.7.{i + 1}", f"hit{i + 1}") for i in range(HITS)]
        slow = [Peer(f"127.0.8.{i + 1}", f"slow{i + 1}") for i in range(HITS)]
        slow_hits = [Peer(f"127.0.9.{i + 1}", f"slowhit{i + 1}") for i in range(HITS)]
        if not all(peer.met() for peer in [bob, carol, nils] + hits + slow + slow_hits):
            figure("peers_met", 0)
            return
        bob_window = contact_window(pid, bob, BOB_SESSION)
        carol_window = contact_window(pid, carol, CAROL_SESSION)
        if not (bob_window and carol_window):
            figure("windows_opened", 0)
            return

        # Joins into one conversation that come slowly, no sweep besides.
        for peer in slow:
            join(peer, CAROL_SESSION, carol)
            time.sleep(0.5)
            probe_time(prober, 1)
        taken = reply(carol_window, "reply after the slow joins", [carol] + slow)
        figure("slow_joins_taken", f"{len([peer for peer in taken if peer is not carol])}/{HITS}")

        # A sweep that hits: the right id once from each of HITS addresses along the way.
        sweeper = udp("127.0.6.6")
        first = BOB_SESSION - ids // 2
        every = ids // HITS
        start = time.monotonic()
        for base in range(first, first + ids, burst):
            for k in range(base, min(base + burst, first + ids)):
                sweeper.sendto(f"MLTCT!{k:X}~!@~{bob.address}".encode("cp1252"), (OWN, PORT))
                if (k - first) % every == every // 2 and (k - first) // every < HITS:
                    join(hits[(k - first) // every], BOB_SESSION, bob)
            probe_time(prober, 5)
        guesses_per_s = ids / (time.monotonic() - start)
        taken = reply(bob_window, "reply after the sweep", [bob] + hits)
        hits_taken = len([peer for peer in taken if peer is not bob])
        figure("guesses_per_s", f"{guesses_per_s:.0f}")
        figure("hits_taken", f"{hits_taken}/{HITS}")
        figure("reply_to_a_hit", int(hits_taken > 0))

        # A slow sweep once a burst has spent what a sweep may take: every other join a
        # new id, the others the right one, each from a new address.
        for k in range(200):
            sweeper.sendto(f"MLTCT!{0x5000000 + k:X}~!@~{bob.address}".encode("cp1252"), (OWN, PORT))
        probe_time(prober, 5)
        start = time.monotonic()
        for i, peer in enumerate(slow_hits):
            sweeper.sendto(f"MLTCT!{0x5100000 + i:X}~!@~{bob.address}".encode("cp1252"), (OWN, PORT))
            time.sleep(0.25)
            join(peer, BOB_SESSION, bob)
            time.sleep(0.25)
        slow_seconds = time.monotonic() - start
        probe_time(prober, 5)
        taken = reply(bob_window, "reply after the slow sweep", [bob] + slow_hits)
        slow_hits_taken = len([peer for peer in taken if peer is not bob])
        figure("slow_hits_taken", f"{slow_hits_taken}/{HITS}")
        rate = max(guesses_per_s * hits_taken / HITS, 2 * slow_hits_taken / slow_seconds)
        figure("joins_taken_per_s", f"{rate:.2f}")
        figure("cover_7hex_days", f"{ALL_SHORT_IDS / rate / 86400:.1f}" if rate else "-")
        figure("cover_tod_days", f"{TIME_OF_DAY_IDS / rate / 86400:.2f}" if rate else "-")

        # A genuine newcomer once nothing has swept for a while.
        time.sleep(30)
        join(nils, CAROL_SESSION, carol)
        probe_time(prober, 5)
        time.sleep(1)
        title = titles(pid).get(carol_window, "")
        reached = reply(carol_window, "welcome, Nils", [nils])
        figure("newcomer_joined", int("Nils" in title and bool(reached)))
        figure("title_after", shown(title if len(title) < 60 else title[:40] + "..." + title[-20:]))
        figure("second_still_running", int(copy.alive()))
    finally:
        copy.end()


def main():
    parser = probe_arguments()
    parser.add_argument("--ids", type=int, default=300000)
    parser.add_argument("--hit-ids", type=int, default=300000)
    parser.add_argument("--burst", type=int, default=2000)
    args = parser.parse_args()
    with open(args.log, "ab") as log:
        copy = started_copy(args.program, log, udp(PROBER))
        try:
            figure("started", int(copy.alive()))
            sweep(copy, args.ids, args.burst)
            figure("still_running", int(copy.alive()))
        finally:
            copy.end()
        finding(args.program, log, args.hit_ids, args.burst)


if __name__ == "__main__":
    sys.exit(main())

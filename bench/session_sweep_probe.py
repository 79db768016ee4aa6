#!/usr/bin/python3
"""The measuring half of bench/session_sweep.sh: runs inside a loopback-only network
namespace with DISPLAY naming a private Xvfb display; starts the program in a fresh home
on 127.0.0.2, lets a contact leave it a message of a session (it waits unread), and has a
stranger that never announced itself sweep conversation session ids around that one with
join notices ("MLTCT!"), in bursts, a probe after each burst:

  handled_per_s     ids swept / seconds from the first join until the probe after the
                    last burst is answered: what the program handles while swept
  probe_ms_median   time from a probe to its answer, after each burst
  probe_ms_max
  probes_lost       probes not answered within 5 s
  windows           windows the sweep opened (X windows carrying the program's pid)
  memory_*_mib      proportional memory of the program and its children before and after

Prints one figure per line, "name value", for bench/session_sweep.sh to put side by side.
"""
import statistics
import sys
import time

from probe_support import OWN, PORT, PROBER, figure, message, presence, probe_arguments, probe_time, udp
from stranger_probe import started_copy

SESSION = 0x1A2B3C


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


def main():
    parser = probe_arguments()
    parser.add_argument("--ids", type=int, default=300000)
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


if __name__ == "__main__":
    sys.exit(main())

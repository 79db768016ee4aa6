#!/usr/bin/python3
"""Floods of valid datagrams against the real program: how long a probe waits after a burst.

    bench/validflood.py [-n COUNT] [-s SOURCES] [-c CONTACTS] [-r ROUNDS] [-k KINDS] [-w WAIT] PROGRAM [BASELINE]

Starts PROGRAM (the built bin/varlo) offscreen in a home of its own whose contact list
holds CONTACTS contacts (default 2000), makes SOURCES of them (default 1000) come online,
then for each kind of KINDS (default DYING!,STTUS!,MESSG!) sends a burst of COUNT valid
datagrams (default 10000) spread over the SOURCES addresses, as fast as it can, and at
once a presence probe ("ALIVE?") from a contact of its broadcast list: the figure is the
time from the burst's last datagram to the probe's answer ("ALIVE!"), the probe sent
again every 250 ms while unanswered (for at most WAIT seconds, -w, default 180). "STTUS!" alternates invisible and online per
source; "MESSG!" comes from SOURCES strangers, not contacts. With BASELINE (another
build, before a change) the two programs take turns, round by round, so both columns
come from one run. Goal: every probe answered within 1 s.

Runs itself in a loopback-only network namespace (unshare -n), so it needs root. The
copy is 127.0.0.2, the prober 127.0.0.3, contacts 127.1.x.y, strangers 127.2.x.y.
Datagrams the kernel dropped because the copy's socket buffer was full are counted from
the namespace's UDP counters.
"""
import argparse
import os
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

COPY = "127.0.0.2"
PROBER = "127.0.0.3"
PORT = 3878
SEP = "~!@~"
ANSWER_WAIT_S = 180.0  # -w: how long a probe is repeated before it counts as never answered
PROBE_REPEAT_S = 0.25


def contact_address(i):
    return "127.1.%d.%d" % (i // 250, i % 250 + 1)


def stranger_address(i):
    return "127.2.%d.%d" % (i // 250, i % 250 + 1)


def write_home(home, contacts):
    config = os.path.join(home, "config", "Orvane")
    data = os.path.join(home, "data", "Orvane", "Varlo")
    run = os.path.join(home, "run")
    for folder in (config, data, run):
        os.makedirs(folder, exist_ok=True)
    os.chmod(run, 0o700)
    with open(os.path.join(config, "Varlo.ini"), "w") as f:
        f.write("[Me]\nLastKnownLocalIP=%s\nMyName=flooded\nMyImage=people\nStatus=0\nLastKnownIPCount=1\n\n"
                "[Connections]\nMAXBroadcastAddresses=0\nAddress0=%s\n" % (COPY, PROBER))
    today = time.strftime("%d-%m-%Y")
    lines = ["version1.2", " %d " % contacts]
    for i in range(contacts):
        lines += [contact_address(i), "people", "0.0.0", "contact%d" % i, "", today, ""]
    with open(os.path.join(data, "userlist.dat"), "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def udp_in_errors():
    """The namespace's count of datagrams dropped for a full receive buffer."""
    with open("/proc/net/snmp") as f:
        rows = [line.split() for line in f if line.startswith("Udp:")]
    names, values = rows[0], rows[1]
    return int(values[names.index("RcvbufErrors")])


class Prober:
    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind((PROBER, PORT))
        self.probe = ("ALIVE?%s%sProber%speople%s0.0.0%s0" % (PROBER, SEP, SEP, SEP, SEP)).encode()

    def drain(self):
        self.sock.setblocking(False)
        try:
            while True:
                self.sock.recv(65536)
        except BlockingIOError:
            pass

    def wait_for(self, prefix, timeout):
        """Seconds until a datagram starting with prefix arrives; None at the deadline."""
        start = time.monotonic()
        self.sock.settimeout(0.05)
        while time.monotonic() - start < timeout:
            try:
                if self.sock.recv(65536).startswith(prefix):
                    return time.monotonic() - start
            except socket.timeout:
                pass
        return None

    def answer_time(self, since):
        """Probes until the copy answers; seconds from since to the answer, None if never."""
        self.drain()
        self.sock.settimeout(0.01)
        next_probe = 0.0
        while time.monotonic() - since < ANSWER_WAIT_S:
            now = time.monotonic()
            if now >= next_probe:
                self.sock.sendto(self.probe, (COPY, PORT))
                next_probe = now + PROBE_REPEAT_S
            try:
                if self.sock.recv(65536).startswith(b"ALIVE!"):
                    return time.monotonic() - since
            except socket.timeout:
                pass
        return None

    def settle(self):
        """Waits until the copy answers probes at once again (it has handled the burst)."""
        for _ in range(600):
            took = self.answer_time(time.monotonic())
            if took is not None and took < 0.05:
                return
            time.sleep(0.1)


def senders(addresses):
    out = []
    for address in addresses:
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.bind((address, 0))
        out.append(s)
    return out


def burst(socks, payloads):
    target = (COPY, PORT)
    n = len(socks)
    for j, payload in enumerate(payloads):
        socks[j % n].sendto(payload, target)


def come_online(socks, addresses, prober):
    payloads = [("ALIVE!%s%scontact%s%speople%s0.0.0%s0" % (a, SEP, a, SEP, SEP, SEP)).encode() for a in addresses]
    # Paced, so that every contact is heard: 100 at a time.
    for k in range(0, len(socks), 100):
        for s, p in zip(socks[k:k + 100], payloads[k:k + 100]):
            s.sendto(p, (COPY, PORT))
        time.sleep(0.02)
    prober.settle()


def flood_payloads(kind, addresses, count):
    n = len(addresses)
    out = []
    for j in range(count):
        a = addresses[j % n]
        if kind == "DYING!":
            out.append("DYING!%s%shost%d" % (a, SEP, j))
        elif kind == "STTUS!":
            out.append("STTUS!%s%s%d" % (a, SEP, 4 if (j // n) % 2 == 0 else 0))
        elif kind == "MESSG!":
            out.append("MESSG!%s%sflood message %d%ss%d%s%s" % (a, SEP, j, SEP, j % n, SEP, COPY))
        else:
            raise SystemExit("unknown kind %s" % kind)
    return [p.encode() for p in out]


def run_program(program, args, prober):
    """One start of the program with every kind flooded once: {kind: (seconds, dropped)}."""
    home = tempfile.mkdtemp(prefix="varlo-flood.")
    write_home(home, args.contacts)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_DATA_HOME=os.path.join(home, "data"), XDG_RUNTIME_DIR=os.path.join(home, "run"),
               QT_QPA_PLATFORM="offscreen", QTWEBENGINE_DISABLE_SANDBOX="1")
    log = open(os.path.join(home, "out.log"), "w")
    proc = subprocess.Popen([program], cwd=home, env=env, stdout=log, stderr=subprocess.STDOUT)
    results = {}
    try:
        if prober.wait_for(b"ALIVE?", ANSWER_WAIT_S) is None:
            raise SystemExit("%s sent no probe; see %s/out.log" % (program, home))
        time.sleep(6.0)  # the start-up-complete exchange is over
        prober.settle()
        contacts = [contact_address(i) for i in range(args.sources)]
        strangers = [stranger_address(i) for i in range(args.sources)]
        contact_socks = senders(contacts)
        stranger_socks = senders(strangers)
        for kind in args.kinds:
            come_online(contact_socks, contacts, prober)
            from_strangers = kind == "MESSG!"
            payloads = flood_payloads(kind, strangers if from_strangers else contacts, args.count)
            dropped = udp_in_errors()
            burst(stranger_socks if from_strangers else contact_socks, payloads)
            end = time.monotonic()
            took = prober.answer_time(end)
            results[kind] = (took, udp_in_errors() - dropped)
            prober.settle()
        for s in contact_socks + stranger_socks:
            s.close()
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(60)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        log.close()
        if not args.keep:
            subprocess.run(["rm", "-rf", home])
    return results


def main():
    global ANSWER_WAIT_S
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("-n", "--count", type=int, default=10000)
    parser.add_argument("-s", "--sources", type=int, default=1000)
    parser.add_argument("-c", "--contacts", type=int, default=2000)
    parser.add_argument("-r", "--rounds", type=int, default=3)
    parser.add_argument("-k", "--kinds", default="DYING!,STTUS!,MESSG!")
    parser.add_argument("-w", "--wait", type=float, default=ANSWER_WAIT_S,
                        help="seconds a probe is repeated before it counts as never answered")
    parser.add_argument("--keep", action="store_true", help="keep the homes")
    parser.add_argument("program")
    parser.add_argument("baseline", nargs="?")
    args = parser.parse_args()
    args.kinds = args.kinds.split(",")
    ANSWER_WAIT_S = args.wait
    if args.sources > args.contacts:
        raise SystemExit("the sources are contacts: at most CONTACTS of them")

    if os.environ.get("VARLO_FLOOD_NS") != "1":
        os.execvp("unshare", ["unshare", "-n", "env", "VARLO_FLOOD_NS=1", sys.executable] + sys.argv)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    # Ended from outside, the copy that runs is ended too (run_program's finally).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    programs = [("program", os.path.realpath(args.program))]
    if args.baseline:
        programs.insert(0, ("baseline", os.path.realpath(args.baseline)))
    prober = Prober()
    figures = {(name, kind): [] for name, _ in programs for kind in args.kinds}
    for r in range(args.rounds):
        for name, program in programs:
            for kind, (took, dropped) in run_program(program, args, prober).items():
                figures[(name, kind)].append((took, args.count - dropped))
                print("round %d %-8s %s: probe answered after %s (%d datagrams dropped by the kernel)"
                      % (r + 1, name, kind, "%.2f s" % took if took is not None else "never", dropped), flush=True)

    print("\n%d datagrams from %d sources, %d contacts known; seconds from the burst's end to the probe's answer, "
          "and datagrams that reached the copy (medians of %d)" % (args.count, args.sources, args.contacts, args.rounds))
    print("%-8s" % "kind" + "".join("%22s" % name for name, _ in programs))
    for kind in args.kinds:
        cells = []
        for name, _ in programs:
            times = [t for t, _ in figures[(name, kind)]]
            reached = statistics.median(n for _, n in figures[(name, kind)])
            took = "never" if None in times else "%.2f s" % statistics.median(times)
            cells.append("%22s" % ("%s (%d)" % (took, reached)))
        print("%-8s" % kind + "".join(cells))
    worst = [t for kind in args.kinds for t, _ in figures[(programs[-1][0], kind)]]
    print("goal: every probe answered within 1 s: %s" % ("met" if None not in worst and max(worst) <= 1.0 else "not met"))


if __name__ == "__main__":
    main()

"""What the measuring scripts of bench/ share: the program's datagram scrambler, its
datagrams and sockets as a peer on loopback sees them, the process figures read from
/proc, and the program started in a home of its own."""
import argparse
import base64
import os
import select
import selectors
import shutil
import signal
import socket
import subprocess
import tempfile
import time

OWN = "127.0.0.2"  # the program's address in every home made here
PORT = 3878
SEP = b"~!@~"
PROBER = "127.0.0.9"  # the address probe_time names as the probe's sender
PIECE = 4096  # bytes of a file a "FLCNK!" answer carries


def probe_arguments(**parser_options):
    """A parser of the arguments run_probe (bench/harness.sh) gives every probe: --program,
    the program to measure, and --log, the file for the program's output; the probe adds
    its own."""
    parser = argparse.ArgumentParser(**parser_options)
    parser.add_argument("--program", required=True)
    parser.add_argument("--log", required=True)
    return parser


def figure(name, value):
    """One figure, "name value" on a line of its own, for the bench script to put side by side."""
    print(f"{name} {value}", flush=True)


# ---- the datagram scrambler of the message command (the program's own key hash and generator)

def _offsets(key):
    h, s1, s2 = 0, 0, 0
    for ch in key.encode("cp1252"):
        h ^= ((ch << s1) ^ (ch << s2)) & 0xFFFFFFFF
        s1 = (s1 + 3) % 24
        s2 = (s2 + 7) % 19
    state = 0x3C6EF35F ^ h
    while True:
        state = (state * 1664525 + 1013904223) & 0xFFFFFFFF
        yield ((state >> 8) * 96) >> 24


def _transform(key, text, sign):
    offsets = _offsets(key)
    out = bytearray()
    for c in text.encode("cp1252"):
        if 32 <= c <= 126:
            c = ((c - 32) + sign * next(offsets)) % 95 + 32
        out.append(c)
    return out.decode("cp1252")


def scramble(key, text):
    return _transform(key, text, 1)


def unscramble(key, text):
    return _transform(key, text, -1)


# ---- processes

def children(pid):
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                line = f.read()
        except OSError:
            continue
        if int(line[line.rindex(")") + 2:].split()[1]) == pid:
            out.append(int(entry))
    return out


def proc_fields(path, names):
    """The first number of each "Name:" line of a /proc file, for the names asked (0 when absent)."""
    values = dict.fromkeys(names, 0)
    with open(path) as f:
        for line in f:
            name, _, rest = line.partition(":")
            if name in values:
                values[name] = int(rest.split()[0])
    return values


def process_tree(pid):
    """pid and every process below it."""
    found, todo = [], [pid]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children(pid))
    return found


def pss_mib(pid):
    """Proportional memory of pid and every process below it: what they hold of their own
    plus their share of pages they share, so shared pages count once."""
    total = 0
    for each in process_tree(pid):
        try:
            total += proc_fields(f"/proc/{each}/smaps_rollup", ("Pss",))["Pss"]
        except OSError:
            pass
    return total / 1024


def private_mib(pid):
    """Private memory of pid and every process below it (USS: the pages no other process
    maps). Unlike PSS it does not move when other programs map or unmap the same
    libraries, so it shows what the program itself grew by."""
    total = 0
    for each in process_tree(pid):
        try:
            fields = proc_fields(f"/proc/{each}/smaps_rollup", ("Private_Clean", "Private_Dirty"))
            total += fields["Private_Clean"] + fields["Private_Dirty"]
        except OSError:
            pass
    return total / 1024


# ---- datagrams and sockets

def udp(address, buffer=socket.SO_RCVBUF):
    """A non-blocking datagram socket on address and the program's port, its buffer (the
    receive buffer unless another is named) 4 MiB large."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, buffer, 4 << 20)
    s.bind((address, PORT))
    s.setblocking(False)
    return s


def nth_address(k, network=1):
    """The k-th of many addresses of 127.network.0.0/16 (250 to a third octet)."""
    return f"127.{network}.{k // 250}.{k % 250 + 1}"


def presence(command, address, name, picture="people"):
    """A presence datagram ("ALIVE?", "ALIVE!") of a peer at address named name."""
    return f"{command}{address}~!@~{name}~!@~{picture}~!@~1.0.1032~!@~0".encode("cp1252")


def message(address, text, session):
    """A message datagram from address to the program, text scrambled for it."""
    return f"MESSG!{address}~!@~{scramble(OWN, text)}~!@~{session}~!@~{OWN}".encode("cp1252")


def files_answer(name, content):
    """The "FILES!" answer of a peer offering content under name."""
    return f"FILES!{scramble(OWN, name)}~!@~{len(content)}".encode("cp1252")


def piece_answer(name, content, position, tag):
    """The "FLCNK!" answer to a request for the piece of content from position (counted
    from 1) on: PIECE bytes of it in base64 lines, or "EOF" past its end."""
    piece = content[position - 1:position - 1 + PIECE] if position >= 1 else b""
    encoded = base64.b64encode(piece) if piece else b"EOF"
    lines = b"\r\n".join(encoded[i:i + 72] for i in range(0, len(encoded), 72))
    return b"FLCNK!" + scramble(OWN, name).encode("cp1252") + SEP + lines + SEP + tag


class PeerSocket:
    """A peer on a socket of its own at address (see udp), sending to the program."""

    def __init__(self, address):
        self.address = address
        self.sock = udp(address)

    def close(self):
        self.sock.close()

    def send(self, datagram):
        try:
            self.sock.sendto(datagram, (OWN, PORT))
        except BlockingIOError:
            pass

    def read(self):
        """Hands every datagram waiting on the socket to handle(bytes), its source address
        in self.sender meanwhile."""
        while True:
            try:
                data, (self.sender, _) = self.sock.recvfrom(70000)
            except BlockingIOError:
                return
            self.handle(data)

    def handle(self, data):
        pass


class Pump:
    """Reads the sockets of peers (objects with .sock and .read()) while waiting."""

    def __init__(self, peers):
        self.selector = selectors.DefaultSelector()
        for peer in peers:
            self.add(peer)

    def add(self, peer):
        self.selector.register(peer.sock, selectors.EVENT_READ, peer)

    def run(self, seconds, until=lambda: False):
        """Reads until until() holds (True) or seconds passed (False)."""
        end = time.monotonic() + seconds
        while not until():
            left = end - time.monotonic()
            if left <= 0:
                return False
            for key, _ in self.selector.select(min(left, 0.05)):
                key.data.read()
        return True


def drain(sock, until, on_datagram):
    """Reads sock until the time until (monotonic); on_datagram(bytes, sender) -> True stops."""
    while True:
        left = until - time.monotonic()
        if left <= 0:
            return False
        ready, _, _ = select.select([sock], [], [], left)
        if not ready:
            return False
        while True:
            try:
                data, sender = sock.recvfrom(70000)
            except BlockingIOError:
                break
            if on_datagram(data, sender):
                return True


def probe_time(prober, timeout, name="Stranger"):
    """Seconds from an "ALIVE?" of PROBER's, sent from prober, until an "ALIVE!" comes;
    None when none came within timeout."""
    start = time.monotonic()
    prober.sendto(presence("ALIVE?", PROBER, name), (OWN, PORT))
    answered = drain(prober, start + timeout, lambda data, _: data.startswith(b"ALIVE!"))
    return time.monotonic() - start if answered else None


def wait_started(prober):
    """Waits (a minute at most) until the program answers a probe sent from prober, then
    until its start-up has completed."""
    begun = time.monotonic()
    while time.monotonic() - begun < 60 and probe_time(prober, 0.5) is None:
        pass
    time.sleep(6)  # the start-up completes


# ---- the program in a home of its own


def xdotool(*arguments):
    """Runs xdotool on the display with those arguments; its output."""
    return subprocess.run(["xdotool", *arguments], capture_output=True, text=True, timeout=20).stdout


def click_offer_button(window_name, offset):
    """Clicks a button of a file offer in the window named window_name, as the user does:
    the offer's buttons stand at the top of a new window, Accept left of the middle
    (offset -42) and Decline right of it (offset 36). True when the window was there to
    click."""
    windows = xdotool("search", "--name", f"^{window_name}$").split()
    if not windows:
        return False
    xdotool("windowactivate", "--sync", windows[0])
    geometry = dict(line.strip().split(": ", 1) for line in xdotool("getwindowgeometry", windows[0]).splitlines()[1:])
    x, y = (int(v) for v in geometry["Position"].split(" ")[0].split(","))
    width = int(geometry["Geometry"].split("x")[0])
    time.sleep(0.5)
    xdotool("mousemove", str(x + width // 2 + offset), str(y + 35))
    time.sleep(0.2)
    xdotool("mousedown", "1")
    time.sleep(0.1)
    xdotool("mouseup", "1")
    return True

def fresh_home(prefix, me="", sections="", address="127.0.0.254"):
    """A new home (a temporary folder named prefix...) whose settings make the program
    OWN, named "subject", with address as its one broadcast address; me adds lines to
    the [Me] section, sections whole sections after it (each ending in an empty line)."""
    home = tempfile.mkdtemp(prefix=prefix)
    os.makedirs(f"{home}/config/Orvane")
    os.makedirs(f"{home}/data")
    os.makedirs(f"{home}/run", mode=0o700)
    with open(f"{home}/config/Orvane/Varlo.ini", "w") as f:
        f.write(f"[Me]\nLastKnownLocalIP={OWN}\nMyName=subject\nMyImage=people\nStatus=0\n"
                f"LastKnownIPCount=1\n{me}\n{sections}[Connections]\nMAXBroadcastAddresses=0\n"
                f"Address0={address}\n")
    return home


class Copy:
    """The program run from home (see fresh_home), its output appended to log."""

    def __init__(self, program, log, home):
        self.program, self.log, self.home = program, log, home
        self.data = f"{home}/data/Orvane/Varlo"
        self.process = None

    def start(self):
        env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=f"{self.home}/config",
                   XDG_DATA_HOME=f"{self.home}/data", XDG_RUNTIME_DIR=f"{self.home}/run",
                   QTWEBENGINE_DISABLE_SANDBOX="1")
        self.process = subprocess.Popen([self.program], env=env, cwd=self.home, stdout=self.log,
                                        stderr=self.log)
        self.started = time.monotonic()

    def alive(self):
        return self.process.poll() is None

    def pss_mib(self):
        """Proportional memory of the program and its child processes (see pss_mib)."""
        return pss_mib(self.process.pid)

    def private_mib(self):
        """Private memory of the program and its child processes (see private_mib)."""
        return private_mib(self.process.pid)

    def cpu_seconds(self):
        """Processor time of the program and every process below it."""
        ticks = 0
        for pid in process_tree(self.process.pid):
            try:
                with open(f"/proc/{pid}/stat") as f:
                    line = f.read()
                fields = line[line.rindex(")") + 2:].split()
                ticks += int(fields[11]) + int(fields[12])
            except (OSError, ValueError, IndexError):
                pass
        return ticks / os.sysconf("SC_CLK_TCK")

    def stop(self, timeout):
        """The orderly end (SIGTERM), killed when not gone within timeout seconds: seconds
        until the program was gone."""
        start = time.monotonic()
        if self.alive():
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return time.monotonic() - start

    def end(self):
        """Stops the program (20 s for the orderly end) and removes its home."""
        self.stop(20)
        shutil.rmtree(self.home, ignore_errors=True)

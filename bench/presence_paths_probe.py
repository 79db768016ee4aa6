#!/usr/bin/python3
"""The measuring half of bench/presence_paths.sh: runs inside a loopback-only network
namespace with DISPLAY naming a private Xvfb display with a window manager. Each part
starts the program in a fresh home on 127.0.0.2; its contacts are sockets that do with
the datagrams what every copy does (a probe is answered, unless invisible, and followed
by a request for held messages; a request is answered with the messages held; each keeps
a list of who is online as the presence datagrams tell it). A private bus carries the
stand-in login manager (--standin), which the program finds as the system bus's; the
user's choices are made with xdotool (the status menu, the connections editor); every
datagram the program sends is seen on the loopback.

  invisible_online_to_silent  started Invisible with two contacts that send nothing of
                              their own, the user chooses Online: datagrams the two get
                              within 10 s
  invisible_online_seen_by    of the two, those that list the user online then
  invisible_walk_probes       started Invisible, a contact probes it, and when asked
                              compares its list (differing) and names an unknown address:
                              datagrams the program sends to that address within 8 s
  wake_offline_sent           Offline, the machine sleeps and wakes: datagrams the
                              program sends in the 12 s after waking
  offline_save_sent           Offline, Save in the connections editor: datagrams within 3 s
  offline_save_port_held      then, 1 when the program still holds its port
  wake_invisible_sent         as wake_offline_sent, Invisible
  hidden_paths_still_running  1 when the program still runs then (the zeros are its own)
  wake_away_requests          Away, the machine sleeps and wakes: the program's requests
                              for held messages ("OFFMG?") the contact gets within 12 s
  offline_to_away_requests    Offline, then Away from the status menu: likewise, 6 s
  offline_to_dnd_requests     likewise, Do not disturb
  offline_to_online_requests  likewise, Online
  address_change_listed_online  the user moves to another local address (Save in the
                              connections editor): entries the contact lists online under
                              the user's name 3 s later
  address_change_goodbye      1 when the contact got a goodbye from the old address
  address_change_stored       1 when the settings file holds the new address at once
  wake_elsewhere_asked_s      the contact on another network namespace, reached over the
                              chosen address and a second one; the machine sleeps, the
                              chosen address is removed, it wakes: seconds until the
                              program asks about the address (answered Yes at once)
  wake_elsewhere_online_s     seconds until the contact hears from the program again
                              (-1: not within 40 s)

Prints one figure per line, "name value", for presence_paths.sh to put side by side.
Run with --lan-peer ADDRESS (inside the other namespace) it is the contact of the last
part, printing "<monotonic seconds> <sender> <command>" for every datagram it gets.
"""
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

import probe_support
from probe_support import OWN, PORT, SEP, figure, presence, probe_arguments, scramble, xdotool

NAME = "subject"  # the program's user, as fresh homes name it
LOGIN = "org.freedesktop.login1"


# ---- the contacts ---------------------------------------------------------------------

class Contact(probe_support.PeerSocket):
    """A copy as the common datagrams make one, on a socket of its own at address (bound
    to bind when given)."""

    def __init__(self, address, name, bind=None):
        super().__init__(bind or address)
        self.address, self.name = address, name
        self.online = {}  # address -> (name, status) as the presence datagrams tell it
        self.got = []  # (monotonic, sender, command)
        self.held = []  # texts held for the program, handed over when it asks
        self.invisible = False
        self.walk_answers = {}  # command -> the answer it gets (a comparison, a walk)

    def send(self, datagram, to=OWN):
        try:
            self.sock.sendto(datagram, (to, PORT))
        except OSError:
            pass

    def handle(self, data):
        sender = self.sender
        command, fields = data[:6], data[6:].split(SEP)
        self.got.append((time.monotonic(), sender, command.decode("latin-1")))
        field = lambda i: fields[i].decode("cp1252") if len(fields) > i else ""
        if command in (b"ALIVE?", b"ALIVE!"):
            if command == b"ALIVE?" and not self.invisible:
                self.send(presence("ALIVE!", self.address, self.name), sender)
            self.online[sender] = (field(1), field(4) or "0")
            if command == b"ALIVE?":
                self.send(b"OFFMG?" + self.address.encode() + SEP, sender)
        elif command == b"STTUS!" and sender in self.online:
            self.online[sender] = (self.online[sender][0], field(1))
        elif command == b"DYING!" and sender in self.online:
            self.online[sender] = (self.online[sender][0], "1")
        elif command == b"OFFMG?":
            for text in self.held:
                self.send(f"MESSG!{self.address}~!@~{scramble(sender, text)}~!@~1A2B~!@~{sender}".encode("cp1252"),
                          sender)
            self.held = []
        elif command in self.walk_answers:
            self.send(self.walk_answers[command], sender)

    def got_from(self, since, command=None, sender=OWN):
        return [g for g in self.got if g[0] >= since and g[1] == sender and (command is None or g[2] == command)]

    def lists_online(self, name):
        return sum(1 for who, status in self.online.values() if who == name and status != "1")


class Sniffer(threading.Thread):
    """Every datagram to the program's port that leaves an address on the loopback."""

    def __init__(self):
        super().__init__(daemon=True)
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.ntohs(3))
        self.sock.bind(("lo", 0))
        self.seen, self.lock = [], threading.Lock()
        self.start()

    def run(self):
        while True:
            data, address = self.sock.recvfrom(70000)
            ip = data[14:]
            if address[2] != socket.PACKET_OUTGOING or len(ip) < 28 or ip[9] != 17:
                continue
            header = (ip[0] & 15) * 4
            if struct.unpack("!H", ip[header + 2:header + 4])[0] != PORT:
                continue
            with self.lock:
                self.seen.append((time.monotonic(), socket.inet_ntoa(ip[12:16]), socket.inet_ntoa(ip[16:20]),
                                  ip[header + 8:header + 14]))

    def sent_since(self, since, source=OWN):
        with self.lock:
            return [s for s in self.seen if s[0] >= since and s[1] == source]


def pump(contacts, seconds, until=lambda: False):
    return probe_support.Pump(contacts).run(seconds, until)


# ---- the login manager and the program ---------------------------------------------------

class LoginManager:
    """A private bus with the stand-in login manager on it, named to the programs started
    from now on as their system bus."""

    def __init__(self, standin, folder):
        self.address = f"unix:path={folder}/bus"
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--address={self.address}",
                                        "--print-address=1"], stdout=subprocess.PIPE,
                                       stderr=subprocess.DEVNULL)
        self.daemon.stdout.readline()
        os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = self.address
        self.standin = subprocess.Popen([standin], stdout=subprocess.PIPE, text=True)
        if self.standin.stdout.readline().strip() != "ready":
            raise RuntimeError("the stand-in login manager did not start")

    def call(self, method, *arguments):
        subprocess.run(["dbus-send", f"--bus={self.address}", "--print-reply", f"--dest={LOGIN}",
                        "/org/freedesktop/login1", f"{LOGIN}.Manager.{method}", *arguments],
                       check=True, capture_output=True, timeout=10)

    def sleep_and_wake(self, contacts, asleep=1.0, meanwhile=lambda: None):
        """The machine sleeps for asleep seconds (meanwhile runs then); when it woke."""
        self.call("Suspend", "boolean:false")
        pump(contacts, asleep)
        meanwhile()
        self.call("Wake")
        return time.monotonic()

    def end(self):
        for process in (self.standin, self.daemon):
            process.terminate()
            process.wait()


def start_program(args, log, status, contacts, chosen=OWN, broadcast=("127.0.0.254",)):
    """The program in a fresh home: its own status, its contacts [(address, name)], its
    chosen address and broadcast addresses; returns it with its main window once its
    start-up is complete."""
    home = tempfile.mkdtemp(prefix="varlo-presence-")
    for folder in ("config/Orvane", "data/Orvane/Varlo"):
        os.makedirs(f"{home}/{folder}")
    os.makedirs(f"{home}/run", mode=0o700)
    with open(f"{home}/config/Orvane/Varlo.ini", "w") as f:
        f.write(f"[Me]\nLastKnownLocalIP={chosen}\nMyName={NAME}\nMyImage=people\nStatus={status}\n"
                f"LastKnownIPCount=1\nShowHideHelp=False\n\n[Connections]\n"
                f"MAXBroadcastAddresses={len(broadcast) - 1}\n"
                + "".join(f"Address{i}={a}\n" for i, a in enumerate(broadcast)))
    today = time.strftime("%d-%m-%Y")
    lines = ["version1.2", f" {len(contacts)} "]
    for address, name in contacts:
        lines += [address, "people", "0.0.0", name, "", today, ""]
    with open(f"{home}/data/Orvane/Varlo/userlist.dat", "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")
    copy = probe_support.Copy(args.program, log, home)
    copy.start()
    window = None
    for _ in range(150):
        found = xdotool("search", "--all", "--onlyvisible", "--pid", str(copy.process.pid), "--name", "^Varlo$").split()
        if found:
            window = found[0]
            break
        time.sleep(0.2)
    copy.window = window
    return copy


def settle(copy, contacts):
    """Waits out the start-up's exchange (5 s after the start at most)."""
    pump(contacts, max(0.0, copy.started + 6.5 - time.monotonic()))


def window_size(window):
    lines = xdotool("getwindowgeometry", window).splitlines()[1:]
    geometry = dict(line.strip().split(": ", 1) for line in lines)
    return tuple(int(v) for v in geometry["Geometry"].split("x"))


def menu_key(window, x, y, key):
    """Right-clicks the window at (x, y) and picks the item of the menu by its key."""
    xdotool("windowactivate", "--sync", window)
    time.sleep(0.3)
    xdotool("mousemove", "--window", window, str(x), str(y), "click", "3")
    time.sleep(0.8)
    xdotool("key", key)
    time.sleep(0.3)


def choose_status(copy, key):
    """The status menu (on the status bar): o Online, a Away, d DND, i Invisible, f Offline."""
    _, height = window_size(copy.window)
    menu_key(copy.window, 12, height - 10, key)


def connections_editor(copy):
    """Opens "Manage Connections" from the system menu; its window."""
    width, _ = window_size(copy.window)
    menu_key(copy.window, width // 2, 15, "m")
    for _ in range(50):
        found = xdotool("search", "--all", "--onlyvisible", "--pid", str(copy.process.pid),
                        "--name", "^Manage Connections$").split()
        if found:
            return found[0]
        time.sleep(0.1)
    return None


def port_held():
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    try:
        probe.bind((OWN, PORT))
        return 0
    except OSError:
        return 1
    finally:
        probe.close()


# ---- the parts ----------------------------------------------------------------------------

def invisible_online(args, log):
    silent = [Contact("127.0.0.3", "Ann"), Contact("127.0.0.4", "Ben")]
    copy = start_program(args, log, 4, [(c.address, c.name) for c in silent])
    try:
        settle(copy, silent)
        chosen = time.monotonic()
        choose_status(copy, "o")
        pump(silent, chosen + 10 - time.monotonic())
        figure("invisible_online_to_silent", sum(len(c.got_from(chosen)) for c in silent))
        figure("invisible_online_seen_by", sum(1 for c in silent if c.lists_online(NAME)))
    finally:
        copy.end()
        for c in silent:
            c.close()


def invisible_walk(args, log, sniffer):
    peer = Contact("127.0.0.5", "Cleo")
    unknown = "127.0.0.77"
    peer.walk_answers = {
        b"NWUS2?": f"NWUS2!{peer.address}~!@~12345~!@~2".encode(),
        b"GTUS2?": f"GTUS2!{peer.address}~!@~2~!@~0~!@~{unknown}~!@~1".encode(),
    }
    copy = start_program(args, log, 4, [])
    try:
        peer.send(presence("ALIVE?", peer.address, peer.name))  # its start
        since = time.monotonic()
        pump([peer], 8)
        figure("invisible_walk_probes", sum(1 for s in sniffer.sent_since(since) if s[2] == unknown))
    finally:
        copy.end()
        peer.close()


def hidden_paths(args, log, sniffer, login):
    ann = Contact("127.0.0.3", "Ann")
    copy = start_program(args, log, 0, [(ann.address, ann.name)])
    try:
        settle(copy, [ann])
        choose_status(copy, "f")
        pump([ann], 1)
        woke = login.sleep_and_wake([ann])
        pump([ann], 12)
        figure("wake_offline_sent", len(sniffer.sent_since(woke)))

        saved = time.monotonic()
        editor = connections_editor(copy)
        if editor:
            xdotool("windowactivate", "--sync", editor)
            xdotool("key", "alt+s")
        pump([ann], 3)
        figure("offline_save_sent", len(sniffer.sent_since(saved)) if editor else "-")
        figure("offline_save_port_held", port_held())

        choose_status(copy, "i")
        pump([ann], 1)
        woke = login.sleep_and_wake([ann])
        pump([ann], 12)
        figure("wake_invisible_sent", len(sniffer.sent_since(woke)))
        figure("hidden_paths_still_running", int(copy.alive()))
    finally:
        copy.end()
        ann.close()


def requests_after_coming_back(args, log, login):
    ann = Contact("127.0.0.3", "Ann")
    copy = start_program(args, log, 2, [(ann.address, ann.name)])
    try:
        settle(copy, [ann])
        ann.held = ["held while the user slept"]
        woke = login.sleep_and_wake([ann])
        pump([ann], 12)
        figure("wake_away_requests", len(ann.got_from(woke, "OFFMG?")))
        for key, name in (("a", "away"), ("d", "dnd"), ("o", "online")):
            choose_status(copy, "f")
            pump([ann], 1)
            chosen = time.monotonic()
            choose_status(copy, key)
            pump([ann], 6)
            figure(f"offline_to_{name}_requests", len(ann.got_from(chosen, "OFFMG?")))
    finally:
        copy.end()
        ann.close()


def address_change(args, log):
    moved = "127.0.0.12"
    subprocess.run(["ip", "addr", "add", f"{moved}/32", "dev", "lo"], check=True)
    ann = Contact("127.0.0.3", "Ann")
    copy = start_program(args, log, 0, [(ann.address, ann.name)], broadcast=(ann.address,))
    try:
        settle(copy, [ann])
        editor = connections_editor(copy)
        if not editor:
            figure("address_change_listed_online", "-")
            return
        # The local address list: "(default)", then the machine's addresses by value.
        width, height = window_size(editor)
        xdotool("windowactivate", "--sync", editor)
        xdotool("mousemove", "--window", editor, str(width // 2), str(height - 63), "click", "1")
        time.sleep(0.5)
        xdotool("key", "End", "Return")
        time.sleep(0.3)
        saved = time.monotonic()
        xdotool("key", "alt+s")
        pump([ann], 3)
        figure("address_change_listed_online", ann.lists_online(NAME))
        figure("address_change_goodbye", int(bool(ann.got_from(saved, "DYING!"))))
        with open(f"{copy.home}/config/Orvane/Varlo.ini") as f:
            figure("address_change_stored", int(f"LastKnownLocalIP={moved}\n" in f.read()))
    finally:
        copy.end()
        ann.close()
        subprocess.run(["ip", "addr", "del", f"{moved}/32", "dev", "lo"])


def wake_elsewhere(args, log, login):
    """The program reaches its contact over a link to another namespace on two networks:
    10.9.0.0/24, the chosen address's, and 10.8.0.0/24."""
    lan = f"varlo-presence-{os.getpid()}"
    run = lambda *command: subprocess.run(command, check=True)
    run("ip", "netns", "add", lan)
    peer = None
    try:
        run("ip", "link", "add", "vp0", "type", "veth", "peer", "name", "vl0")
        run("ip", "link", "set", "vl0", "netns", lan)
        for address in ("10.9.0.2/24", "10.8.0.2/24"):
            run("ip", "addr", "add", address, "dev", "vp0")
        run("ip", "link", "set", "vp0", "up")
        for address in ("10.9.0.3/24", "10.8.0.3/24"):
            run("ip", "netns", "exec", lan, "ip", "addr", "add", address, "dev", "vl0")
        run("ip", "netns", "exec", lan, "ip", "link", "set", "vl0", "up")
        peer = subprocess.Popen(["ip", "netns", "exec", lan, sys.executable, os.path.abspath(__file__), "--lan-peer",
                                 "10.9.0.3"], stdout=subprocess.PIPE, text=True)
        heard = []
        threading.Thread(target=lambda: heard.extend(line.split() for line in peer.stdout), daemon=True).start()
        copy = start_program(args, log, 0, [("10.9.0.3", "Lan")], chosen="10.9.0.2",
                             broadcast=("10.9.0.3", "10.8.0.3"))
        try:
            settle(copy, [])
            woke = login.sleep_and_wake([], meanwhile=lambda: run("ip", "addr", "del", "10.9.0.2/24", "dev", "vp0"))
            asked = online = -1
            while time.monotonic() - woke < 40 and online < 0:
                if asked < 0:
                    question = xdotool("search", "--all", "--onlyvisible", "--pid", str(copy.process.pid),
                                       "--name", "address error$").split()
                    if question:
                        asked = time.monotonic() - woke
                        xdotool("windowactivate", "--sync", question[0])
                        xdotool("key", "Return")
                from_program = [float(h[0]) for h in list(heard) if len(h) == 3 and h[1].startswith("10.8.0.2")]
                later = [t for t in from_program if t > woke]
                if later:
                    online = min(later) - woke
                time.sleep(0.1)
            figure("wake_elsewhere_asked_s", f"{asked:.1f}" if asked >= 0 else -1)
            figure("wake_elsewhere_online_s", f"{online:.1f}" if online >= 0 else -1)
        finally:
            copy.end()
    finally:
        if peer:
            peer.terminate()
            peer.wait()
        subprocess.run(["ip", "netns", "del", lan])


def lan_peer(address):
    """The contact of wake_elsewhere, in its own namespace: every address of it, one socket."""
    contact = Contact(address, "Lan", bind="0.0.0.0")
    original = contact.handle

    def handle(data):
        print(f"{time.monotonic():.3f} {contact.sender} {data[:6].decode('latin-1')}", flush=True)
        original(data)

    contact.handle = handle
    pump([contact], 3600)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--lan-peer":
        lan_peer(sys.argv[2])
        return
    parser = probe_arguments()
    parser.add_argument("--standin", required=True)
    parser.add_argument("--parts", default="invisible_online,invisible_walk,hidden_paths,requests,address_change,"
                        "wake_elsewhere", help="the parts to run, by name, comma-separated")
    args = parser.parse_args()
    parts = args.parts.split(",")
    folder = tempfile.mkdtemp(prefix="varlo-presence-bus-")
    sniffer = Sniffer()
    login = LoginManager(args.standin, folder)
    # The program's address on an interface, as a machine's address is: the connections
    # editor lists it, also while the sockets are closed.
    subprocess.run(["ip", "addr", "add", f"{OWN}/32", "dev", "lo"], check=True)
    try:
        with open(args.log, "ab") as log:
            runs = {
                "invisible_online": lambda: invisible_online(args, log),
                "invisible_walk": lambda: invisible_walk(args, log, sniffer),
                "hidden_paths": lambda: hidden_paths(args, log, sniffer, login),
                "requests": lambda: requests_after_coming_back(args, log, login),
                "address_change": lambda: address_change(args, log),
                "wake_elsewhere": lambda: wake_elsewhere(args, log, login),
            }
            for part in parts:
                runs[part]()
    finally:
        subprocess.run(["ip", "addr", "del", f"{OWN}/32", "dev", "lo"])
        login.end()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

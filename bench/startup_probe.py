#!/usr/bin/python3
"""The measuring half of bench/startup.sh: runs inside a loopback-only network
namespace with DISPLAY naming a private Xvfb display; starts the program (and the
reference messenger, when given) again and again with fresh homes and prints medians.

Per start: exec -> first datagram on lo (captured with a packet socket), exec -> the
main window mapped (a MapNotify on the root window), then, 10 s after the map, the
resident memory, the thread count and the browser-engine libraries mapped.

With --open-runs: the time from a double-click on a contact whose message waits to
the message window's conversation area showing its final picture (the message drawn).
"""
import argparse
import hashlib
import os
import re
import select
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, display as xdisplay
from Xlib.ext import xtest

from probe_support import children, proc_fields, scramble

OWN = "127.0.0.2"
PEER = "127.0.0.3"
VARLO_PORT = 3878
IPTUX_PORT = 2425
ENGINE_LIBS = re.compile(r"WebEngine|libQt6Quick|libQt6Qml|libQt6Positioning|libLLVM|swrast|gallium|_dri\.so|"
                         r"libGLX_mesa|libvarlo_webengine")
SETTLE_S = 10.0


# ---- capture of the first datagram on lo

class FirstDatagram(threading.Thread):
    def __init__(self, ports):
        super().__init__(daemon=True)
        self.ports = ports
        self.time = None
        self.stop = threading.Event()
        self.sock = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x0003))
        self.sock.bind(("lo", 0))
        self.sock.settimeout(0.1)

    def run(self):
        while not self.stop.is_set() and self.time is None:
            try:
                data = self.sock.recv(4096)
            except socket.timeout:
                continue
            now = time.time()
            if len(data) < 42 or struct.unpack("!H", data[12:14])[0] != 0x0800:
                continue
            ip = data[14:]
            if ip[9] != 17:
                continue
            ihl = (ip[0] & 0x0F) * 4
            sport, dport = struct.unpack("!HH", ip[ihl:ihl + 4])
            if sport in self.ports or dport in self.ports:
                self.time = now
        self.sock.close()

    def wait(self, timeout):
        self.join(timeout)
        self.stop.set()
        return self.time


# ---- X11

class Screen:
    def __init__(self):
        self.d = xdisplay.Display()
        self.root = self.d.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.pid_atom = self.d.intern_atom("_NET_WM_PID")
        self.d.sync()

    def drain(self):
        while self.d.pending_events():
            self.d.next_event()

    def window_pid(self, window):
        try:
            prop = window.get_full_property(self.pid_atom, X.AnyPropertyType)
        except Exception:
            return None
        return prop.value[0] if prop and len(prop.value) else None

    def wait_map(self, pids, deadline, skip=()):
        """The first top-level window of one of pids mapped before deadline: (time, window)."""
        while time.time() < deadline:
            if not self.d.pending_events():
                select.select([self.d.fileno()], [], [], max(0.0, min(0.05, deadline - time.time())))
                if not self.d.pending_events():
                    continue
            ev = self.d.next_event()
            if ev.type != X.MapNotify or ev.override or ev.window.id in skip:
                continue
            now = time.time()
            pid = self.window_pid(ev.window)
            if pid is None or pid in pids:
                return now, ev.window
        return None, None

    def origin(self, window):
        geo = window.get_geometry()
        pos = window.translate_coords(self.root, 0, 0)
        return -pos.x, -pos.y, geo.width, geo.height

    def double_click(self, x, y):
        xtest.fake_input(self.d, X.MotionNotify, x=x, y=y)
        self.d.sync()
        time.sleep(0.05)
        for i in range(2):
            xtest.fake_input(self.d, X.ButtonPress, 1)
            if i == 1:
                self.d.sync()
                pressed = time.time()
            xtest.fake_input(self.d, X.ButtonRelease, 1)
            self.d.sync()
            if i == 0:
                time.sleep(0.08)
        return pressed


# ---- processes

def sample(pid):
    status = proc_fields(f"/proc/{pid}/status", ("VmRSS", "Threads"))
    rss_kb, threads = status["VmRSS"], status["Threads"]
    libs = set()
    shared = set()
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 6 and ".so" in parts[5]:
                shared.add(parts[5])
            if len(parts) >= 6 and ENGINE_LIBS.search(parts[5]):
                libs.add(os.path.basename(parts[5]))
    rollup = proc_fields(f"/proc/{pid}/smaps_rollup", ("Pss", "Anonymous"))
    pss_kb, anon_kb = rollup["Pss"], rollup["Anonymous"]
    llvmpipe = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                llvmpipe += f.read().startswith("llvmpipe")
        except OSError:
            pass
    return {"rss_mb": rss_kb / 1024.0, "pss_mb": pss_kb / 1024.0, "anon_mb": anon_kb / 1024.0,
            "libraries": len(shared), "threads": threads, "engine_libs": sorted(libs), "llvmpipe": llvmpipe,
            "children": len(children(pid))}


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(15)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Program:
    """One messenger: how to lay out a fresh home and start it there."""

    def __init__(self, name, argv, port, settings=None):
        self.name, self.argv, self.port, self.settings = name, argv, port, settings
        self.template = None

    def make_home(self, root, extra_me=""):
        home = tempfile.mkdtemp(prefix=f"{self.name}-", dir=root)
        if self.template:
            shutil.copytree(self.template, home, dirs_exist_ok=True, symlinks=True)
        else:
            for sub in ("config", "data", "cache", "run"):
                os.makedirs(os.path.join(home, sub), exist_ok=True)
            if self.settings:
                os.makedirs(os.path.join(home, "config", "Orvane"), exist_ok=True)
                with open(os.path.join(home, "config", "Orvane", "Varlo.ini"), "w") as f:
                    f.write(self.settings)
        os.chmod(os.path.join(home, "run"), 0o700)
        if extra_me:
            ini = os.path.join(home, "config", "Orvane", "Varlo.ini")
            with open(ini) as f:
                text = f.read()
            with open(ini, "w") as f:
                f.write(text.replace("[Me]\n", "[Me]\n" + extra_me, 1))
        return home

    def env(self, home):
        env = dict(os.environ)
        env.update(HOME=home, XDG_CONFIG_HOME=f"{home}/config", XDG_DATA_HOME=f"{home}/data",
                   XDG_CACHE_HOME=f"{home}/cache", XDG_RUNTIME_DIR=f"{home}/run", QTWEBENGINE_DISABLE_SANDBOX="1",
                   NO_AT_BRIDGE="1")
        env.pop("QT_QPA_PLATFORM", None)
        return env

    def start(self, home, log):
        return subprocess.Popen(self.argv, env=self.env(home), cwd=home, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True)


def one_start(program, screen, root, log):
    """One timed start in a fresh home; the figures, or None when the window never came."""
    home = program.make_home(root)
    capture = FirstDatagram({program.port})
    capture.start()
    screen.drain()
    t0 = time.time()
    proc = program.start(home, log)
    try:
        tmap, _ = screen.wait_map({proc.pid}, t0 + 30)
        tdgram = capture.wait(max(0.0, t0 + 30 - time.time()))
        if tmap is None:
            return None
        time.sleep(max(0.0, tmap + SETTLE_S - time.time()))
        figures = sample(proc.pid)
    finally:
        capture.stop.set()
        stop(proc)
    figures["datagram_ms"] = (tdgram - t0) * 1000 if tdgram else None
    figures["map_ms"] = (tmap - t0) * 1000
    return figures


def prepare_template(program, screen, root, log):
    """A home after one start: resources unpacked, first-run files written."""
    home = program.make_home(root)
    proc = program.start(home, log)
    try:
        tmap, _ = screen.wait_map({proc.pid}, time.time() + 60)
        if tmap is None:
            raise SystemExit(f"{program.name}: no window on the first start (see the log)")
        time.sleep(2)
    finally:
        stop(proc)
    program.template = home


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt(value, unit="", digits=0):
    return "-" if value is None else f"{value:.{digits}f}{unit}" if isinstance(value, float) else f"{value}{unit}"


# ---- double-click -> first message drawn

def open_run(program, screen, root, log, row_offset, design):
    home = program.make_home(root, extra_me=f"MessageDesign={design}\nShowMsgOnRecv=False\n")
    peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    peer.bind((PEER, VARLO_PORT))
    peer.settimeout(0.2)
    screen.drain()
    proc = program.start(home, log)
    try:
        tmap, main = screen.wait_map({proc.pid}, time.time() + 30)
        if tmap is None:
            return None
        deadline = time.time() + 30
        while time.time() < deadline:
            try:
                data, _ = peer.recvfrom(65536)
            except socket.timeout:
                continue
            if data.startswith(b"ALIVE?"):
                break
        peer.sendto(f"ALIVE!{PEER}~!@~Peer~!@~people~!@~1.0.1032~!@~0".encode(), (OWN, VARLO_PORT))
        time.sleep(1.0)
        text = "Hello from the bench, this is the first message of the day."
        peer.sendto(f"MESSG!{PEER}~!@~{scramble(OWN, text)}~!@~bench-session~!@~{OWN}".encode("cp1252"),
                    (OWN, VARLO_PORT))
        time.sleep(1.5)
        x, y, _, _ = screen.origin(main)
        screen.drain()
        pressed = screen.double_click(x + row_offset[0], y + row_offset[1])
        topen, window = screen.wait_map({proc.pid}, pressed + 30, skip={main.id})
        if topen is None:
            return None
        # The conversation area (the upper part of the window, above the text box and its
        # blinking caret), sampled until it has kept one picture for a while.
        frames = []
        end = topen + 8
        while time.time() < end:
            try:
                _, _, w, h = screen.origin(window)
                image = window.get_image(0, 0, w, max(1, int(h * 0.35)), X.ZPixmap, 0xFFFFFFFF)
                frames.append((time.time(), hashlib.md5(image.data).digest()))
            except Exception:
                pass
            time.sleep(0.005)
        if not frames:
            return None
        final = frames[-1][1]
        settled = frames[-1][0]
        for t, digest in reversed(frames):
            if digest != final:
                break
            settled = t
        return {"open_ms": (topen - pressed) * 1000, "drawn_ms": (settled - pressed) * 1000,
                "changed": any(d != final for _, d in frames)}
    finally:
        stop(proc)
        peer.close()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--reference", default="", help="the reference messenger's executable, alternated with the program")
    ap.add_argument("--floor", default="", help="the bare Qt program (bench_floor), alternated with the program")
    ap.add_argument("--baseline", default="", help="another build of the program, alternated with it")
    ap.add_argument("--open-runs", type=int, default=0)
    ap.add_argument("--design", default="Default")
    ap.add_argument("--row", default="60,60", help="first contact row, x,y inside the main window")
    ap.add_argument("--log", default="/dev/null")
    args = ap.parse_args()

    settings = (f"[Me]\nLastKnownLocalIP={OWN}\nMyName=bench\nMyImage=people\nStatus=0\nLastKnownIPCount=1\n\n"
                f"[Connections]\nMAXBroadcastAddresses=0\nAddress0={PEER}\n")
    varlo = Program("varlo", [args.program], VARLO_PORT, settings)
    programs = [varlo]
    if args.baseline:
        programs.append(Program("baseline", [args.baseline], VARLO_PORT, settings))
    if args.floor:
        programs.append(Program("floor", [args.floor, OWN, PEER, str(VARLO_PORT)], VARLO_PORT))
    if args.reference:
        programs.append(Program("reference", [args.reference], IPTUX_PORT))

    root = tempfile.mkdtemp(prefix="varlo-startup-bench-")
    screen = Screen()
    results = {p.name: [] for p in programs}
    with open(args.log, "ab") as log:
        try:
            for p in programs:
                prepare_template(p, screen, root, log)
            for i in range(args.runs):
                for p in programs:
                    figures = one_start(p, screen, root, log)
                    results[p.name].append(figures)
                    if figures:
                        print(f"  run {i + 1} {p.name}: datagram {fmt(figures['datagram_ms'], ' ms')}, "
                              f"mapped {fmt(figures['map_ms'], ' ms')}, {figures['rss_mb']:.0f} MB, "
                              f"{figures['threads']} threads, {len(figures['engine_libs'])} engine libraries",
                              flush=True)
                    else:
                        print(f"  run {i + 1} {p.name}: no window", flush=True)
            opens = [open_run(varlo, screen, root, log, tuple(int(v) for v in args.row.split(",")), args.design)
                     for _ in range(args.open_runs)]
        finally:
            shutil.rmtree(root, ignore_errors=True)

    def med(name, key):
        return median([r[key] for r in results[name] if r])

    print()
    print(f"medians of {args.runs} starts (second start, fresh homes; memory and threads {SETTLE_S:.0f} s after the map)")
    # Every other column against the reference, when there is one; else against the program.
    base = programs[-1] if args.reference else varlo
    compared = [p for p in programs if p is not base]
    header = f"{'figure':36} " + " ".join(f"{p.name:>12}" for p in programs)
    if len(programs) > 1:
        header += "".join(f" {p.name[:6] + '/' + base.name[:3]:>10}" for p in compared)
    print(header)
    rows = [("exec -> first datagram on lo (ms)", "datagram_ms"), ("exec -> main window mapped (ms)", "map_ms"),
            ("idle resident memory (MB)", "rss_mb"), ("idle proportional memory, Pss (MB)", "pss_mb"),
            ("idle anonymous memory (MB)", "anon_mb"), ("shared libraries mapped", "libraries"),
            ("threads", "threads"), ("llvmpipe threads", "llvmpipe")]
    for label, key in rows:
        values = {p.name: med(p.name, key) for p in programs}
        digits = 1 if "(MB)" in label else 0
        line = f"{label:36} " + " ".join(f"{fmt(values[p.name], digits=digits):>12}" for p in programs)
        for p in compared:
            if values[p.name] is not None and values[base.name]:
                line += f" {values[p.name] / values[base.name]:>9.2f}x"
            else:
                line += f" {'-':>10}"
        print(line)
    libs = [r["engine_libs"] for r in results["varlo"] if r]
    print(f"{'browser-engine libraries mapped':36} {fmt(median([len(x) for x in libs])):>12}"
          + (f"  ({', '.join(libs[-1])})" if libs and libs[-1] else ""))
    if args.open_runs:
        done = [o for o in opens if o]
        print()
        print(f"double-click -> message window mapped, median of {len(done)}/{args.open_runs}: "
              f"{fmt(median([o['open_ms'] for o in done]), ' ms')}")
        print(f"double-click -> first message drawn ({args.design}), median: "
              f"{fmt(median([o['drawn_ms'] for o in done]), ' ms')}"
              f"  (runs: {', '.join(fmt(o['drawn_ms']) for o in done)})")
    return 0


if __name__ == "__main__":
    sys.exit(main())

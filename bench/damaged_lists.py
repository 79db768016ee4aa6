#!/usr/bin/env python3
"""Contacts and groups after damage to their files: one byte of the first line, or
(--later) a line past the first lines missing, doubled or changed.

For each run a fresh home gets a contact list and a group list written the way the
program writes them, then each file damaged: by default one byte of its first line
changed at random; with --later one of: a line of a record missing, a line doubled, a
count line changed to one that does not match, a member count changed to " 99999 " or
" 1e2 ", text after the last record. The real program starts on them and ends in order
(SIGTERM); afterwards the script counts the contacts and groups left: in the new lists
(what the run kept in use), and in the files set aside (by their count lines). "Kept
whole" counts the damaged files that still lie in the data folder byte for byte, as
the list or set aside: nothing of them lost. A start that shows a notice waits for the
user before it goes online, so "told" is a start that sends no presence probe until
SIGTERM closes its notice; the second start of the same home must not be told again.

Run it inside a loopback-only network namespace, as the tests run:
  unshare -n sh -c 'ip link set lo up && python3 bench/damaged_lists.py build-tests/bin/varlo 20'
  unshare -n sh -c 'ip link set lo up && python3 bench/damaged_lists.py --later build-tests/bin/varlo 20'
"""
import argparse
import datetime
import glob
import random
import shutil
import signal
import socket
import subprocess
import time

from unread_kill import PORT, program_home


def count_line(lines, index):
    try:
        return int(lines[index].strip())
    except (IndexError, ValueError):
        return 0


def counted(path):
    """(contacts, groups) a list file holds by its own count line; its version line is
    not looked at, since that is what was damaged."""
    try:
        with open(path, "rb") as f:
            return count_line(f.read().split(b"\r\n"), 1)
    except FileNotFoundError:
        return 0


def damage_first_line(rng, raw):
    at = rng.randrange(len("version1.x"))
    raw[at] = rng.choice([b for b in range(33, 127) if b != raw[at]])
    return f"[{at}]={chr(raw[at])}"


def damage_later(rng, raw, record_lines, count_lines):
    """One line past the first two missing, doubled or changed; count_lines are the
    indexes of the member count lines (groups), record_lines how many lines follow."""
    lines = bytes(raw).split(b"\r\n")[:-1]
    kinds = ["line missing", "line doubled", "count changed", "text after the last"]
    if count_lines:
        kinds += ["member count 99999", "member count 1e2"]
    kind = rng.choice(kinds)
    at = rng.randrange(2, 2 + record_lines)
    if kind == "line missing":
        del lines[at]
    elif kind == "line doubled":
        lines.insert(at, lines[at])
    elif kind == "count changed":
        lines[1] = b" %d " % (int(lines[1]) + rng.choice([-2, -1, 1, 2]))
    elif kind == "text after the last":
        lines.append(b"10.9.9.9")
    else:
        at = rng.choice(count_lines)
        lines[at] = b" 99999 " if kind.endswith("99999") else b" 1e2 "
    raw[:] = b"".join(line + b"\r\n" for line in lines)
    return f"{kind} at line {at}"


def run_program(program, env, peer, own, told_wait):
    """Starts the program, waits for its presence probe, ends it in order. True when the
    start was held by a notice (no probe before SIGTERM)."""
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + told_wait
    probed = False
    while not probed and time.monotonic() < deadline:
        peer.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            probed = peer.recvfrom(65536)[0].startswith(b"ALIVE?")
        except socket.timeout:
            break
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=60)
    return not probed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("program")
    parser.add_argument("runs", type=int, nargs="?", default=20)
    parser.add_argument("--contacts", type=int, default=40)
    parser.add_argument("--groups", type=int, default=5)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--own", default="127.0.0.72")
    parser.add_argument("--peer", default="127.0.0.73")
    parser.add_argument("--told-wait", type=float, default=8.0, help="seconds to wait for the presence probe")
    parser.add_argument("--later", action="store_true", help="damage a line past the first lines instead")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    today = datetime.date.today().strftime("%d-%m-%Y")
    members = [f"10.1.{i // 250}.{i % 250 + 1}" for i in range(args.contacts)]
    users = f"version1.2\r\n {args.contacts} \r\n" + "".join(
        f"{a}\r\npeople\r\n1.0.1032\r\nUser {i}\r\n\r\n{today}\r\n\r\n" for i, a in enumerate(members))
    groups = f"version1.1\r\n {args.groups} \r\n" + "".join(
        f"Group {g}\r\ngroup\r\n 2 \r\n{members[2 * g]}\r\n{members[2 * g + 1]}\r\n" for g in range(args.groups))

    peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    peer.bind((args.peer, PORT))
    member_counts = [2 + 5 * g + 2 for g in range(args.groups)]
    totals = {"contacts": 0, "groups": 0, "in use contacts": 0, "in use groups": 0, "kept whole": 0, "told": 0,
              "told again": 0}
    for run in range(1, args.runs + 1):
        home, env, data = program_home("varlo-damaged-lists-", args.own, args.peer)
        damage = []
        damaged = {}
        for name, text, record_lines, counts in (("userlist.dat", users, 7 * args.contacts, []),
                                                 ("groups.dat", groups, 5 * args.groups, member_counts)):
            raw = bytearray(text.encode("cp1252"))
            what = damage_later(rng, raw, record_lines, counts) if args.later else damage_first_line(rng, raw)
            damage.append(f"{name} {what}")
            damaged[name] = bytes(raw)
            with open(f"{data}/{name}", "wb") as f:
                f.write(raw)
        told = run_program(args.program, env, peer, args.own, args.told_wait)
        told_again = run_program(args.program, env, peer, args.own, args.told_wait)

        contacts = [counted(f"{data}/userlist.dat")] + [counted(p) for p in glob.glob(f"{data}/userlist.dat.*")]
        kept_groups = [counted(f"{data}/groups.dat")] + [counted(p) for p in glob.glob(f"{data}/groups.dat.*")]
        whole = 0
        for name, raw in damaged.items():
            lying = [f"{data}/{name}"] + glob.glob(f"{data}/{name}.*")
            whole += any(open(p, "rb").read() == raw for p in lying)
        totals["contacts"] += sum(contacts)
        totals["groups"] += sum(kept_groups)
        totals["in use contacts"] += contacts[0]
        totals["in use groups"] += kept_groups[0]
        totals["kept whole"] += whole
        totals["told"] += told
        totals["told again"] += told_again
        print(f"run {run:3d} ({'; '.join(damage)}): contacts {contacts[0]} in the list + {sum(contacts[1:])} set aside "
              f"of {args.contacts}; groups {kept_groups[0]} + {sum(kept_groups[1:])} of {args.groups}; "
              f"damaged files kept whole {whole} of 2; "
              f"told {'yes' if told else 'no'}, again {'yes' if told_again else 'no'}", flush=True)
        shutil.rmtree(home)

    print(f"\n{args.runs} runs: contacts kept {totals['contacts']} of {args.runs * args.contacts}, "
          f"groups kept {totals['groups']} of {args.runs * args.groups}; "
          f"in use after the start: contacts {totals['in use contacts']}, groups {totals['in use groups']}; "
          f"damaged files kept whole {totals['kept whole']} of {2 * args.runs}; "
          f"told at the first start {totals['told']}, told again at the next {totals['told again']}")


if __name__ == "__main__":
    main()

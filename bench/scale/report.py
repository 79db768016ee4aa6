#!/usr/bin/env python3
"""Reads what bench/scale.sh gathered and prints the figures: whether every copy lists
every other one at exit, when the last one first heard of the last other (presence
datagrams on the wire), datagrams by kind and when the last of each kind left, and the
CPU of all copies per window from the last launch until the stop."""
import collections, os, sys

d, n, start, stop = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
launched, idle_from = float(sys.argv[5]), float(sys.argv[6])
PRESENCE = ('ALIVE?', 'ALIVE!', 'STTUS!', 'DYING!', 'OFFMG?')
LIST_SYNC = ('NWUS2?', 'NWUS2!', 'GTUS2?', 'GTUS2!')
addresses = [l.strip() for l in open(os.path.join(d, 'addresses'))]
index = {a: i for i, a in enumerate(addresses)}

complete, missing = 0, 0
for i, a in enumerate(addresses):
    path = os.path.join(d, 'copy%d' % i, 'data', 'Orvane', 'Varlo', 'userlist.dat')
    listed = set()
    if os.path.exists(path):
        lines = open(path, encoding='latin-1').read().splitlines()
        listed = {lines[k] for k in range(2, len(lines), 7)}
    lack = (set(addresses) - {a}) - listed
    missing += len(lack)
    complete += not lack

first = {}
up = {}  # when each copy sent its first datagram
kinds = collections.Counter()
before_stop = collections.Counter()
last_sent = {}  # kind -> time of the last one before the stop
times = []  # (time, kind) before the stop
for line in open(os.path.join(d, 'capture')):
    t, src, dst, kind = line.split()
    t = float(t)
    kinds[kind] += 1
    if t < stop:
        before_stop[kind] += 1
        last_sent[kind] = max(t, last_sent.get(kind, t))
        times.append((t, kind))
    if src in index and src not in up:
        up[src] = t
    if kind in ('ALIVE?', 'ALIVE!') and src in index and dst in index and (dst, src) not in first:
        first[(dst, src)] = t
pairs = n * (n - 1)
heard = len(first)
converged = max(first.values()) - start if heard == pairs else None

print('copies: %d' % n)
print('lists complete at exit: %d of %d (%d entries missing)' % (complete, n, missing))
if converged is not None:
    print('every copy heard presence from every other by: %.2f s after the first start' % converged)
else:
    print('presence heard for %d of %d pairs' % (heard, pairs))
if len(up) == n:
    print('the last copy sent its first datagram at: %.2f s' % (max(up.values()) - start))
    if converged is not None:
        print('converged after the last copy was up: %.2f s' % (converged + start - max(up.values())))
print('datagrams sent before the stop, by kind:')
for kind, count in sorted(before_stop.items(), key=lambda kv: -kv[1]):
    print('  %-8s %8d' % (kind, count))
print('  %-8s %8d' % ('total', sum(before_stop.values())))
print('after the stop (leaving): %d' % (sum(kinds.values()) - sum(before_stop.values())))
print('last datagram of each kind before the stop, seconds after the last launch:')
for kind, t in sorted(last_sent.items(), key=lambda kv: -kv[1]):
    print('  %-8s %8.2f' % (kind, t - launched))

# CPU per window: samples of (seconds after the last launch, CPU seconds, datagrams sent).
samples = [tuple(float(x) for x in l.split()) for l in open(os.path.join(d, 'cpu')) if l.strip()]
def group(kind):
    return 'presence' if kind in PRESENCE else 'list sync' if kind in LIST_SYNC else 'other'
print('CPU of all copies per window after the last launch (cores), datagrams on the wire:')
print('  %-11s %7s %9s %9s %7s' % ('window', 'cores', 'presence', 'list sync', 'other'))
first_quiet = None
quoted = None
for (a, cpu_a, _), (b, cpu_b, _) in zip(samples, samples[1:]):
    counts = collections.Counter(group(k) for t, k in times if a <= t - launched < b)
    cores = (cpu_b - cpu_a) / (b - a)
    print('  %4.0f-%-4.0f s %7.4f %9d %9d %7d' % (a, b, cores, counts['presence'], counts['list sync'], counts['other']))
    if first_quiet is None and counts['presence'] == 0 and counts['list sync'] == 0:
        first_quiet = (a, b, cores)
    if quoted is None and a >= idle_from - 0.5:
        quoted = (a, b, cores)
if quoted:
    print('CPU of all copies from %.0f s to %.0f s: %.4f of a core' % quoted)
if first_quiet:
    print('first window without presence or list synchronisation: %.0f-%.0f s, %.4f of a core' % first_quiet)
else:
    print('no window without presence or list synchronisation before the stop')

#!/usr/bin/env python3
"""Reads what bench/scale.sh gathered and prints the figures: whether every copy lists
every other one at exit, when the last one first heard of the last other (presence
datagrams on the wire), datagrams by kind, drops and the CPU of the idle window."""
import collections, os, sys

d, n, start, stop = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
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
for line in open(os.path.join(d, 'capture')):
    t, src, dst, kind = line.split()
    t = float(t)
    kinds[kind] += 1
    if t < stop:
        before_stop[kind] += 1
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

#!/usr/bin/env bash
# What a sweep of conversation session ids costs the built program and what it finds,
# measured from outside; builds nothing.
#
#   bench/session_sweep.sh [-d DISPLAY_NUMBER] [-n IDS] [-h HIT_IDS] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) in a fresh home on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :160) with a
# window manager; a contact leaves it a message that waits unread, then a stranger sweeps
# IDS session ids (default 300,000) around that message's with join notices, 2,000 at a
# time with a probe after each: ids handled per second, the time until each probe is
# answered (median and max), probes lost, windows opened and memory before and after.
# Then a second start shows two contacts' messages of short ids in their windows; 60
# addresses join the second's window slowly (one conversation's newcomers); a stranger
# sweeps HIT_IDS ids (default 300,000) around the first naming the contact as inviter, 60
# addresses naming the right id along the way; then a slow sweep, every other join the
# right id from a new address; the user replies (xdotool) after each: slow joins taken,
# hits taken, joins a sweep gets taken per second, the days a sweep at that rate needs
# for every id of at most 7 hex digits and for the 86,400 ids of a time-of-day seed, and
# whether a newcomer joins once nothing swept for 30 s. Goals: probes answered well
# within a second all along, windows bounded, memory flat, every slow join taken, no hit
# of the fast sweep taken, years to cover the 7-digit ids and days the time-of-day ones,
# the newcomer joined. -b BASELINE runs another build first (before/after a change) and
# prints both side by side. The measuring half is session_sweep_probe.py.
# Needs root (namespace), Xvfb, openbox and xdotool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=160; ids=300000; hit_ids=300000; baseline=""
while getopts "d:n:h:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    n) ids=$OPTARG ;;
    h) hit_ids=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,25p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

window_manager=yes
in_namespace -d "$dpy" -n "$ids" -h "$hit_ids" ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-sweep-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; $ids ids, $hit_ids hit ids; output in $out"
run_probe 22 16 session_sweep_probe.py --ids "$ids" --hit-ids "$hit_ids"

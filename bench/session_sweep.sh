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
# Then a second start shows a contact's message of a short id in its window, and a
# stranger sweeps HIT_IDS ids (default 300,000) around it naming the contact as inviter,
# 60 addresses naming the right id along the way; 60 more join another contact's window
# slowly; the user replies (xdotool) after each: hits taken, joins taken per second, the
# days a sweep at that rate needs for every id of at most 7 hex digits, and whether a
# newcomer joins once nothing swept for 30 s. Goals: probes answered well within a second
# all along, windows bounded, memory flat, no hit taken, years to cover the ids, the
# newcomer joined. -b BASELINE runs another build first (before/after a change) and prints
# both side by side. The measuring half is session_sweep_probe.py.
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
    *) sed -n '2,22p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

window_manager=yes
in_namespace -d "$dpy" -n "$ids" -h "$hit_ids" ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-sweep-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; $ids ids, $hit_ids hit ids; output in $out"
run_probe 22 16 session_sweep_probe.py --ids "$ids" --hit-ids "$hit_ids"

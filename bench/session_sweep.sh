#!/usr/bin/env bash
# What a sweep of conversation session ids costs the built program, measured from
# outside; builds nothing.
#
#   bench/session_sweep.sh [-d DISPLAY_NUMBER] [-n IDS] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) in a fresh home on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :160) with a
# window manager; a contact leaves it a message that waits unread, then a stranger sweeps
# IDS session ids (default 300,000) around that message's with join notices, 2,000 at a
# time with a probe after each: ids handled per second, the time until each probe is
# answered (median and max), probes lost, windows opened and memory before and after.
# Goals: probes answered well within a second all along, windows bounded, memory flat.
# -b BASELINE runs another build first (before/after a change) and prints both side by
# side. The measuring half is session_sweep_probe.py.
# Needs root (namespace), Xvfb, openbox and xdotool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=160; ids=300000; baseline=""
while getopts "d:n:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    n) ids=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,17p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

window_manager=yes
in_namespace -d "$dpy" -n "$ids" ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-sweep-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; $ids ids; output in $out"
run_probe 22 12 session_sweep_probe.py --ids "$ids"

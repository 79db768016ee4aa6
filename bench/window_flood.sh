#!/usr/bin/env bash
# A message window open to a contact that floods it, measured on the built program from
# outside; builds nothing.
#
#   bench/window_flood.sh [-d DISPLAY_NUMBER] [-n COUNT] [-s SIZE] [-t SECONDS] [-e EVERY] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) in a fresh home on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :174) with a
# window manager, showing messages on arrival in the "Default" design. A contact opens a
# message window with a first message and then sends COUNT messages of SIZE characters
# evenly over SECONDS (default 3,000 x 2,000 in 30 s); every EVERY-th (default 10th) names
# two emoticons the copy lacks, which that contact serves when asked. Another contact
# probes the copy every 0.5 s. Figures: the growth of the proportional memory (PSS) of the
# program and its child processes (the browser engine) at its peak and 30 s after the
# flood, of the program's own process alone, and of the engine's processes alone (peak
# and end); the longest wait of a probe during and after the flood, processor seconds,
# the emoticons asked for and served, the size of the flooder's history file (every
# message is kept there) and the growth of the data folder. Goals: memory bounded
# whatever COUNT (the engine within 150 MiB, not growing with COUNT), probes answered
# within 1 s. Issue-sized flood: -n 20000 -s 6000 -t 50 -e 0. -b BASELINE runs
# another build first (before/after a change) and prints both side by side. The measuring
# half is window_flood_probe.py. Needs root (namespace), Xvfb, openbox and xdotool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=174; count=3000; size=2000; seconds=30; every=10; baseline=""
while getopts "d:n:s:t:e:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    n) count=$OPTARG ;;
    s) size=$OPTARG ;;
    t) seconds=$OPTARG ;;
    e) every=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,23p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

window_manager=yes
in_namespace -d "$dpy" -n "$count" -s "$size" -t "$seconds" -e "$every" ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-window-flood-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; $count messages of $size characters in $seconds s; output in $out"
run_probe 34 10 window_flood_probe.py --count "$count" --size "$size" --seconds "$seconds" --emote-every "$every"

#!/usr/bin/env bash
# Messages from one stranger that nobody reads, measured on the built program from
# outside; builds nothing.
#
#   bench/unread_flood.sh [-d DISPLAY_NUMBER] [-n COUNT] [-s SIZE] [-t SECONDS] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) in a fresh home on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :161) with a
# window manager, and floods it from a stranger's address with COUNT messages of SIZE bytes
# over SECONDS (default 6,000 x 60,000 bytes in 30 s) while a contact probes it every
# 0.6 s: the growth of the proportional memory (PSS) of the program and its child
# processes, the longest wait of a probe during the flood and in the 10 s after it, the
# stranger's "Incoming" and "History" file sizes, how long the orderly end takes, and,
# started again in the same home, when the first probe is answered, the longest wait of a
# probe after that and the peak memory. Goals: memory +100 MiB at most, probes answered
# within 1 s during and after the flood, the first probe after a start within 2 s.
# -b BASELINE runs another build first (before/after a change) and prints both side by
# side. The measuring half is unread_flood_probe.py. Needs root (namespace), Xvfb and
# openbox.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=161; count=6000; size=60000; seconds=30; baseline=""
while getopts "d:n:s:t:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    n) count=$OPTARG ;;
    s) size=$OPTARG ;;
    t) seconds=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,20p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

window_manager=yes
in_namespace -d "$dpy" -n "$count" -s "$size" -t "$seconds" ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-unread-flood-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; $count messages of $size bytes in $seconds s; output in $out"
run_probe 44 12 unread_flood_probe.py --count "$count" --size "$size" --seconds "$seconds"

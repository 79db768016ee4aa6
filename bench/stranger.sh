#!/usr/bin/env bash
# What a stranger on the network can make the built program do, measured from outside;
# builds nothing.
#
#   bench/stranger.sh [-d DISPLAY_NUMBER] [-l MEMORY_LIMIT_MIB] [-a "COUNT..."] [-p PARTS]
#                     [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) in a fresh home on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :174) with a
# window manager, and sends it, from strangers' addresses of their own: picture names
# that are no pictures (files planted), requests for files from an address that never
# spoke (bytes answered / bytes sent per kind), a contact's flood of helper-file
# requests (bytes answered per second), 200 conversation invitations from one stranger
# and then 10,000 from 1,000 sources on a fresh copy (windows, proportional memory of
# the program and its child processes, time until a probe sent right after is
# answered). Goals: no file planted, amplification 0 for a stranger, windows bounded,
# memory flat, the probe answered within 1 s. Then, with every message shown as it arrives,
# COUNT addresses (default 300, then 2,000, each on a fresh copy) send one message each:
# windows, private memory of the program and the browser engine's processes, their number,
# the time until a probe is answered, the senders left waiting; and whether a contact the
# user wrote to still gets its window (goals: windows bounded as invitations', memory flat,
# yes). -p PARTS: "s" (the stranger cases before the arrivals), "a" (arrivals); default
# both. The program is killed when its memory
# reaches MEMORY_LIMIT_MIB (default 3072) and the figures read "at least". -b BASELINE
# runs another build first (before/after a change) and prints both side by side. The
# stranger half is stranger_probe.py.
# Needs root (namespace), Xvfb, openbox and xdotool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=174; limit=3072; arrivals="300 2000"; parts=sa; baseline=""
while getopts "d:l:a:p:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    l) limit=$OPTARG ;;
    a) arrivals=$OPTARG ;;
    p) parts=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,27p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

window_manager=yes
in_namespace -d "$dpy" -l "$limit" -a "$arrivals" -p "$parts" ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-stranger-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; memory limit $limit MiB; output in $out"
# shellcheck disable=SC2086 # the counts are words of their own
run_probe 40 16 stranger_probe.py --memory-limit "$limit" --arrivals $arrivals --parts "$parts"

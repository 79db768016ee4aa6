#!/usr/bin/env bash
# Unread messages from many new addresses, and unread messages after a restart, measured on
# the built program from outside; builds nothing.
#
#   bench/unread_many.sh [-d DISPLAY_NUMBER] [-n SENDERS] [-c COUNT] [-s SIZE] [-t SECONDS] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) in a fresh home on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :172) with a
# window manager. The flood (unread_many_probe.py): a contact known from a first run stays
# in the list, then SENDERS new addresses (default 250) send COUNT messages each (default
# 40) of SIZE bytes (default 60,000) over SECONDS (default 45), nobody reading them, while
# the contact probes every 0.6 s; then the contact writes once. Figures: the growth of the
# data folder, of "Incoming" and of "History", the messages left waiting, the growth of the
# private memory (USS) in all and for each waiting message (small messages, -s 200, show
# what a waiting message costs), the longest wait of a probe, whether the contact's message
# was kept, and a start again with all of it left. Goals: the data folder +256 MiB at most
# (aim 128), memory +100 MiB at most, the contact's message kept.
# The order (unread_order_probe.py): three messages wait at exit, "show messages on
# arrival" is switched on, and a new one comes as soon as the program answers after its
# start: which one is shown first (goal: the older ones).
# -b BASELINE runs another build first (before/after a change) and prints both side by
# side. Needs root (namespace), Xvfb and openbox.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=172; senders=250; count=40; size=60000; seconds=45; baseline=""
while getopts "d:n:c:s:t:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    n) senders=$OPTARG ;;
    c) count=$OPTARG ;;
    s) size=$OPTARG ;;
    t) seconds=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,22p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

window_manager=yes
in_namespace -d "$dpy" -n "$senders" -c "$count" -s "$size" -t "$seconds" ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-unread-many-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; $senders senders x $count messages of $size bytes in $seconds s; output in $out"
run_probe 40 12 unread_order_probe.py
mkdir -p "$out/order" && mv "$out"/*.txt "$out"/*.log "$out/order/"
run_probe 40 12 unread_many_probe.py --senders "$senders" --count "$count" --size "$size" --seconds "$seconds"

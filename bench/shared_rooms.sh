#!/usr/bin/env bash
# The rooms that senders the user has not acted on share, measured on the built program
# from outside; builds nothing.
#
#   bench/shared_rooms.sh [-d DISPLAY_NUMBER] [-n STRANGERS] [-c COUNT] [-t SECONDS]
#                         [-N SHOWN_COUNT] [-s SHOWN_SIZE] [-T SHOWN_SECONDS] [-m DESIGN]
#                         [-o OFFERERS] [-O OFFER_COUNT] [-k CASE] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) in fresh homes on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :141) with a
# window manager; its one contact, 127.0.0.3, was written to with an earlier build and
# probes it every 0.6 s (shared_rooms_probe.py).
# Strangers of before: STRANGERS addresses (default 8) announce themselves or send one
# message, as does a contact that only announces itself; the copy starts again; the
# strangers send COUNT short messages together over SECONDS (default 20,800 in 30 s);
# then the two contacts write once. Figures: whether both contacts' messages were kept
# (goal: both), the strangers' messages left waiting, the growth of the data folder and
# the longest wait of a probe.
# Shown on arrival: with "show messages on arrival" in the DESIGN design (default
# "Default"), one stranger sends SHOWN_COUNT messages of SHOWN_SIZE bytes over
# SHOWN_SECONDS (default 20,000 x 6,000 in 50 s). Figures: the growth of the data folder
# and of "History" and "Incoming" (goal: +64 MiB at most), and the longest wait of a probe
# (goal: within 1 s throughout).
# Declined offers: with "show messages on arrival" on, OFFERERS strangers (default 2) each
# offer a file and the user clicks Decline in each window (xdotool); the copy starts again
# without showing messages on arrival, each stranger sends OFFER_COUNT messages (default
# 10,200) over SECONDS, then the contact written to sends 3. Figures: the strangers listed
# in "owncontacts.dat" after the clicks and after the restart (goal: none) and the
# contact's messages kept (goal: 3 of 3).
# -k CASE runs one case only: a (strangers of before), b (shown on arrival) or c
# (declined offers).
# -b BASELINE runs another build first (before/after a change) and prints both side by
# side. Needs root (namespace), Xvfb and openbox.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=141; strangers=8; count=20800; seconds=30; shown_count=20000; shown_size=6000; shown_seconds=50
design=Default; offerers=2; offer_count=10200; only=""; baseline=""
while getopts "d:n:c:t:N:s:T:m:o:O:k:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    n) strangers=$OPTARG ;;
    c) count=$OPTARG ;;
    t) seconds=$OPTARG ;;
    N) shown_count=$OPTARG ;;
    s) shown_size=$OPTARG ;;
    T) shown_seconds=$OPTARG ;;
    m) design=$OPTARG ;;
    o) offerers=$OPTARG ;;
    O) offer_count=$OPTARG ;;
    k) only=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,33p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

window_manager=yes
in_namespace -d "$dpy" -n "$strangers" -c "$count" -t "$seconds" -N "$shown_count" -s "$shown_size" \
  -T "$shown_seconds" -m "$design" -o "$offerers" -O "$offer_count" ${only:+-k "$only"} \
  ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-shared-rooms-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; $strangers strangers x $count messages in" \
  "$seconds s; shown: $shown_count x $shown_size bytes in $shown_seconds s ($design); output in $out"
run_probe 44 12 shared_rooms_probe.py --strangers "$strangers" --count "$count" --seconds "$seconds" \
  --shown-count "$shown_count" --shown-size "$shown_size" --shown-seconds "$shown_seconds" --design "$design" \
  --offerers "$offerers" --offer-count "$offer_count" ${only:+--only "$only"}

#!/usr/bin/env bash
# The rooms of waiting messages that senders share (the senders the user has not acted on,
# and all senders together), measured on the built program from outside; builds nothing.
#
#   bench/shared_rooms.sh [-d DISPLAY_NUMBER] [-n STRANGERS] [-c COUNT] [-t SECONDS]
#                         [-o OWN_COUNT] [-O OWN_SECONDS] [-N SHOWN_COUNT] [-s SHOWN_SIZE]
#                         [-T SHOWN_SECONDS] [-m DESIGN] [-f OFFERERS] [-F OFFER_COUNT] [-l LISTED]
#                         [-L LISTED_OFF] [-w CONTACT_WAITING] [-x STRANGER_FLOOD] [-p PARTS]
#                         [-b BASELINE] [PROGRAM]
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
# Own senders fill the room: two more addresses the user wrote to with an earlier build
# send OWN_COUNT short messages each over OWN_SECONDS (default 10,200 each in 30 s), so
# they fill the room of all waiting messages; then the contact written to sends three.
# Figures: how many of the three were kept (goal: 3 of 3), the two senders' waiting
# messages and their messages in the history, and the longest wait of a probe.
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
# The first start's trust, with the history on and off: a stranger's join naming the
# contact, an invitation listing LISTED silent addresses (default 20; LISTED_OFF, default
# 62, with the history off) and one listing the copy alone, each answered with one reply
# typed in its window (xdotool);
# then the copy starts again without "owncontacts.dat", as at the first start after an
# update; the contact sends CONTACT_WAITING messages (default 4,000), every stranger
# STRANGER_FLOOD (default 1,000), then the contact 3. Figures: the strangers listed as the
# user's own during the run and after that start (goal: none), the contact's messages
# waiting, gone for good (goal: none) and its 3 new ones kept (goal: 3 of 3).
# -p PARTS runs only some of the five: "a" (strangers of before), "c" (own senders fill
# the room), "b" (shown on arrival), "d" (declined offers), "e" (the first start's trust);
# default all.
# -b BASELINE runs another build first (before/after a change) and prints both side by
# side. Needs root (namespace), Xvfb and openbox.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=141; strangers=8; count=20800; seconds=30; shown_count=20000; shown_size=6000; shown_seconds=50
own_count=10200; own_seconds=30; design=Default; offerers=2; offer_count=10200; parts=abcde; baseline=""
listed=20; listed_off=62; contact_waiting=4000; stranger_flood=1000
while getopts "d:n:c:t:o:O:N:s:T:m:f:F:l:L:w:x:p:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    n) strangers=$OPTARG ;;
    c) count=$OPTARG ;;
    t) seconds=$OPTARG ;;
    o) own_count=$OPTARG ;;
    O) own_seconds=$OPTARG ;;
    N) shown_count=$OPTARG ;;
    s) shown_size=$OPTARG ;;
    T) shown_seconds=$OPTARG ;;
    m) design=$OPTARG ;;
    f) offerers=$OPTARG ;;
    F) offer_count=$OPTARG ;;
    l) listed=$OPTARG ;;
    L) listed_off=$OPTARG ;;
    w) contact_waiting=$OPTARG ;;
    x) stranger_flood=$OPTARG ;;
    p) parts=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,50p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

window_manager=yes
in_namespace -d "$dpy" -n "$strangers" -c "$count" -t "$seconds" -o "$own_count" -O "$own_seconds" \
  -N "$shown_count" -s "$shown_size" -T "$shown_seconds" -m "$design" -f "$offerers" -F "$offer_count" \
  -l "$listed" -L "$listed_off" -w "$contact_waiting" -x "$stranger_flood" -p "$parts" \
  ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-shared-rooms-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; parts $parts; $strangers strangers x" \
  "$count messages in $seconds s; own senders: 2 x $own_count in $own_seconds s; shown: $shown_count x" \
  "$shown_size bytes in $shown_seconds s ($design); output in $out"
run_probe 44 12 shared_rooms_probe.py --strangers "$strangers" --count "$count" --seconds "$seconds" \
  --own-count "$own_count" --own-seconds "$own_seconds" --shown-count "$shown_count" --shown-size "$shown_size" \
  --shown-seconds "$shown_seconds" --design "$design" --offerers "$offerers" --offer-count "$offer_count" \
  --listed "$listed" --listed-off "$listed_off" --contact-waiting "$contact_waiting" \
  --stranger-flood "$stranger_flood" --parts "$parts"

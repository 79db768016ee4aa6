#!/usr/bin/env bash
# What very many announcing addresses do to the contact list and its file, measured from
# outside; builds nothing.
#
#   bench/list_flood.sh [-d DISPLAY_NUMBER] [-n ANNOUNCEMENTS] [-r PER_SECOND] [-s BURST_SECONDS] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) in a fresh home on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :176) with a
# window manager, its contact list shown. ANNOUNCEMENTS addresses (default 33,000, more
# than the list file can count) announce themselves, PER_SECOND a second (default 600), the
# announcements of each BURST_SECONDS leaving together (default 1; 0 spaces them evenly),
# while a contact probes the copy one probe after the other; then a real contact appears
# and is renamed in the list as the user does it (a click, F2, the name, Return), and the
# user writes to it; the copy exits and starts again on the list file it wrote. Figures:
# the longest probe wait during and after the announcements and in the first 25 s of the
# next start, the seconds until the contact got the user's message, the list file's
# contacts, the renamed contact's name after the exit and after the next run; and,
# on a home of its own, the name of a renamed, grouped contact not seen for 20 days after
# two runs. Goals: every probe answered within 1 s; the message within 1 s; the name the
# user gave kept. -b BASELINE runs another build first (before/after a change) and prints
# both side by side.
# The measuring half is list_flood_probe.py.
# Needs root (namespace), Xvfb, openbox and xdotool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=176; count=33000; rate=600; burst=1; baseline=""
while getopts "d:n:r:s:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    n) count=$OPTARG ;;
    r) rate=$OPTARG ;;
    s) burst=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,23p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

window_manager=yes
in_namespace -d "$dpy" -n "$count" -r "$rate" -s "$burst" ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-list-flood-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; $count announcements," \
  "$rate a second in bursts of $burst s; output in $out"
run_probe 40 12 list_flood_probe.py --count "$count" --rate "$rate" --burst "$burst"

#!/usr/bin/env bash
# What names of any length announced by strangers cost the built program, measured from
# outside; builds nothing.
#
#   bench/long_names.sh [-d DISPLAY_NUMBER] [-n STRANGERS] [-l NAME_LENGTH] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) in a fresh home on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :164) with a
# window manager, its contact list shown. STRANGERS addresses (default 499) announce
# themselves with names of NAME_LENGTH characters (default 60,000); then one of them says
# "DYING!" and a probe follows at once, a few times. Figures: the program's memory before
# and after the names, the time until each probe is answered, the contact list file the
# exit writes (bytes, and bytes for 200 such contacts), and a second start on that file
# (time until a probe is answered, memory). Goals: the probe answered within 1 s, 200 such
# contacts in at most 2 MB. -b BASELINE runs another build first (before/after a change)
# and prints both side by side. The measuring half is long_names_probe.py.
# Needs root (namespace) and Xvfb; openbox when installed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=164; strangers=499; length=60000; baseline=""
while getopts "d:n:l:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    n) strangers=$OPTARG ;;
    l) length=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,17p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

window_manager=yes
in_namespace -d "$dpy" -n "$strangers" -l "$length" ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-long-names-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; $strangers strangers," \
  "names of $length characters; output in $out"
run_probe 34 16 long_names_probe.py --strangers "$strangers" --length "$length"

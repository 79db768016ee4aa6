#!/usr/bin/env bash
# What the built program shows of itself on the ordinary paths of its own status and
# address, measured from outside with sockets that answer as every copy does; builds
# nothing.
#
#   bench/presence_paths.sh [-d DISPLAY_NUMBER] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) in fresh homes on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :184) with a
# window manager, a private bus and on it bench_login_standin (of PROGRAM's build), which
# stands in for the login manager to put the program to sleep and wake it. The user's
# choices are made with xdotool; every datagram the program sends is counted on the
# loopback. Figures: the datagrams two silent contacts get within 10 s of Online chosen
# after a start in Invisible; the datagrams an invisible copy sends to an address another
# copy's list names; the datagrams sent in the 12 s after waking while Offline and while
# Invisible, and by Save in the connections editor while Offline (and whether the port
# stays held); the contact's requests for held messages ("OFFMG?") after waking in Away
# and after Offline to Away, Do not disturb and Online; after a move to another local
# address, how often the contact lists the user online and whether the goodbye came from
# the old address; and, with the chosen address gone after waking (the contact on another
# network namespace reached over a second address), when the user is asked and when the
# contact hears from the program again (-1: never within 40 s). -b BASELINE runs another
# build first (before/after a change) and prints both side by side. The measuring half is
# presence_paths_probe.py. Needs root (namespaces, ip), Xvfb, openbox, xdotool,
# dbus-daemon and dbus-send.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=184; baseline=""
while getopts "d:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,24p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

standin=$(readlink -f "$(dirname "$program")/../bench/bench_login_standin")
[ -x "$standin" ] || { echo "no bench_login_standin beside the program's build at $standin" >&2; exit 1; }
window_manager=yes
in_namespace -d "$dpy" ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-presence-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; output in $out"
run_probe 32 10 presence_paths_probe.py --standin "$standin"

#!/usr/bin/env bash
# Whether what the user types reaches a contact that restarts, hangs or misses one
# datagram, measured on the built program from outside; builds nothing.
#
#   bench/reachability.sh [-d DISPLAY_NUMBER] [-s STOP_SECONDS] [-o SCENARIOS] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) in fresh homes on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :172) with a
# window manager. Its contact Bob (127.0.0.3) is a socket that does what every copy does
# with the datagrams that concern it, and nothing more; the user types into the window
# to him (xdotool), a message every two seconds. The scenarios (default all, comma
# separated):
#   restart    Bob's program killed, 5 messages typed, Bob started again 2 s after the last;
#   stop       Bob stopped (he reads nothing) STOP_SECONDS (default 60) while the user
#              types, then he goes on;
#   back       Bob hears nothing for 8 s (one message typed), then hears again; 8 more;
#   lostprobe  the probe after a message lost; a second message 7 s later;
#   invisible  Bob invisible, his request (his only answer) 6 s late;
#   invisiblerestart
#              Bob killed (still shown online) and started again invisible (silent at
#              start, a probe answered only by his request 50 ms later), one message
#              typed: how often it reached him in 270 s, the probes he got, whether it
#              left "Outgoing";
#   hang       a conversation with Alice and Bob (plain sockets): Bob hangs from just
#              before a message until 8 s after it, a second message 6.5 s after the
#              first: the invitations ("MLTCT?") that reached him, what reached him;
#   loss       (not by default) a tenth of the datagrams each way lost, 20 messages 6 s
#              apart: messages held (Bob shown gone while there) and more than 5 s late.
# Reports per scenario the messages typed, reached, reached twice, lost and still stored;
# for stop, how many left while Bob was stopped and after how many seconds the program
# held what the user typed (Bob shown gone; -1 never); for back, how many had reached Bob
# 10 s after the last; for lostprobe, whether the second message was held. Goals: nothing
# lost, nothing still stored; nothing twice but what left to a stopped or restarted Bob;
# stop held within a few seconds; back all reached; lostprobe not held; invisiblerestart
# at most 2 deliveries and left Outgoing; hang no invitation. -b BASELINE runs
# another build first (before/after a change) and prints both side by side. The measuring
# half is reachability_probe.py; what stays stored is read by bench_held_store of
# PROGRAM's build (VARLO_BUILD_BENCH). Needs root (namespace), Xvfb, openbox and xdotool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=172; stop=60; only=restart,stop,back,lostprobe,invisible,invisiblerestart,hang; baseline=""
while getopts "d:s:o:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    s) stop=$OPTARG ;;
    o) only=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,38p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"
store_tool=$(readlink -f "$(dirname "$program")/../bench/bench_held_store")
[ -x "$store_tool" ] || { echo "no bench_held_store beside the program's build (VARLO_BUILD_BENCH)" >&2; exit 1; }
export VARLO_HELD_STORE=$store_tool
window_manager=yes
in_namespace -d "$dpy" -s "$stop" -o "$only" ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-reach-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; stop $stop s; $only; output in $out"
run_probe 30 10 reachability_probe.py --stop "$stop" --only "$only"

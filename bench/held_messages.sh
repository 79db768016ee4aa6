#!/usr/bin/env bash
# What becomes of the messages the user sent when a program is killed, measured on the
# built program from outside; builds nothing.
#
#   bench/held_messages.sh [-d DISPLAY_NUMBER] [-n COUNT] [-k DELAYS] [-s SPELLS] [-m MESSAGES] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) in fresh homes on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :171) with a
# window manager. Its contact Bob (127.0.0.3) is a socket that does what every copy does
# with the datagrams that concern it, and nothing more.
#   handover  COUNT (default 40) messages held for Bob; Bob asks for them and the program
#             is killed (SIGKILL) after each of the DELAYS (seconds, default
#             0.1,0.5,1,1.5,2.5,6), then started again in the same home: messages that
#             reached Bob before the kill, left on disk, delivered by the next start,
#             reached him twice, lost.
#   vanish    SPELLS (default 3) times Bob is killed without a goodbye while the user
#             types MESSAGES (default 6) messages in the window to him (xdotool), then
#             Bob starts again; between the spells as many messages while he is there:
#             messages that reached him, twice, lost.
# Goals: nothing lost; what reached Bob twice at most what left in the last second
# before a kill; nothing twice while Bob is there. -b BASELINE runs another build first
# (before/after a change) and prints both side by side. The held messages are written
# and read by bench_held_store of PROGRAM's build (VARLO_BUILD_BENCH). The measuring half
# is held_messages_probe.py. Needs root (namespace), Xvfb, openbox and xdotool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=171; count=40; delays=0.1,0.5,1,1.5,2.5,6; spells=3; messages=6; baseline=""
while getopts "d:n:k:s:m:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    n) count=$OPTARG ;;
    k) delays=$OPTARG ;;
    s) spells=$OPTARG ;;
    m) messages=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,25p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"
store_tool=$(readlink -f "$(dirname "$program")/../bench/bench_held_store")
[ -x "$store_tool" ] || { echo "no bench_held_store beside the program's build (VARLO_BUILD_BENCH)" >&2; exit 1; }
export VARLO_HELD_STORE=$store_tool

window_manager=yes
in_namespace -d "$dpy" -n "$count" -k "$delays" -s "$spells" -m "$messages" ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-held-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; $count held, killed after $delays s; $spells spells of $messages messages; output in $out"
run_probe 36 10 held_messages_probe.py --count "$count" --delays "$delays" --spells "$spells" --messages "$messages"

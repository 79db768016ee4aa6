#!/usr/bin/env bash
# What the pictures and emoticons a peer names cost the built program, measured from
# outside; builds nothing.
#
#   bench/fetch_flood.sh [-d DISPLAY_NUMBER] [-t SECONDS] [-n PICTURES] [-r REQUESTERS] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) in fresh homes on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :162) with a
# window manager, and measures:
#   emoticons  a contact's message naming 100 emoticons the copy lacks; the sender serves
#              what it is asked for during 10 s, then falls silent: the requests it gets
#              (while serving, after, in all over -t SECONDS, default 120), the time until
#              another contact's probe gets the answer the copy queues for it, and the
#              time until a message the user types to a third contact leaves.
#   silent     the same with a sender that never answers.
#   large      the same message with every emoticon 1 MiB and a sender that always
#              serves: requests, bytes the copy writes, its processor seconds, over 60 s.
#   pictures   one address never heard before names -n PICTURES (default 500) pictures of
#              1 MiB, one after the other, and serves each: bytes in "Images" afterwards.
#   answers    -r REQUESTERS (default 1000) forged contacts (one announcement each) ask for
#              the helper file as fast as they can for 10 s: bytes answered per second.
# Goals: the probe answered and the typed message sent within 5 s, a few hundred requests
# at most to the silent sender, each large emoticon written once, a few MiB of pictures
# from one address, answers to all requesters within a few MiB/s. -b BASELINE runs
# another build first (before/after a change) and prints both side by side. The measuring
# half is fetch_flood_probe.py.
# Needs root (namespace), Xvfb, openbox and xdotool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=162; seconds=120; pictures=500; requesters=1000; baseline=""
while getopts "d:t:n:r:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    t) seconds=$OPTARG ;;
    n) pictures=$OPTARG ;;
    r) requesters=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,28p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

window_manager=yes
in_namespace -d "$dpy" -t "$seconds" -n "$pictures" -r "$requesters" ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-fetch-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; output in $out"
run_probe 36 16 fetch_flood_probe.py --seconds "$seconds" --pictures "$pictures" --requesters "$requesters"

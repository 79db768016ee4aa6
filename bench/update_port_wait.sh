#!/usr/bin/env bash
# How long a real peer waits for the built program's update port while a client that
# says nothing and one that asks and reads nothing hold it; builds nothing.
#
#   bench/update_port_wait.sh [-n ROUNDS] [-l LIMIT_S] [-d DISPLAY_NUMBER] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo; a copy of it, 16 MiB longer, so that a peer
# that stops reading stalls its serving) in a fresh home on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :163). Two
# clients hold its update port, each connecting again at once when ended; a peer asking
# as the update wizard does (an attempt a second, the header due before the next tick)
# is timed for ROUNDS rounds (default 5), each given LIMIT_S seconds (default 40): the
# wait for the header and for the whole program. -b BASELINE runs another build first
# (before/after a change) and prints both side by side. The measuring half is
# update_port_probe.py. Needs root (namespace) and Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=5; limit=40; dpy=163; baseline=""
while getopts "n:l:d:b:" opt; do
  case $opt in
    n) rounds=$OPTARG ;;
    l) limit=$OPTARG ;;
    d) dpy=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,15p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

in_namespace -n "$rounds" -l "$limit" -d "$dpy" ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-update-port-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; $rounds rounds of at most $limit s on :$dpy; output in $out"
run_probe 30 14 update_port_probe.py --rounds "$rounds" --limit "$limit"

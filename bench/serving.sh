#!/usr/bin/env bash
# The whole program serving a file it offered, against a bare server, in one run:
# bench_serving (bench/serving.cpp) in a loopback-only network namespace (unshare -n)
# with an Xvfb display of its own and a window manager (openbox) when installed.
# Builds nothing.
#
#   bench/serving.sh [-n ROUNDS] [-s MIB] [-d DISPLAY_NUMBER] [-b BASELINE] [PROGRAM]
#
# PROGRAM defaults to build/bin/varlo; bench_serving is taken from the same build
# (VARLO_BUILD_BENCH). -b BASELINE runs another build of the program in turns with
# PROGRAM (before/after a change, in one run). Defaults: 5 rounds of 8 MiB on :174.
# Needs root (the namespace), Xvfb and xdotool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
rounds=5; mib=8; dpy=174; baseline=""
while getopts "n:s:d:b:" opt; do
  case $opt in
    n) rounds=$OPTARG ;;
    s) mib=$OPTARG ;;
    d) dpy=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,13p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"
harness=$(readlink -f "$(dirname "$program")/../bench/bench_serving")
[ -x "$harness" ] || { echo "no bench_serving beside the program's build (VARLO_BUILD_BENCH)" >&2; exit 1; }
for tool in Xvfb xdotool; do
  command -v "$tool" > /dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

window_manager=yes
in_namespace -n "$rounds" -s "$mib" -d "$dpy" ${baseline:+-b "$baseline"} "$program"
echo "program: $program${baseline:+, baseline: $baseline}; $rounds rounds of $mib MiB on :$dpy"
DISPLAY=":$dpy" "$harness" --program "$program" ${baseline:+--baseline "$baseline"} --mib "$mib" --rounds "$rounds"

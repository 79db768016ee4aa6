#!/usr/bin/env bash
# Start-up figures of the built program, measured as a user meets them; builds nothing.
#
#   bench/startup.sh [-n RUNS] [-d DISPLAY_NUMBER] [-o OPEN_RUNS] [-r] [-f] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) RUNS times (default 7), each time in a fresh
# home copied from one made by a first start (so resources are already unpacked), in a
# loopback-only network namespace (unshare -n) under an Xvfb display of its own
# (default :173), and prints the medians of exec -> first datagram captured on lo,
# exec -> main window mapped, and 10 s after the map the resident memory, the thread
# count and the browser-engine libraries mapped. -r alternates every run with iptux
# (when installed) and prints the ratios. -o OPEN_RUNS also times the double-click on a
# contact whose message waits -> the message drawn in its window. -f alternates the
# floor as well: bench_floor of the program's build, a bare Qt Widgets program that
# shows a list and sends one datagram (what the toolkit alone costs). -b BASELINE
# alternates another build of the program (before/after a change, in one run).
# Needs root (namespace, packet capture), Xvfb and python3-xlib.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=7; dpy=173; opens=0; reference=""; floor=0; baseline=""
while getopts "n:d:o:rfb:" opt; do
  case $opt in
    n) runs=$OPTARG ;;
    d) dpy=$OPTARG ;;
    o) opens=$OPTARG ;;
    r) reference=$(command -v iptux || true); [ -n "$reference" ] || echo "iptux is not installed: no ratios" >&2 ;;
    f) floor=1 ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,19p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"
floorprog=""
if [ "$floor" = 1 ]; then
  floorprog=$(readlink -f "$(dirname "$program")/../bench/bench_floor")
  [ -x "$floorprog" ] || { echo "no bench_floor beside the program's build (VARLO_BUILD_BENCH)" >&2; exit 1; }
fi

in_namespace -n "$runs" -d "$dpy" -o "$opens" ${reference:+-r} ${floorprog:+-f} ${baseline:+-b "$baseline"} "$program"
log=$(mktemp /tmp/varlo-startup-bench.XXXXXX.log)
echo "program: $program${baseline:+, baseline: $baseline}${floorprog:+, floor: $floorprog}${reference:+, reference: $reference}; display :$dpy; program output in $log"
DISPLAY=":$dpy" /usr/bin/python3 "$here/startup_probe.py" --program "$program" --runs "$runs" \
  --open-runs "$opens" ${reference:+--reference "$reference"} ${floorprog:+--floor "$floorprog"} \
  ${baseline:+--baseline "$baseline"} --log "$log"

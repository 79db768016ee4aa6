#!/usr/bin/env bash
# What the built program keeps of the files peers send it, measured from outside; builds
# nothing.
#
#   bench/received_files.sh [-d DISPLAY_NUMBER] [-t SECONDS] [-n ANNOUNCERS] [-s STRANGERS] [-r RECORD_MIB]
#                           [-c CASES] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) in fresh homes on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :173) with a
# window manager, and measures:
#   same_name   two contacts each offer "report.txt" and the user accepts both (a click on
#               Accept in each window): files in "Received files", and how many of the
#               two contents are kept whole.
#   contact     a contact whose picture is a 200 KiB ".gif" writes to a shown window
#               naming an emoticon of 1 MiB: whether each arrives whole, and whether the
#               contact list file names the contact's picture at the end.
#   emoticons   one announced address sends 50 messages of 20 new emoticon codes each to a
#               window that is shown, and serves every emoticon at 1 MiB: the growth of the
#               emoticon folder over -t SECONDS (default 120), the longest wait of a probe
#               sent every half second meanwhile. The same with every emoticon 30 KiB.
#   emoticon_strangers  20 addresses each write to a shown window of its own naming 20 new
#               emoticons of 1 MiB: the growth of the emoticon folder; then the program
#               starts again and a newcomer's message names one more: whether it arrives.
#               The same with emoticons of 30 KiB.
#   pictures    -n ANNOUNCERS (default 250) addresses each announce a picture of 1 MiB and
#               serve it; then the program starts again and as many new addresses do the
#               same: the growth of "Images" after each, and whether a newcomer's picture
#               still arrives after each. The same with 600 addresses and pictures of 60
#               KiB each, more than the picture room holds.
#   contact_then_flood  Bob announces himself with a 300 KiB picture, which is fetched;
#               he writes, the user answers in the window that opens (as typed) and
#               closes it; then -s STRANGERS (default 60) addresses each announce a
#               picture of 1 MiB and serve it: whether Bob's picture is still there.
#   large_record  the picture folder's record of fetched files is -r RECORD_MIB (default
#               106) MiB, made by hand, at the start; a contact announces a picture: the
#               longest wait of a probe sent every 0.1 s while its fetch opens the
#               record, the program's peak memory, the record's size afterwards.
# -c CASES runs only those, a comma-separated list of the names above ("emoticons" and
# "emoticon_strangers" for the emoticon cases, "sizes" for contact); all by default.
# Goals: both files kept whole; the contact's picture and emoticon arrive and the list
# names the picture; the emoticon folder grows by at most 32 MiB with probes answered at
# once; "Images" grows by at most 64 MiB, after the restart too; the newcomers' pictures
# and emoticons arrive all the same; Bob's picture is kept through the flood; the large
# record costs no probe more than a fraction of a second and no more memory than a
# small one, and is written anew as small as the pictures it names. -b BASELINE runs another build first (before/after a
# change) and prints both side by side. The measuring half is received_files_probe.py.
# Needs root (namespace), Xvfb, openbox and xdotool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=173; seconds=120; announcers=250; strangers=60; record_mib=106; baseline=""
cases=same_name,sizes,emoticons,emoticon_strangers,pictures,contact_then_flood,large_record
while getopts "d:t:n:s:r:c:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    t) seconds=$OPTARG ;;
    n) announcers=$OPTARG ;;
    s) strangers=$OPTARG ;;
    r) record_mib=$OPTARG ;;
    c) cases=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,47p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

window_manager=yes
in_namespace -d "$dpy" -t "$seconds" -n "$announcers" -s "$strangers" -r "$record_mib" -c "$cases" \
  ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-received-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; output in $out"
run_probe 42 10 received_files_probe.py --seconds "$seconds" --announcers "$announcers" --strangers "$strangers" \
  --record-mib "$record_mib" --cases "$cases"

#!/usr/bin/env bash
# Whether a newcomer that a contact invited into a conversation is heard by the built
# program when it only says so itself, measured from outside; builds nothing.
#
#   bench/newcomer_join.sh [-d DISPLAY_NUMBER] [-b BASELINE] [PROGRAM]
#
# Starts PROGRAM (default build/bin/varlo) in a fresh home on 127.0.0.2 in a loopback-only
# network namespace (unshare -n) under an Xvfb display of its own (default :170) with a
# window manager, messages shown on arrival. Two peers that speak only the datagrams
# every copy speaks: Ines writes to the user (her message opens a window), then invites
# Nils, who tells the program himself that he joined ("MLTCT!" naming Ines); nobody
# forwards anything. Measures the window's title before and after Nils's notice, whether
# the reply the user types into that window (xdotool) reaches Ines and Nils, and whether
# Nils's next message opens a window of its own (a split conversation). Then peers that
# behave exactly as copies following the common form (invitations queued 50 ms apart,
# each invited copy announcing itself at once to every other member) make two ordinary
# conversations: Paula adds six contacts at once (how many of the six the user's reply
# reaches), and Quentin starts one of eight with the user's invitation queued last and
# adds Newt 3 s later (how many of the seven the reply reaches, and whether it reaches
# Newt). Goals: the title names both, the reply reaches both, no window of Nils's own,
# 6/6, 7/7 and Newt reached. -b BASELINE runs another build first (before/after a change)
# and prints both side by side. The measuring half is newcomer_join_probe.py.
# Needs root (namespace), Xvfb, openbox and xdotool.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dpy=170; baseline=""
while getopts "d:b:" opt; do
  case $opt in
    d) dpy=$OPTARG ;;
    b) baseline=$(readlink -f "$OPTARG") ;;
    *) sed -n '2,23p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
. "$here/harness.sh"

window_manager=yes
in_namespace -d "$dpy" ${baseline:+-b "$baseline"} "$program"
out=$(mktemp -d /tmp/varlo-newcomer-bench.XXXXXX)
echo "program: $program${baseline:+, baseline: $baseline}; display :$dpy; output in $out"
run_probe 26 28 newcomer_join_probe.py

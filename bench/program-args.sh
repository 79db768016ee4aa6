# Sourced by the bench scripts that run a built program, after their options are read:
# takes the program from the first argument left (default: build/bin/varlo beside
# bench/), sets $program, and checks it and $baseline (when one was given).
program=$(readlink -f "${1:-$here/../build/bin/varlo}")
[ -x "$program" ] || { echo "no program at ${1:-build/bin/varlo} (this script builds nothing)" >&2; exit 1; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "no baseline program at $baseline" >&2; exit 1; }

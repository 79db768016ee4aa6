# Sourced by the bench scripts that run a built program on an X display of their own in a
# loopback-only network namespace, once their options are read (into $dpy, $baseline when
# they take one, and their own): takes the program from the first argument left (default:
# build/bin/varlo beside bench/), sets $program, and checks it and $baseline (when one was
# given). in_namespace and run_probe below do the rest of what these scripts share.
program=$(readlink -f "${1:-$here/../build/bin/varlo}")
[ -x "$program" ] || { echo "no program at ${1:-build/bin/varlo} (this script builds nothing)" >&2; exit 1; }
[ -z "${baseline:-}" ] || [ -x "$baseline" ] || { echo "no baseline program at $baseline" >&2; exit 1; }

# Runs the script again with the arguments given in a network namespace of its own
# (unshare -n), and goes on only there: brings loopback up, starts Xvfb on :$dpy
# (1600x1000) and, when $window_manager is "yes" and openbox is installed, openbox on it;
# both end with the script. Ends the script when the display does not come up.
in_namespace() {
  if [ -z "${VARLO_BENCH_NS:-}" ]; then
    exec unshare -n env VARLO_BENCH_NS=1 "$0" "$@"
  fi
  ip link set lo up
  display_pids=()
  Xvfb ":$dpy" -screen 0 1600x1000x24 -nolisten tcp > /dev/null 2>&1 &
  display_pids+=($!)
  trap 'kill "${display_pids[@]}" 2>/dev/null; wait "${display_pids[@]}" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do DISPLAY=":$dpy" xdpyinfo > /dev/null 2>&1 && break; sleep 0.05; done
  DISPLAY=":$dpy" xdpyinfo > /dev/null 2>&1 || { echo "no X display :$dpy (in use, or a stale /tmp/.X$dpy-lock)" >&2; exit 1; }
  if [ "${window_manager:-no}" = yes ] && command -v openbox > /dev/null; then
    DISPLAY=":$dpy" openbox > /dev/null 2>&1 &
    display_pids+=($!)
    sleep 0.5
  fi
}

# Runs the python probe bench/PROBE with ARGS on the display: on $baseline when one was
# given, then on $program, each as --program with --log $out/LABEL.log, LABEL being
# "baseline" or "program"; prints each run's figures ("name value" lines) under
# "-- LABEL" as they come and keeps them in $out/LABEL.txt. With a baseline, then prints
# the figures of both side by side, the names NAME_WIDTH characters wide and the values
# VALUE_WIDTH.
#
#   run_probe NAME_WIDTH VALUE_WIDTH PROBE [ARGS...]
run_probe() {
  local row="%-$1s %$2s %$2s\n" probe=$3 labels=(program) label prog
  shift 3
  [ -z "$baseline" ] || labels=(baseline program)
  for label in "${labels[@]}"; do
    prog=$program
    [ "$label" = program ] || prog=$baseline
    echo "-- $label"
    DISPLAY=":$dpy" /usr/bin/python3 "$here/$probe" --program "$prog" --log "$out/$label.log" "$@" |
      tee "$out/$label.txt"
  done
  if [ ${#labels[@]} -eq 2 ]; then
    echo
    printf "$row" figure baseline program
    join -a1 -a2 -e - -o 0,1.2,2.2 <(sort "$out/baseline.txt") <(sort "$out/program.txt") |
      while read -r name before after; do printf "$row" "$name" "$before" "$after"; done
  fi
}

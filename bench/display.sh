# Sourced by the bench scripts that run the program on an X display of their own, inside
# their network namespace: starts Xvfb on :$dpy (1600x1000) and, when $window_manager is
# "yes" and openbox is installed, openbox on it; both end with the script. Ends the script
# when the display does not come up.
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

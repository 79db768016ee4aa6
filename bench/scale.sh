#!/usr/bin/env bash
# N copies of the program in a loopback-only network namespace, each listing all the
# others as its broadcast addresses, started together; reports when every copy knew
# every other, what they sent, what their sockets dropped and the CPU they use over
# time: per window from the last launch until the stop, and when the last datagram of
# each kind left. Goal for N = 200: every list complete, converged within 5 s, the
# copies together below 0.05 of a core once list synchronisation and presence are
# quiet.
#
#   bench/scale.sh N [PROGRAM=build/bin/varlo]
#   environment: WINDOW=10 (seconds per CPU window, counted from the last launch),
#   MIN_SECONDS=30 (run at least this long after the last launch), MAX_SECONDS=180
#   (stop then at the latest), IDLE_FROM=20 (the window quoted as "the" idle CPU),
#   KEEP=1 keeps the folder
#
# The run stops after the first window, past MIN_SECONDS, in which the copies sent no
# datagram at all (counted by the namespace's UDP counters while it runs).
#
# Copy k runs on 127.1.(k/250).(k%250+1) with its own HOME and XDG folders, offscreen.
set -euo pipefail
n=${1:?usage: scale.sh N [PROGRAM]}
here=$(cd "$(dirname "$0")" && pwd)
prog=$(readlink -f "${2:-$here/../build/bin/varlo}")
window=${WINDOW:-10}
min_seconds=${MIN_SECONDS:-30}
max_seconds=${MAX_SECONDS:-180}
idle_from=${IDLE_FROM:-20}
[ -x "$prog" ] || { echo "no program at $prog"; exit 1; }
if [ -z "${VARLO_SCALE_NS:-}" ]; then
  exec unshare -n env VARLO_SCALE_NS=1 "$0" "$@"
fi
ip link set lo up
dir=$(mktemp -d /tmp/varlo-scale.XXXXXX)

addresses=()
for k in $(seq 0 $((n - 1))); do addresses+=("127.1.$((k / 250)).$((k % 250 + 1))"); done
printf '%s\n' "${addresses[@]}" > "$dir/addresses"
for k in $(seq 0 $((n - 1))); do
  h="$dir/copy$k"; ip=${addresses[$k]}
  mkdir -p "$h/config/Orvane" "$h/data" "$h/run"; chmod 700 "$h/run"
  {
    echo "[Me]"; echo "LastKnownLocalIP=$ip"; echo "MyName=user$k"; echo "MyImage=people"; echo "Status=0"
    echo "LastKnownIPCount=1"; echo; echo "[Connections]"; echo "MAXBroadcastAddresses=$((n - 2))"
    i=0; for o in "${addresses[@]}"; do [ "$o" != "$ip" ] && { echo "Address$i=$o"; i=$((i + 1)); }; done
  } > "$h/config/Orvane/Varlo.ini"
done

python3 "$here/scale/capture.py" "$dir/capture" & capture=$!
for _ in $(seq 300); do [ -e "$dir/capture.ready" ] && break; sleep 0.05; done
start=$(date +%s.%N)
pids=()
for k in $(seq 0 $((n - 1))); do
  h="$dir/copy$k"
  ( cd "$h" && exec env HOME="$h" XDG_CONFIG_HOME="$h/config" XDG_DATA_HOME="$h/data" XDG_RUNTIME_DIR="$h/run" \
      QT_QPA_PLATFORM=offscreen "$prog" > "$h/out.log" 2>&1 ) &
  pids+=($!)
done
launched=$(date +%s.%N)
echo "$n copies started in $(echo "$launched - $start" | bc) s; folder $dir"

cpu() { # CPU seconds of all copies so far (a copy that has ended no longer counts)
  local p stats=()
  for p in "${pids[@]}"; do [ -e "/proc/$p/stat" ] && stats+=("/proc/$p/stat"); done
  awk -v tck="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); t += $12 + $13 } END { printf "%.3f\n", t / tck }' \
    "${stats[@]}" 2>/dev/null
}
sent() { # UDP datagrams sent in this namespace so far
  awk '$1 == "Udp:" && $2 ~ /^[0-9]+$/ { print $5 }' /proc/net/snmp
}
# Windows are counted from the last launch: on a busy machine starting many copies
# takes a while. Each line of "cpu": seconds after the last launch, CPU seconds of all
# copies, datagrams sent.
: > "$dir/cpu"
k=0; quiet=0; last_sent=
while :; do
  wait_for=$(echo "$launched + $k * $window - $(date +%s.%N)" | bc)
  [ "${wait_for:0:1}" = "-" ] || sleep "$wait_for"
  now=$(sent)
  echo "$(echo "$(date +%s.%N) - $launched" | bc) $(cpu) $now" >> "$dir/cpu"
  [ -n "$last_sent" ] && [ "$now" = "$last_sent" ] && quiet=1
  last_sent=$now
  elapsed=$((k * window))
  if [ $elapsed -ge "$max_seconds" ] || { [ $quiet = 1 ] && [ $elapsed -ge "$min_seconds" ]; }; then break; fi
  k=$((k + 1))
done
rss=0; for p in "${pids[@]}"; do r=$(awk '/VmRSS/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0); rss=$((rss + r)); done
drops=$(awk 'NR > 1 && $2 ~ /:0F26$/ { d += $NF; s += 1 } END { print d + 0 " on " s + 0 " sockets" }' /proc/net/udp)
dropping=$(awk 'NR > 1 && $2 ~ /:0F26$/ && $NF > 0 { c += 1 } END { print c + 0 }' /proc/net/udp)
stop=$(date +%s.%N)
kill -TERM "${pids[@]}" 2>/dev/null || true
for _ in $(seq 200); do alive=0; for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done; [ $alive = 0 ] && break; sleep 0.1; done
kill -KILL "${pids[@]}" 2>/dev/null || true
sleep 0.5; kill -TERM $capture; wait $capture 2>/dev/null || true

python3 "$here/scale/report.py" "$dir" "$n" "$start" "$stop" "$launched" "$idle_from"
echo "socket drops (kernel, at the end): $drops, $dropping sockets with drops"
echo "resident memory of all copies: $((rss / 1024)) MiB"
[ -n "${KEEP:-}" ] || rm -rf "$dir"

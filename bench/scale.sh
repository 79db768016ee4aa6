#!/usr/bin/env bash
# N copies of the program in a loopback-only network namespace, each listing all the
# others as its broadcast addresses, started together; reports when every copy knew
# every other, what they sent, what their sockets dropped and the CPU they use once
# it is quiet. Goal for N = 200: every list complete, converged within 5 s, the idle
# copies together below 0.05 of a core.
#
#   bench/scale.sh N [PROGRAM=build/bin/varlo]
#   environment: IDLE_FROM=20 (seconds after the last copy was launched), IDLE_SECONDS=10,
#   KEEP=1 keeps the folder
#
# Copy k runs on 127.1.(k/250).(k%250+1) with its own HOME and XDG folders, offscreen.
set -euo pipefail
n=${1:?usage: scale.sh N [PROGRAM]}
here=$(cd "$(dirname "$0")" && pwd)
prog=$(readlink -f "${2:-$here/../build/bin/varlo}")
idle_from=${IDLE_FROM:-20}
idle_seconds=${IDLE_SECONDS:-10}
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

cpu() { # CPU seconds of all copies so far
  local total=0 p f
  for p in "${pids[@]}"; do
    f=$(cat "/proc/$p/stat" 2>/dev/null) || continue
    set -- ${f#*) }; total=$((total + ${12} + ${13}))
  done
  echo "scale=3; $total / $(getconf CLK_TCK)" | bc
}
# The idle window is counted from the last launch: on a busy machine starting many
# copies takes a while.
wait_for=$(echo "$launched + $idle_from - $(date +%s.%N)" | bc)
[ "${wait_for:0:1}" = "-" ] || sleep "$wait_for"
cpu_a=$(cpu)
sleep "$idle_seconds"
cpu_b=$(cpu)
rss=0; for p in "${pids[@]}"; do r=$(awk '/VmRSS/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0); rss=$((rss + r)); done
drops=$(awk 'NR > 1 && $2 ~ /:0F26$/ { d += $NF; s += 1 } END { print d + 0 " on " s + 0 " sockets" }' /proc/net/udp)
dropping=$(awk 'NR > 1 && $2 ~ /:0F26$/ && $NF > 0 { c += 1 } END { print c + 0 }' /proc/net/udp)
stop=$(date +%s.%N)
kill -TERM "${pids[@]}" 2>/dev/null || true
for _ in $(seq 200); do alive=0; for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done; [ $alive = 0 ] && break; sleep 0.1; done
kill -KILL "${pids[@]}" 2>/dev/null || true
sleep 0.5; kill -TERM $capture; wait $capture 2>/dev/null || true

python3 "$here/scale/report.py" "$dir" "$n" "$start" "$stop"
echo "socket drops (kernel, at the end): $drops, $dropping sockets with drops"
echo "CPU of all copies from $idle_from s to $((idle_from + idle_seconds)) s: $(echo "scale=4; ($cpu_b - $cpu_a) / $idle_seconds" | bc) of a core"
echo "resident memory of all copies: $((rss / 1024)) MiB"
[ -n "${KEEP:-}" ] || rm -rf "$dir"

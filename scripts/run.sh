#!/usr/bin/env bash
# Builds the program (out of tree, in build/) and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DVARLO_BUILD_TESTS=OFF -DVARLO_BUILD_BENCH=OFF
cmake --build "$root/build" --target varlo
exec "$root/build/bin/varlo" "$@"

#!/usr/bin/env bash
# Checks the sources' format, builds everything (out of tree, in build-tests/, warnings as
# errors) and runs every test, then runs every test once more built with clang and the
# address and undefined-behaviour sanitizers (in build-asan/, scripts/sanitize.sh), then
# runs each fuzz target of that same build over its seed corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/format.sh" --check
# Without debug information: the tests and benchmarks need none, and it is a good part of
# the compile time.
cmake -S "$root" -B "$root/build-tests" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARLO_BUILD_TESTS=ON -DVARLO_BUILD_BENCH=ON \
  -DVARLO_WERROR=ON
cmake --build "$root/build-tests"
cd "$root/build-tests"
ctest --output-on-failure -j "$(nproc)" "$@"
"$root/scripts/sanitize.sh" "$@"
"$root/scripts/fuzz.sh" --regress

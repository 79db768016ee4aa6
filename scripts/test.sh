#!/usr/bin/env bash
# Checks the sources' format, builds everything (out of tree, in build-tests/, warnings as errors) and runs every test, then runs every
# test once more built with the address and undefined-behaviour sanitizers (in
# build-asan/, scripts/sanitize.sh), then builds the fuzz targets with clang (in
# build-fuzz/) and runs each over its seed corpus.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
"$root/scripts/format.sh" --check
cmake -S "$root" -B "$root/build-tests" -G Ninja -DVARLO_BUILD_TESTS=ON -DVARLO_BUILD_BENCH=ON -DVARLO_WERROR=ON
cmake --build "$root/build-tests"
cd "$root/build-tests"
ctest --output-on-failure -j "$(nproc)" "$@"
"$root/scripts/sanitize.sh" "$@"
"$root/scripts/fuzz.sh" --regress

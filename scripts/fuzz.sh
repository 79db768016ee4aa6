#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them.
#
#   scripts/fuzz.sh [seconds]   fuzz each target for that long (default 60), starting
#                               from its seed corpus in fuzz/corpus/<target>/; built with
#                               the fuzzer's coverage in build-fuzz/ (or
#                               $VARLO_FUZZ_BUILD_DIR); new inputs go to
#                               build-fuzz/corpus/<target>/, faults to build-fuzz/artifacts/
#   scripts/fuzz.sh --regress   run each target once over every seed of its corpus; the
#                               targets come from the sanitizer build that
#                               scripts/sanitize.sh runs the tests in (build-asan/), so a
#                               run of both builds once
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
mode="fuzz"
seconds=60
case "${1:-}" in
  --regress) mode="regress" ;;
  "") ;;
  *) seconds="$1" ;;
esac

# The packer that runs during the build is instrumented too; Qt's caches that live
# until exit are no leaks of ours.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

if [ "$mode" = regress ]; then
  . "$root/scripts/sanitizer-build.sh"
else
  build="${VARLO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARLO_BUILD_FUZZ=ON -DVARLO_BUILD_TESTS=OFF -DVARLO_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
  cmake --build "$build" -j "${VARLO_FUZZ_JOBS:-$(nproc)}"
fi

failed=()
for target in "$build"/fuzz/fuzz_*; do
  # Only the programs: the build keeps its generated sources in folders of the same prefix.
  [ -f "$target" ] && [ -x "$target" ] || continue
  name="${target##*/fuzz_}"
  seeds="$root/fuzz/corpus/$name"
  echo "== $name"
  if [ "$mode" = regress ]; then
    if ! "$target" -runs=0 "$seeds"; then failed+=("$name"); fi
  else
    mkdir -p "$build/corpus/$name" "$build/artifacts"
    if ! "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$name-" "$build/corpus/$name" "$seeds"; then
      failed+=("$name")
    fi
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets with faults: ${failed[*]}" >&2
  exit 1
fi

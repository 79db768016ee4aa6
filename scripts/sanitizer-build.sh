# Sourced by scripts/sanitize.sh and scripts/fuzz.sh --regress: configures and builds the
# sanitizer tree once for both, with clang, AddressSanitizer and UndefinedBehaviorSanitizer:
# every library, test and program, and the fuzz targets (without the fuzzer's coverage,
# which running them over their seeds does not need). -O1 with line tables only keeps the
# build cheap and the sanitizers' stack traces readable.
# Expects $root; sets $build (default build-asan/, or $VARLO_SANITIZE_BUILD_DIR) and $jobs.
build="${VARLO_SANITIZE_BUILD_DIR:-$root/build-asan}"
jobs="${VARLO_SANITIZE_JOBS:-$(nproc)}"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" -DVARLO_SANITIZE=ON \
  -DVARLO_BUILD_FUZZ=ON -DVARLO_FUZZ_COVERAGE=OFF -DVARLO_BUILD_TESTS=ON -DVARLO_BUILD_BENCH=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs"

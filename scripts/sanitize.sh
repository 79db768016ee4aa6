#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (clang, in
# build-asan/, or $VARLO_SANITIZE_BUILD_DIR; scripts/sanitizer-build.sh) and runs every
# test there. Arguments go to ctest, as with scripts/test.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# A memory fault or undefined behaviour ends the process with an error, so the test
# that meets it fails. Leaks are reported at exit; the suppressions are only for
# libraries outside the project (scripts/lsan.supp says which and why).
# new_delete_type_mismatch is off: the browser engine inside QtWebEngineCore frees its
# own objects through a base of another size when a page closes (Chromium, not us); a
# delete through a base without a virtual destructor in our code is a compile warning.
export ASAN_OPTIONS="detect_leaks=1:new_delete_type_mismatch=0:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

. "$root/scripts/sanitizer-build.sh"
cd "$build"
ctest --output-on-failure -j "$jobs" "$@"

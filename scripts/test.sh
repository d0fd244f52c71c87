#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: a normal build
# and one with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
jobs=$(nproc)

"$root/scripts/build.sh" "$root/build/release"
(cd "$root/build/release" && ctest --output-on-failure -j"$jobs" --timeout 300)

"$root/scripts/build.sh" "$root/build/asan" -DDRIFTPANE_SANITIZE=ON
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
(cd "$root/build/asan" && ctest --output-on-failure -j"$jobs" --timeout 600)

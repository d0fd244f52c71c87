#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: a normal build
# and one with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/check_layers.sh"
"$root/scripts/setup.sh"
jobs=$(nproc)

"$root/scripts/build.sh" "$root/build/release"
(cd "$root/build/release" && ctest --output-on-failure -j"$jobs" --timeout 300)

"$root/scripts/build.sh" "$root/build/asan" -DDRIFTPANE_SANITIZE=ON
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
(cd "$root/build/asan" && ctest --output-on-failure -j"$jobs" --timeout 600)

# Third: the scene document opener fuzzed for about a minute (clang's
# libFuzzer with AddressSanitizer, leaks detected); any crash, hang or leak
# fails. Only the fuzz target and what it needs are built.
fuzzdir="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzzdir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDRIFTPANE_FUZZ=ON -DDRIFTPANE_SANITIZE=ON -DDRIFTPANE_BENCH=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$fuzzdir" --target fuzz_scene_opener -j"$jobs"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
(cd "$fuzzdir/tools/fuzz" && ./fuzz_scene_opener "$corpus" scene_opener_seeds \
  -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -detect_leaks=1 -max_len=16384 \
  -artifact_prefix="$fuzzdir/" -print_final_stats=1)
echo "fuzz_scene_opener: no crash, hang or leak in 60 s"
